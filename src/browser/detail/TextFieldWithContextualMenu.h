#pragma once

#include "browser/detail/BVButtonItem.h"

#include <QLineEdit>
#include <QPointer>

#include <optional>

class QToolButton;

// A read-only field that shows one value of an item. A password or PIN is masked: the widget's text (and so what
// accessibility tools read) is only the mask, while stringValue() gives the real value. While the pointer is over
// a field that has a value, a hover box offers a copy button and, for a masked value, a show button; the data
// source supplies both.
class TextFieldWithContextualMenu : public QLineEdit {
    Q_OBJECT
public:
    class DataSource {
    public:
        virtual ~DataSource() = default;
        // The button at the top right of the box (copy).
        [[nodiscard]] virtual BVButtonItem copyButtonFor(TextFieldWithContextualMenu* field) = 0;
        // The button at the top left (show), asked only of masked fields.
        [[nodiscard]] virtual std::optional<BVButtonItem> showButtonFor(TextFieldWithContextualMenu* field) = 0;
    };

    static const QString kPasswordMask; // twelve bullets
    static const QString kPinMask;      // four bullets

    explicit TextFieldWithContextualMenu(QWidget* parent = nullptr);
    ~TextFieldWithContextualMenu() override;

    [[nodiscard]] bool isPassword() const { return isPassword_; }
    // Takes effect at the next setStringValue().
    void setIsPassword(bool on) { isPassword_ = on; }
    [[nodiscard]] bool isPin() const { return isPin_; }
    void setIsPin(bool on) { isPin_ = on; }
    [[nodiscard]] bool isSecuredField() const { return isPassword_ || isPin_; }

    // Shows the value, or its mask for a secured field (whatever its length, also when empty).
    void setStringValue(const QString& value);
    // The real value.
    [[nodiscard]] QString stringValue() const;

    void setContextualDataSource(DataSource* source) { dataSource_ = source; }
    // The hover box now shown (nullptr when none) and the half of the field under the pointer.
    [[nodiscard]] QWidget* contextualView() const { return contextualView_; }
    [[nodiscard]] bool isOnLeftButtonPart() const { return isOnLeftButtonPart_; }

    // Follows the pointer: `point` in the field's coordinates.
    void updateContextualView(const QPoint& point);
    void showContextualMenu();
    void removeContextualMenu();
    // Runs the action of the button the pointer designates.
    void buttonPressed();
    // Width to the text's own width plus 40; position and height kept.
    void autoadjustToBestSize();

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // The hover box's frame in the parent: the field with a small margin, kept off the neighbouring views.
    [[nodiscard]] QRect boxFrame() const;

    bool isPassword_ = false;
    bool isPin_ = false;
    QString actualStringValue_;
    DataSource* dataSource_ = nullptr;
    std::optional<BVButtonItem> buttonItem_;
    std::optional<BVButtonItem> securedButtonItem_;
    QPointer<QWidget> contextualView_;
    bool isOnLeftButtonPart_ = false;
};
