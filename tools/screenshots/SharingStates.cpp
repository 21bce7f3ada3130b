/*
 * Stages the windows for sending, receiving and illustrating shared items, with the data a service
 * would return put in by hand. shareSheet and importSheet show a sheet and return it, or nullptr
 * when it could not be shown, and the states then push it on to a later point. Settings and the
 * pending link are stored before the window is created, since they reach it through the shared
 * defaults and SharingItems. The picture picker goes through showPicker instead, as a popover.
 */
#include "ScreenshotScene.h"

#include "backup/ui/BackupSheetKit.h"
#include "model/categories/CategoryInteractionController.h"
#include "platform/UserDefaults.h"
#include "sharing/SharingItems.h"
#include "sharing/SharingSettings.h"
#include "sharing/VCardBook.h"
#include "sharing/imagesearch/GoogleThumbnail.h"
#include "sharing/ui/GoogleViewController.h"
#include "sharing/ui/SharingItemWindowController.h"
#include "sharing/ui/SharingItemsImportWindowController.h"
#include "sharing/ui/SharingPreferenceViewController.h"
#include "shell/logic/WindowManager.h"
#include "shell/main/MainWindowController.h"
#include "shell/preferences/PreferencesWindowController.h"
#include "shell/services/ApplicationShellServices.h"
#include "store/stores/ContextManagement.h"
#include "store/stores/ContextObjectFactory.h"

#include <QComboBox>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPlainTextEdit>

namespace screenshots {
namespace {

// Two cards, the second with two addresses. Each line ends in CRLF, the line ending of the vCard
// format.
const QString kBook = QStringLiteral("BEGIN:VCARD\r\nVERSION:3.0\r\nUID:me\r\nFN:Alice Martin\r\nN:Martin;Alice;;;\r\n"
                                     "EMAIL:alice@example.org\r\nEND:VCARD\r\n"
                                     "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:bob\r\nFN:Bob Durand\r\n"
                                     "EMAIL:bob@example.org\r\nEMAIL:bob.durand@work.example\r\nEND:VCARD\r\n");

SharingItemWindowController* shareSheet() {
    UserDefaults& defaults = UserDefaults::sharedInstance();
    (void)defaults.setValue(SharingSettings::profileName, QStringLiteral("Alice Martin"));
    (void)defaults.setValue(SharingSettings::profileMail, QStringLiteral("alice@example.org"));
    auto* sheet = new SharingItemWindowController({nullptr, nullptr}, VCardBook::fromText(kBook));
    if (!BackupSheetKit::showSheet(sheet))
        return nullptr;
    // The first address is on a card of kBook and the second on none, so the sheet has one
    // recipient from the book and one from outside it.
    sheet->receiversMails()->setText(QStringLiteral("bob@example.org, carol@example.net"));
    sheet->customMessage()->setPlainText(QStringLiteral("Here are the codes of the holiday house."));
    return sheet;
}

SharingItemsImportWindowController* importSheet() {
    (void)SharingItems::sharedInstance().setPendingImportFromLink(
        QUrl(QStringLiteral("quivern://sharing/import?objectId=a1b2c3&mail=bob%40example.org")));
    // Created after the link is set, so that the import is already pending when the sheet starts.
    auto* sheet = new SharingItemsImportWindowController();
    if (!BackupSheetKit::showSheet(sheet))
        return nullptr;
    // The session gets the description of the share directly, as if it had been received; the
    // states go on from there with typed digits, a refused key or a restored share.
    sheet->session().showShare(
        {{QStringLiteral("senderName"), QStringLiteral("Alice Martin")},
         {QStringLiteral("security"), 1},
         {QStringLiteral("qvis"), QJsonObject{{QStringLiteral("__type"), QStringLiteral("File")}}}});
    return sheet;
}

// Makes a 96 pixel square in one colour with a white letter in its middle, which serves as the
// picture of a search result.
QImage swatch(const QColor& color, const QString& letter) {
    QImage image(96, 96, QImage::Format_ARGB32);
    image.fill(color);
    QPainter painter(&image);
    painter.setPen(Qt::white);
    QFont font = painter.font();
    font.setPixelSize(44);
    font.setBold(true);
    painter.setFont(font);
    painter.drawText(image.rect(), Qt::AlignCenter, letter);
    return image;
}

void showPicker(Scene& scene, bool withService) {
    // The host and key are stored before the picker is made, so that they are there whenever it
    // looks for them. The host is on the local machine, so no outside service is named.
    if (withService) {
        (void)UserDefaults::sharedInstance().setValue(SharingSettings::imageSearchHost,
                                                      QStringLiteral("http://127.0.0.1:9"));
        (void)UserDefaults::sharedInstance().setValue(SharingSettings::imageSearchKey, QStringLiteral("key"));
    }
    auto* picker = new GoogleViewController(QStringLiteral("Bank of the Valley"), {});
    if (withService) {
        const QStringList names = {QStringLiteral("Valley Bank logo"), QStringLiteral("Bank building"),
                                   QStringLiteral("Valley river"),     QStringLiteral("Bank card"),
                                   QStringLiteral("Mountain valley"),  QStringLiteral("Coins")};
        const QList<QColor> colors = {QColor(0x1f, 0x6f, 0xb2), QColor(0x2e, 0x8b, 0x57), QColor(0x8e, 0x44, 0xad),
                                      QColor(0xd3, 0x54, 0x00), QColor(0x16, 0xa0, 0x85), QColor(0xc0, 0x39, 0x2b)};
        // Names and colours are paired by index, so both lists need the same length, six here. The
        // swatch carries the first letter of the name: "Coins" gives a C.
        for (int i = 0; i < names.size(); ++i)
            picker->results()->addItem(
                new QListWidgetItem(QIcon(QPixmap::fromImage(swatch(colors.at(i), names.at(i).left(1)))), names.at(i)));
        picker->results()->setCurrentRow(0);
        // With results in place the status text is hidden; without a service it stays as the
        // picker set it.
        picker->statusLabel()->setVisible(false);
    }
    // Opened from a card's picture, as a user opens it: an invisible spot of the window stands for it.
    auto* pictureButton = new QWidget(&scene.window());
    pictureButton->setGeometry(QRect(QPoint(520, 170), QSize(48, 48)));
    WindowManager::sharedInstance().showPopoverWithController(picker, pictureButton, false);
}

const Register sharingStates({
    {QStringLiteral("share-sheet"), [](Scene&) { (void)shareSheet(); }},
    {QStringLiteral("share-sent"),
     [](Scene&) {
         if (auto* sheet = shareSheet())
             sheet->showSentKey(QStringLiteral("048213"));
     }},
    {QStringLiteral("share-import"),
     [](Scene&) {
         // Two digits typed: the entry reads each key as it is released.
         if (auto* sheet = importSheet()) {
             for (const QChar digit : QStringLiteral("51")) {
                 // The key code follows from the digit: 5 gives Key_0 + 5, which is Key_5.
                 // sendEvent delivers at once, so an event on the stack is enough.
                 QKeyEvent release(QEvent::KeyRelease, Qt::Key_0 + digit.digitValue(), Qt::NoModifier, digit);
                 QCoreApplication::sendEvent(sheet->passwordField(), &release);
             }
         }
     }},
    {QStringLiteral("share-import-wrong-key"),
     [](Scene&) {
         if (auto* sheet = importSheet())
             sheet->session().keyRefused(7);
     }},
    {QStringLiteral("share-send-failed"),
     [](Scene&) {
         // The send failed: its alert over the sheet, which keeps what was typed for another try.
         ApplicationShellServices::install();
         // The alert belongs over the sheet, so nothing is raised when the sheet could not be
         // shown.
         if (shareSheet())
             SharingItems::sharedInstance().showErrorWithTitle(
                 QStringLiteral("Error while sharing your items"),
                 QStringLiteral("The sharing service cannot be reached (Connection refused)."), true, false);
     }},
    {QStringLiteral("share-import-category"),
     [](Scene&) {
         // The share is open; the category that receives its items is asked for, nothing held up meanwhile.
         const auto moc = ContextManagement::sharedInstance().managedObjectContextForType(
             ContextObjectFactory::fileContextDefault(), true);
         // The two categories get the orders 1 and 2. They are made before the sheet, so that they
         // exist when restored() moves the session on to asking for one.
         double order = 1;
         for (const QString& name : {QStringLiteral("Inbox"), QStringLiteral("Family")}) {
             const CatICPtr category = CategoryInteractionController::CatICNewinMoc(moc, order++);
             category->setName(name);
             (void)category->commitChangesWithChangeNotification(false);
         }
         if (auto* sheet = importSheet())
             sheet->session().restored();
     }},
    {QStringLiteral("prefs-sharing"),
     [](Scene&) {
         UserDefaults& defaults = UserDefaults::sharedInstance();
         (void)defaults.setValue(SharingSettings::profileName, QStringLiteral("Alice Martin"));
         (void)defaults.setValue(SharingSettings::profileMail, QStringLiteral("alice@example.org"));
         (void)defaults.setValue(SharingSettings::backendAddress, QStringLiteral("https://share.example.org"));
         (void)defaults.setValue(SharingSettings::clientKey, QStringLiteral("a client key"));
         // The page is registered before the preferences are asked to open at its identifier.
         SharingPreferenceViewController::registerInPreferences();
         (void)PreferencesWindowController::showPreferences(SharingPreferenceViewController::Identifier);
     }},
    {QStringLiteral("picture-picker"), [](Scene& scene) { showPicker(scene, true); }},
    {QStringLiteral("picture-picker-no-service"), [](Scene& scene) { showPicker(scene, false); }},
});

} // namespace
} // namespace screenshots
