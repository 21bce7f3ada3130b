#pragma once

#include "model/items/ItemInterationController.h"
#include "platform/NotificationCenter.h"
#include "sharing/VCardBook.h"

#include <QDialog>

#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QToolButton;

// The sheet that shares the selected items with other people: the receivers (completed from the address book,
// or picked from its menu), the sender's name and address, a personal message, how long the share stays
// readable and whether the key travels in the mail. Next sends through SharingItems with a fresh six-digit key;
// when the key is told separately the sheet then shows it, with ways to pass it on. The item list's selection is
// cleared when the sheet ends.
class SharingItemWindowController : public QDialog {
    Q_OBJECT
public:
    explicit SharingItemWindowController(const QList<ItemICPtr>& items, const VCardBook& book,
                                         QWidget* parent = nullptr);
    ~SharingItemWindowController() override;

    // Makes the sheet over the items with the address book of the settings and asks the window manager to show
    // it; false when it was refused.
    static bool showSheet(const QList<ItemICPtr>& items);

    [[nodiscard]] QStackedWidget* steps() const { return steps_; }
    [[nodiscard]] QLabel* subtitleLabel() const { return subtitle_; }
    [[nodiscard]] QLineEdit* receiversMails() const { return receivers_; }
    [[nodiscard]] QToolButton* contactsButton() const { return contacts_; }
    [[nodiscard]] QLineEdit* senderName() const { return senderName_; }
    [[nodiscard]] QLineEdit* personnalMail() const { return personnalMail_; }
    [[nodiscard]] QPlainTextEdit* customMessage() const { return message_; }
    [[nodiscard]] QComboBox* availablePeriod() const { return period_; }
    [[nodiscard]] QRadioButton* keyInMail() const { return keyInMail_; }
    [[nodiscard]] QRadioButton* keyToldSeparately() const { return keyApart_; }
    [[nodiscard]] QPushButton* nextButton() const { return next_; }
    [[nodiscard]] QPushButton* cancelButton() const { return cancel_; }
    [[nodiscard]] QLabel* password() const { return password_; }
    [[nodiscard]] QString accessKey() const { return realPassword_; }

    // Adds the addresses picked in the address book to the receivers.
    void addContacts(const QStringList& picked);
    void nextClicked();
    void cancelClicked();
    void copyToClipboard();
    void sendByMail();
    void doneClicked();
    // The share went out and its key is told separately: the sheet shows the key and how to pass it on.
    void showSentKey(const QString& key);

private:
    QWidget* buildEditStep();
    QWidget* buildResultStep();
    void checkAndSetSendAvailability();
    void setBusy(bool busy);
    void sendEndedWithError();
    void successInExport();
    void finishOnce();
    void endSheet();

    QList<ItemICPtr> items_;
    VCardBook book_;
    QStringList validMail_;
    QString realPassword_;
    bool ended_ = false;
    std::vector<NotificationObserver> observers_;
    QStackedWidget* steps_ = nullptr;
    QLabel* subtitle_ = nullptr;
    QLineEdit* receivers_ = nullptr;
    QToolButton* contacts_ = nullptr;
    QLineEdit* senderName_ = nullptr;
    QLineEdit* personnalMail_ = nullptr;
    QPlainTextEdit* message_ = nullptr;
    QComboBox* period_ = nullptr;
    QRadioButton* keyInMail_ = nullptr;
    QRadioButton* keyApart_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QPushButton* next_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QLabel* password_ = nullptr;
};
