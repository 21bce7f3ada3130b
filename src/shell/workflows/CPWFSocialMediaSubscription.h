#pragma once

#include "shell/workflows/WorkflowStageView.h"

class QPushButton;

// The newsletter page: the last page of the first set-up of the safe (its Continue saves the passcode through
// the workflow's handler) and, alone in a plain wizard, the newsletter command ("Done").
class CPWFSocialMediaSubscription : public WorkflowStageView {
    Q_OBJECT
public:
    // Settings that hold the addresses of the two buttons; a button without an address is not shown.
    static inline const QString FollowUrlKey = QStringLiteral("newsletterFollowURL");
    static inline const QString LikeUrlKey = QStringLiteral("newsletterLikeURL");

    explicit CPWFSocialMediaSubscription(QWidget* parent = nullptr);

    void setCanGoBack(bool canGoBack) { canGoBack_ = canGoBack; }
    [[nodiscard]] std::optional<bool> canGoBack() const override { return canGoBack_; }
    [[nodiscard]] std::optional<bool> canContinue() const override { return true; }
    [[nodiscard]] std::optional<QString> continueButtonTitle() const override;
    void loadStage() override;
    void willProgressToNextStage() override;
    void didRevertToPreviousStage() override;

    // Opens a web address (http or https only) in the user's browser.
    static bool openURL(const QString& address);

private:
    bool canGoBack_ = true;
    QPushButton* followButton_ = nullptr;
    QPushButton* likeButton_ = nullptr;
};
