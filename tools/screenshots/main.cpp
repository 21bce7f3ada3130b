// Shows the application's windows in named states, for a person to review, and saves "<name>.png" for each: the
// window or sheet drawn over the (dimmed) main window, as the user sees it. With no names, every state.
//
//   qv_window_screenshots <output directory> [<name>...]
//
// Runs headless (offscreen platform) with animations off, in a fixture safe made in a temporary home; reads the
// built resources (see BundleResources). Each area's windows register their states in a file of this folder.

#include "ScreenshotScene.h"

#include "platform/Motion.h"
#include "platform/Paths.h"
#include "platform/UserDefaults.h"
#include "store/passcodes/PasswordClass.h"
#include "store/passcodes/PasswordClassMain.h"
#include "store/resources/LocaleManager.h"
#include "store/upgrades/UpgradeManager.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>

using namespace screenshots;

namespace {

int fail(const QString& message) {
    QTextStream(stderr) << message << '\n';
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("quiVern"));
    QApplication::setApplicationName(QStringLiteral("quiVern"));
    QStringList arguments = QApplication::arguments().mid(1);
    if (arguments.isEmpty())
        return fail(QStringLiteral("usage: qv_window_screenshots <output directory> [<name>...]"));
    const QString output = arguments.takeFirst();
    if (!QDir().mkpath(output))
        return fail(QStringLiteral("cannot create %1").arg(output));

    // A fixture safe in a home of its own: nothing of the user's is read or written.
    QTemporaryDir home;
    if (!home.isValid())
        return fail(QStringLiteral("no temporary directory"));
    Paths::setHome(home.path());
    // File panels and sample files follow the process's home, so that too is the fixture's.
    qputenv("HOME", QFile::encodeName(home.path()));
    UserDefaults::resetSharedInstance();
    LocaleManager::setSharedManager(std::make_unique<LocaleManager>(QStringLiteral("US"), QStringLiteral("en")));
    Motion::setEnabled(false);
    if (!PasswordClass::mainPassword()->setPasswordForTheFirstTime(kFixturePasscode, PasswordClass::LongPassword,
                                                                   QStringLiteral("Pet?"), QStringLiteral("Rex"),
                                                                   QStringLiteral("Town?"), QStringLiteral("Lyon")))
        return fail(QStringLiteral("the fixture safe could not be made"));
    // As after a first set-up: nothing left to upgrade, the welcome sheets seen.
    UpgradeManager::markUpgradesDoneAtFirstSetUp(QCoreApplication::applicationVersion());
    for (const char* seen : {"DropboxWelcomeScreenAlreadyShown", "ItemSharingWelcomeScreenAlreadyShown"})
        UserDefaults::sharedInstance().setValue(QLatin1String(seen), true);

    QStringList names = arguments;
    if (names.isEmpty()) {
        for (const auto& [name, stager] : states())
            names << name;
    }
    int failures = 0;
    for (const QString& name : names) {
        const auto found = states().find(name);
        if (found == states().end()) {
            QTextStream(stderr) << "unknown state " << name << '\n';
            ++failures;
            continue;
        }
        const QString path = QDir(output).filePath(name + QStringLiteral(".png"));
        // Each state in a scene of its own, so that it draws the same alone as in a batch.
        try {
            Scene scene;
            found->second(scene);
            if (!scene.picture().save(path)) {
                QTextStream(stderr) << "cannot write " << path << '\n';
                ++failures;
                continue;
            }
        } catch (const SceneError& error) {
            QTextStream(stderr) << name << ": " << QString::fromStdString(error.what()) << '\n';
            ++failures;
            continue;
        }
        QTextStream(stdout) << path << '\n';
    }
    return failures == 0 ? 0 : 1;
}
