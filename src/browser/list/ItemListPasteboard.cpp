/*
 * Builds and reads the clipboard and drag payloads of the item list, and tells payloads of this
 * session from others. A payload is written with the item data plus a random session mark kept in
 * one process-wide value. Reading goes through isOwnPayload first, then resolves the items and
 * drops those whose category may not be read at the moment. Changing the mark makes earlier
 * payloads refused here at once, wherever they are held.
 */
#include "browser/list/ItemListPasteboard.h"

#include "shell/toolkit/PasteboardUtil.h"

#include "model/categories/CategoryInteractionController.h"
#include "model/items/ItemInterationController.h"
#include "model/items/ItemPasteboard.h"

#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeData>
#include <QRandomGenerator>
#include <QUrl>

namespace {

QByteArray& token() {
    static QByteArray value;
    return value;
}

QByteArray newToken() {
    QByteArray bytes(16, Qt::Uninitialized);
    // Filled as 32-bit words: 16 bytes make 4 words and 32 hex characters. A size that is not a
    // multiple of 4 would leave trailing bytes uninitialised.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
    return bytes.toHex();
}

} // namespace

QByteArray ItemListPasteboard::sessionToken() {
    if (token().isEmpty())
        token() = newToken();
    return token();
}

void ItemListPasteboard::renewSession() {
    token() = newToken();
}

QMimeData* ItemListPasteboard::mimeDataForItems(const QList<ItemPtr>& items) {
    auto* mime = new QMimeData;
    ItemInterationController::writeItemsToPasteboard(mime, items);
    mime->setData(SessionType, sessionToken());
    return mime;
}

bool ItemListPasteboard::carriesItems(const QMimeData* mimeData) {
    return ItemPasteboard::isPasteBoardContainingItemsInformation(mimeData);
}

bool ItemListPasteboard::isOwnPayload(const QMimeData* mimeData) {
    // A payload without the mark reads as an empty array, which cannot match because sessionToken
    // creates a token when there is none.
    return carriesItems(mimeData) && mimeData->data(SessionType) == sessionToken();
}

QList<ItemListPasteboard::ItemPtr> ItemListPasteboard::itemsFrom(const QMimeData* mimeData, const CategoryPtr& shown) {
    if (!isOwnPayload(mimeData))
        return {};
    QList<ItemPtr> items;
    for (const ItemPtr& item : ItemInterationController::itemsInPasteboard(mimeData)) {
        const CategoryPtr category = item ? item->categoryIC() : nullptr;
        if (!category)
            continue;
        // A category behind its own passcode is readable only while it is the open category on screen.
        if (category->isDoubleProtected()) {
            // Compared by catID, so the item may hold another object for the same category.
            const bool openOnScreen = shown && shown->isUserLoggued() && shown->catID() == category->catID();
            if (!openOnScreen)
                continue;
        }
        items.append(item);
    }
    return items;
}

QStringList ItemListPasteboard::localFilesFrom(const QMimeData* mimeData) {
    QStringList files;
    if (!mimeData || !mimeData->hasUrls())
        return files;
    for (const QUrl& url : mimeData->urls()) {
        if (!url.isLocalFile())
            continue;
        const QString path = url.toLocalFile();
        // Folders pass this test as well; a path named twice is kept once, at its first place.
        if (!path.isEmpty() && QFileInfo::exists(path) && !files.contains(path))
            files.append(path);
    }
    return files;
}

void ItemListPasteboard::writeToClipboard(const QList<ItemPtr>& items) {
    // The clipboard takes ownership of the mime data.
    QGuiApplication::clipboard()->setMimeData(mimeDataForItems(items));
}

void ItemListPasteboard::dropOurTypesFromClipboard() {
    // Renewed first, so a payload copied earlier is refused even if a drag still holds it.
    renewSession();
    // Others' content put there with our items (text, locations) stays; only our types go.
    PasteboardUtil::removeTypesFromClipboard(
        {ItemPasteboard::ItemPasteboardType, ItemPasteboard::FilePromiseType, SessionType});
}
