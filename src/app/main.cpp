#include "app/MainWindow.h"

#include "platform/Log.h"
#include "platform/Paths.h"

#include <QApplication>
#include <QCommandLineParser>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("quiVern"));
    QApplication::setApplicationName(QStringLiteral("quiVern"));
    QApplication::setApplicationDisplayName(QStringLiteral("quiVern"));
    QApplication::setApplicationVersion(QStringLiteral(QUIVERN_VERSION));
    qvlog::installMessageHandler();

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("quiVern keeps your passwords and personal documents safe."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption homeOption(QStringLiteral("home"),
                                        QStringLiteral("Keep data, caches and settings under <directory>."),
                                        QStringLiteral("directory"));
    parser.addOption(homeOption);
    parser.process(app);
    if (parser.isSet(homeOption))
        Paths::setHome(parser.value(homeOption));

    (void)Paths::clearTempDirectory();
    QV_LOG(QStringLiteral("ApplicationDidFinishLaunching"));

    MainWindow window;
    window.show();
    const int status = QApplication::exec();
    (void)Paths::clearTempDirectory();
    return status;
}
