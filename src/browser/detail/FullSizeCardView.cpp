/*
 * Fills, paints and reads back one face of an item. Filling discards the old field controllers,
 * builds new ones from a layout or from the card data, gives each its values and links the text
 * fields for the Tab key. Typed values stay in the controllers until dataContent collects them
 * into the same dictionary form. Painting depends on the sizes set by setCardStyle, on the
 * selection and on whether the note card is in use.
 */
#include "browser/detail/FullSizeCardView.h"

#include "browser/cards/MacCardView.h"
#include "browser/detail/FieldDateFormat.h"
#include "browser/detail/MacPreviewStructureFactory.h"
#include "browser/detail/NoteAndMoreCardViewController.h"

#include "model/items/ItemInterationController.h"
#include "model/pictures/CardLayoutPainter.h"
#include "store/files/iOSMacImage.h"
#include "store/resources/LocaleManager.h"
#include "store/services/ShellServices.h"

#include <QGraphicsDropShadowEffect>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

const QString FullSizeCardView::kFieldInfo = QStringLiteral("fieldInfo");
// The double n is part of the key, so writers and readers of the dictionary must spell it the same
// way.
const QString FullSizeCardView::kAdditionalInfo = QStringLiteral("additionnalInfo");
const QString FullSizeCardView::kTabSelected = QStringLiteral("tabSelected");

namespace {

// Decoration is given for a card 540 wide.
constexpr double kReferenceWidth = 540.0;

} // namespace

FullSizeCardView::FullSizeCardView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("fullSizeCard"));
    // The size is fixed before the two steps that read it: the placeholder takes rect() and
    // setCardStyle scales by width().
    setFixedSize(MacPreviewStructureFactory::kCardWidth, MacPreviewStructureFactory::kCardHeight);
    xibPlaceholder_ = new QWidget(this);
    xibPlaceholder_->setObjectName(QStringLiteral("xibPlaceholder"));
    xibPlaceholder_->setGeometry(rect());
    setCardStyle(MacCardView::CornerRadiusStyle);
}

double FullSizeCardView::imageRatio() const {
    return width() / kReferenceWidth;
}

// The scaled sizes are stored, so a later change of width needs another call. At width 392 the
// ratio is about 0.726, which gives the rounded style a corner radius of about 14.5 and a shadow
// radius of about 2.9.
void FullSizeCardView::setCardStyle(int style) {
    const double ratio = imageRatio();
    switch (style) {
    case MacCardView::CornerRadiusStyle:
        cornerRadius_ = 20 * ratio;
        shadowRadius_ = 4 * ratio;
        shadowOpacity_ = 0.75;
        break;
    case MacCardView::RectStyle:
        cornerRadius_ = 0;
        shadowRadius_ = 4 * ratio;
        shadowOpacity_ = 0.75;
        break;
    case MacCardView::NoStyle:
        cornerRadius_ = 0;
        shadowRadius_ = 0;
        shadowOpacity_ = 0;
        break;
    default:
        return; // kept: the decoration already applied stays
    }
    style_ = style;
    // The shadow sits around the card, offset (0, 0); a card without style has none.
    if (shadowOpacity_ > 0) {
        auto* shadow = qobject_cast<QGraphicsDropShadowEffect*>(graphicsEffect());
        if (!shadow) {
            shadow = new QGraphicsDropShadowEffect(this);
            setGraphicsEffect(shadow);
        }
        shadow->setOffset(0, 0);
        shadow->setBlurRadius(2 * shadowRadius_);
        // An opacity of 0.75 becomes an alpha of qRound(191.25), that is 191.
        shadow->setColor(QColor(0, 0, 0, qRound(255 * shadowOpacity_)));
    } else {
        // Passing nullptr makes the widget delete the effect it owned, so no pointer to that
        // effect may be kept.
        setGraphicsEffect(nullptr);
    }
    update();
}

double FullSizeCardView::selectionBorderWidth() const {
    return selected_ ? 8 * imageRatio() : 0;
}

FullSizeCardView::~FullSizeCardView() {
    removeFieldControllers();
}

// Brings the card back to an empty main card. The field controllers go first, while the note
// controller that supplied their containers still exists, and the list is cleared so that nothing
// reaches a deleted controller. noteController_ is a QPointer and turns null by itself after the
// delete.
void FullSizeCardView::removeFieldControllers() {
    qDeleteAll(fieldViewControllers_);
    fieldViewControllers_.clear();
    if (noteController_)
        delete noteController_.data();
    isNoteCard_ = false;
}

void FullSizeCardView::setCardContentWithStructure(const QString& previewId, const QVariantMap& content,
                                                   bool darkBackground, bool editMode) {
    // Runs before the layout check, so an unknown layout leaves an empty card rather than the
    // previous fields.
    removeFieldControllers();
    const std::optional<QVariantMap> layout =
        MacPreviewStructureFactory::sharedInstance().structureForPreviewID(previewId);
    if (!layout)
        return;
    const QVariantMap fieldInfo = content.value(kFieldInfo).toMap();
    const QVariantMap additionnalInfo = content.value(kAdditionalInfo).toMap();
    const QString xibName = layout->value(QStringLiteral("XIB_NAME")).toString();
    for (const QVariant& value : layout->value(QStringLiteral("xibStructure")).toList()) {
        const QVariantMap entry = value.toMap();
        FieldViewController* field =
            FieldViewController::fieldWithStructureInfo(entry, darkBackground, editMode, xibName, xibPlaceholder_);
        field->setDelegate(this);
        field->setDataValueFromDictionary(fieldInfo.value(field->fieldName()).toMap(), additionnalInfo);
        fieldViewControllers_.append(field);
    }
    chainFields();
    update();
}

void FullSizeCardView::setCardContentForPreviewWithStructure(const QString& previewId, bool darkBackground) {
    const std::optional<QVariantMap> layout =
        MacPreviewStructureFactory::sharedInstance().structureForPreviewID(previewId);
    QVariantMap fieldInfo;
    if (layout) {
        const QHash<QString, QString> samples = CardLayoutPainter::sampleValues(*layout);
        // Each sample is wrapped as {"text": value}, the shape of real card data, so that the
        // preview can go through setCardContentWithStructure. With an unknown layout the map stays
        // empty.
        for (auto it = samples.constBegin(); it != samples.constEnd(); ++it)
            fieldInfo.insert(it.key(), QVariantMap{{QStringLiteral("text"), it.value()}});
    }
    const QVariantMap additionnal{
        {QStringLiteral("iconImage"), iOSMacImage::imageNamed(QStringLiteral("NoImage-rectangle.png"))}};
    setCardContentWithStructure(previewId, {{kFieldInfo, fieldInfo}, {kAdditionalInfo, additionnal}}, darkBackground,
                                false);
}

void FullSizeCardView::setCardContentForNoteAndMoreWithData(const QVariantMap& data, bool editMode) {
    removeFieldControllers();
    isNoteCard_ = true;
    noteController_ = new NoteAndMoreCardViewController(xibPlaceholder_);
    noteController_->show();
    const QVariantMap fieldInfo = data.value(kFieldInfo).toMap();
    const QVariantMap additionnalInfo = data.value(kAdditionalInfo).toMap();
    // The map is walked in the order of its keys, not of the tags, hence the sort after the loop.
    for (auto it = fieldInfo.constBegin(); it != fieldInfo.constEnd(); ++it) {
        const QVariantMap entry = it.value().toMap();
        const int order = entry.value(QStringLiteral("tag")).toInt();
        // The note's text spans several lines and has no label. The other fields take the title of
        // their tag, or their translated name when the tag has no title.
        const bool multiline = it.key() == u"addNote";
        QWidget* container = noteController_->containerForOrder(order);
        // The fields of these tabs have internal names ("addContactName"): their labels are the titles of their tags.
        const QString title = ItemInterationController::getTitleForFieldID(order);
        FieldViewController* field = FieldViewController::fieldWithFieldName(
            it.key(), order, entry.value(QStringLiteral("type")).toString(),
            multiline ? QString() : (title.isEmpty() ? LocaleManager::translate(it.key()) : title),
            NoteAndMoreCardViewController::valueFrameForOrder(order, multiline),
            NoteAndMoreCardViewController::labelFrameForOrder(order), editMode, multiline, container);
        field->setDelegate(this);
        field->setDataValueFromDictionary(entry, additionnalInfo);
        fieldViewControllers_.append(field);
    }
    std::stable_sort(
        fieldViewControllers_.begin(), fieldViewControllers_.end(),
        [](const FieldViewController* a, const FieldViewController* b) { return a->order() < b->order(); });
    chainFields();
    // Without a stored tab the card opens on the note tab. dataContent writes the tab back under
    // the same key, so the choice survives a round trip.
    noteController_->setTab(additionnalInfo.value(kTabSelected, NoteAndMoreCardViewController::kTabNote).toString());
    update();
}

// A field that returns an empty dictionary is left out of fieldInfo, so readers must accept a
// missing name.
QVariantMap FullSizeCardView::dataContent() const {
    QVariantMap fieldInfo;
    for (const FieldViewController* field : fieldViewControllers_) {
        const QVariantMap entry = field->toDictionary();
        if (!entry.isEmpty())
            fieldInfo.insert(field->fieldName(), entry);
    }
    QVariantMap additionnalInfo;
    for (const FieldViewController* field : fieldViewControllers_)
        additionnalInfo.insert(field->toAdditionnalInfo()); // a picture chosen in the search, with its address
    if (noteController_)
        additionnalInfo.insert(kTabSelected, noteController_->selectedTab());
    return {{kFieldInfo, fieldInfo}, {kAdditionalInfo, additionnalInfo}};
}

FieldViewController* FullSizeCardView::fieldViewControllerForFieldName(const QString& name) const {
    for (FieldViewController* field : fieldViewControllers_) {
        if (field->fieldName() == name)
            return field;
    }
    return nullptr;
}

namespace {

// The one test shared by both end lookups and chainFields, so that a field skipped in the chain is
// not reported as an end either.
bool countsAsTabStop(const FieldViewController* field) {
    return field->isTextField() && !FieldDateFormat::isDateType(field->type()) && field->valueView();
}

} // namespace

QWidget* FullSizeCardView::firstNextResponder() const {
    const FieldViewController* best = nullptr;
    for (const FieldViewController* field : fieldViewControllers_) {
        // The comparison is strict, so of two fields with the same lowest order the earlier in the
        // list is taken. Without an eligible field the result is nullptr.
        if (countsAsTabStop(field) && (!best || field->order() < best->order()))
            best = field;
    }
    return best ? best->valueView() : nullptr;
}

QWidget* FullSizeCardView::lastNextResponder() const {
    const FieldViewController* best = nullptr;
    for (const FieldViewController* field : fieldViewControllers_) {
        if (countsAsTabStop(field) && (!best || field->order() > best->order()))
            best = field;
    }
    return best ? best->valueView() : nullptr;
}

// Sorts a copy, so the member list keeps its own order. A skipped field does not break the chain:
// with text fields of order 1 and 3 and a date of order 2, Tab goes from 1 straight to 3.
void FullSizeCardView::chainFields() {
    QList<FieldViewController*> ordered = fieldViewControllers_;
    std::stable_sort(ordered.begin(), ordered.end(), [](const FieldViewController* a, const FieldViewController* b) {
        return a->order() < b->order();
    });
    QWidget* previous = nullptr;
    for (const FieldViewController* field : ordered) {
        QWidget* view = field->valueView();
        if (!view || !countsAsTabStop(field))
            continue;
        if (previous)
            QWidget::setTabOrder(previous, view);
        previous = view;
    }
}

void FullSizeCardView::copyFieldValue(const QString& value) {
    ShellServices::instance()->setContentIntoPasteBoard(value);
}

void FullSizeCardView::showFieldValueInLargeType(const QString& value) {
    emit largeTypeRequested(value);
}

QString FullSizeCardView::searchingTextForGoogle() {
    // Calling an empty std::function would throw, so an unset source gives an empty text.
    return searchingTextSource_ ? searchingTextSource_() : QString();
}

void FullSizeCardView::setBackgroundImage(const QImage& image) {
    background_ = image;
    update();
}

void FullSizeCardView::setSelected(bool selected) {
    selected_ = selected;
    update();
}

void FullSizeCardView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    const QRectF face = QRectF(rect());
    QPainterPath path;
    path.addRoundedRect(face, cornerRadius_, cornerRadius_);
    // The clip keeps the image inside the rounded corners and also cuts off the part of the
    // selection stroke that falls outside the outline.
    painter.setClipPath(path);
    if (!background_.isNull() && !isNoteCard_)
        painter.drawImage(face, background_);
    else
        painter.fillPath(path, isNoteCard_ ? QColor(250, 248, 240) : QColor(236, 239, 243));
    // The selection border lies inside the face, in the colour of the keyboard focus.
    const double border = selectionBorderWidth();
    if (border > 0) {
        painter.setPen(QPen(palette().color(QPalette::Highlight), border));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(path);
    }
}
