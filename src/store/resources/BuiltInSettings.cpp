/*
 * Loads the "builtin" group of an ini file compiled into the program and serves its values by key.
 * The first use of loadedValues() fills a table that check() and value() then share for the rest
 * of the run, while checkFile() reads its own file afresh through the same reader and the same
 * test. check() gathers all missing keys into one message, whereas value() ends the program at the
 * first key it cannot serve, so check() has to run before any getter.
 */
#include "store/resources/BuiltInSettings.h"

#include "platform/Log.h"

#include <QHash>
#include <QSettings>

// Stays outside the namespace below because Q_INIT_RESOURCE cannot be used inside one.
static void initBuiltInResource() {
    Q_INIT_RESOURCE(builtin);
}

namespace {

const QString resourcePath = QStringLiteral(":/settings/builtin.ini");

// Every value the program reads; each must be present and not empty.
const char* const requiredKeys[] = {
    "configuration_device_key", "sha256_salt", "first_question_key",  "decoy_key",
    "archive_password",         "backup_salt", "legacy_fallback_key", "emergency_backup_password"};

// A failed read is only logged: the table stays empty and checkValues() then reports the keys as
// missing. A value with an unquoted comma is parsed by QSettings as a list, which toString() turns
// into an empty text, so it counts as missing too.
QHash<QString, QString> valuesIn(const QString& path) {
    QHash<QString, QString> result;
    QSettings file(path, QSettings::IniFormat);
    if (file.status() != QSettings::NoError)
        QV_WARN(QStringLiteral("The built-in settings cannot be read"));
    file.beginGroup(QStringLiteral("builtin"));
    const QStringList keys = file.childKeys();
    for (const QString& key : keys)
        result.insert(key, file.value(key).toString());
    return result;
}

const QHash<QString, QString>& loadedValues() {
    static const QHash<QString, QString> values = [] {
        // Must come before the read, as the ":/" path resolves only once the resource is
        // registered.
        initBuiltInResource();
        return valuesIn(resourcePath);
    }();
    return values;
}

bool checkValues(const QHash<QString, QString>& values, QString* error) {
    QStringList missing;
    for (const char* key : requiredKeys) {
        if (values.value(QString::fromLatin1(key)).isEmpty())
            missing << QString::fromLatin1(key);
    }
    if (missing.isEmpty())
        return true;
    if (error) {
        const QString which = missing.size() == 1 ? QStringLiteral("the built-in value %1 is missing")
                                                  : QStringLiteral("the built-in values %1 are missing");
        *error = QStringLiteral("quiVern cannot start because its installation is incomplete: %1. Please reinstall "
                                "quiVern.")
                     .arg(which.arg(missing.join(QStringLiteral(", "))));
    }
    return false;
}

} // namespace

bool BuiltInSettings::check(QString* error) {
    return checkValues(loadedValues(), error);
}

bool BuiltInSettings::checkFile(const QString& path, QString* error) {
    return checkValues(valuesIn(path), error);
}

QString BuiltInSettings::value(const char* key) {
    const auto& values = loadedValues();
    const auto it = values.constFind(QString::fromLatin1(key));
    // qFatal does not return, so the dereference below is reached only with a valid iterator.
    if (it == values.constEnd() || it->isEmpty())
        qFatal("The built-in setting %s is missing: quiVern stops rather than use an empty key", key);
    return *it;
}

QString BuiltInSettings::configurationDeviceKey() {
    return value("configuration_device_key");
}
QString BuiltInSettings::sha256Salt() {
    return value("sha256_salt");
}
QString BuiltInSettings::firstQuestionKey() {
    return value("first_question_key");
}
QString BuiltInSettings::cloudKeySalt() {
    // Has no entry of its own in the file: changing first_question_key changes this salt as well.
    return firstQuestionKey();
}
QString BuiltInSettings::decoyKey() {
    return value("decoy_key");
}
QString BuiltInSettings::archivePassword() {
    return value("archive_password");
}
QString BuiltInSettings::backupSalt() {
    return value("backup_salt");
}
QString BuiltInSettings::legacyFallbackKey() {
    return value("legacy_fallback_key");
}
QString BuiltInSettings::emergencyBackupPassword() {
    return value("emergency_backup_password");
}
