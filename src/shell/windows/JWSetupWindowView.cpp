/*
 * Shows one stage of a JWSetupWindow at a time in a window of fixed size. Control runs in a
 * circle: clicks call the wizard's slots, and the wizard's signals come back to showStage,
 * refreshButtons and refreshImage, which read the wizard afresh instead of keeping a copy of its
 * state. Stage widgets are only borrowed: they become children of stageArea_ when shown and lose
 * that parent when they leave or the view is destroyed. A dynamic property on the wizard points
 * back to the view, and viewOf reads it.
 */
#include "shell/windows/JWSetupWindowView.h"

#include "shell/logic/JWSetupWindow.h"
#include "shell/logic/JWSetupWindowStage.h"
#include "shell/toolkit/ButtonAppearance.h"

#include "store/resources/BundleResources.h"
#include "store/resources/LocaleManager.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QLabel>
#include <QPropertyAnimation>
#include <QPushButton>

namespace {

// Geometry of the window, top-left based.
// The picture stands on its own to the left of the content box, which it never overlaps.
constexpr int kWidth = 622;
constexpr int kHeight = 480;
// The picture ends at x = 174 and the box begins at 190, which leaves 16 pixels between them.
constexpr QRect kImage(14, 140, 160, 160);
constexpr QRect kBox(190, 18, 415, 405);
constexpr int kStageInset = 7;
// 480 - 13 - 32 = 435, so the button frames begin 12 pixels below the box, which ends at 18 + 405
// = 423.
constexpr int kButtonY = kHeight - 13 - 32;

// The property holds a plain QObject pointer; viewOf checks its type with qobject_cast.
constexpr const char* kViewProperty = "quivernWizardView";

QPushButton* makeButton(QWidget* parent, const QString& name, int x) {
    auto* button = new QPushButton(parent);
    button->setObjectName(name);
    // A rounded button draws inside its 97 × 32 frame, so neighbours keep a gap between them.
    button->setGeometry(QRect(x, kButtonY, 97, 32).adjusted(3, 2, -3, -2));
    button->setAutoDefault(false);
    return button;
}

} // namespace

JWSetupWindowView::JWSetupWindowView(JWSetupWindow* wizard, QWidget* parent) : QDialog(parent), wizard_(wizard) {
    setObjectName(QStringLiteral("JWSetupWindow"));
    setWindowTitle(QStringLiteral("quiVern"));
    setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    setFixedSize(kWidth, kHeight);

    imageView_ = new QLabel(this);
    imageView_->setObjectName(QStringLiteral("imageView"));
    imageView_->setGeometry(kImage);
    imageView_->setAlignment(Qt::AlignCenter);

    contentBox_ = new QFrame(this);
    contentBox_->setObjectName(QStringLiteral("contentBox"));
    contentBox_->setGeometry(kBox);
    contentBox_->setStyleSheet(QStringLiteral("QFrame#contentBox { border: 1px solid rgb(179, 179, 179); "
                                              "border-radius: 5px; background-color: rgba(255, 255, 255, 191); }"));
    stageArea_ = new QWidget(contentBox_);
    stageArea_->setObjectName(QStringLiteral("stageArea"));
    stageArea_->setGeometry(kStageInset, kStageInset, JWSetupWindow::kStageWidth, JWSetupWindow::kStageHeight);

    // After the inset of 3 pixels, Cancel starts at 190 and Continue ends at 511 + 97 - 3 = 605,
    // in line with the edges of the box. The frames of Back and Continue touch at 511, so the
    // drawn buttons are 6 pixels apart.
    cancelButton_ = makeButton(this, QStringLiteral("cancelButton"), 187);
    backButton_ = makeButton(this, QStringLiteral("backButton"), 414);
    nextButton_ = makeButton(this, QStringLiteral("nextButton"), 511);
    nextButton_->setDefault(true);
    ButtonAppearance::setTextValue(cancelButton_, LocaleManager::translate(QStringLiteral("Cancel")));

    // Without a wizard the window is still built, but its buttons are connected to nothing.
    if (wizard_) {
        wizard_->setProperty(kViewProperty, QVariant::fromValue<QObject*>(this));
        connect(cancelButton_, &QPushButton::clicked, wizard_, &JWSetupWindow::cancel);
        connect(backButton_, &QPushButton::clicked, wizard_, &JWSetupWindow::revertToPreviousStage);
        connect(nextButton_, &QPushButton::clicked, wizard_, &JWSetupWindow::progressToNextStage);
        connect(wizard_, &JWSetupWindow::stageShown, this, &JWSetupWindowView::showStage);
        connect(wizard_, &JWSetupWindow::buttonsChanged, this, &JWSetupWindowView::refreshButtons);
        connect(wizard_, &JWSetupWindow::cancelButtonHiddenChanged, this, &JWSetupWindowView::refreshButtons);
        connect(wizard_, &JWSetupWindow::backgroundImageChanged, this, &JWSetupWindowView::refreshImage);
        // The wizard may already be on a stage when the view is created, and no signal would
        // repeat that. A negative index means there is no stage to fetch; a duration of 0 places
        // it without a slide.
        if (JWSetupWindowStage* stage = wizard_->currentStage() >= 0 ? wizard_->currentController() : nullptr)
            showStage(stage, nullptr, +1, 0);
    }
    // The signals tell only of later changes, so the picture and the buttons are read once here.
    refreshImage();
    refreshButtons();
}

JWSetupWindowView::~JWSetupWindowView() {
    // Stages belong to the wizard: the one on screen is handed back before the window goes.
    for (QWidget* stage : stageArea_->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        stage->hide();
        // A stage still parented here would be deleted together with stageArea_, although the
        // wizard goes on using it.
        stage->setParent(nullptr);
    }
    // Another view may have registered itself on the same wizard since, and its entry must survive
    // the end of this one.
    if (wizard_ && wizard_->property(kViewProperty).value<QObject*>() == this)
        wizard_->setProperty(kViewProperty, QVariant());
}

JWSetupWindowView* JWSetupWindowView::viewOf(const JWSetupWindow* wizard) {
    return wizard ? qobject_cast<JWSetupWindowView*>(wizard->property(kViewProperty).value<QObject*>()) : nullptr;
}

void JWSetupWindowView::showStage(JWSetupWindowStage* entered, JWSetupWindowStage* left, int direction,
                                  int durationMs) {
    auto* enteredView = entered ? qobject_cast<QWidget*>(entered->stageObject()) : nullptr;
    auto* leftView = left ? qobject_cast<QWidget*>(left->stageObject()) : nullptr;
    const QRect home(0, 0, JWSetupWindow::kStageWidth, JWSetupWindow::kStageHeight);
    if (enteredView) {
        enteredView->setParent(stageArea_);
        // Direction +1 starts the new stage one width to the right and moves it to 0 while the old
        // one goes to minus one width; -1 mirrors this. Without a duration the stage is placed at
        // 0 directly.
        enteredView->setGeometry(home.translated(durationMs > 0 ? direction * home.width() : 0, 0));
        // setParent hides a widget whose parent changes, so the stage has to be shown after it.
        enteredView->show();
    }
    if (durationMs <= 0) {
        // If both stages use the same widget, it must not be hidden again right after being shown.
        if (leftView && leftView != enteredView) {
            leftView->hide();
            leftView->setParent(nullptr);
        }
        if (enteredView)
            enteredView->setFocus();
        return;
    }
    if (enteredView) {
        // No start value is set, so the slide begins at the position given above. The widget owns
        // the animation, which therefore cannot outlive it.
        auto* slideIn = new QPropertyAnimation(enteredView, "pos", enteredView);
        slideIn->setDuration(durationMs);
        slideIn->setEndValue(home.topLeft());
        slideIn->start(QAbstractAnimation::DeleteWhenStopped);
    }
    if (leftView) {
        QPointer<QWidget> leaving(leftView);
        auto* slideOut = new QPropertyAnimation(leftView, "pos", leftView);
        slideOut->setDuration(durationMs);
        slideOut->setEndValue(QPoint(-direction * home.width(), 0));
        // The old stage keeps its parent until the slide ends, or it would vanish at once. With
        // this view as context the callback is dropped if the view goes first, and the destructor
        // then releases the stage.
        connect(slideOut, &QPropertyAnimation::finished, this, [leaving] {
            if (leaving) {
                leaving->hide();
                leaving->setParent(nullptr);
            }
        });
        slideOut->start(QAbstractAnimation::DeleteWhenStopped);
    }
}

// The whole button state is read each time, so one slot can serve both signals, whichever value
// has changed.
void JWSetupWindowView::refreshButtons() {
    if (!wizard_)
        return;
    cancelButton_->setVisible(!wizard_->hideCancelButton());
    backButton_->setVisible(!wizard_->isBackHidden());
    backButton_->setEnabled(wizard_->isBackEnabled());
    nextButton_->setEnabled(wizard_->isContinueEnabled());
    ButtonAppearance::setTextValue(backButton_, wizard_->backButtonTitle());
    ButtonAppearance::setTextValue(nextButton_, wizard_->continueButtonTitle());
}

void JWSetupWindowView::refreshImage() {
    QImage image = wizard_ ? wizard_->backgroundImage() : QImage();
    // The bundled icon stands in when the wizard has no picture; if that cannot be loaded either,
    // the label is left empty.
    if (image.isNull())
        image = QImage(BundleResources::pathForImageNamed(QStringLiteral("quiVern-Mac-icon")));
    if (image.isNull()) {
        imageView_->clear();
        return;
    }
    // At a ratio of 2 the picture is scaled to fit 320 × 320 device pixels and marked with that
    // ratio, so it still covers at most 160 × 160 in the layout but is drawn sharp.
    const qreal ratio = devicePixelRatioF();
    QPixmap pixmap =
        QPixmap::fromImage(image.scaled(kImage.size() * ratio, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    pixmap.setDevicePixelRatio(ratio);
    imageView_->setPixmap(pixmap);
}

// QDialog::reject is deliberately not called, as it would hide the window before the wizard has
// decided. The Cancel button takes another path, through the wizard's cancel slot.
void JWSetupWindowView::reject() {
    if (wizard_)
        wizard_->cancelOperation();
}

void JWSetupWindowView::closeEvent(QCloseEvent* event) {
    // The window goes only when its owner dismisses the wizard; closing it asks to cancel.
    event->ignore();
    reject();
}
