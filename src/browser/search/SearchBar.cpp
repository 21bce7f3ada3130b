/*
 * Builds the strip with its label, scope buttons and save button, and slides it by animating its
 * maximum height between 0 and BarHeight. A click leaves as a signal, and showState() later copies
 * the controller's decision back onto the buttons. That return step matters because a checkable
 * button has already flipped itself when it reports the click. The scope buttons are in no
 * exclusive group, so it is the controller that keeps them consistent.
 */
#include "browser/search/SearchBar.h"

#include "browser/search/SearchController.h"
#include "platform/Motion.h"
#include "store/resources/LocaleManager.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPropertyAnimation>
#include <QPushButton>

namespace {

// The object name is also what the style sheet selects the button by. With tab focus only, a mouse
// click leaves the keyboard focus where it was, so typing can go on.
QPushButton* scopeButton(QWidget* parent, const QString& name) {
    auto* button = new QPushButton(parent);
    button->setObjectName(name);
    button->setCheckable(true);
    button->setFlat(true);
    button->setFocusPolicy(Qt::TabFocus);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

} // namespace

SearchBar::SearchBar(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("mySearchBar"));
    // The background comes from paintEvent(), not from a style sheet.
    setAttribute(Qt::WA_StyledBackground, false);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);

    searchLabel_ = new QLabel(this);
    searchLabel_->setObjectName(QStringLiteral("searchLabel"));
    // Keeps the translated text from being read as rich text.
    searchLabel_->setTextFormat(Qt::PlainText);
    searchLabel_->setText(QStringLiteral("%1:").arg(LocaleManager::translate(QStringLiteral("Search"))));
    QFont bold = searchLabel_->font();
    bold.setBold(true);
    searchLabel_->setFont(bold);

    allButton_ = scopeButton(this, QStringLiteral("allCategoriesSearchButton"));
    allButton_->setText(LocaleManager::translate(QStringLiteral("\"All\" category")));
    currentButton_ = scopeButton(this, QStringLiteral("currentCategorySearchButton"));
    saveButton_ = new QPushButton(LocaleManager::translate(QStringLiteral("Save")), this);
    saveButton_->setObjectName(QStringLiteral("saveButton"));
    saveButton_->setFocusPolicy(Qt::TabFocus);

    // The scope buttons read as a pair of tabs: the one that is on is filled, the other is plain text.
    setStyleSheet(
        QStringLiteral("#allCategoriesSearchButton, #currentCategorySearchButton { border: 1px solid transparent;"
                       " border-radius: 9px; padding: 1px 10px; color: #3a3f47; }"
                       "#allCategoriesSearchButton:checked, #currentCategorySearchButton:checked { background: #7f8c9d;"
                       " border-color: #6f7b8b; color: white; }"
                       "#allCategoriesSearchButton:disabled, #currentCategorySearchButton:disabled { color: #9aa1ab; }"
                       "#allCategoriesSearchButton:checked:disabled, #currentCategorySearchButton:checked:disabled {"
                       " background: #b5bcc6; border-color: #b5bcc6; color: white; }"));

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 3, 10, 3);
    layout->setSpacing(6);
    layout->addWidget(searchLabel_);
    layout->addSpacing(2);
    layout->addWidget(allButton_);
    layout->addWidget(currentButton_);
    layout->addStretch(1);
    layout->addWidget(saveButton_);

    // clicked carries the checked state after the click, which the scope signals pass on as `on`.
    // It is not emitted by setChecked(), so showState() cannot set off another round.
    connect(allButton_, &QPushButton::clicked, this, &SearchBar::allCategoriesClicked);
    connect(currentButton_, &QPushButton::clicked, this, &SearchBar::currentCategoryClicked);
    connect(saveButton_, &QPushButton::clicked, this, &SearchBar::saveClicked);

    // The property is animated on the bar itself, so the layout around it gives or takes the space
    // as the limit moves.
    animation_ = new QPropertyAnimation(this, "maximumHeight", this);
    animation_->setEasingCurve(QEasingCurve::InOutQuad);
    setMinimumHeight(0);
    // Starts closed, matching shown_ being false; the first slide(true) opens it.
    setMaximumHeight(0);
}

// Safe to call repeatedly, as it sets every button from the state and keeps nothing of its own.
void SearchBar::showState(const SearchController& controller, const QString& categoryName) {
    const SearchController::Buttons& state = controller.buttons();
    allButton_->setEnabled(state.allEnabled);
    allButton_->setChecked(state.allOn);
    currentButton_->setVisible(state.currentVisible);
    currentButton_->setChecked(state.currentOn);
    currentButton_->setText(categoryName);
    saveButton_->setVisible(state.saveVisible);
    saveButton_->setEnabled(state.saveEnabled);
}

void SearchBar::slide(bool shown) {
    // shown_ holds the target, not the current height, so asking again for the same target does
    // not restart a running slide.
    if (shown == shown_) {
        return;
    }
    shown_ = shown;
    animation_->stop();
    const int target = shown ? BarHeight : 0;
    const int duration = Motion::standardMs();
    // The running animation was stopped above, so it cannot overwrite the height set here.
    if (duration <= 0) {
        setMaximumHeight(target);
        return;
    }
    animation_->setDuration(duration);
    // Starts from the height reached so far: a bar turned round at 15 while closing grows from 15
    // to 31 without a jump.
    animation_->setStartValue(maximumHeight());
    animation_->setEndValue(target);
    animation_->start();
}

void SearchBar::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    QPainter painter(this);
    QLinearGradient gradient(0, 0, 0, height());
    gradient.setColorAt(0, QColor(236, 239, 243));
    gradient.setColorAt(1, QColor(222, 226, 232));
    painter.fillRect(rect(), gradient);
    painter.setPen(QColor(196, 201, 208));
    // The last row is at height() - 1, so at a full height of 31 the line lies at y = 30.
    painter.drawLine(0, height() - 1, width(), height() - 1);
}
