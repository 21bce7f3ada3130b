#include "browser/outline/OutlineBatch.h"

#include "browser/batch/BatchMaskWait.h"
#include "browser/list/ItemListPasteboard.h"
#include "browser/outline/CategoryPasscodeGate.h"
#include "model/categories/CategoryInteractionController.h"
#include "model/categories/CurrentCategoryManager.h"
#include "model/items/ItemInterationController.h"
#include "shell/logic/WindowManager.h"
#include "shell/windows/WaitingProcessWindowController.h"
#include "store/stores/ContextManagement.h"
#include "store/stores/ContextObject.h"

#include <QMimeData>
#include <QTimer>
#include <QUrl>

OutlineBatch::OutlineBatch(QWidget* window, int pauseMs, Work work)
    : window_(window), pauseMs_(pauseMs), work_(std::move(work)) {}

OutlineBatch* OutlineBatch::start(QWidget* window, int pauseMs, Work work) {
    auto* batch = new OutlineBatch(window, pauseMs, std::move(work));
    // An alert or sheet may still be going away: the work waits for the mask to lift, without spinning, and
    // gives up (nothing done, the user told) when it does not.
    BatchMaskWait::whenUnmasked(
        batch, [batch] { batch->run(); },
        [batch] {
            batch->finished_ = true;
            batch->deleteLater();
            BatchMaskWait::tellGaveUp();
        });
    return batch;
}

void OutlineBatch::run() {
    WindowManager& manager = WindowManager::sharedInstance();
    auto* sheet = new WaitingProcessWindowController(window_);
    sheet->setObjectName(QStringLiteral("WaitingProcessWindowController"));
    sheet_ = sheet;
    if (!manager.displaySheet(sheet)) {
        delete sheet;
    }
    manager.setIsAppInBatch(true);
    QTimer::singleShot(pauseMs_, this, [this] {
        if (work_) {
            work_(this);
        }
    });
}

void OutlineBatch::finish() {
    if (finished_) {
        return;
    }
    finished_ = true;
    WindowManager& manager = WindowManager::sharedInstance();
    manager.setIsAppInBatch(false);
    if (sheet_ && manager.sheet() == sheet_) {
        manager.closeSheet();
    }
    if (sheet_) {
        sheet_->deleteLater();
    }
    deleteLater();
}

namespace OutlinePasteboard {
namespace {

ContextObjectPtr userStoreNamed(const QString& name) {
    for (const ContextObjectPtr& store : ContextManagement::sharedInstance().userAvailableFileContext()) {
        if (store && store->name() == name) {
            return store;
        }
    }
    return nullptr;
}

} // namespace

bool hasCategories(const QMimeData* mimeData) {
    return mimeData && CategoryInteractionController::isPasteBoardContainingCategoryInformation(
                           mimeData->data(CategoryInteractionController::CategoryPasteboardType));
}

bool hasItems(const QMimeData* mimeData) {
    return ItemListPasteboard::isOwnPayload(mimeData);
}

bool hasFiles(const QMimeData* mimeData) {
    return !localFiles(mimeData).isEmpty();
}

QList<CatICPtr> categories(const QMimeData* mimeData) {
    QList<CatICPtr> found;
    if (!hasCategories(mimeData)) {
        return found;
    }
    const QByteArray data = mimeData->data(CategoryInteractionController::CategoryPasteboardType);
    for (const CatICPtr& category : CategoryInteractionController::catICsFromPastedBoard(data)) {
        const ContextObjectPtr store = category ? category->context() : nullptr;
        // The entry named its store; only a store this session shows to the user may answer it.
        if (!store || !userStoreNamed(store->name()) || category->isSmartView() ||
            CategoryPasscodeGate::isLockedProtected(category)) {
            continue;
        }
        found.append(category);
    }
    return found;
}

QList<ItemICPtr> items(const QMimeData* mimeData) {
    // The item list's rule, for the outline too: this session's payload only, resolved in the user's stores,
    // nothing of a category locked behind its own passcode unless it is the open one on screen.
    return ItemListPasteboard::itemsFrom(mimeData, CurrentCategoryManager::sharedInstance().currentCategoryIC());
}

QStringList localFiles(const QMimeData* mimeData) {
    // Only files of this computer: nothing is ever fetched from elsewhere.
    return ItemListPasteboard::localFilesFrom(mimeData);
}

} // namespace OutlinePasteboard
