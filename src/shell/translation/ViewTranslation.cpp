/*
 * Walks a widget tree from the top down and rewrites its texts in place. The current text of a
 * widget is the lookup key, so a second walk looks up what the first one wrote. Both entry points
 * share one recursion, and the texts all pass through translateString. The geometry and enabling
 * helpers do not depend on the translation and do nothing for a null view.
 */
#include "shell/translation/ViewTranslation.h"

#include "store/resources/LocaleManager.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QTableWidget>

QString ViewTranslation::translateString(const QString& text, const QString& table) {
    if (text.isEmpty())
        return QString(QLatin1String(""));
    if (!table.isEmpty()) {
        // A result equal to the key counts as not found, so an entry that maps a text to itself
        // also falls through to the main table.
        const QString inTable = LocaleManager::translate(text, table);
        if (inTable != text)
            return inTable;
    }
    return LocaleManager::translate(text);
}

void ViewTranslation::translateView(QWidget* view) {
    translateViewWithTable(view, QString());
}

void ViewTranslation::translateViewWithTable(QWidget* view, const QString& table) {
    if (!view)
        return;
    if (auto* field = qobject_cast<QLineEdit*>(view)) {
        // The content is a key as well as the placeholder, and setText emits textChanged when it
        // alters the field.
        field->setText(translateString(field->text(), table));
        field->setPlaceholderText(translateString(field->placeholderText(), table));
    }
    if (auto* label = qobject_cast<QLabel*>(view))
        label->setText(translateString(label->text(), table));
    if (auto* box = qobject_cast<QGroupBox*>(view))
        box->setTitle(translateString(box->title(), table));
    if (auto* button = qobject_cast<QAbstractButton*>(view))
        button->setText(translateString(button->text(), table));
    if (auto* tabs = qobject_cast<QTabWidget*>(view)) {
        // Pages not shown are children of the tab widget too, and are reached below.
        for (int i = 0; i < tabs->count(); ++i)
            tabs->setTabText(i, translateString(tabs->tabText(i), table));
    }
    if (auto* tableWidget = qobject_cast<QTableWidget*>(view)) {
        for (int column = 0; column < tableWidget->columnCount(); ++column) {
            // The header item is null for a column that never got one; such a column keeps Qt's
            // default number.
            if (QTableWidgetItem* header = tableWidget->horizontalHeaderItem(column))
                header->setText(translateString(header->text(), table));
        }
    }
    // Direct children only: the recursion reaches deeper levels itself, and a full search would
    // translate the same widget several times.
    const QList<QWidget*> children = view->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    for (QWidget* child : children)
        translateViewWithTable(child, table);
}

void ViewTranslation::autoresizeToBestSize(QWidget* view) {
    if (view)
        view->setGeometry(view->x(), view->y(), view->sizeHint().width(), view->height());
}

void ViewTranslation::setFrameWidth(QWidget* view, int width) {
    if (view)
        view->setGeometry(view->x(), view->y(), width, view->height());
}

void ViewTranslation::setFrameHeight(QWidget* view, int height) {
    if (view)
        view->setGeometry(view->x(), view->y(), view->width(), height);
}

void ViewTranslation::setSubViewsEnabled(QWidget* view, bool enabled) {
    if (!view)
        return;
    for (QWidget* child : view->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        // Enabling a parent leaves descendants that were disabled explicitly as they are, so the
        // recursion sets the flag on each one.
        child->setEnabled(enabled);
        setSubViewsEnabled(child, enabled);
        child->update();
    }
}
