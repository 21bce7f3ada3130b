#pragma once

#include "shell/workflows/WorkflowStageView.h"

#include <memory>

class ContextObject;
class QLabel;
class QProgressBar;

// The first stage of unlocking keys made on another device: the device's key file is read from the store and the
// device is shown (its kind and description). Continue, once the file is read, leads to the choice of the kind of
// passcode used there; a file that cannot be read leaves a warning and only Cancel.
class CPWFiCloudAuthentication : public WorkflowStageView {
    Q_OBJECT
public:
    CPWFiCloudAuthentication(std::shared_ptr<ContextObject> context, QString deviceId, QWidget* parent = nullptr);

    [[nodiscard]] QVariantMap keyInfo() const { return keyInfo_; }
    [[nodiscard]] std::optional<bool> canContinue() const override { return canContinue_; }
    void loadStage() override;
    void willProgressToNextStage() override;
    // Waiting (no information, no error), shown (information) or failed (error).
    void refreshInfoWithKeyInfo(const QVariantMap& keyInfo, bool withError);

    [[nodiscard]] QProgressBar* progressBarIndicator() const { return progressBarIndicator_; }
    [[nodiscard]] QLabel* deviceNameLabel() const { return deviceNameLabel_; }
    [[nodiscard]] QLabel* deviceIconImage() const { return deviceIconImage_; }

private:
    std::shared_ptr<ContextObject> context_;
    QString deviceId_;
    QVariantMap keyInfo_;
    bool canContinue_ = false;
    QProgressBar* progressBarIndicator_ = nullptr;
    QLabel* deviceNameLabel_ = nullptr;
    QLabel* deviceIconImage_ = nullptr;
};
