/*
 * Carries out with Qt widgets what the window manager asks for: alerts, sheets, popovers, wizards,
 * independent windows and the mask. Requests arrive as QObject pointers and are cast to widgets
 * here; what the user does goes back to manager_ through signals and, for the popover, an event
 * filter. When an alert, sheet or popover is dismissed from code, that link is cut before the
 * window is hidden, so the manager is not told of a closing it asked for.
 */
#include "shell/windows/WidgetModalPresenter.h"

#include "shell/logic/JWSetupWindow.h"
#include "shell/logic/WindowManager.h"
#include "shell/toolkit/TextureView.h"
#include "shell/windows/AlertDialog.h"
#include "shell/windows/JWSetupWindowView.h"

#include "platform/Motion.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QFileDialog>
#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QPropertyAnimation>
#include <QScreen>
#include <QVBoxLayout>

WidgetModalPresenter::WidgetModalPresenter(WindowManager& manager) : manager_(manager) {}

// Deleting a widget also takes it off its parent's list of children, so the parent does not delete
// it a second time.
WidgetModalPresenter::~WidgetModalPresenter() {
    delete alert_.data();
    delete popover_.data();
    delete mask_.data();
}

AlertDialog* WidgetModalPresenter::currentAlert() const {
    return alert_;
}

TextureView* WidgetModalPresenter::mask() const {
    return mask_;
}

// A wizard is found through its view, and a nested widget yields its top-level window. Null, other
// objects and a wizard without a view give null.
QWidget* WidgetModalPresenter::windowFor(QObject* object) {
    if (auto* wizard = qobject_cast<JWSetupWindow*>(object))
        return JWSetupWindowView::viewOf(wizard);
    if (auto* widget = qobject_cast<QWidget*>(object))
        return widget->window();
    return nullptr;
}

void WidgetModalPresenter::showAlert(const AlertSpec& alert, QObject* window) {
    QWidget* parent = windowFor(window);
    // An alert whose window cannot be resolved is attached to the main window instead.
    if (!parent)
        parent = windowFor(manager_.mainWindow());
    auto* dialog = new AlertDialog(alert, parent);
    alert_ = dialog;
    connect(dialog, &AlertDialog::alertEnded, &manager_, &WindowManager::alertDidEnd);
    dialog->open();
}

void WidgetModalPresenter::dismissAlert(quint64 id) {
    // The id is compared because a newer alert may be on screen by now, and a late request for the
    // old one must not close it.
    if (alert_ && alert_->alertId() == id) {
        AlertDialog* dialog = alert_;
        alert_ = nullptr;
        dialog->disconnect(&manager_);
        dialog->hide();
        dialog->deleteLater();
    }
}

void WidgetModalPresenter::showSheet(QObject* sheet, QObject* parentWindow) {
    auto* dialog = qobject_cast<QDialog*>(sheet);
    if (!dialog)
        return;
    // The flags are passed along because a plain setParent would turn the dialog into a child
    // embedded in its parent.
    if (QWidget* parent = windowFor(parentWindow); parent && dialog->parentWidget() != parent)
        dialog->setParent(parent, dialog->windowFlags() | Qt::Dialog);
    dialog->setWindowModality(Qt::WindowModal);
    // A sheet the user closes itself (Escape) is forgotten with its share of the mask.
    connect(dialog, &QDialog::finished, &manager_, [this, dialog] { manager_.windowWillClose(dialog); });
    dialog->open();
}

void WidgetModalPresenter::dismissSheet(QObject* sheet, int returnCode) {
    auto* dialog = qobject_cast<QDialog*>(sheet);
    if (!dialog)
        return;
    // done emits finished, which would report this sheet to windowWillClose as if the user had
    // closed it. The dialog is only hidden here, not deleted.
    disconnect(dialog, &QDialog::finished, &manager_, nullptr);
    dialog->done(returnCode);
    dialog->hide();
}

// Panels are found through the application's widget list, so they need no registration here;
// rejecting one ends it as if the user had cancelled.
void WidgetModalPresenter::closeFilePanels() {
    for (QWidget* widget : QApplication::allWidgets()) {
        auto* panel = qobject_cast<QFileDialog*>(widget);
        if (panel && panel->isVisible())
            panel->reject();
    }
}

void WidgetModalPresenter::showPopover(QObject* content, QObject* anchor, bool) {
    auto* contentWidget = qobject_cast<QWidget*>(content);
    if (!contentWidget)
        return;
    auto* anchorWidget = qobject_cast<QWidget*>(anchor);
    // This comes before the new frame is built: the old one may hold the same content, which is
    // detached from it here.
    dismissPopover();
    {
        popover_ = new QFrame(anchorWidget ? anchorWidget->window() : nullptr, Qt::Popup);
        popover_->setObjectName(QStringLiteral("popover"));
        popover_->setFrameShape(QFrame::StyledPanel);
        new QVBoxLayout(popover_);
    }
    popover_->layout()->addWidget(contentWidget);
    // dismissPopover hides the content explicitly, and such a child neither appears with its
    // parent nor counts in the layout. It is therefore shown before the size is taken.
    contentWidget->show();
    popover_->ensurePolished(); // the style's frame and margins count in the size it is placed with
    popover_->adjustSize();
    // Without an anchor the popover stays at the origin, (0, 0).
    QPoint at;
    if (anchorWidget) {
        // Centred under the anchor; above it when the screen has no room below, and kept inside the screen.
        const QPoint top = anchorWidget->mapToGlobal(QPoint(anchorWidget->width() / 2 - popover_->width() / 2, 0));
        at = top + QPoint(0, anchorWidget->height());
        const QScreen* screen = anchorWidget->screen();
        if (screen) {
            const QRect room = screen->availableGeometry();
            // bottom() is the last row inside the rectangle, hence the + 1. On a screen with rows
            // 0 to 1079, an anchor at 1000 with height 30 and a popover of height 100 give 1130 >
            // 1080; above there is room, since 1000 - 100 = 900, so it opens at 900.
            if (at.y() + popover_->height() > room.bottom() + 1 && top.y() - popover_->height() >= room.top())
                at.setY(top.y() - popover_->height());
            // With columns 0 to 1919 and a width of 300, x is at most 1620. A popover wider than
            // the screen starts at its left edge.
            at.setX(qBound(room.left(), at.x(), qMax(room.left(), room.right() + 1 - popover_->width())));
        }
    }
    popover_->move(at);
    // The popup hides itself on a click outside or Escape: the window manager learns it.
    popover_->installEventFilter(this);
    popover_->show();
}

void WidgetModalPresenter::dismissPopover() {
    if (!popover_)
        return;
    QFrame* frame = popover_;
    // The pointer is cleared and the filter removed before hiding, so this Hide event does not
    // reach popoverDidClose.
    popover_ = nullptr;
    frame->removeEventFilter(this);
    frame->hide();
    // The content belongs to its caller, not to the frame.
    for (QWidget* child : frame->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        child->hide();
        child->setParent(nullptr);
    }
    frame->deleteLater();
}

void WidgetModalPresenter::showIndependentWindow(QObject* window) {
    if (auto* widget = qobject_cast<QWidget*>(window)) {
        // When destroyed is emitted only the QObject part is left, so the pointer can no longer be
        // used as a widget.
        connect(widget, &QObject::destroyed, &manager_, [this, window] { manager_.windowWillClose(window); });
        // It opens over the main window, as the user expects, not wherever the desktop puts a new window.
        if (auto* main = qobject_cast<QWidget*>(manager_.mainWindow()); main && main->isVisible()) {
            // The attribute is set once the widget has been given a size explicitly, and that size
            // is kept. Otherwise the size has to be settled before the window can be centred.
            if (!widget->testAttribute(Qt::WA_Resized))
                widget->adjustSize();
            QRect frame(QPoint(), widget->size());
            frame.moveCenter(main->frameGeometry().center());
            // qBound needs a lower limit that does not exceed the upper one. For a window 2000
            // wide on columns 0 to 1919 the upper limit would be -81; qMax raises it to 0, so the
            // top left corner stays on screen.
            if (const QScreen* screen = main->screen())
                frame.moveTopLeft(QPoint(qBound(screen->availableGeometry().left(), frame.left(),
                                                qMax(screen->availableGeometry().left(),
                                                     screen->availableGeometry().right() - frame.width())),
                                         qBound(screen->availableGeometry().top(), frame.top(),
                                                qMax(screen->availableGeometry().top(),
                                                     screen->availableGeometry().bottom() - frame.height()))));
            widget->move(frame.topLeft());
        }
        widget->show();
        widget->raise();
        widget->activateWindow();
    }
}

void WidgetModalPresenter::raiseWindow(QObject* window) {
    if (auto* widget = qobject_cast<QWidget*>(window)) {
        widget->raise();
        widget->activateWindow();
    }
}

void WidgetModalPresenter::dismissIndependentWindow(QObject* window) {
    // close sends a close event, which the window may refuse; it deletes the widget only if that
    // has WA_DeleteOnClose.
    if (auto* widget = qobject_cast<QWidget*>(window))
        widget->close();
}

void WidgetModalPresenter::showWorkflow(JWSetupWindow* wizard, QObject* parentWindow) {
    auto* view = new JWSetupWindowView(wizard, windowFor(parentWindow));
    // The view connects itself to the wizard in its constructor; the entry is kept so that
    // dismissWorkflow can find it.
    wizards_.insert(wizard, view);
    view->open();
}

void WidgetModalPresenter::dismissWorkflow(JWSetupWindow* wizard) {
    // take removes the entry and gives null for a wizard without one, so a second dismissal does
    // nothing.
    const QPointer<JWSetupWindowView> view = wizards_.take(wizard);
    if (view) {
        view->hide();
        // Dismissal can start from a click in this same view, so the deletion waits for the event
        // loop.
        view->deleteLater();
    }
}

void WidgetModalPresenter::showMask(QObject* mainTopView) {
    auto* host = qobject_cast<QWidget*>(mainTopView);
    // There is one mask at a time; a further call leaves the present one untouched.
    if (!host || mask_)
        return;
    mask_ = new TextureView(host);
    mask_->setObjectName(QStringLiteral("maskingView"));
    // An alpha of 51 out of 255 darkens the host by 20 percent.
    mask_->setBackground(QColor(0, 0, 0, 51));
    mask_->setDisableUserInteraction(true);
    mask_->setGeometry(host->rect());
    // No layout manages the mask, so eventFilter resizes it along with its host.
    host->installEventFilter(this);
    mask_->raise();
    mask_->show();
    if (const int duration = Motion::standardMs(); duration > 0) {
        auto* effect = new QGraphicsOpacityEffect(mask_);
        mask_->setGraphicsEffect(effect);
        // The mask owns the animation, so hiding the mask during the fade ends both.
        auto* fade = new QPropertyAnimation(effect, "opacity", mask_);
        fade->setDuration(duration);
        fade->setStartValue(0.0);
        fade->setEndValue(1.0);
        // At full opacity the effect changes nothing but would still make the mask paint through
        // an offscreen pixmap, so it is removed.
        connect(fade, &QPropertyAnimation::finished, mask_, [mask = mask_] {
            if (mask)
                mask->setGraphicsEffect(nullptr);
        });
        fade->start(QAbstractAnimation::DeleteWhenStopped);
    }
}

void WidgetModalPresenter::hideMask() {
    if (!mask_)
        return;
    TextureView* mask = mask_;
    mask_ = nullptr;
    if (QWidget* host = mask->parentWidget())
        host->removeEventFilter(this);
    mask->hide();
    mask->deleteLater();
}

// One filter serves the host of the mask and the popover frame, told apart by comparing pointers.
// It consumes nothing: the base class returns false and the event goes on.
bool WidgetModalPresenter::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Resize && mask_ && watched == mask_->parentWidget())
        mask_->setGeometry(mask_->parentWidget()->rect());
    // The call is queued so that the manager reacts after the frame has finished hiding, not from
    // within its event.
    if (event->type() == QEvent::Hide && popover_ && watched == popover_.data())
        QMetaObject::invokeMethod(&manager_, &WindowManager::popoverDidClose, Qt::QueuedConnection);
    return QObject::eventFilter(watched, event);
}

bool WidgetModalPresenter::isKeyWindow(QObject* window) const {
    // Null and objects that are not widgets count as not active; a nested widget counts as active
    // along with its window.
    auto* widget = qobject_cast<QWidget*>(window);
    return widget && widget->isActiveWindow();
}

bool WidgetModalPresenter::isMinimized(QObject* window) const {
    auto* widget = qobject_cast<QWidget*>(window);
    return widget && widget->isMinimized();
}
