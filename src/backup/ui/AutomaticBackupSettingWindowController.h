#pragma once

#include <QDialog>

#include <functional>

class QComboBox;
class QLineEdit;
class QProgressBar;
class QPushButton;

// The automatic-backup settings sheet: the backup password (with its strength and a show/hide button) and the
// number of backups to keep. Save stores both and tells the delegate yes; Cancel stores nothing and tells no.
class AutomaticBackupSettingWindowController : public QDialog {
    Q_OBJECT
public:
    // Told true when the user saved, false when the user cancelled.
    using Delegate = std::function<void(bool activated)>;

    explicit AutomaticBackupSettingWindowController(Delegate delegate, QWidget* parent = nullptr);

    [[nodiscard]] QLineEdit* passwordField() const { return password_; }
    [[nodiscard]] QPushButton* showHideButton() const { return showHide_; }
    [[nodiscard]] QProgressBar* securityLevelIndicator() const { return securityLevel_; }
    [[nodiscard]] QComboBox* nbOfBackupMenu() const { return keep_; }
    [[nodiscard]] QPushButton* saveButton() const { return save_; }
    [[nodiscard]] QPushButton* cancelButton() const { return cancel_; }
    [[nodiscard]] bool isPasswordVisible() const { return visible_; }

    void saveButtonPressed();
    void cancelButtonPressed();

private:
    void refresh();
    void answer(bool activated);

    Delegate delegate_;
    bool answered_ = false;
    bool visible_ = false;
    QLineEdit* password_ = nullptr;
    QPushButton* showHide_ = nullptr;
    QProgressBar* securityLevel_ = nullptr;
    QComboBox* keep_ = nullptr;
    QPushButton* save_ = nullptr;
    QPushButton* cancel_ = nullptr;
};
