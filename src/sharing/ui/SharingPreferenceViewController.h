#pragma once

#include "shell/preferences/PreferencesViewController.h"

class QCheckBox;
class QComboBox;
class QLineEdit;

// The Sharing pane of the preferences: the sender's name and address that every share carries (taken from the
// user's own card of the address book when they were never set), whether the mail's subject names the shared
// item, and where sharing goes: the server's address with this installation's identity, the address book file
// and the picture search's service. The sharing sheet links here.
class SharingPreferenceViewController : public PreferencesViewController {
    Q_OBJECT
public:
    static inline const QString Identifier = QStringLiteral("Sharing");
    // After the shell's two panes, Backup and Synchronization.
    static constexpr int Order = 4;

    static void registerInPreferences();

    explicit SharingPreferenceViewController(QWidget* parent = nullptr);

    [[nodiscard]] QString identifier() const override { return Identifier; }
    [[nodiscard]] QIcon toolbarItemImage() const override;
    [[nodiscard]] QString toolbarItemLabel() const override;

    [[nodiscard]] QLineEdit* nameContent() const { return name_; }
    [[nodiscard]] QLineEdit* emailContent() const { return mail_; }
    [[nodiscard]] QComboBox* ownCard() const { return ownCard_; }
    [[nodiscard]] QLineEdit* serverAddress() const { return server_; }
    [[nodiscard]] QLineEdit* pictureSearchKey() const { return searchKey_; }

    // The address book file chosen: its cards are offered as the user's own card.
    void setAddressBookFile(const QString& path);

private:
    QLineEdit* settingField(const QString& key, const QString& objectName, bool secret = false);
    void refreshCards();

    QLineEdit* name_ = nullptr;
    QLineEdit* mail_ = nullptr;
    QCheckBox* titleInSubject_ = nullptr;
    QLineEdit* book_ = nullptr;
    QComboBox* ownCard_ = nullptr;
    QLineEdit* server_ = nullptr;
    QLineEdit* searchKey_ = nullptr;
};
