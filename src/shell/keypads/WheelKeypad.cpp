/*
 * Builds a column of arrow, digit and arrow for each wheel, and turns clicks and key presses into
 * changes of positions_ and current_, the two values the keypad's state consists of. Mouse arrows,
 * Up, Down and typed digits go through turn(), which wraps the digit, while Left and Right only
 * move current_. refresh() then redraws the labels from that state. open() encodes the positions
 * and hands the result to didPassword() of the base class.
 */
#include "shell/keypads/WheelKeypad.h"

#include "shell/logic/KeypadEncoding.h"

#include "store/resources/LocaleManager.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

WheelKeypad::WheelKeypad(const QString& type, bool isInSetupMode, QWidget* parent)
    : KeyboardInputViewController(type, isInSetupMode, parent) {
    setObjectName(QStringLiteral("wheelKeypad"));
    setFocusPolicy(Qt::StrongFocus);
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(4);
    for (int wheel = 0; wheel < KeypadEncoding::kWheelCount; ++wheel) {
        // positions_, ups_, downs_ and digits_ grow by one entry per pass, so the same index means
        // the same wheel in all four; refresh() relies on this.
        positions_ << 0;
        auto* up = new QPushButton(QStringLiteral("\u25B2"), this);
        auto* down = new QPushButton(QStringLiteral("\u25BC"), this);
        auto* digit = new QLabel(this);
        digit->setObjectName(QStringLiteral("wheel%1").arg(wheel));
        digit->setAlignment(Qt::AlignCenter);
        digit->setFixedSize(44, 44);
        digit->setFrameShape(QFrame::StyledPanel);
        QFont font = digit->font();
        font.setPointSizeF(font.pointSizeF() * 1.8);
        font.setBold(true);
        digit->setFont(font);
        for (QPushButton* arrow : {up, down}) {
            arrow->setFixedSize(44, 24);
            // The arrows must not take the focus on a click, or the keypad would stop receiving
            // key presses and lose its underline.
            arrow->setFocusPolicy(Qt::NoFocus);
            arrow->setAutoDefault(false);
        }
        connect(up, &QPushButton::clicked, this, [this, wheel] { turn(wheel, 1); });
        connect(down, &QPushButton::clicked, this, [this, wheel] { turn(wheel, -1); });
        grid->addWidget(up, 0, wheel);
        grid->addWidget(digit, 1, wheel);
        grid->addWidget(down, 2, wheel);
        ups_ << up;
        downs_ << down;
        digits_ << digit;
    }
    openButton_ = new QPushButton(LocaleManager::translate(QStringLiteral("Open")), this);
    openButton_->setObjectName(QStringLiteral("openButton"));
    openButton_->setAutoDefault(false);
    openButton_->setFocusPolicy(Qt::NoFocus);
    connect(openButton_, &QPushButton::clicked, this, &WheelKeypad::open);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    layout->addLayout(grid);
    layout->setAlignment(grid, Qt::AlignHCenter);
    layout->addWidget(openButton_, 0, Qt::AlignHCenter);
    refresh();
}

void WheelKeypad::turn(int wheel, int steps) {
    if (wheel < 0 || wheel >= positions_.size())
        return;
    // In C++ the remainder keeps the sign of the dividend, hence the second step: 0 turned by -1
    // gives -1, then 9, while 9 turned by 1 gives 10, then 0.
    positions_[wheel] = ((positions_.at(wheel) + steps) % 10 + 10) % 10;
    // A wheel turned with the mouse also becomes the one the keyboard acts on.
    current_ = wheel;
    refresh();
}

void WheelKeypad::refresh() {
    for (int wheel = 0; wheel < digits_.size(); ++wheel) {
        digits_.at(wheel)->setText(QString::number(positions_.at(wheel)));
        QFont font = digits_.at(wheel)->font();
        font.setUnderline(wheel == current_ && hasFocus());
        digits_.at(wheel)->setFont(font);
    }
}

void WheelKeypad::open() {
    // When the encoder answers no value, nothing is handed over and the wheels stay as they are.
    if (const std::optional<QString> combination = KeypadEncoding::wheel(positions_))
        (void)didPassword(*combination);
}

void WheelKeypad::clearPassword() {
    for (int& position : positions_)
        position = 0;
    current_ = 0;
    refresh();
}

void WheelKeypad::makeKeyboardFirstResponder() {
    setFocus();
    // Needed after setFocus(), because the underline is drawn only while hasFocus() is true.
    refresh();
}

void WheelKeypad::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Up:
        turn(current_, 1);
        return;
    case Qt::Key_Down:
        turn(current_, -1);
        return;
    case Qt::Key_Left:
        // Left and Right stop at the outer wheels; unlike the digits, the selection does not wrap.
        current_ = qMax(0, current_ - 1);
        refresh();
        return;
    case Qt::Key_Right:
        current_ = qMin(int(positions_.size()) - 1, current_ + 1);
        refresh();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        open();
        return;
    default:
        if (event->key() >= Qt::Key_0 && event->key() <= Qt::Key_9) {
            // A typed digit is reached as a difference: with the wheel on 7, typing 3 turns it by
            // -4. The selection then moves one wheel right, so a combination can be typed straight
            // through; on the last wheel it stays, and further digits overwrite that one.
            turn(current_, event->key() - Qt::Key_0 - positions_.at(current_));
            current_ = qMin(int(positions_.size()) - 1, current_ + 1);
            refresh();
            return;
        }
        KeyboardInputViewController::keyPressEvent(event);
    }
}
