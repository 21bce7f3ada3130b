/*
 * Lays out three checkable tab buttons above three containers that share one rectangle, so that
 * one container shows at a time. The constructor builds both sets from parallel arrays and ends in
 * setTab(), which is also what a click on a button calls. A field's order number decides its
 * container in containerForOrder() and its row in valueFrameForOrder(); the two functions repeat
 * the same ranges, so a change to one has to be made in the other.
 */
#include "browser/detail/NoteAndMoreCardViewController.h"

#include "browser/detail/MacPreviewStructureFactory.h"

#include "store/resources/LocaleManager.h"

#include <QButtonGroup>
#include <QPushButton>

const QString NoteAndMoreCardViewController::kTabNote = QStringLiteral("tabNote");
const QString NoteAndMoreCardViewController::kTabContact = QStringLiteral("tabContact");
const QString NoteAndMoreCardViewController::kTabWeb = QStringLiteral("tabWeb");

namespace {

constexpr int kTabBarHeight = 30;
constexpr int kRowHeight = 50;
constexpr int kMargin = 16;

} // namespace

NoteAndMoreCardViewController::NoteAndMoreCardViewController(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("noteAndMoreCard"));
    resize(MacPreviewStructureFactory::kCardWidth, MacPreviewStructureFactory::kCardHeight);
    auto* group = new QButtonGroup(this);
    const QString titles[] = {QStringLiteral("Note"), QStringLiteral("Contact"), QStringLiteral("Web")};
    QPushButton** buttons[] = {&noteButton_, &contactButton_, &webButton_};
    QWidget** containers[] = {&noteContainer_, &contactContainer_, &webContainer_};
    const QString names[] = {kTabNote, kTabContact, kTabWeb};
    // Whole-number division: up to two pixels stay unused at the right end of the tab bar.
    const int buttonWidth = (width() - 2 * kMargin) / 3;
    for (int i = 0; i < 3; ++i) {
        auto* button = new QPushButton(LocaleManager::translate(titles[i]), this);
        button->setObjectName(names[i] + QStringLiteral("Button"));
        button->setCheckable(true);
        button->setFlat(true);
        button->setGeometry(kMargin + i * buttonWidth, 6, buttonWidth, kTabBarHeight - 6);
        group->addButton(button);
        // The name is copied into the lambda because the names array is gone once the constructor
        // returns.
        connect(button, &QPushButton::clicked, this, [this, name = names[i]] { setTab(name); });
        *buttons[i] = button;
        auto* container = new QWidget(this);
        container->setObjectName(names[i] + QStringLiteral("Container"));
        container->setGeometry(0, kTabBarHeight, width(), height() - kTabBarHeight);
        *containers[i] = container;
    }
    // Has to come last: setTab() walks over all three containers and uses the button of the chosen
    // tab.
    setTab(kTabNote);
}

QWidget* NoteAndMoreCardViewController::containerForTab(const QString& name) const {
    if (name == kTabNote)
        return noteContainer_;
    if (name == kTabContact)
        return contactContainer_;
    if (name == kTabWeb)
        return webContainer_;
    return nullptr;
}

QPushButton* NoteAndMoreCardViewController::buttonForTab(const QString& name) const {
    if (name == kTabNote)
        return noteButton_;
    if (name == kTabContact)
        return contactButton_;
    if (name == kTabWeb)
        return webButton_;
    return nullptr;
}

void NoteAndMoreCardViewController::setTab(const QString& name) {
    QWidget* container = containerForTab(name);
    if (!container)
        return;
    for (QWidget* each : {noteContainer_, contactContainer_, webContainer_})
        each->setVisible(each == container);
    container->raise();
    // A QButtonGroup is exclusive by default, so checking this button unchecks the one of the
    // previous tab.
    buttonForTab(name)->setChecked(true);
    buttonForTab(name)->raise();
    strTab_ = name;
}

QWidget* NoteAndMoreCardViewController::containerForOrder(int order) const {
    if (order >= 92 && order <= 95)
        return contactContainer_;
    if (order >= 96 && order <= 99)
        return webContainer_;
    return noteContainer_;
}

QRect NoteAndMoreCardViewController::valueFrameForOrder(int order, bool multiline) {
    const int containerHeight = MacPreviewStructureFactory::kCardHeight - kTabBarHeight;
    const int width = MacPreviewStructureFactory::kCardWidth - 2 * kMargin;
    // A multiline value takes the whole container inside the margins, whatever its order, and
    // leaves no column for a label.
    if (multiline)
        return {kMargin, 8, width, containerHeight - 16};
    // Rows count from 0 again on each tab: order 93 is row 1 and sits at y = 8 + 50 = 58, order 98
    // is row 2 at y = 108.
    const int row = order <= 91 ? 0 : (order <= 95 ? order - 92 : order - 96);
    return {kMargin + 90, 8 + row * kRowHeight, width - 90, 24};
}

QRect NoteAndMoreCardViewController::labelFrameForOrder(int order) {
    const QRect value = valueFrameForOrder(order, false);
    // The label takes its height and y from the single-line value so that both stay on one line;
    // its width of 86 leaves 4 pixels before the value.
    return {kMargin, value.y(), 86, value.height()};
}
