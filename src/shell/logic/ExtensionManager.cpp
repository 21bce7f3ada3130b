/*
 * Builds a loopback URL from one checked word and sends it through a shared network manager.
 * Replies clean themselves up, so callers keep nothing. The port is read anew for each request.
 */
#include "shell/logic/ExtensionManager.h"

#include "platform/Log.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QUrl>

#include <atomic>

namespace {

std::atomic<quint16> helperPort{ExtensionManager::kDefaultPort};
constexpr int kTimeoutMs = 5000;

QNetworkAccessManager& network() {
    // Created on first use, with the application object as parent, so that object must exist by
    // then.
    static auto* manager = new QNetworkAccessManager(QCoreApplication::instance());
    return *manager;
}

} // namespace

void ExtensionManager::restartExtensionDaemonServer() {
    (void)requestDaemonWebServerWithValue(QStringLiteral("restart"));
}

bool ExtensionManager::requestDaemonWebServerWithValue(const QString& command) {
    // Letters alone cannot add a path separator or a query. `\z` also refuses a trailing newline,
    // which `$` would let through.
    static const QRegularExpression letters(QStringLiteral("\\A[A-Za-z]{1,32}\\z"));
    if (!letters.match(command).hasMatch())
        return false;
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(QStringLiteral("127.0.0.1"));
    url.setPort(port());
    url.setPath(QLatin1Char('/') + command);
    QNetworkRequest request(url);
    // A silent helper ends in a timeout, which also finishes the reply and so frees it.
    request.setTransferTimeout(kTimeoutMs);
    QNetworkReply* reply = network().get(request);
    // The answer and any failure are of no interest: a missing helper is the usual case.
    QObject::connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
    return true;
}

void ExtensionManager::setPort(quint16 port) {
    helperPort = port;
}

quint16 ExtensionManager::port() {
    return helperPort;
}
