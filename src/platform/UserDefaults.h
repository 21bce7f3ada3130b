#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QVariant>

#include <memory>

// The user's settings: typed reads with defaults, written through to disk at once.
//
// The file is an XML property list, so every value keeps its type across a restart: a value is stored as
// PropertyList stores it and reads back, in this process and the next, as PropertyList reads it (integers as
// qint64, QStringList as QVariantList, QVariantHash as QVariantMap, dates as UTC QDateTime in whole seconds).
// A value that a property list cannot hold is refused. Every change rewrites the file atomically with mode
// 0600; when that fails the change is not made, in memory or on disk. A damaged file is moved aside (its
// name followed by ".damaged-" and a time stamp) and the settings start empty, so nothing it holds is lost;
// a file that exists but cannot be read is never replaced (every change then fails).
// Instances open on the same file in this process share its values. The shared instance's file is
// Paths::settingsFile().
class UserDefaults : public QObject {
    Q_OBJECT
public:
    // On Paths::settingsFile().
    UserDefaults();
    explicit UserDefaults(const QString& filePath);
    ~UserDefaults() override;

    static UserDefaults& sharedInstance();
    // Drops the shared instance so the next call re-reads Paths::settingsFile() (tests, --home).
    static void resetSharedInstance();
    // Replaces the shared instance (tests); nullptr is the same as resetSharedInstance().
    static void setSharedInstance(std::unique_ptr<UserDefaults> defaults);

    [[nodiscard]] QString filePath() const;
    [[nodiscard]] bool contains(const QString& key) const;
    [[nodiscard]] QVariant value(const QString& key, const QVariant& defaultValue = {}) const;
    [[nodiscard]] QString stringForKey(const QString& key, const QString& defaultValue = {}) const;
    [[nodiscard]] qint64 integerForKey(const QString& key, qint64 defaultValue = 0) const;
    [[nodiscard]] double doubleForKey(const QString& key, double defaultValue = 0.0) const;
    [[nodiscard]] bool boolForKey(const QString& key, bool defaultValue = false) const;
    [[nodiscard]] QByteArray dataForKey(const QString& key, const QByteArray& defaultValue = {}) const;
    [[nodiscard]] QDateTime dateForKey(const QString& key, const QDateTime& defaultValue = {}) const;
    [[nodiscard]] QVariantList arrayForKey(const QString& key, const QVariantList& defaultValue = {}) const;
    [[nodiscard]] QVariantMap dictionaryForKey(const QString& key, const QVariantMap& defaultValue = {}) const;

    // Stores the value and writes the file at once; an invalid QVariant removes the key. Answers false (and
    // logs why) when the value cannot be stored or the file cannot be written; nothing changes then.
    bool setValue(const QString& key, const QVariant& value);
    bool removeObjectForKey(const QString& key);
    // Removes every key in one write: all of them go, or (when the file cannot be written) none.
    bool removeAllObjects();
    // Writes every value to the file again (after an earlier failure, for instance); answers whether it could.
    [[nodiscard]] bool synchronize();

signals:
    // Emitted after every saved set or removal of `key`, by the instance that made it, on the thread that made it.
    void valueChanged(const QString& key);

private:
    struct Private;
    std::unique_ptr<Private> d;
};
