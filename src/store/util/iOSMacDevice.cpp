#include "store/util/iOSMacDevice.h"

#include <QSysInfo>

QString iOSMacDevice::deviceDesc() {
    return deviceDescForHostName(QSysInfo::machineHostName());
}

QString iOSMacDevice::deviceDescForHostName(const QString& hostName) {
    // A name as long as a host name may be; "localhost" names no computer in particular.
    const QString name = hostName.trimmed().left(64);
    if (name.isEmpty() || name.startsWith(QLatin1String("localhost"), Qt::CaseInsensitive))
        return QStringLiteral("Mac");
    return name;
}
