/*
 * Shows two buttons that open web addresses from the user settings, and ends the first set-up by
 * having the passcode stored. The stage before hands over the collected passcode and answers as a
 * data map; on Continue the map becomes a setup and goes to the workflow's handler. Alone in a
 * plain wizard the page has no such workflow, and moving on then stores nothing.
 */
#include "shell/workflows/CPWFSocialMediaSubscription.h"

#include "shell/workflows/ChangePasswordWorkFlow.h"

#include "platform/UserDefaults.h"
#include "store/resources/LocaleManager.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QUrl>

CPWFSocialMediaSubscription::CPWFSocialMediaSubscription(QWidget* parent) : WorkflowStageView(parent) {
    setObjectName(QStringLiteral("CPWFSocialMediaSubscription"));
    QLabel* body = makeLabel(QString(), QStringLiteral("subscriptionView"), 1);
    body->setGeometry(30, 120, 340, 150);
    body->setAlignment(Qt::AlignHCenter | Qt::AlignTop);

    auto* buttons = new QWidget(this);
    buttons->setGeometry(30, 280, 340, 34);
    auto* row = new QHBoxLayout(buttons);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    followButton_ = new QPushButton(buttons);
    followButton_->setObjectName(QStringLiteral("followButton"));
    likeButton_ = new QPushButton(buttons);
    likeButton_->setObjectName(QStringLiteral("likeButton"));
    for (QPushButton* button : {followButton_, likeButton_}) {
        button->setAutoDefault(false);
        row->addWidget(button);
    }
    // The address is read at the click rather than when the page is built, so the button follows
    // the setting as it stands then.
    connect(followButton_, &QPushButton::clicked, this,
            [] { openURL(UserDefaults::sharedInstance().stringForKey(FollowUrlKey)); });
    connect(likeButton_, &QPushButton::clicked, this,
            [] { openURL(UserDefaults::sharedInstance().stringForKey(LikeUrlKey)); });
}

std::optional<QString> CPWFSocialMediaSubscription::continueButtonTitle() const {
    return LocaleManager::translate(workflow() ? QStringLiteral("Continue") : QStringLiteral("Done"));
}

void CPWFSocialMediaSubscription::loadStage() {
    if (setupWindow())
        setupWindow()->setHideCancelButton(true);
    titleLabel()->setText(text(QStringLiteral("Stay in touch")));
    subTitleLabel()->setText(text(QStringLiteral("News about quiVern, tips and new features.")));
    findChild<QLabel*>(QStringLiteral("subscriptionView"))
        ->setText(text(QStringLiteral("Follow quiVern to hear first about new versions and to learn how to get "
                                      "the most out of your safe.")));
    followButton_->setText(text(QStringLiteral("Follow us")));
    likeButton_->setText(text(QStringLiteral("Like us")));
    const UserDefaults& defaults = UserDefaults::sharedInstance();
    followButton_->setVisible(!defaults.stringForKey(FollowUrlKey).isEmpty());
    likeButton_->setVisible(!defaults.stringForKey(LikeUrlKey).isEmpty());
}

void CPWFSocialMediaSubscription::willProgressToNextStage() {
    ChangePasswordWorkFlow* flow = workflow();
    const QVariantMap data = representedObject();
    // Without this test a page shown alone, or one whose data has been emptied, would ask for an
    // empty passcode to be stored.
    if (!flow || data.isEmpty())
        return;
    (void)storeOrStay(ChangePasswordWorkFlow::setupFromData(data));
}

void CPWFSocialMediaSubscription::didRevertToPreviousStage() {
    if (setupWindow())
        setupWindow()->removeViewController(this);
}

// Strict parsing rejects a malformed address instead of repairing it, and an empty one is not
// valid either. The scheme test keeps a setting from starting other desktop handlers, such as
// those for file or mailto addresses. False also comes back when the desktop could not open the
// address.
bool CPWFSocialMediaSubscription::openURL(const QString& address) {
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || (url.scheme() != QLatin1String("https") && url.scheme() != QLatin1String("http")))
        return false;
    return QDesktopServices::openUrl(url);
}
