/*
 * Keeps the field and the shared search text equal in both directions. Each side compares before
 * it writes, which stops a change from echoing between them.
 */
#include "shell/main/ToolbarSearchField.h"

#include "model/categories/CurrentCategoryManager.h"
#include "store/resources/LocaleManager.h"

#include <QKeyEvent>

ToolbarSearchField::ToolbarSearchField(QWidget* parent) : QLineEdit(parent) {
    setObjectName(QStringLiteral("searchBar"));
    setPlaceholderText(LocaleManager::translate(QStringLiteral("Search")));
    setClearButtonEnabled(true);
    setMinimumWidth(180);
    setMaximumWidth(260);
    // textChanged, not textEdited: the clear button and undo change the text too.
    connect(this, &QLineEdit::textChanged, this, [this](const QString& text) {
        CurrentCategoryManager& manager = CurrentCategoryManager::sharedInstance();
        // After typing "ab" the manager takes the text, and showCurrentText then finds the field
        // already equal and stops.
        if (manager.currentSearchingCriteria() != text) {
            manager.setCurrentSearchingCriteria(text);
        }
    });
    connect(&CurrentCategoryManager::sharedInstance(), &CurrentCategoryManager::currentSearchingCriteriaChanged, this,
            &ToolbarSearchField::showCurrentText);
    // Picks up a search text that was set before the field existed.
    showCurrentText();
}

void ToolbarSearchField::showCurrentText() {
    const QString text = CurrentCategoryManager::sharedInstance().currentSearchingCriteria();
    // setText moves the cursor to the end and drops the undo history, so it must not run for text
    // the user just typed.
    if (this->text() != text) {
        setText(text);
    }
}

void ToolbarSearchField::keyPressEvent(QKeyEvent* event) {
    // On an empty field Escape goes to the base class. Clearing fires textChanged, so the shared
    // search text empties too.
    if (event->key() == Qt::Key_Escape && !text().isEmpty()) {
        clear();
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}
