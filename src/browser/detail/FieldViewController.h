#pragma once

#include "browser/detail/FieldActions.h"
#include "browser/detail/TextFieldWithContextualMenu.h"

#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QObject>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QToolButton>
#include <QVariantMap>

#include <functional>

class QWidget;

// One field of a card: its value view (a masked or plain read-only field outside edit mode, an editor in it), its
// label and, for picture fields, the picture. It turns stored values into what is shown (dates in the locale with
// four-digit years) and what is typed back into stored values, and hides an empty field outside edit mode.
class FieldViewController : public QObject, public TextFieldWithContextualMenu::DataSource {
    Q_OBJECT
public:
    // What a field needs of its card: the copy and large-type actions of its hover box.
    class Delegate {
    public:
        virtual ~Delegate() = default;
        virtual void copyFieldValue(const QString& value) = 0;
        virtual void showFieldValueInLargeType(const QString& value) = 0;
        // The text a picture search starts with.
        [[nodiscard]] virtual QString searchingTextForGoogle() { return {}; }
    };

    // A field of a card layout (an entry of "xibStructure"), its views made in `parent` at the entry's frames.
    [[nodiscard]] static FieldViewController* fieldWithStructureInfo(const QVariantMap& entry, bool darkBackground,
                                                                     bool editMode, const QString& xibName,
                                                                     QWidget* parent);
    // A field placed by its card itself (the note card): value view at `valueFrame`, label at `labelFrame`.
    [[nodiscard]] static FieldViewController* fieldWithFieldName(const QString& fieldName, int order,
                                                                 const QString& type, const QString& label,
                                                                 const QRect& valueFrame, const QRect& labelFrame,
                                                                 bool editMode, bool multiline, QWidget* parent);

    ~FieldViewController() override;

    [[nodiscard]] const QString& fieldName() const { return fieldName_; }
    [[nodiscard]] int order() const { return order_; }
    [[nodiscard]] const QString& type() const { return type_; }
    [[nodiscard]] bool isEditing() const { return editMode_; }
    void setDelegate(Delegate* delegate) { delegate_ = delegate; }

    // Fills the field from its card-data entry ({"text": stored value}); `additionnalInfo` gives pictures.
    void setDataValueFromDictionary(const QVariantMap& entry, const QVariantMap& additionnalInfo);
    // {"text": stored form} for a text field; empty for a picture field.
    [[nodiscard]] QVariantMap toDictionary() const;
    [[nodiscard]] bool isTextField() const { return type_ != u"ImageButton"; }
    // The stored form of what the value view now shows.
    [[nodiscard]] QString storedValue() const;

    // Views, for tests and the card's tab chain.
    [[nodiscard]] QWidget* valueView() const;
    [[nodiscard]] TextFieldWithContextualMenu* displayField() const { return display_; }
    [[nodiscard]] QLineEdit* lineEditor() const { return lineEditor_; }
    [[nodiscard]] QPlainTextEdit* textEditor() const { return textEditor_; }
    [[nodiscard]] QLabel* labelView() const { return label_; }
    void removeViews();

    // Hover box.
    [[nodiscard]] BVButtonItem copyButtonFor(TextFieldWithContextualMenu* field) override;
    [[nodiscard]] std::optional<BVButtonItem> showButtonFor(TextFieldWithContextualMenu* field) override;

    // Actions (FieldViewControllerActions.cpp): what the field offers, the views that offer it and the popovers.
    [[nodiscard]] FieldActions::Actions actions() const { return actions_; }
    // The generator's key button beside a password being edited, the transparent button over a date being edited.
    [[nodiscard]] QToolButton* actionButton() const { return actionButton_; }
    [[nodiscard]] QToolButton* datePickerButton() const { return datePickerButton_; }
    [[nodiscard]] QLabel* pictureButton() const { return picture_; }
    [[nodiscard]] const QString& iconURL() const { return iconURL_; }
    // {"iconImage", "iconURL"} for a picture field whose picture has an address; empty otherwise.
    [[nodiscard]] QVariantMap toAdditionnalInfo() const;
    // The popover content this field opened, while it exists.
    [[nodiscard]] QWidget* popoverContent() const { return popover_; }
    void iconButtonPressed(QWidget* sender);
    void passwordGeneratorPressed(QWidget* sender);
    void datePickerPressed(QWidget* sender);
    // The answers of the popovers.
    void pictureChosen(const QImage& image, const QString& address);
    void passwordGeneratorDidChangeTo(const QString& password);
    void passwordGeneratorDismissWithoutChange();
    void datePickerChangeValueTo(const QString& text);

    // Only "Password" (twelve bullets) and "Numeric Password" (four) are masked, and only outside edit mode.
    [[nodiscard]] static bool isSecureText(const QString& type) { return type == u"Password"; }
    [[nodiscard]] static bool isPinText(const QString& type) { return type == u"Numeric Password"; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    FieldViewController(QString fieldName, int order, QString type, bool editMode);
    void buildValueView(const QRect& frame, const QVariantMap& viewEntry, bool darkBackground, bool multiline,
                        QWidget* parent);
    void buildLabel(const QRect& frame, const QString& text, const QVariantMap& viewEntry, bool darkBackground,
                    QWidget* parent);
    void hideIfNotNecessaryEditMode();
    void buildActionViews(bool onMainCard, bool darkBackground);
    void showPopover(QWidget* content, QWidget* from);
    void dropPopover();
    void closeOwnPopover();
    void controlTextDidChange();

    QString fieldName_;
    int order_ = 0;
    QString type_;
    bool editMode_ = false;
    Delegate* delegate_ = nullptr;
    QPointer<TextFieldWithContextualMenu> display_;
    QPointer<QLineEdit> lineEditor_;
    QPointer<QPlainTextEdit> textEditor_;
    QPointer<QLabel> picture_;
    QPointer<QLabel> label_;
    QPointer<QWidget> whiteBox_;
    FieldActions::Actions actions_;
    QPointer<QToolButton> actionButton_;
    QPointer<QToolButton> datePickerButton_;
    QPointer<QWidget> popover_;
    QString iconURL_;
    QImage icon_;
    bool pictureChosen_ = false; // a picture was chosen in the search since the field was filled
};
