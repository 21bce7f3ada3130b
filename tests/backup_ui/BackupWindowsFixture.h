#pragma once

#include "backup/BackupFixture.h"

#include "backup/AutomatedBackupUtil.h"
#include "backup/ui/AutomatedBackupServices.h"
#include "backup/ui/BackupFilePanels.h"
#include "model/services/ModelServicesProvider.h"
#include "shell/logic/WindowManager.h"
#include "shell/windows/WidgetModalPresenter.h"

#include <QAbstractButton>
#include <QTemporaryDir>
#include <QTest>

#include <deque>
#include <map>

namespace backupui {

// The application's presenter (real sheets and alerts, offscreen), remembering the alert it shows last.
class SheetPresenter : public WidgetModalPresenter {
public:
    using WidgetModalPresenter::WidgetModalPresenter;
    AlertSpec lastAlert;
    int alertCount = 0;
    void showAlert(const AlertSpec& alert, QObject* window) override {
        lastAlert = alert;
        ++alertCount;
        WidgetModalPresenter::showAlert(alert, window);
    }
};

// Answers the file panels from a queue the test fills, and writes down what was asked. A save panel, like the real
// one, stays open on a name its refusal turns down (the reason is written down) and takes the next answer.
class FakePanels : public BackupFilePanels {
public:
    std::deque<QString> answers;
    QStringList asked;
    QStringList shown;
    QStringList refusals;

    void chooseBackupFile(QWidget*, const Answer& answer) override { reply(QStringLiteral("open"), answer); }
    void chooseSaveLocation(QWidget*, const QString&, const QString& proposedPath, const QString&, const Answer& answer,
                            const Refusal& refuse) override {
        proposed = proposedPath;
        while (refuse && !answers.empty() && !answers.front().isEmpty()) {
            const QString reason = refuse(answers.front());
            if (reason.isEmpty())
                break;
            refusals << reason;
            answers.pop_front();
        }
        reply(QStringLiteral("save"), answer);
    }
    void chooseCSVFile(QWidget*, const QString&, const Answer& answer) override {
        reply(QStringLiteral("csv"), answer);
    }
    void chooseFolder(QWidget*, const QString&, const Answer& answer) override {
        reply(QStringLiteral("folder"), answer);
    }
    void chooseFile(QWidget*, const QString&, const QString&, const Answer& answer) override {
        reply(QStringLiteral("file"), answer);
    }
    void showInFileManager(const QString& path) override { shown << path; }

    QString proposed;

private:
    void reply(const QString& kind, const Answer& answer) {
        asked << kind;
        QString path;
        if (!answers.empty()) {
            path = answers.front();
            answers.pop_front();
        }
        answer(path);
    }
};

// Every item of the user stores: title -> the values of its fields, in field order.
inline std::map<QString, QStringList> safeContents() {
    std::map<QString, QStringList> contents;
    for (const ManagedObjectPtr& record : ContextManagement::sharedInstance().getAllItems()) {
        ItemICPtr item = ItemInterationController::ItemInterationControllerWithItem(record);
        if (!item)
            continue;
        QStringList values;
        for (const FieldICPtr& field : item->FieldInteractionControllers())
            values << field->name() + QLatin1Char('=') + field->value().value_or(QStringLiteral("<none>"));
        contents[item->title().value_or(QString())] = values;
    }
    return contents;
}

// Flips `count` bytes in the middle of the packed data of an archive entry (found through the archive's central
// directory), as a damaged disk or transfer would; false when the entry is not there.
inline bool flipBytesInEntry(const QString& archive, const QString& entryName, int count) {
    QByteArray bytes = backuptest::fileBytes(archive);
    const auto u16 = [&bytes](qsizetype at) {
        return qsizetype(uchar(bytes[at])) | qsizetype(uchar(bytes[at + 1])) << 8;
    };
    const auto u32 = [&](qsizetype at) { return u16(at) | u16(at + 2) << 16; };
    const QByteArray name = entryName.toUtf8();
    for (qsizetype at = bytes.indexOf(QByteArray("PK\x01\x02", 4)); at >= 0;
         at = bytes.indexOf(QByteArray("PK\x01\x02", 4), at + 4)) {
        if (bytes.mid(at + 46, u16(at + 28)) != name)
            continue;
        const qsizetype packed = u32(at + 20);
        const qsizetype local = u32(at + 42);
        const qsizetype data = local + 30 + u16(local + 26) + u16(local + 28);
        // Past the cipher's 12-byte header, so that the entry still opens and its content is what is damaged.
        const qsizetype from = data + qMax<qsizetype>(12, packed / 2 - count / 2);
        if (packed < 12 + count || from + count > data + packed)
            return false;
        for (qsizetype i = from; i < from + count; ++i)
            bytes[i] = char(~uchar(bytes[i]));
        return testsupport::writeBytes(archive, bytes);
    }
    return false;
}

} // namespace backupui

// An open safe, the backup port installed as the application installs it, a window manager that records what it
// shows, and file panels answered by the test.
class BackupWindowsFixture : public BackupFixture {
protected:
    void SetUp() override {
        BackupFixture::SetUp();
        ModelServicesProvider::install();
        WindowManager::setSharedInstance(nullptr);
        presenter_ = std::make_shared<backupui::SheetPresenter>(WindowManager::sharedInstance());
        WindowManager::sharedInstance().setPresenter(presenter_);
        mainWindow_ = std::make_unique<QWidget>();
        mainWindow_->setObjectName(QStringLiteral("main"));
        mainWindow_->resize(900, 640);
        WindowManager::sharedInstance().setMainWindow(mainWindow_.get(), mainWindow_.get());
        AutomatedBackupServices::install();
        BackupFilePanels::setInstance(panels_);
    }
    ~BackupWindowsFixture() override {
        WindowManager::setSharedInstance(nullptr);
        presenter_.reset();
        mainWindow_.reset();
        BackupFilePanels::setInstance(nullptr);
        BackupServices::setInstance(nullptr);
        ModelServicesProvider::uninstall();
        AutomatedBackupUtil::resetSharedInstance();
    }

    // Leaves this safe for a new, empty one in another home (a second computer).
    void moveToSecondHome() {
        WindowManager::setSharedInstance(nullptr);
        presenter_.reset();
        mainWindow_.reset();
        ModelServicesProvider::uninstall();
        AutomatedBackupUtil::resetSharedInstance();
        moc_.reset();
        local_.reset();
        resetShared();
        home_.reset(); // before the next is made: its end forgets the home
        home_ = std::make_unique<testsupport::ScopedHome>();
        SetUp();
        ASSERT_TRUE(backupui::safeContents().empty());
    }

    static WindowManager& manager() { return WindowManager::sharedInstance(); }
    static BackupServices& port() { return *BackupServices::instance(); }

    // The sheet on screen, as its class.
    template <class Sheet> Sheet* sheet() const { return qobject_cast<Sheet*>(manager().sheet()); }

    // Presses the button of the alert on screen that has this label; false when there is none.
    bool answerAlert(const QString& label) {
        if (!manager().hasAlert())
            return false;
        const qsizetype index = presenter_->lastAlert.buttons.indexOf(label);
        if (index < 0)
            return false;
        manager().alertDidEnd(presenter_->lastAlert.id, WindowManager::kFirstButtonReturn + int(index));
        return true;
    }
    [[nodiscard]] QString alertText() const {
        return manager().hasAlert()
                   ? presenter_->lastAlert.title + QStringLiteral(" / ") + presenter_->lastAlert.message
                   : QString();
    }
    static void click(QAbstractButton* button) {
        ASSERT_TRUE(button);
        ASSERT_TRUE(button->isEnabled()) << button->objectName().toStdString();
        QTest::mouseClick(button, Qt::LeftButton);
    }
    // A category with `count` web accounts whose passwords are "secret <title>".
    CatICPtr fillCategory(const QString& name, int count) {
        CatICPtr category = makeCategory(name);
        for (int i = 0; i < count; ++i) {
            ItemICPtr item = makeCommittedItem(category, QStringLiteral("secret %1 %2").arg(name).arg(i));
            if (item) {
                item->setTitle(QStringLiteral("%1 %2").arg(name).arg(i));
                EXPECT_TRUE(item->commitChangesWithChangeNotification(false));
            }
        }
        // As the application does: the category's file and this device's key file are in the store's tree.
        EXPECT_TRUE(category->writeCategoryFile());
        const QString device = CryptoHelper::getDeviceID();
        EXPECT_NE(local_->writeKeyFileWithDataKey(DataKeyFactory::sharedInstance().getDataKeyForDevice(device).value(),
                                                  device, QStringLiteral("Mac"), QStringLiteral("Mac"),
                                                  QStringLiteral("Mac")),
                  ContextObject::KeyFileWrite::Failed);
        return category;
    }

    std::shared_ptr<backupui::SheetPresenter> presenter_;
    std::shared_ptr<backupui::FakePanels> panels_ = std::make_shared<backupui::FakePanels>();
    std::unique_ptr<QWidget> mainWindow_;
    // Files the test keeps outside the safe's home.
    QTemporaryDir outside_;
};
