/*
 * Formats diagnostics with their origin, sends them through Qt's logging, and provides the handler
 * that prints every Qt message to stderr.
 */
#include "platform/Log.h"

#include <QDateTime>
#include <QtGlobal>

#include <cstdio>

namespace qvlog {

static QString prefixed(const char* function, int line, const QString& message) {
    // The message is appended after formatting, so percent signs in it stay plain text.
    return QString::asprintf("%s [Line %d] ", function, line) + message;
}

void write(const char* function, int line, const QString& message) {
    qInfo().noquote() << prefixed(function, line, message);
}

void warn(const char* function, int line, const QString& message) {
    qWarning().noquote() << prefixed(function, line, message);
}

static void handler(QtMsgType type, const QMessageLogContext&, const QString& message) {
    const char* level = "info";
    switch (type) {
    case QtDebugMsg: level = "debug"; break;
    case QtInfoMsg: level = "info"; break;
    case QtWarningMsg: level = "warning"; break;
    case QtCriticalMsg: level = "critical"; break;
    case QtFatalMsg: level = "fatal"; break;
    }
    const QByteArray line = QDateTime::currentDateTime().toString(Qt::ISODate).toUtf8() + " quivern[" + level +
                            "] " + message.toUtf8() + '\n';
    // The finished line goes out in one call and is flushed at once, since Qt ends the process
    // after a fatal message.
    std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stderr);
    std::fflush(stderr);
}

void installMessageHandler() {
    qInstallMessageHandler(handler);
}

} // namespace qvlog
