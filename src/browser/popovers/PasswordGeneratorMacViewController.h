#pragma once

#include <QWidget>

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;

// The popover content that proposes a generated password for a password field: a length slider, the proposal with
// its strength, a button for another proposal, OK and Cancel. The length chosen is stored for every later
// generation; the generation and rating are the store's.
class PasswordGeneratorMacViewController : public QWidget {
    Q_OBJECT
public:
    // The slider moves in tenths of a character; the length is the integer part of its value.
    static constexpr int kSliderScale = 10;
    static constexpr int kLongestLength = 64;

    explicit PasswordGeneratorMacViewController(QWidget* parent = nullptr);
    ~PasswordGeneratorMacViewController() override;

    // OK hands over the password shown; Cancel leaves without a change.
    void setChosenHandler(std::function<void(const QString& password)> handler) { chosen_ = std::move(handler); }
    void setDismissHandler(std::function<void()> handler) { dismissed_ = std::move(handler); }

    // A new proposal at the stored length.
    void refresh();
    void sliderValueChanged(int value);
    void okButtonPressed();
    void cancelButtonPressed();

    [[nodiscard]] QSlider* passwordStrenghSlider() const { return slider_; }
    [[nodiscard]] QLineEdit* passwordField() const { return passwordField_; }
    [[nodiscard]] QLabel* passwordStrenghLabel() const { return strengthLabel_; }
    [[nodiscard]] QLabel* levelIndicator() const { return levelIndicator_; }
    [[nodiscard]] int level() const { return level_; }

private:
    std::function<void(const QString&)> chosen_;
    std::function<void()> dismissed_;
    QSlider* slider_ = nullptr;
    QLabel* lengthLabel_ = nullptr;
    QLineEdit* passwordField_ = nullptr;
    QLabel* strengthLabel_ = nullptr;
    QLabel* levelIndicator_ = nullptr;
    int level_ = 0;
};
