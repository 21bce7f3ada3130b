#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QVariant>

#include <memory>

class QSettings;

// The user's settings: typed reads with defaults, written through to disk at once (file mode 0600).
// The file is Paths::settingsFile() for the shared instance.
class UserDefaults : public QObject {
    Q_OBJECT
public:
    explicit UserDefaults(const QString& filePath);
    ~UserDefaults() override;

    static UserDefaults& sharedInstance();
    // Drops the shared instance so the next call re-reads Paths::settingsFile() (tests, --home).
    static void resetSharedInstance();

    [[nodiscard]] QString filePath() const;
    [[nodiscard]] bool contains(const QString& key) const;
    [[nodiscard]] QVariant value(const QString& key, const QVariant& defaultValue = {}) const;
    [[nodiscard]] QString stringForKey(const QString& key, const QString& defaultValue = {}) const;
    [[nodiscard]] qint64 integerForKey(const QString& key, qint64 defaultValue = 0) const;
    [[nodiscard]] double doubleForKey(const QString& key, double defaultValue = 0.0) const;
    [[nodiscard]] bool boolForKey(const QString& key, bool defaultValue = false) const;
    [[nodiscard]] QByteArray dataForKey(const QString& key, const QByteArray& defaultValue = {}) const;
    [[nodiscard]] QDateTime dateForKey(const QString& key, const QDateTime& defaultValue = {}) const;
    [[nodiscard]] QVariantList arrayForKey(const QString& key) const;
    [[nodiscard]] QVariantMap dictionaryForKey(const QString& key) const;

    void setValue(const QString& key, const QVariant& value);
    void removeObjectForKey(const QString& key);
    // Writes pending changes; setValue() already writes through, so this only reports the file's state.
    [[nodiscard]] bool synchronize();

signals:
    void valueChanged(const QString& key);

private:
    struct Private;
    std::unique_ptr<Private> d;
};
