#pragma once

#include "model/services/ModelStoreServices.h"

// The store's requests that need the shell: a failure the application cannot go on after is shown, then the
// application quits with an error status; a store that closes takes the current category with it when that
// category lives there. Installed in place of the model's answers, which it keeps for everything else.
class ShellStoreServices : public ModelStoreServices {
public:
    static constexpr int kUnrecoverableExitCode = 3;

    // Also hands the passcode layer the current category.
    static void install();

    void terminateAfterUnrecoverableError(const QString& context) override;
    void storeWillClose(const std::shared_ptr<ContextObject>& store) override;
    // After a passcode change the browser extension's helper is asked to restart.
    void restartExtensionDaemonServer() override;
};
