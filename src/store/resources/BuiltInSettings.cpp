#include "store/resources/BuiltInSettings.h"

#include "platform/Log.h"

#include <QHash>
#include <QSettings>

static void initBuiltInResource() {
    Q_INIT_RESOURCE(builtin);
}

namespace {
const QHash<QString, QString>& loadedValues() {
    static const QHash<QString, QString> values = [] {
        initBuiltInResource();
        QHash<QString, QString> result;
        QSettings file(QStringLiteral(":/settings/builtin.ini"), QSettings::IniFormat);
        if (file.status() != QSettings::NoError)
            QV_WARN(QStringLiteral("The built-in settings cannot be read"));
        file.beginGroup(QStringLiteral("builtin"));
        const QStringList keys = file.childKeys();
        for (const QString& key : keys)
            result.insert(key, file.value(key).toString());
        return result;
    }();
    return values;
}
} // namespace

QString BuiltInSettings::value(const char* key) {
    const auto& values = loadedValues();
    const auto it = values.constFind(QString::fromLatin1(key));
    if (it == values.constEnd()) {
        QV_WARN(QStringLiteral("Built-in setting missing: %1").arg(QString::fromLatin1(key)));
        return {};
    }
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
