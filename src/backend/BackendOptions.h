#pragma once

#include <QString>

// How the operator runs the backend (command-line options of quivern-backend).
struct BackendOptions {
    QString dataDir;
    // Identify the application when set: requests must carry them. They grant no right on any share.
    QString applicationId;
    QString clientKey;
    QString mailFrom = QStringLiteral("quivern-backend@localhost");
    qint64 maxUploadBytes = 10485760;
    qint64 longestLifetimeMinutes = 10080;
    int maxReceivers = 50;
    // Per hour: shares created per client address, mails per client address, downloads per receiver of a share.
    int sharesPerHour = 60;
    int mailsPerHour = 300;
    int downloadsPerHour = 10;
    // Added to the system clock (operators testing expiry).
    qint64 clockOffsetSeconds = 0;
};
