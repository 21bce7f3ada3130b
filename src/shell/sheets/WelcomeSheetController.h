#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

// A sheet shown once after an unlock to introduce a feature: a glyph, a title, a few lines and Continue, which
// records that the sheet was seen (under the sheet's own setting) and closes it through the window manager.
class WelcomeSheetController : public QDialog {
    Q_OBJECT
public:
    [[nodiscard]] QString flagKey() const { return flagKey_; }
    // The sheet was seen already.
    [[nodiscard]] bool alreadyShown() const;
    [[nodiscard]] QWidget* mainView() const { return mainView_; }
    [[nodiscard]] QLabel* iconMarkTextField() const { return iconMark_; }
    [[nodiscard]] QPushButton* continueButton() const { return continueButton_; }
    void continueButtonPressed();

protected:
    WelcomeSheetController(const QString& objectName, const QString& flagKey, const QString& glyph,
                           const QString& title, const QString& body, QWidget* parent);

private:
    QString flagKey_;
    QWidget* mainView_ = nullptr;
    QLabel* iconMark_ = nullptr;
    QPushButton* continueButton_ = nullptr;
};
