#pragma once

#include <QObject>
#include <QString>
#include <QVariantMap>

#include <optional>

class JWSetupWindow;

// A stage of a wizard. Every hook is optional (the defaults do nothing); `canContinue` and `canGoBack` answer
// nothing when the stage has no opinion, which leaves the button enabled. A stage tells its wizard of a change of
// either with stageStateChanged().
class JWSetupWindowStage {
public:
    virtual ~JWSetupWindowStage() = default;

    // The object that carries the stage (for the wizard's window: its view). Destroying it destroys the stage.
    [[nodiscard]] virtual QObject* stageObject() = 0;

    virtual void setSetupWindow(JWSetupWindow* window) { setupWindow_ = window; }
    [[nodiscard]] JWSetupWindow* setupWindow() const { return setupWindow_; }

    // Called once, before the stage is first entered (the view is loaded then).
    virtual void loadStage() {}

    [[nodiscard]] virtual std::optional<QString> continueButtonTitle() const { return std::nullopt; }
    [[nodiscard]] virtual std::optional<QString> backButtonTitle() const { return std::nullopt; }

    virtual void willProgressToNextStage() {}
    virtual void didProgressToNextStage() {}
    virtual void willProgressToStage() {}
    virtual void didProgressToStage() {}
    virtual void willRevertToPreviousStage() {}
    virtual void didRevertToPreviousStage() {}
    virtual void willRevertToStage() {}
    virtual void didRevertToStage() {}

    [[nodiscard]] virtual std::optional<bool> canContinue() const { return std::nullopt; }
    [[nodiscard]] virtual std::optional<bool> canGoBack() const { return std::nullopt; }

    // The data handed from stage to stage.
    [[nodiscard]] QVariantMap representedObject() const { return representedObject_; }
    void setRepresentedObject(const QVariantMap& object) { representedObject_ = object; }

protected:
    void stageStateChanged();

private:
    JWSetupWindow* setupWindow_ = nullptr;
    QVariantMap representedObject_;
};
