#pragma once

#include "browser/outline/IconCategoryChooser.h"
#include "shell/keypads/KeyboardInputViewController.h"
#include "shell/keypads/KeyboardInputViewControllerDelegate.h"

#include <QDialog>
#include <QList>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class CategoryInteractionController;
class ContextObject;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

// Editor sheet shared by categories and saved searches; built-in smart views open it read only. It gathers the
// user's choices and hands them to the opener's done block, which decides what to store.
class CategoryDetailWindowController : public QDialog,
                                       public IconCategoryChooserDelegate,
                                       public KeyboardInputViewControllerDelegate {
    Q_OBJECT
public:
    using CategoryPtr = std::shared_ptr<CategoryInteractionController>;
    using Block = std::function<void(CategoryDetailWindowController*)>;

    explicit CategoryDetailWindowController(QWidget* parent = nullptr);
    ~CategoryDetailWindowController() override;

    // ---- Values (set before the sheet loads, read in the done block) ------------------------------------------
    CategoryPtr catIC;   // the edited category or smart view; nothing when creating
    QString catTitle;    // title given to or read from the sheet
    QString catDetail;   // description
    QString catIconFile; // icon file name, e.g. "IconCategory_Box.png"
    QString catContext;  // display name of the chosen store
    QString contextID;   // name of the chosen store (stores are told apart by name, not by display name)
    bool catDoubleProtection = false;
    QString smartViewSearchText; // search text of a saved search
    bool isForCategory = true;   // category editor; otherwise the saved-search editor
    bool locked = false;         // read only
    QString passwordToCheck;     // digest of the edited category's own passcode; empty when it has none
    QString passwordTypeToCheck; // kind of that passcode
    Block doneBlock;
    Block cancelBlock;
    [[nodiscard]] const QList<std::shared_ptr<ContextObject>>& contextToDisplay() const { return contextToDisplay_; }

    // Fills the fields from the values and shapes the sheet for its kind; done once, before it is shown.
    void windowDidLoad();

    void doneButtonPressed();
    void cancelButtonPressed();
    void iconButtonPressed();
    void doubleProctectionValueChanged();

    void changeIconTo(const QString& iconFileName) override;
    void keyboardInputDidKeyPassword(KeyboardInputViewController* keypad, const QString& password) override;

    // The widgets, for the flows' tests.
    [[nodiscard]] QLabel* iconView() const { return iconView_; }
    [[nodiscard]] QToolButton* iconButton() const { return iconButton_; }
    [[nodiscard]] QLineEdit* titleTextField() const { return titleTextField_; }
    [[nodiscard]] QLineEdit* detailTextField() const { return detailTextField_; }
    [[nodiscard]] QCheckBox* doubleProtectedButton() const { return doubleProtectedButton_; }
    [[nodiscard]] QComboBox* syncPopUpButton() const { return syncPopUpButton_; }
    [[nodiscard]] QLineEdit* smartviewSearchTextField() const { return smartviewSearchTextField_; }
    [[nodiscard]] QLabel* searchInLabel() const { return searchInLabel_; }
    [[nodiscard]] QPushButton* doneButton() const { return doneButton_; }
    [[nodiscard]] QPushButton* cancelButton() const { return cancelButton_; }
    [[nodiscard]] KeyboardInputViewController* keypad() const { return keypad_; }
    [[nodiscard]] IconCategoryChooser* iconChooser() const { return iconChooser_; }

    // Escape and the window's close button are Cancel.
    void reject() override;

private:
    void loadData();
    void adaptWindowForCategoryOrSmartView();
    void dumpData();
    void showIcon(const QImage& image);
    [[nodiscard]] bool checkPassword(const QString& entry) const;

    QList<std::shared_ptr<ContextObject>> contextToDisplay_;
    QWidget* mainView_ = nullptr;
    QLabel* iconView_ = nullptr;
    QToolButton* iconButton_ = nullptr;
    QLabel* titleLabel_ = nullptr;
    QLineEdit* titleTextField_ = nullptr;
    QLabel* categoryDescriptionLabel_ = nullptr;
    QLineEdit* detailTextField_ = nullptr;
    QCheckBox* doubleProtectedButton_ = nullptr;
    QLabel* storedInLabel_ = nullptr;
    QComboBox* syncPopUpButton_ = nullptr;
    QLabel* smartviewSearchTextLabel_ = nullptr;
    QLineEdit* smartviewSearchTextField_ = nullptr;
    QLabel* searchInLabel_ = nullptr;
    QPushButton* doneButton_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
    QPointer<KeyboardInputViewController> keypad_;
    QPointer<IconCategoryChooser> iconChooser_;
    bool loaded_ = false;
    bool ending_ = false;
};
