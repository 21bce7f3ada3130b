/*
 * Builds the frame the passcode stages share and carries their choices to the wizard's handler.
 * storeOrStay looks up the wizard, runs its handler and, on refusal, shows the reason and keeps
 * the wizard on the stage. Texts pass through one string table, with the English wording as the
 * key.
 */
#include "shell/workflows/WorkflowStageView.h"

#include "shell/translation/ViewTranslation.h"
#include "shell/workflows/ChangePasswordWorkFlow.h"

#include <QLabel>

WorkflowStageView::WorkflowStageView(QWidget* parent) : QWidget(parent) {
    setFixedSize(JWSetupWindow::kStageWidth, JWSetupWindow::kStageHeight);
    titleLabel_ = makeLabel(QString(), QStringLiteral("titleLabel"), 5, true);
    titleLabel_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    titleLabel_->setGeometry(20, 24, 360, 34);
    subTitleLabel_ = makeLabel(QString(), QStringLiteral("subTitleLabel"));
    subTitleLabel_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    subTitleLabel_->setGeometry(30, 62, 340, 60);
    errorLabel_ = makeLabel(QString(), QStringLiteral("errorLabel"));
    errorLabel_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    errorLabel_->setGeometry(20, 330, 360, 48);
    // palette() gives a copy, so the changed colour takes effect only once it is set back.
    QPalette palette = errorLabel_->palette();
    palette.setColor(QPalette::WindowText, QColor(180, 0, 0));
    errorLabel_->setPalette(palette);
    errorLabel_->hide();
}

ChangePasswordWorkFlow* WorkflowStageView::workflow() const {
    // Null when the stage is in no window or in a setup window of another class, so callers must
    // check.
    return qobject_cast<ChangePasswordWorkFlow*>(setupWindow());
}

void WorkflowStageView::showError(const QString& message) {
    errorLabel_->setText(message);
    errorLabel_->setVisible(!message.isEmpty());
}

bool WorkflowStageView::storeOrStay(const PasscodeSetup& setup) {
    ChangePasswordWorkFlow* flow = workflow();
    if (!flow)
        return false;
    // Removes the message of an earlier failed try before the handler runs again.
    showError(QString());
    if (flow->runPasswordDidSetupHandler(setup))
        return true;
    showError(text(QStringLiteral("Your passcode could not be saved. Nothing was changed; please try again.")));
    // Returning false does not hold the wizard by itself; this call does.
    flow->stayOnCurrentStage();
    return false;
}

QString WorkflowStageView::text(const QString& english) {
    return ViewTranslation::translateString(english, StringTable);
}

QLabel* WorkflowStageView::makeLabel(const QString& text, const QString& name, int pointSizeDelta, bool bold) {
    auto* label = new QLabel(text, this);
    label->setObjectName(name);
    // Keeps Qt from reading markup in a text, which is shown as written.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    if (pointSizeDelta != 0 || bold) {
        QFont font = label->font();
        // The delta adds to the inherited size: with a 9 point font the title's 5 gives 14.
        font.setPointSizeF(font.pointSizeF() + pointSizeDelta);
        font.setBold(bold);
        label->setFont(font);
    }
    return label;
}
