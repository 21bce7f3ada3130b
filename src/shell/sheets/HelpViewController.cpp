/*
 * Builds a static help page in its constructor: a title above a two-column grid of topic names and
 * explanations, held in a page of limited width. The labels are filled with English text first and
 * the finished widget tree is then passed to the view translation.
 */
#include "shell/sheets/HelpViewController.h"

#include "shell/translation/ViewTranslation.h"

#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

HelpViewController::HelpViewController(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("HelpViewController"));
    // The widget lies over other content, so it must paint its own background or that content
    // would show through.
    setAutoFillBackground(true);
    QPalette background = palette();
    background.setColor(QPalette::Window, QColor(250, 250, 252));
    setPalette(background);

    auto* title = new QLabel(QStringLiteral("Getting started with quiVern"));
    title->setTextFormat(Qt::PlainText);
    QFont big = title->font();
    big.setBold(true);
    big.setPointSizeF(big.pointSizeF() + 6);
    title->setFont(big);

    // Each pair is a heading and its text, and becomes one grid row in this order. A new topic
    // needs only a new entry here.
    const std::pair<const char*, const char*> topics[] = {
        {"Categories", "The column on the left sorts your items into categories. Drag items onto a category to move "
                       "them, or use the + button to make a new one."},
        {"Items", "Choose New Item to add a login, a card, a note or a document from a ready-made template. Double-"
                  "click an item to read or edit it."},
        {"Search", "Type in the search field to find items by any word they contain, in every category at once."},
        {"Lock", "Lock your safe from the toolbar when you step away. It also locks by itself after the idle time "
                 "set in the preferences."},
        {"Backups and sharing", "Back up your safe to a file, or share selected items with someone you trust, from "
                                "the File menu."},
    };
    // The grid and its labels have no parent yet; they get one when the grid is added to the
    // page's layout below.
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(20);
    grid->setVerticalSpacing(14);
    int row = 0;
    for (const auto& [name, text] : topics) {
        auto* heading = new QLabel(QString::fromUtf8(name));
        heading->setTextFormat(Qt::PlainText);
        QFont bold = heading->font();
        bold.setBold(true);
        heading->setFont(bold);
        heading->setAlignment(Qt::AlignRight | Qt::AlignTop);
        auto* body = new QLabel(QString::fromUtf8(text));
        body->setTextFormat(Qt::PlainText);
        body->setWordWrap(true);
        grid->addWidget(heading, row, 0);
        grid->addWidget(body, row, 1);
        ++row;
    }
    // Extra width goes to the explanations, while the headings keep at least 150 pixels. On a page
    // at its full 720 pixels with headings at that minimum, 720 - 150 - 20 of spacing leaves 550
    // for the text.
    grid->setColumnStretch(1, 1);
    grid->setColumnMinimumWidth(0, 150);

    // Lines stay at a readable length however wide the window is.
    auto* page = new QWidget(this);
    page->setMaximumWidth(720);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(22);
    column->addWidget(title);
    column->addLayout(grid);
    column->addStretch(1);
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(40, 36, 40, 24);
    // The page takes the width first, up to its maximum; what is left goes to the stretch after
    // it, which keeps the page at the left.
    outer->addWidget(page, 1);
    outer->addStretch(0);
    // Comes last because the labels are children of this widget only after their layouts have been
    // attached.
    ViewTranslation::translateView(this);
}
