#include "shell/services/BrowserServices.h"

#include "shell/toolkit/TextureView.h"

#include <QLabel>
#include <QMutex>
#include <QVBoxLayout>

namespace {

QMutex& mutex() {
    static QMutex m;
    return m;
}

std::shared_ptr<BrowserServices>& current() {
    static std::shared_ptr<BrowserServices> services;
    return services;
}

QWidget* placeholder(QWidget* parent, const QString& name, const QString& text, const QColor& background) {
    auto* pane = new TextureView(parent);
    pane->setObjectName(name);
    pane->setBackground(background);
    auto* label = new QLabel(text, pane);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    label->setForegroundRole(QPalette::PlaceholderText);
    auto* layout = new QVBoxLayout(pane);
    layout->addWidget(label);
    return pane;
}

} // namespace

std::shared_ptr<BrowserServices> BrowserServices::instance() {
    QMutexLocker lock(&mutex());
    if (!current())
        current() = std::make_shared<BrowserServices>();
    return current();
}

void BrowserServices::setInstance(std::shared_ptr<BrowserServices> services) {
    QMutexLocker lock(&mutex());
    current() = std::move(services);
}

QWidget* BrowserServices::makeCategoryOutline(QWidget* parent) {
    return placeholder(parent, QStringLiteral("categoryOutline"), QStringLiteral("Categories"), QColor(232, 236, 241));
}

QWidget* BrowserServices::makeItemList(QWidget* parent) {
    return placeholder(parent, QStringLiteral("itemList"), QStringLiteral("Items"), QColor(250, 250, 250));
}
