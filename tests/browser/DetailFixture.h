#pragma once

#include "model/ModelFixture.h"

#include "platform/AppActivity.h"
#include "platform/NotificationCenter.h"
#include "platform/Notifications.h"
#include "store/services/ShellServices.h"

#include <QStringList>

#include <memory>

// Records what the browser asks of the shell: warnings shown and texts put on the clipboard.
class RecordingShellServices : public ShellServices {
public:
    void displayWarningWithTitle(const QString& title, const QString& message) override {
        warnings << title + QStringLiteral(": ") + message;
    }
    void setContentIntoPasteBoard(const QString& text) override { copies << text; }

    QStringList warnings;
    QStringList copies;
};

// An open safe with a category and a web account ("Bank", alice / S3cret!pass), the shell's answers recorded and
// the item commits counted.
class DetailFixture : public ModelFixture {
public:
    void SetUp() override {
        ModelFixture::SetUp();
        if (HasFatalFailure())
            return;
        ShellServices::setInstance(shell_);
        // Every written change of an item announces its status.
        commitsObserver_ = NotificationCenter::defaultCenter().addObserver(Notifications::StatusItemChanged,
                                                                           [this](const Notification&) { ++commits_; });
        category_ = makeCategory(QStringLiteral("Web"));
        item_ = makeWebAccount(category_);
        ASSERT_TRUE(item_);
        ASSERT_TRUE(item_->setTitle(QStringLiteral("Bank")));
        ASSERT_TRUE(item_->setValueForFieldName(QStringLiteral("alice"), loginField()));
        ASSERT_TRUE(item_->setValueForFieldName(QStringLiteral("S3cret!pass"), passwordField()));
        ASSERT_TRUE(item_->commitChangesWithChangeNotification(false));
        commits_ = 0;
    }

    [[nodiscard]] QString loginField() const {
        return ItemInterationController::mainCardLoginFieldNameForXIBName(item_->XIBName().value_or(QString()));
    }
    [[nodiscard]] QString passwordField() const {
        return ItemInterationController::mainCardPasswordFieldNameForXIBName(item_->XIBName().value_or(QString()));
    }

    std::shared_ptr<RecordingShellServices> shell_ = std::make_shared<RecordingShellServices>();
    std::shared_ptr<AppActivity> activity_ = std::make_shared<AppActivity>();
    NotificationObserver commitsObserver_;
    int commits_ = 0;
    CatICPtr category_;
    ItemICPtr item_;
};
