#pragma once

#include <QDialog>

class QLineEdit;
class QPushButton;

// The sheet that asks before everything is erased. "Erase All" stays disabled until the user has typed the
// confirmation word; Cancel is the default button, so Return alone never erases anything.
class EraseAllConfirmation : public QDialog {
    Q_OBJECT
public:
    explicit EraseAllConfirmation(QWidget* parent = nullptr);

    [[nodiscard]] QLineEdit* confirmationField() const { return field_; }
    [[nodiscard]] QPushButton* eraseButton() const { return erase_; }
    [[nodiscard]] QPushButton* cancelButton() const { return cancel_; }

signals:
    // The user typed the word and pressed "Erase All".
    void eraseConfirmed();

private:
    QLineEdit* field_ = nullptr;
    QPushButton* erase_ = nullptr;
    QPushButton* cancel_ = nullptr;
};
