/*
 * Prepares the process environment before Qt starts, then runs the GoogleTest suite and returns
 * its result as the exit code.
 */
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

// Every test binary runs headless, with its own private runtime directory.
int main(int argc, char** argv) {
    // Has to come before QApplication is constructed, which loads the platform plugin. A platform
    // chosen by the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir runtime(QDir::tempPath() + QStringLiteral("/quivern-test-runtime-XXXXXX"));
    if (runtime.isValid()) {
        QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
    }
    qunsetenv("QUIVERN_HOME");
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("quiVern"));
    QApplication::setApplicationName(QStringLiteral("quiVern"));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
