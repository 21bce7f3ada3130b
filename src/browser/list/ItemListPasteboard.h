#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

class CategoryInteractionController;
class ItemInterationController;
class QMimeData;

// The item list's side of the clipboard and of drags. What it reads is outside input: items are resolved only in
// the stores this session can use (never the decoy safe's from the real one, or the reverse), only from a payload
// this session wrote, and never from a category locked behind its own passcode. Dropped or pasted files count
// only when they are local files. At lock, our types leave the clipboard and the session changes.
class ItemListPasteboard {
public:
    using ItemPtr = std::shared_ptr<ItemInterationController>;
    using CategoryPtr = std::shared_ptr<CategoryInteractionController>;

    // Marks a payload as written in this session; another process or session does not know it.
    static inline const QString SessionType = QStringLiteral("application/x-quivern-session");

    [[nodiscard]] static QByteArray sessionToken();
    // A new session: payloads written so far are refused from now on.
    static void renewSession();

    // Our item types (item references, promised files) and this session's mark.
    [[nodiscard]] static QMimeData* mimeDataForItems(const QList<ItemPtr>& items);
    // Whether the payload carries our item type (whatever it resolves to).
    [[nodiscard]] static bool carriesItems(const QMimeData* mimeData);
    // Whether it carries our item type with this session's mark: the only item payloads a paste or drop takes.
    [[nodiscard]] static bool isOwnPayload(const QMimeData* mimeData);
    // The items a paste or drop may take, in copied order; `shown` is the category on screen (a locked category
    // is readable only while it is the one shown and open). The list and the outline both read items here.
    [[nodiscard]] static QList<ItemPtr> itemsFrom(const QMimeData* mimeData, const CategoryPtr& shown);
    // The local files among the payload's locations; other locations are ignored.
    [[nodiscard]] static QStringList localFilesFrom(const QMimeData* mimeData);

    // The general clipboard.
    static void writeToClipboard(const QList<ItemPtr>& items);
    // At lock: our item types leave the clipboard (its other content stays), then a new session starts.
    static void dropOurTypesFromClipboard();
};
