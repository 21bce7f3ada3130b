// A headless device for synchronisation tests across processes: one store folder under --home, linked to the
// cloud folder --cloud, driven by one command a line on stdin. Every command answers exactly one line on stdout.
//
//   link                      links the cloud folder                          ok | error <message>
//   reconcile first|later     the full reconcile (first use or not)          ok | paused
//   write <path> <text>       writes the store file and hands it over        ok | error
//   remove <path>             removes the store file and hands it over       ok | error
//   idle                      runs the client until nothing is left to do    idle | busy
//   read <path>               the store file's text                          <text> | <missing>
//   quit                                                                     bye

#include "sync/SyncDevice.h"

#include "platform/Log.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>
#include <iostream>
#include <string>

namespace {

QString answer(SyncDevice& device, const QString& cloud, const QString& line, bool* quit) {
    const QString command = line.section(QLatin1Char(' '), 0, 0);
    const QString argument = line.section(QLatin1Char(' '), 1, 1);
    const QString rest = line.section(QLatin1Char(' '), 2);
    if (command == QLatin1String("link")) {
        QString error;
        return device.link(cloud, &error) ? QStringLiteral("ok") : QStringLiteral("error ") + error;
    }
    if (command == QLatin1String("reconcile"))
        return device.reconcile(argument == QLatin1String("first")) ? QStringLiteral("ok") : QStringLiteral("paused");
    if (command == QLatin1String("write"))
        return device.writeFile(argument, rest.toUtf8()) ? QStringLiteral("ok") : QStringLiteral("error");
    if (command == QLatin1String("remove"))
        return device.removeFile(argument) ? QStringLiteral("ok") : QStringLiteral("error");
    if (command == QLatin1String("idle"))
        return SyncDevice::syncUntilIdle({&device}) ? QStringLiteral("idle") : QStringLiteral("busy");
    if (command == QLatin1String("read"))
        return QString::fromUtf8(device.readFile(argument).value_or(QByteArray("<missing>")));
    if (command == QLatin1String("quit")) {
        *quit = true;
        return QStringLiteral("bye");
    }
    return QStringLiteral("error unknown command");
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("A headless synchronisation device driven from stdin."));
    parser.addHelpOption();
    const QCommandLineOption home(QStringLiteral("home"), QStringLiteral("The device's folder."),
                                  QStringLiteral("directory"));
    const QCommandLineOption cloud(QStringLiteral("cloud"), QStringLiteral("The shared cloud folder."),
                                   QStringLiteral("directory"));
    parser.addOption(home);
    parser.addOption(cloud);
    parser.process(app);
    if (!parser.isSet(home) || !parser.isSet(cloud)) {
        std::fputs("qv_sync_device: --home and --cloud are required\n", stderr);
        return 2;
    }
    // Log lines go to stderr; stdout carries the answers only.
    qvlog::installMessageHandler();
    SyncDevice device(parser.value(home), QStringLiteral("Device"));
    bool quit = false;
    std::string line;
    while (!quit && std::getline(std::cin, line)) {
        const QString reply = answer(device, parser.value(cloud), QString::fromStdString(line).trimmed(), &quit);
        std::cout << reply.toStdString() << std::endl;
        QCoreApplication::processEvents();
    }
    return 0;
}
