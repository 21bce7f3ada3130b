#pragma once

#include <QByteArray>
#include <QMutex>
#include <QStringList>
#include <QTcpServer>
#include <QUrl>

#include <functional>

// A tiny HTTP server on 127.0.0.1 that answers GET requests with canned pages and remembers what was asked.
// Runs on the main thread.
class CannedHttpServer : public QObject {
    Q_OBJECT
public:
    struct Page {
        int status = 200;
        QByteArray body;
        QByteArray contentType = "application/json";
        int delayMs = 0;
    };
    // Answers the page for a request target (path and query, as sent).
    using Pages = std::function<Page(const QString& target)>;

    explicit CannedHttpServer(Pages pages);

    [[nodiscard]] QUrl address() const;
    [[nodiscard]] QStringList targets() const;

private:
    void serve(QTcpSocket* socket);

    QTcpServer server_;
    Pages pages_;
    mutable QMutex mutex_;
    QStringList targets_;
};
