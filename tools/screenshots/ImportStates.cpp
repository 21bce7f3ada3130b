#include "ScreenshotScene.h"

#include "backup/ui/AutomatedBackupServices.h"
#include "backup/ui/BackupFilePanels.h"
#include "backup/ui/CSVImportWindowController.h"
#include "backup/ui/KeyChainWindowController.h"
#include "browser/detail/MacItemDetailCollectionController.h"
#include "browser/review/NewItemCreationWorkflowViewController.h"
#include "model/services/ModelServicesProvider.h"
#include "shell/logic/WindowManager.h"
#include "store/resources/LocaleManager.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTreeWidget>

namespace screenshots {
namespace {

// Answers the CSV panel with a sample file of a few web accounts, as a person would choose it.
class SampleFilePanel : public BackupFilePanels {
public:
    void chooseCSVFile(QWidget*, const QString&, const Answer& answer) override { answer(sampleFile()); }

    // A file whose quoted value on line 3 is never closed.
    static QString brokenFile() {
        return homeFile(QStringLiteral("broken.csv"), "Name;Login;Password\n"
                                                      "Bank of the Valley;ann.lee;S3cure!pass\n"
                                                      "Mail;\"ann@example.org;m41l-pw\n"
                                                      "Library;0042117;4711\n");
    }

    static QString sampleFile() {
        return homeFile(QStringLiteral("passwords.csv"),
                        "Name;Login;Password;Address;Remarks\n"
                        "Bank of the Valley;ann.lee;S3cure!pass;https://bank.example;joint account\n"
                        "Mail;ann@example.org;m41l-pw;https://mail.example;\n"
                        "Library;0042117;4711;https://library.example;card on the fridge\n"
                        "Intranet;alee;Wk-2026;https://intranet.example;\n");
    }

private:
    static QString homeFile(const QString& name, const QByteArray& bytes) {
        const QString path = QDir(QDir::homePath()).filePath(name);
        QFile file(path);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(bytes);
        return path;
    }
};

// The import's ports as the application installs them: the backup windows and the model's template previews.
void installImport() {
    ModelServicesProvider::install();
    // The templates of the user's countries, as the first launch records them.
    LocaleManager::updateCategoriesLocalization();
    AutomatedBackupServices::install();
}

// The wizard with the sample file read and its columns mapped, the header row left out.
CSVImportWindowController* wizardWithSample() {
    installImport();
    BackupFilePanels::setInstance(std::make_shared<SampleFilePanel>());
    auto* wizard = CSVImportWindowController::showSheet();
    if (!wizard)
        return nullptr;
    wizard->fileOpenButton()->click();
    settle();
    wizard->dataTable()->item(0, 0)->setCheckState(Qt::Unchecked);
    const QStringList mapping{QStringLiteral("Title"), QStringLiteral("Username"), QStringLiteral("Password"),
                              QStringLiteral("Url"), QStringLiteral("addNote")};
    for (int column = 1; column <= mapping.size(); ++column) {
        QComboBox* popup = wizard->fieldPopup(column);
        const int index = popup ? popup->findData(mapping.at(column - 1)) : -1;
        if (index >= 0) {
            popup->setCurrentIndex(index);
            emit popup->activated(index);
        }
    }
    settle();
    return wizard;
}

// The CSV import: the sheet before a file is chosen with the file panel over it, the grid with a column's pop-up
// open, the review of the first row, and the review with a field and the title corrected.
const Register importStates({
    {QStringLiteral("csv-file-choice"),
     [](Scene&) {
         installImport();
         BackupFilePanels::setInstance(nullptr);
         if (auto* wizard = CSVImportWindowController::showSheet())
             wizard->fileOpenButton()->click();
     }},
    // A file the reader refuses: the sheet stays small and says which line is wrong.
    {QStringLiteral("csv-refused"),
     [](Scene&) {
         installImport();
         class BrokenFilePanel : public BackupFilePanels {
         public:
             void chooseCSVFile(QWidget*, const QString&, const Answer& answer) override {
                 answer(SampleFilePanel::brokenFile());
             }
         };
         BackupFilePanels::setInstance(std::make_shared<BrokenFilePanel>());
         if (auto* wizard = CSVImportWindowController::showSheet())
             wizard->fileOpenButton()->click();
         settle();
     }},
    {QStringLiteral("csv-grid"),
     [](Scene&) {
         if (auto* wizard = wizardWithSample()) {
             if (QComboBox* popup = wizard->fieldPopup(2))
                 popup->showPopup();
         }
     }},
    {QStringLiteral("csv-preview"),
     [](Scene&) {
         if (auto* wizard = wizardWithSample())
             wizard->previewButton()->click();
     }},
    {QStringLiteral("review-detail"),
     [](Scene&) {
         auto* wizard = wizardWithSample();
         if (!wizard)
             return;
         wizard->previewButton()->click();
         settle();
         NewItemCreationWorkflowViewController* review = wizard->review();
         if (!review || !review->detailPanel())
             return;
         review->titleField()->setText(QStringLiteral("Bank of the Valley (joint)"));
         for (QLineEdit* field : review->detailPanel()->findChildren<QLineEdit*>())
             if (field->text() == QStringLiteral("ann.lee"))
                 field->setText(QStringLiteral("ann.lee-smith"));
     }},
});

// A keyring of a few web, FTP and Wi-Fi passwords, answered from memory as the desktop's keyring would.
class SampleKeyring : public SecretSource {
public:
    explicit SampleKeyring(bool locked) {
        const struct {
            const char* label;
            const char* account;
            const char* server;
            const char* path;
            const char* protocol;
        } web[] = {
            {"Bank of the Valley", "ann.lee", "bank.example", "/login", "https"},
            {"Library", "0042117", "library.example", "", "https"},
            {"Mail", "ann@example.org", "mail.example", "", "https"},
            {"Photo archive", "annlee", "files.example", "/photos", "ftp"},
        };
        for (const auto& w : web)
            internet_.append(Entry{QString::fromUtf8(w.server), QString::fromUtf8(w.label),
                                   QString::fromUtf8(w.account), QString::fromUtf8(w.server), QString::fromUtf8(w.path),
                                   QString::fromUtf8(w.protocol), QString(), QDateTime(), locked});
        for (const char* network : {"Home Net", "Office Guest"})
            wifi_.append(Entry{QString::fromUtf8(network), QString::fromUtf8(network), QString::fromUtf8(network),
                               QString(), QString(), QString(), QString(), QDateTime(), locked});
    }
    std::optional<QList<Entry>> internetPasswords() override { return internet_; }
    std::optional<QList<Entry>> wifiPasswords() override { return wifi_; }
    std::optional<QByteArray> secretFor(const Entry& entry) override {
        return entry.locked ? std::nullopt : std::optional(QByteArrayLiteral("pw-") + entry.reference.toUtf8());
    }

private:
    QList<Entry> internet_;
    QList<Entry> wifi_;
};

// The sample keyring whose first `binary` ticked entries hold bytes that are not text.
class BinaryKeyring : public SampleKeyring {
public:
    explicit BinaryKeyring(int binary) : SampleKeyring(false), binary_(binary) {}
    std::optional<QByteArray> secretFor(const Entry& entry) override {
        static const QStringList ticked{QStringLiteral("bank.example"), QStringLiteral("Home Net"),
                                        QStringLiteral("Office Guest")};
        if (ticked.indexOf(entry.reference) >= 0 && ticked.indexOf(entry.reference) < binary_)
            return QByteArray("\xFF\xFE\x01", 3);
        return SampleKeyring::secretFor(entry);
    }

private:
    int binary_;
};

// The keyring sheet over the sample keyring (or an empty one), with the Wi-Fi group and one web entry ticked.
KeyChainWindowController* keyringSheet(std::shared_ptr<SecretSource> source) {
    installImport();
    auto* window = KeyChainWindowController::showSheet(std::move(source));
    if (!window)
        throw SceneError(QStringLiteral("the keyring sheet was refused"));
    settle();
    const int groups = window->outlineView()->topLevelItemCount();
    if (QCheckBox* first = window->entryCheckbox(0, 0))
        first->click();
    if (QCheckBox* wifi = window->groupCheckbox(groups - 1); wifi && groups > 1)
        wifi->click();
    settle();
    return window;
}

// The keyring import: the list with ticks, the same list over a locked keyring, a keyring with nothing to import,
// the notice before an import, and the review of the first ticked entry.
const Register keyringStates({
    {QStringLiteral("keyring-list"), [](Scene&) { keyringSheet(std::make_shared<SampleKeyring>(false)); }},
    {QStringLiteral("keyring-locked"), [](Scene&) { keyringSheet(std::make_shared<SampleKeyring>(true)); }},
    {QStringLiteral("keyring-empty"),
     [](Scene&) {
         class EmptyKeyring : public SampleKeyring {
         public:
             EmptyKeyring() : SampleKeyring(false) {}
             std::optional<QList<Entry>> internetPasswords() override { return QList<Entry>{}; }
             std::optional<QList<Entry>> wifiPasswords() override { return QList<Entry>{}; }
         };
         keyringSheet(std::make_shared<EmptyKeyring>());
     }},
    {QStringLiteral("keyring-notice"),
     [](Scene&) { keyringSheet(std::make_shared<SampleKeyring>(false))->importButton()->click(); }},
    {QStringLiteral("keyring-review"),
     [](Scene&) { keyringSheet(std::make_shared<SampleKeyring>(false))->reviewButton()->click(); }},
    // Passwords that are not text are not imported: the review's end lists the one left out; with only such
    // entries ticked nothing is made and the sheet says why.
    {QStringLiteral("keyring-left-out"),
     [](Scene& scene) {
         KeyChainWindowController* window = keyringSheet(std::make_shared<BinaryKeyring>(1));
         window->reviewButton()->click();
         settle();
         if (NewItemCreationWorkflowViewController* review = window->review())
             review->acceptAllButton()->click();
         for (int i = 0; i < 200 && !scene.manager().hasAlert(); ++i)
             settle();
         if (!scene.manager().hasAlert())
             throw SceneError(QStringLiteral("the import did not end"));
     }},
    {QStringLiteral("keyring-none-importable"),
     [](Scene&) { keyringSheet(std::make_shared<BinaryKeyring>(3))->reviewButton()->click(); }},
});

} // namespace
} // namespace screenshots
