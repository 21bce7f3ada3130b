#pragma once

#include "shell/logic/ModalPresenter.h"

#include <QDialog>
#include <QList>

class QPushButton;

// The alert window: an icon for its style, a bold title, the message and the buttons, the first on the right.
// Texts are shown as plain text, never as markup. Pressing button i ends it with the code 1000 + i; Escape and
// closing the window end it through the last button.
class AlertDialog : public QDialog {
    Q_OBJECT
public:
    explicit AlertDialog(const AlertSpec& spec, QWidget* parent = nullptr);

    [[nodiscard]] quint64 alertId() const { return id_; }
    [[nodiscard]] QList<QPushButton*> buttons() const { return buttons_; }
    // Ends the alert as if its button `index` had been pressed.
    void press(int index);

signals:
    void alertEnded(quint64 id, int returnCode);

protected:
    void reject() override;

private:
    quint64 id_ = 0;
    bool ended_ = false;
    QList<QPushButton*> buttons_;
};
