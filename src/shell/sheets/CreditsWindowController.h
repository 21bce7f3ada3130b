#pragma once

#include <QDialog>

class QPushButton;

// The hidden credits: a sheet that opens when a search text is the credits phrase, closed with OK.
class CreditsWindowController : public QDialog {
    Q_OBJECT
public:
    explicit CreditsWindowController(QWidget* parent = nullptr);

    [[nodiscard]] QPushButton* okButton() const { return okButton_; }

    // The search text is the credits phrase: it holds each of the phrase's words (case and accents aside) and is
    // exactly as long as the phrase.
    [[nodiscard]] static bool isCreditsPhrase(const QString& searchText);
    // Shows a new credits sheet when the text is the phrase; answers whether it did.
    static bool showIfCreditsPhrase(const QString& searchText);

private:
    QPushButton* okButton_ = nullptr;
};
