/*
 * Collects two questions with their answers, or the choice to skip them, and joins them to the
 * passcode data. Typing and the check box both lead to refreshValidateStatus, which alone decides
 * whether Continue is available. On Continue the texts either travel on in a copy of the data map,
 * when the newsletter page is still to come, or go to the workflow's handler at once as a complete
 * setup.
 */
#include "shell/workflows/CPWFsetSecreteQuestions.h"

#include "shell/toolkit/TextFieldAppearance.h"
#include "shell/workflows/CPWFSocialMediaSubscription.h"
#include "shell/workflows/ChangePasswordWorkFlow.h"

#include <QCheckBox>
#include <QGraphicsOpacityEffect>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

CPWFsetSecreteQuestions::CPWFsetSecreteQuestions(QWidget* parent) : WorkflowStageView(parent) {
    setObjectName(QStringLiteral("CPWFsetSecreteQuestions"));
    secreteQuestion_ = new QWidget(this);
    secreteQuestion_->setObjectName(QStringLiteral("secreteQuestion"));
    secreteQuestion_->setGeometry(20, 120, 360, 170);
    auto* grid = new QGridLayout(secreteQuestion_);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(8);
    // The order matters beyond the layout: question1() to answer2() return fields 0 to 3, and an
    // odd index marks an answer.
    const QString names[4] = {QStringLiteral("question1"), QStringLiteral("answer1"), QStringLiteral("question2"),
                              QStringLiteral("answer2")};
    const QString labels[4] = {QStringLiteral("Question 1"), QStringLiteral("Answer 1"), QStringLiteral("Question 2"),
                               QStringLiteral("Answer 2")};
    for (int i = 0; i < 4; ++i) {
        auto* label = new QLabel(text(labels[i]), secreteQuestion_);
        label->setTextFormat(Qt::PlainText);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        fields_[i] = new QLineEdit(secreteQuestion_);
        fields_[i]->setObjectName(names[i]);
        fields_[i]->setMinimumHeight(26);
        marks_[i] = new QLabel(secreteQuestion_);
        marks_[i]->setObjectName(names[i] + QStringLiteral("Validated"));
        marks_[i]->setFixedWidth(18);
        // Answers recover the passcode: the desktop's input helpers must not keep them.
        if (i % 2 == 1)
            fields_[i]->setInputMethodHints(Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
        // For i = 0, 1, 2, 3 this gives rows 0, 1, 3, 4; the empty row 2 gets its height after the
        // loop.
        const int row = i + i / 2; // a gap between the two pairs
        grid->addWidget(label, row, 0);
        grid->addWidget(fields_[i], row, 1);
        grid->addWidget(marks_[i], row, 2);
        connect(fields_[i], &QLineEdit::textChanged, this, &CPWFsetSecreteQuestions::refreshValidateStatus);
    }
    grid->setRowMinimumHeight(2, 6);
    grid->setColumnStretch(1, 1);

    skipBox_ = new QCheckBox(text(QStringLiteral("Skip the security questions")), this);
    skipBox_->setObjectName(QStringLiteral("skipSecreteQuestion"));
    skipBox_->setGeometry(40, 300, 320, 24);
    connect(skipBox_, &QCheckBox::toggled, this, &CPWFsetSecreteQuestions::setSkipSecreteQuestion);
}

// Called from code and by the check box's toggled signal. When code changes the value, setChecked
// emits toggled and enters this method once more; by then the box agrees with the value, so the
// recursion ends there.
void CPWFsetSecreteQuestions::setSkipSecreteQuestion(bool skip) {
    skipSecreteQuestion_ = skip;
    if (skipBox_->isChecked() != skip)
        skipBox_->setChecked(skip);
    refreshValidateStatus();
}

void CPWFsetSecreteQuestions::setAllowSkipSecreteQuestion(bool allow) {
    allowSkipSecreteQuestion_ = allow;
    skipBox_->setVisible(allow);
    // A skip chosen earlier is undone as well, otherwise it would stay in force with the box
    // hidden and no way to untick it.
    if (!allow && skipSecreteQuestion_)
        setSkipSecreteQuestion(false);
}

void CPWFsetSecreteQuestions::loadStage() {
    titleLabel()->setText(text(QStringLiteral("Security questions")));
    subTitleLabel()->setText(text(QStringLiteral(
        "If you forget your passcode, the answers to two questions of your own let you choose a new one.")));
    refreshValidateStatus();
}

void CPWFsetSecreteQuestions::refreshValidateStatus() {
    // Skipping discards what was typed; unticking the box later enables the fields again, but they
    // are empty.
    if (skipSecreteQuestion_) {
        for (QLineEdit* field : fields_) {
            // Without the block, clear() on a filled field would emit textChanged and run this
            // method again from within itself.
            const QSignalBlocker block(field);
            field->clear();
        }
    }
    // The effect itself records whether the block is dimmed, so repeated refreshes neither stack
    // nor recreate it. The widget owns it, and setting a null effect deletes it.
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(secreteQuestion_->graphicsEffect());
    if (skipSecreteQuestion_ && !effect) {
        effect = new QGraphicsOpacityEffect(secreteQuestion_);
        effect->setOpacity(0.5);
        secreteQuestion_->setGraphicsEffect(effect);
    } else if (!skipSecreteQuestion_ && effect) {
        secreteQuestion_->setGraphicsEffect(nullptr);
    }
    bool allFilled = true;
    for (int i = 0; i < 4; ++i) {
        fields_[i]->setEnabled(!skipSecreteQuestion_);
        // Filled means at least one character; the content is not judged.
        const bool filled = !fields_[i]->text().isEmpty();
        TextFieldAppearance::setTextFieldInValidateMode(marks_[i], filled);
        allFilled = allFilled && filled;
    }
    const bool can = skipSecreteQuestion_ || allFilled;
    // The wizard hears only of a change: with three fields filled, the first letter in the fourth
    // reports once, and further letters report nothing.
    if (can != canContinue_) {
        canContinue_ = can;
        stageStateChanged();
    }
}

void CPWFsetSecreteQuestions::didProgressToStage() {
    fields_[0]->setFocus();
}

void CPWFsetSecreteQuestions::willProgressToNextStage() {
    ChangePasswordWorkFlow* flow = workflow();
    if (!flow)
        return;
    const QVariantMap data = representedObject();
    // Starting from the data puts the previous passcode, the new one and its kind in place before
    // the four texts are added.
    PasscodeSetup setup = ChangePasswordWorkFlow::setupFromData(data);
    if (!skipSecreteQuestion_) {
        setup.question1 = question1()->text();
        setup.answer1 = answer1()->text();
        setup.question2 = question2()->text();
        setup.answer2 = answer2()->text();
    }

    if (flow->needToDisplaySubscribeLetterPage()) {
        // Nothing is stored on this path. The newsletter page rebuilds the setup from this copy
        // and stores it on its own Continue, so a text missing here would be missing from the
        // stored result.
        QVariantMap next = data;
        if (!skipSecreteQuestion_) {
            next.insert(ChangePasswordWorkFlow::Question1Key, setup.question1);
            next.insert(ChangePasswordWorkFlow::Answer1Key, setup.answer1);
            next.insert(ChangePasswordWorkFlow::Question2Key, setup.question2);
            next.insert(ChangePasswordWorkFlow::Answer2Key, setup.answer2);
        }
        auto* newsletter = new CPWFSocialMediaSubscription();
        newsletter->setCanGoBack(false);
        newsletter->setRepresentedObject(next);
        flow->addNextViewController(newsletter);
        return;
    }
    (void)storeOrStay(setup);
}

void CPWFsetSecreteQuestions::didRevertToPreviousStage() {
    if (setupWindow())
        setupWindow()->removeViewController(this);
}
