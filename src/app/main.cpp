/*
 * Sets the application's names, version and log handler before start() runs, then enters the event
 * loop. A start that handed over exits with 0, any other refused start with 1.
 */
#include "app/Application.h"

#include "platform/Log.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("quiVern"));
    QApplication::setApplicationName(QStringLiteral("quiVern"));
    QApplication::setApplicationDisplayName(QStringLiteral("quiVern"));
    QApplication::setApplicationVersion(QStringLiteral(QUIVERN_VERSION));
    qvlog::installMessageHandler();

    // Declared after the QApplication and so destroyed before it, as widgets must be.
    Application application;
    if (!application.start(QApplication::arguments()))
        return application.handedOver() ? 0 : 1;
    return QApplication::exec();
}
