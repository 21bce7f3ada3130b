#pragma once

#include <QIcon>
#include <QString>
#include <optional>

class QAction;
class QMenu;

// Menu entries titled by what they do: each action, named after its command (its object name, such as
// "copySelectedItems"), gets its translated text and, when the icon font has the command's glyph, that glyph as
// its icon. Commands outside the table keep their own title, translated, without an icon.
class MenuIconFont {
public:
    struct Title {
        QString text;     // English, before translation
        QString iconName; // "" for none
    };

    // The text and icon name of a command; none for a command outside the table.
    [[nodiscard]] static std::optional<Title> titleForAction(const QString& actionName);

    // Each action of the menu (submenus are not visited).
    static void translate(QMenu* menu);
    // One action, by its object name.
    static void translate(QAction* action);
    // The translated title, with the glyph as icon when the font has it; a plain translated title otherwise.
    static void setTitle(QAction* action, const QString& title, const QString& iconName);

    // The plain title: the glyph, a tab and the translated text, or the translated text alone without a glyph.
    [[nodiscard]] static QString titleWithText(const QString& text, const QString& iconName);
    // The glyph drawn in the icon font at 12 points in a 16-pixel square, as a menu icon (a larger square scales
    // the glyph with it, for toolbar buttons); a null icon without a glyph or font.
    [[nodiscard]] static QIcon iconForName(const QString& iconName, int size = 16);
};
