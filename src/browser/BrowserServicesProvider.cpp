#include "browser/BrowserServicesProvider.h"

#include "browser/list/MainContentViewController.h"
#include "browser/outline/RootContentController.h"
#include "model/categories/CurrentCategoryManager.h"

RootContentController* BrowserServicesProvider::outline() const { return outline_; }

MainContentViewController* BrowserServicesProvider::itemList() const { return itemList_; }

void BrowserServicesProvider::install() {
    setInstance(std::make_shared<BrowserServicesProvider>());
}

QWidget* BrowserServicesProvider::makeCategoryOutline(QWidget* parent) {
    outline_ = new RootContentController(parent);
    connectPanes();
    return outline_;
}

QWidget* BrowserServicesProvider::makeItemList(QWidget* parent) {
    itemList_ = new MainContentViewController(parent);
    connectPanes();
    return itemList_;
}

void BrowserServicesProvider::connectPanes() {
    if (!outline_ || !itemList_) {
        return;
    }
    QObject::connect(outline_, &RootContentController::categoryDidChange, itemList_,
                     &MainContentViewController::setCategory, Qt::UniqueConnection);
}

void BrowserServicesProvider::reloadData() {
    if (outline_) {
        CurrentCategoryManager::sharedInstance().resetCache();
        outline_->refreshData();
    }
}
