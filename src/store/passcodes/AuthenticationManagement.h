#pragma once

#include "store/stores/ContextObject.h"

#include <QObject>
#include <QString>

#include <mutex>

// Unlocks and locks the safe. Logging in derives, from an accepted passcode, all keys the unlocked safe uses and
// resumes the stores' file queues; logging out erases the keys and suspends those queues. isAuthenticated is true
// for exactly as long as a master key is held.
class AuthenticationManagement : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isAuthenticated READ authenticated NOTIFY isAuthenticatedChanged)
public:
    static AuthenticationManagement& sharedInstance();
    // Drops the shared instance (tests).
    static void resetSharedInstance();

    // True while a master key is held.
    [[nodiscard]] static bool isAuthenticated();
    [[nodiscard]] bool authenticated() const { return isAuthenticated(); }
    // The configuration store always; any other store once the keys file of the current safe was read.
    [[nodiscard]] static bool isAuthenticatedForContext(const ContextObjectPtr& store);

    // Log in for the local store, the decoy store, or a given store. Wrong passcode: false, nothing held.
    [[nodiscard]] static bool authenticateWithMainPassword(const QString& password);
    [[nodiscard]] static bool authenticateWithFakePassword(const QString& password);
    [[nodiscard]] static bool authentificateForContext(const ContextObjectPtr& store, const QString& password);
    // Wipes every key and suspends the stores' file queues; safe to call while locked. Always true.
    static bool logOut();

    [[nodiscard]] QString keyFilePath() const;
    [[nodiscard]] bool isLoggued() const { return isLoggued_; }
    void setIsLoggued(bool v) { isLoggued_ = v; }

    // Tells the observers of a property that its value changed ("isAuthenticated").
    void triggerChangeValueForKey(const QString& key);

signals:
    void isAuthenticatedChanged(bool authenticated);

private:
    AuthenticationManagement() = default;
    void setKeyFilePath(const QString& path);

    mutable std::mutex mutex_;
    QString keyFilePath_;
    bool isLoggued_ = false;
};
