#pragma once

#include "sharing/SharingImportSession.h"

#include <QDialog>

#include <array>

class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QStackedWidget;

// The sheet that brings a share into the safe, drawn over SharingImportSession: the look-up of the share, then
// the six-digit key (a hidden input field takes what is typed or pasted; the six labels show it), the import's
// progress, and the category that receives the items. Cancel, an import error and a close from outside all end
// the session, which forgets the pending share.
class SharingItemsImportWindowController : public QDialog {
    Q_OBJECT
public:
    explicit SharingItemsImportWindowController(QWidget* parent = nullptr);
    ~SharingItemsImportWindowController() override;

    // Makes the sheet and asks the window manager to show it over the main window, then looks the share up.
    static SharingItemsImportWindowController* showSheet();

    [[nodiscard]] SharingImportSession& session() { return session_; }
    [[nodiscard]] QStackedWidget* steps() const { return steps_; }
    [[nodiscard]] QLabel* errorLabel() const { return errorLabel_; }
    [[nodiscard]] QPushButton* retryButton() const { return retry_; }
    [[nodiscard]] QLabel* titleLabel() const { return title_; }
    [[nodiscard]] QLabel* triesLabel() const { return tries_; }
    [[nodiscard]] QLineEdit* passwordField() const { return password_; }
    [[nodiscard]] QLabel* digit(int i) const { return digits_.at(size_t(i)); }
    [[nodiscard]] QPushButton* importButton() const { return import_; }
    [[nodiscard]] QComboBox* categoriesPopupButton() const { return categories_; }
    [[nodiscard]] QPushButton* saveButton() const { return save_; }

    void importClicked();
    void cancelClicked();
    void saveClicked();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* buildLoadingStep();
    QWidget* buildKeyStep();
    QWidget* buildCategoryStep();
    void refresh();
    void holdBusyFlag(bool busy);
    void endSheet();

    SharingImportSession session_;
    bool ended_ = false;
    bool holdsBusyFlag_ = false;
    QStackedWidget* steps_ = nullptr;
    QLabel* retrieving_ = nullptr;
    QLabel* errorLabel_ = nullptr;
    QPushButton* retry_ = nullptr;
    QPushButton* loadingCancel_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* security_ = nullptr;
    QLabel* tries_ = nullptr;
    QLineEdit* password_ = nullptr;
    std::array<QLabel*, 6> digits_{};
    QProgressBar* progress_ = nullptr;
    QPushButton* import_ = nullptr;
    QPushButton* keyCancel_ = nullptr;
    QComboBox* categories_ = nullptr;
    QPushButton* save_ = nullptr;
    QPushButton* categoryCancel_ = nullptr;
};
