/*
 * Builds an alert from its AlertSpec and reports its end a single time. A click, Escape and
 * closing the window all arrive in press, which hides the dialog, emits alertEnded and schedules
 * the dialog's deletion. A receiver must therefore not keep a plain pointer to it after the
 * signal.
 */
#include "shell/windows/AlertDialog.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace {
constexpr int kTextWidth = 320;
}

AlertDialog::AlertDialog(const AlertSpec& spec, QWidget* parent) : QDialog(parent), id_(spec.id) {
    setObjectName(QStringLiteral("alert"));
    setWindowTitle(spec.title);
    setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    setModal(true);

    auto* icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("alertIcon"));
    // Style 2 is critical and 1 is information; any other value, 0 included, gets the warning
    // icon.
    const QStyle::StandardPixmap pixmap = spec.style == 2   ? QStyle::SP_MessageBoxCritical
                                          : spec.style == 1 ? QStyle::SP_MessageBoxInformation
                                                            : QStyle::SP_MessageBoxWarning;
    icon->setPixmap(style()->standardIcon(pixmap).pixmap(48, 48));
    icon->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    icon->setFixedWidth(64);

    auto* title = new QLabel(spec.title, this);
    title->setObjectName(QStringLiteral("alertTitle"));
    title->setTextFormat(Qt::PlainText);
    title->setWordWrap(true);
    QFont titleFont = title->font();
    titleFont.setBold(true);
    titleFont.setPointSizeF(titleFont.pointSizeF() + 1.0);
    title->setFont(titleFont);

    auto* message = new QLabel(spec.message, this);
    message->setObjectName(QStringLiteral("alertMessage"));
    message->setTextFormat(Qt::PlainText);
    message->setWordWrap(true);
    message->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // A hidden label takes no room in the layout, so an empty message leaves no gap under the
    // title.
    message->setVisible(!spec.message.isEmpty());
    // Texts wrap at a comfortable reading width rather than at their shortest.
    title->setFixedWidth(kTextWidth);
    message->setFixedWidth(kTextWidth);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(8);
    texts->addWidget(title);
    texts->addWidget(message);
    texts->addStretch(1);

    auto* top = new QHBoxLayout;
    top->setSpacing(12);
    top->addWidget(icon);
    top->addLayout(texts, 1);

    // The first button sits on the right, the others to its left in order, as desktop alerts show them.
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    row->addStretch(1);
    for (int i = 0; i < spec.buttons.size(); ++i) {
        auto* button = new QPushButton(spec.buttons.at(i), this);
        button->setObjectName(QStringLiteral("alertButton%1").arg(i));
        button->setMinimumWidth(88);
        // Otherwise the dialog would pick a default button by itself, and Return could press one
        // the spec did not choose.
        button->setAutoDefault(false);
        connect(button, &QPushButton::clicked, this, [this, i] { press(i); });
        buttons_ << button;
    }
    // buttons_ keeps the spec's order so that its index matches the return code; only the row is
    // reversed. Three buttons read 2, 1, 0 from left to right.
    for (int i = int(buttons_.size()) - 1; i >= 0; --i)
        row->addWidget(buttons_.at(i));
    // An index outside the list, such as -1, leaves the alert without a default button.
    if (spec.returnButtonIndex >= 0 && spec.returnButtonIndex < buttons_.size()) {
        buttons_.at(spec.returnButtonIndex)->setDefault(true);
        buttons_.at(spec.returnButtonIndex)->setFocus();
    }

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 16);
    layout->setSpacing(18);
    layout->addLayout(top);
    layout->addLayout(row);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void AlertDialog::press(int index) {
    // The dialog lives on until the event loop deletes it, so a second press in between must not
    // emit another code.
    if (ended_)
        return;
    ended_ = true;
    const int code = 1000 + index;
    hide();
    emit alertEnded(id_, code);
    // Deletion is deferred because this usually runs inside the clicked signal of a button the
    // dialog owns.
    deleteLater();
}

void AlertDialog::reject() {
    // With two buttons this ends the alert with 1001; with an empty list the index is -1 and the
    // code 999.
    press(int(buttons_.size()) - 1);
}
