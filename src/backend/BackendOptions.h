#pragma once

#include <QString>

// How the operator runs the backend (command-line options of quivern-backend).
struct BackendOptions {
    QString dataDir;
    QString templateDir; // mail templates, "<language id>.html"
    // Identify the application when set: requests must carry them. They grant no right on any share.
    QString applicationId;
    QString clientKey;
    QString mailFrom = QStringLiteral("quivern-backend@localhost");
    qint64 maxUploadBytes = 10485760;
    qint64 longestLifetimeMinutes = 10080;
    int maxReceivers = 50;
    // Per hour: shares created per client address, mails per client address, downloads per receiver of a share,
    // reads and checks of shares per client address and per share.
    int sharesPerHour = 60;
    int mailsPerHour = 300;
    int downloadsPerHour = 10;
    int lookupsPerHour = 300;
    int lookupsPerSharePerHour = 200;
    // Mails per receiver address and day, and mails in all per hour.
    int mailsPerReceiverPerDay = 10;
    int mailsTotalPerHour = 2000;
    // Wrong proofs of the access key after which a share destroys itself.
    int wrongProofsAllowed = 10;
    // Housekeeping: an upload no share took is deleted after this; a share's record this long after it expired.
    qint64 orphanUploadMinutes = 60;
    qint64 recordGraceDays = 30;
    qint64 outboxKeepDays = 7;
    // A reverse proxy in front of the server: its "X-Forwarded-For" names the client. Empty: none is believed.
    QString trustedProxy;
    // Added to the system clock (operators testing expiry).
    qint64 clockOffsetSeconds = 0;
};
