/*
 * Lets tests drive command-line programs: the macro skips a test where the program is not on the
 * search path, and a helper starts the program, feeds its input and returns exit code and output.
 */
#pragma once

#include <QByteArray>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

namespace externaltools {

[[nodiscard]] inline bool available(const QString& program) {
    return !QStandardPaths::findExecutable(program).isEmpty();
}

struct Result {
    int exitCode = -1;
    QByteArray output;
};

// Runs a program with a fixed argument list (no shell), in `workingDirectory` when given.
inline Result run(const QString& program, const QStringList& arguments, const QString& workingDirectory = QString(),
                  const QByteArray& input = QByteArray()) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    if (!workingDirectory.isEmpty())
        process.setWorkingDirectory(workingDirectory);
    process.start(program, arguments);
    // A program that cannot start yields the default result, exit code -1 and no output; a crash
    // also gives -1.
    if (!process.waitForStarted(10000))
        return {};
    if (!input.isEmpty())
        process.write(input);
    // Sends end of file, without which a program that reads its input to the end would keep
    // waiting.
    process.closeWriteChannel();
    process.waitForFinished(60000);
    Result result;
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.output = process.readAll();
    return result;
}

} // namespace externaltools

// GTEST_SKIP returns from the enclosing function, so use this directly in a test body.
#define REQUIRE_TOOL(program)                                                                                          \
    do {                                                                                                               \
        if (!externaltools::available(QStringLiteral(program)))                                                        \
            GTEST_SKIP() << program << " is not installed";                                                            \
    } while (false)
