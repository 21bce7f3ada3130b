/*
 * Gives menu actions their wording and icons. An action's object name is looked up in a fixed
 * table; a match supplies the English text and an icon name, while other actions fall back to
 * their own text, kept in a property on the action. Both paths end in setTitle, which translates
 * the text and has the glyph drawn from the icon font into a pixmap. The table is built on first
 * use and then just read, so the state that changes lives on the actions themselves.
 */
#include "shell/menus/MenuIconFont.h"

#include "model/text/iconFont.h"
#include "store/resources/LocaleManager.h"

#include <QAction>
#include <QApplication>
#include <QHash>
#include <QMenu>
#include <QPainter>
#include <QPalette>
#include <QPixmap>

namespace {

// Several command names can share one title, so the lambda takes a list and inserts one entry per
// name. A name listed twice would keep its last entry, because insert replaces the earlier value.
const QHash<QString, MenuIconFont::Title>& titles() {
    static const QHash<QString, MenuIconFont::Title> table = [] {
        QHash<QString, MenuIconFont::Title> t;
        const auto add = [&t](std::initializer_list<const char*> actions, const char* text, const char* icon) {
            for (const char* action : actions)
                t.insert(QString::fromLatin1(action), {QString::fromUtf8(text), QString::fromLatin1(icon)});
        };
        add({"copy", "copyItem", "copySelectedItems"}, "Copy", "icon-copy");
        add({"shareSelectedItems"}, "Share", "icon-share");
        add({"deleteSelectedItems", "deleteItem"}, "Delete", "icon-trash");
        add({"paste", "pasteSelectedItems"}, "Paste", "icon-paste");
        add({"selectAll", "selectAllItems"}, "Select All", "icon-selectAll");
        add({"changeBackground"}, "Change the background", "icon-picture");
        add({"editCategoryFromToolBar", "editCategory"}, "Edit Category", "icon-edit");
        add({"deleteCategoryFromToolBar", "deleteCategory", "deleteCard"}, "Delete", "icon-trash");
        add({"newCategoryiCloud"}, "Add Category (in the cloud)", "icon-cloud");
        add({"newCategoryLocal"}, "New Category", "icon-plus-sign");
        add({"getInfo", "getInfoFromToolbar"}, "Get info", "icon-eye-open");
        return t;
    }();
    return table;
}

// The title an action had before its first translation: translating twice must not look the text up twice.
const char* const kSourceTitle = "quivernSourceTitle";

} // namespace

std::optional<MenuIconFont::Title> MenuIconFont::titleForAction(const QString& actionName) {
    const auto found = titles().constFind(actionName);
    if (found == titles().constEnd())
        return std::nullopt;
    return *found;
}

void MenuIconFont::translate(QMenu* menu) {
    if (!menu)
        return;
    for (QAction* action : menu->actions()) {
        if (!action->isSeparator())
            translate(action);
    }
}

// Commands in the table take their English text from it on every call, so their current text does
// not matter. Others must keep their source text, as setTitle overwrites what the action shows.
void MenuIconFont::translate(QAction* action) {
    if (!action)
        return;
    if (const auto title = titleForAction(action->objectName())) {
        setTitle(action, title->text, title->iconName);
        return;
    }
    QVariant source = action->property(kSourceTitle);
    // An empty title counts as kept too, since a QVariant holding an empty string is valid. Text
    // set on the action after the first call is replaced by the kept one at the next call.
    if (!source.isValid()) {
        source = action->text();
        action->setProperty(kSourceTitle, source);
    }
    setTitle(action, source.toString(), QString());
}

void MenuIconFont::setTitle(QAction* action, const QString& title, const QString& iconName) {
    action->setText(LocaleManager::translate(title));
    action->setIcon(iconForName(iconName));
}

QString MenuIconFont::titleWithText(const QString& text, const QString& iconName) {
    const QString translated = LocaleManager::translate(text);
    const QString glyph = iconName.isEmpty() ? QString() : iconFont::stringForIconName(iconName);
    // Both values go into one arg call, so a "%1" inside the translated text is not taken for a
    // placeholder.
    return glyph.isEmpty() ? translated : QStringLiteral("%1\t%2").arg(glyph, translated);
}

QIcon MenuIconFont::iconForName(const QString& iconName, int size) {
    // A QPixmap needs a running GUI application, so without one the result is a null icon.
    if (iconName.isEmpty() || size <= 0 || !qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return {};
    const QString glyph = iconFont::stringForIconName(iconName);
    // Size 16 gives a 12-point font and size 32 gives 24 points, keeping the glyph in proportion
    // to its square.
    const auto font = glyph.isEmpty() ? std::nullopt : iconFont::iconFontAtSize(12.0 * size / 16.0);
    if (!font)
        return {};
    // Drawn at twice the size so it stays sharp on high-density screens.
    const qreal ratio = 2.0;
    QPixmap pixmap(QSize(size, size) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(*font);
    // The colour is fixed into the pixmap here; an icon made before a palette change keeps the old
    // colour until it is made again.
    painter.setPen(QApplication::palette().color(QPalette::WindowText));
    // Painting uses logical units: for size 16 the pixmap is 32 by 32 pixels, yet the rectangle
    // stays 16 by 16.
    painter.drawText(QRectF(0, 0, size, size), Qt::AlignCenter, glyph);
    painter.end();
    return QIcon(pixmap);
}
