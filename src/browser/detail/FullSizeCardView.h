#pragma once

#include "browser/detail/FieldViewController.h"
#include "browser/detail/NoteAndMoreCardViewController.h"

#include <QImage>
#include <QList>
#include <QPointer>
#include <QVariantMap>
#include <QWidget>

#include <functional>

// One face of an item at full size (392 x 247): the main card, whose fields come from the item's layout, or the
// note card with its three tabs. It is filled from a card data dictionary ({"fieldInfo": name -> {"text", "tag",
// "type"}, "additionnalInfo": {...}}) and gives back what the user typed in the same form; nothing is written to
// the item until its owner hands that back.
class FullSizeCardView : public QWidget, public FieldViewController::Delegate {
    Q_OBJECT
public:
    static const QString kFieldInfo;
    static const QString kAdditionalInfo;
    static const QString kTabSelected;

    explicit FullSizeCardView(QWidget* parent = nullptr);
    ~FullSizeCardView() override;

    // Main card from the layout of `previewId`; an unknown layout gives a card without fields.
    void setCardContentWithStructure(const QString& previewId, const QVariantMap& content, bool darkBackground,
                                     bool editMode);
    // A template's preview: sample values and the placeholder picture, never editable.
    void setCardContentForPreviewWithStructure(const QString& previewId, bool darkBackground);
    void setCardContentForNoteAndMoreWithData(const QVariantMap& data, bool editMode);
    // What the card holds now: every text field's stored text, pictures chosen meanwhile, the note card's tab.
    [[nodiscard]] QVariantMap dataContent() const;

    void setBackgroundImage(const QImage& image);
    [[nodiscard]] const QImage& backgroundImage() const { return background_; }
    // Selected: a border in the keyboard-focus colour, 8 wide at the reference width; none otherwise.
    void setSelected(bool selected);
    [[nodiscard]] bool isSelected() const { return selected_; }
    [[nodiscard]] double selectionBorderWidth() const;
    // The card's styles (MacCardView::Style): 1 rounded corners with a shadow, 0 square corners with the same
    // shadow, 2 neither; any other value keeps the style shown. Sizes scale with width / 540.
    void setCardStyle(int style);
    [[nodiscard]] int cardStyle() const { return style_; }
    [[nodiscard]] double imageRatio() const;
    [[nodiscard]] double cornerRadius() const { return cornerRadius_; }
    [[nodiscard]] double shadowRadius() const { return shadowRadius_; }
    [[nodiscard]] double shadowOpacity() const { return shadowOpacity_; }
    [[nodiscard]] const QList<FieldViewController*>& fieldViewControllers() const { return fieldViewControllers_; }
    [[nodiscard]] FieldViewController* fieldViewControllerForFieldName(const QString& name) const;
    [[nodiscard]] NoteAndMoreCardViewController* noteController() const { return noteController_; }
    [[nodiscard]] QWidget* xibPlaceholder() const { return xibPlaceholder_; }
    // Tab-key ends: the text fields of lowest and highest order (dates and pictures never count).
    [[nodiscard]] QWidget* firstNextResponder() const;
    [[nodiscard]] QWidget* lastNextResponder() const;
    // The view of the field of that tag (its order), or nullptr.
    [[nodiscard]] QWidget* responderForFieldTag(int tag) const;
    void removeFieldControllers();

    void copyFieldValue(const QString& value) override;
    void showFieldValueInLargeType(const QString& value) override;
    // The text a picture field's search starts from: the answer of the source its owner set, else nothing.
    void setSearchingTextSource(std::function<QString()> source) { searchingTextSource_ = std::move(source); }
    [[nodiscard]] QString searchingTextForGoogle() override;

signals:
    // The show button of a masked value was pressed.
    void largeTypeRequested(const QString& value);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void chainFields();

    QWidget* xibPlaceholder_ = nullptr;
    QList<FieldViewController*> fieldViewControllers_;
    QPointer<NoteAndMoreCardViewController> noteController_;
    QImage background_;
    bool selected_ = false;
    int style_ = -1;
    double cornerRadius_ = 0;
    double shadowRadius_ = 0;
    double shadowOpacity_ = 0;
    bool isNoteCard_ = false;
    std::function<QString()> searchingTextSource_;
};
