#pragma once

#include <QIcon>
#include <QString>
#include <QWidget>

// A pane of the preferences window: its view is the widget itself; the window shows its picture and label in the
// toolbar and finds it by its identifier, which is unique among the panes.
class PreferencesViewController : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;

    [[nodiscard]] virtual QString identifier() const = 0;
    [[nodiscard]] virtual QIcon toolbarItemImage() const = 0;
    // Translated.
    [[nodiscard]] virtual QString toolbarItemLabel() const = 0;

protected:
    // The picture of that name among the application's pictures, else the first of the fallbacks found.
    [[nodiscard]] static QIcon iconNamed(const QString& name, const QStringList& fallbacks = {});
};
