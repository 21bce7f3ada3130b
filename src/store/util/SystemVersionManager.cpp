/*
 * Compares system versions as plain floating-point numbers. The text comes from the operating
 * system unless one was injected, and reading and replacing the injected text hold the same mutex.
 */
#include "store/util/SystemVersionManager.h"

#include <QLocale>
#include <QMutex>
#include <QRegularExpression>
#include <QSysInfo>

namespace {
QMutex versionMutex;
std::optional<QString> injectedVersion;

// The leading decimal number of a text as a single-precision number, 0 when there is none.
float leadingFloatValue(const QString& text) {
    static const QRegularExpression number(QStringLiteral("^\\s*[+-]?([0-9]+\\.?[0-9]*|\\.[0-9]+)([eE][+-]?[0-9]+)?"));
    const QRegularExpressionMatch match = number.match(text);
    if (!match.hasMatch())
        return 0.0f;
    bool ok = false;
    // The C locale keeps "." as the decimal point whatever the user's settings are. A number
    // beyond the range of a float, such as "1e99", fails the conversion and counts as 0.
    const float value = QLocale::c().toFloat(match.captured(0).trimmed(), &ok);
    return ok ? value : 0.0f;
}
} // namespace

bool SystemVersionManager::systemVersionIsGreaterThanOrEqualTo(const QString& version) {
    return leadingFloatValue(systemVersion()) >= leadingFloatValue(version);
}

bool SystemVersionManager::isOSXMavericks() {
    return systemVersionIsGreaterThanOrEqualTo(QStringLiteral("10.9"));
}

QString SystemVersionManager::systemVersion() {
    QMutexLocker lock(&versionMutex);
    return injectedVersion.value_or(QSysInfo::productVersion());
}

void SystemVersionManager::setSystemVersion(const std::optional<QString>& version) {
    QMutexLocker lock(&versionMutex);
    injectedVersion = version;
}
