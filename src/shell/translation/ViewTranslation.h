#pragma once

#include <QString>

class QWidget;

// Translates the English texts of a widget tree when it is built: every label, field (text and placeholder),
// group title, button, tab and table header below a widget, each through a string table with the English text
// as key. A text that a named table does not translate is looked up in the main table; a text no table
// translates stays as it is. Also a few geometry helpers of views.
class ViewTranslation {
public:
    // Through the main table.
    static void translateView(QWidget* view);
    static void translateViewWithTable(QWidget* view, const QString& table);
    [[nodiscard]] static QString translateString(const QString& text, const QString& table);

    // Width to the widget's preferred width, keeping its position and height.
    static void autoresizeToBestSize(QWidget* view);
    static void setFrameWidth(QWidget* view, int width);
    static void setFrameHeight(QWidget* view, int height);
    // Enables or disables every widget below the view.
    static void setSubViewsEnabled(QWidget* view, bool enabled);
};
