/*
 * Checks the full-size card as a main card, a template preview and a note card, plus its drawing
 * styles. Content goes in as nested maps, the card builds field controllers for it, and
 * dataContent() collects their values into maps of the same shape, which the tests compare with
 * what went in. The content tests take their data from the fixture's "Bank" account; the style
 * test needs only a bare card.
 */
#include "DetailFixture.h"

#include "browser/detail/FieldViewController.h"
#include "browser/detail/FullSizeCardView.h"
#include "browser/detail/MacPreviewStructureFactory.h"
#include "browser/detail/NoteAndMoreCardViewController.h"

#include "browser/cards/MacCardView.h"

#include <QGraphicsDropShadowEffect>
#include <QLabel>
#include <QLineEdit>

namespace {

using FullSizeCardViewTest = DetailFixture;

// Walks from the field info to the field's own map and its text. A missing level yields an empty
// string, so this cannot tell an absent field from an empty one; callers that care check
// contains() as well.
QString textOf(const QVariantMap& content, const QString& field) {
    return content.value(FullSizeCardView::kFieldInfo).toMap().value(field).toMap().value("text").toString();
}

TEST_F(FullSizeCardViewTest, MainCardRoundTrip) {
    const QString layoutId = item_->structureID();
    const std::optional<QVariantMap> layout =
        MacPreviewStructureFactory::sharedInstance().structureForPreviewID(layoutId);
    ASSERT_TRUE(layout.has_value());

    // The login is left out of the content: it comes back as "".
    QVariantMap content = item_->dataContentForMainCard();
    // toMap() returns a copy, so the shortened map has to be inserted back before the content
    // changes.
    QVariantMap fields = content.value(FullSizeCardView::kFieldInfo).toMap();
    fields.remove(loginField());
    content.insert(FullSizeCardView::kFieldInfo, fields);

    for (const bool edit : {false, true}) {
        SCOPED_TRACE(edit ? "edit" : "view");
        FullSizeCardView card;
        card.setCardContentWithStructure(layoutId, content, false, edit);
        ASSERT_FALSE(card.fieldViewControllers().isEmpty());
        const QVariantMap back = card.dataContent();
        const QVariantMap backFields = back.value(FullSizeCardView::kFieldInfo).toMap();
        // Needed beside the text check below, which would also pass if the login were missing from
        // the result.
        EXPECT_TRUE(backFields.contains(loginField()));
        EXPECT_EQ(textOf(back, loginField()), QString());
        EXPECT_EQ(textOf(back, passwordField()), QStringLiteral("S3cret!pass"));
        EXPECT_TRUE(back.value(FullSizeCardView::kAdditionalInfo).toMap().isEmpty());
        for (FieldViewController* field : card.fieldViewControllers()) {
            // Fields that are not text fields stay out of the field info.
            if (!field->isTextField()) {
                EXPECT_FALSE(backFields.contains(field->fieldName())) << field->fieldName().toStdString();
            }
        }
        // Outside edit mode an empty field is hidden with its label.
        FieldViewController* login = card.fieldViewControllerForFieldName(loginField());
        ASSERT_TRUE(login);
        // The card is never shown here, so isVisible() would be false for every child. isHidden()
        // reports whether the view itself was hidden.
        EXPECT_EQ(login->valueView()->isHidden(), !edit);
        if (login->labelView()) {
            EXPECT_EQ(login->labelView()->isHidden(), !edit);
        }
        EXPECT_NE(card.firstNextResponder(), nullptr);
    }

    FullSizeCardView unknown;
    // An unknown layout gives a card without fields, not a failure. The content passed along is
    // dropped, so nothing of it comes back from dataContent().
    unknown.setCardContentWithStructure(QStringLiteral("NO-SUCH-LAYOUT"), content, false, true);
    EXPECT_TRUE(unknown.fieldViewControllers().isEmpty());
    EXPECT_TRUE(unknown.dataContent().value(FullSizeCardView::kFieldInfo).toMap().isEmpty());
    EXPECT_EQ(unknown.firstNextResponder(), nullptr);
}

TEST_F(FullSizeCardViewTest, TemplatePreviewShowsSamplesReadOnly) {
    FullSizeCardView card;
    card.setCardContentForPreviewWithStructure(kWebAccount, false);
    // Without this the loop below would pass on a card that built no fields at all.
    ASSERT_FALSE(card.fieldViewControllers().isEmpty());
    for (FieldViewController* field : card.fieldViewControllers())
        EXPECT_FALSE(field->lineEditor()) << field->fieldName().toStdString();
}

TEST_F(FullSizeCardViewTest, NoteCardTabs) {
    NoteAndMoreCardViewController fresh;
    EXPECT_EQ(fresh.selectedTab(), QStringLiteral("tabNote"));
    fresh.setTab(QStringLiteral("tabContact"));
    // isVisibleTo() answers as if the controller were on screen, which it is not in this test.
    EXPECT_TRUE(fresh.containerForTab("tabContact")->isVisibleTo(&fresh));
    EXPECT_FALSE(fresh.containerForTab("tabNote")->isVisibleTo(&fresh));
    fresh.setTab(QStringLiteral("tabUnknown")); // changes nothing
    EXPECT_EQ(fresh.selectedTab(), QStringLiteral("tabContact"));

    QVariantMap data = item_->dataContentForNoteAndMore();
    // The selected tab travels in the additional info, apart from the field values. The insert
    // replaces whatever additional info the item supplied.
    data.insert(FullSizeCardView::kAdditionalInfo, QVariantMap{{FullSizeCardView::kTabSelected, "tabWeb"}});
    FullSizeCardView card;
    card.setCardContentForNoteAndMoreWithData(data, true);
    ASSERT_TRUE(card.noteController());
    EXPECT_EQ(card.noteController()->selectedTab(), QStringLiteral("tabWeb"));
    EXPECT_EQ(card.dataContent().value(FullSizeCardView::kAdditionalInfo).toMap().value("tabSelected"),
              QStringLiteral("tabWeb"));
    // Switching after loading must show up in the next dataContent(), so the tab in the result is
    // the current one and not the one loaded.
    card.noteController()->setTab(NoteAndMoreCardViewController::kTabNote);
    EXPECT_EQ(card.dataContent().value(FullSizeCardView::kAdditionalInfo).toMap().value("tabSelected"),
              QStringLiteral("tabNote"));
    // Every note field comes back, each on the tab its order gives.
    const QVariantMap fields = data.value(FullSizeCardView::kFieldInfo).toMap();
    // A QVariantMap returns its keys sorted, so this compares the set of field names whatever
    // order the card built them in.
    EXPECT_EQ(card.dataContent().value(FullSizeCardView::kFieldInfo).toMap().keys(), fields.keys());
    // The contact and web fields are labelled with words, not their internal names.
    QStringList labels;
    for (FieldViewController* field : card.fieldViewControllers()) {
        if (field->order() >= 92 && field->labelView())
            labels << field->labelView()->text();
    }
    // The expected list is cut to the number of labels found, so a card with fewer labels passes
    // as long as they match from the start. The check below demands at least the first four, Name
    // to Email; more than eight labels would fail here.
    EXPECT_EQ(
        labels,
        (QStringList{"Name", "Phone", "Mobile", "Email", "Name", "URL", "Login", "Password"}).mid(0, labels.size()));
    EXPECT_GE(labels.size(), 4);
}

// The card's styles at its width (392, so r = 392 / 540): rounded corners with a shadow, square corners with the
// same shadow, neither; an unknown style keeps the one shown. Selection draws a focus-coloured border 8r wide.
TEST(FullSizeCardViewStyleTest, StylesAndSelectionFollowTheTable) {
    FullSizeCardView card;
    // About 0.726 at a width of 392, which makes the corner about 14.5, the shadow about 2.9 and
    // the selection border about 5.8.
    const double r = card.width() / 540.0;
    // The rows run in order on one card, and the order matters. Style 7 is unknown and expects the
    // values of the NoStyle row before it. The last row repeats the first to show that the shadow
    // returns after having been removed.
    const struct {
        int style;
        int shown;
        double corner;
        double shadow;
        double opacity;
    } rows[] = {
        {MacCardView::CornerRadiusStyle, 1, 20 * r, 4 * r, 0.75},
        {MacCardView::RectStyle, 0, 0, 4 * r, 0.75},
        {MacCardView::NoStyle, 2, 0, 0, 0},
        {7, 2, 0, 0, 0},
        {MacCardView::CornerRadiusStyle, 1, 20 * r, 4 * r, 0.75},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.style);
        card.setCardStyle(row.style);
        EXPECT_EQ(card.cardStyle(), row.shown);
        EXPECT_DOUBLE_EQ(card.cornerRadius(), row.corner);
        EXPECT_DOUBLE_EQ(card.shadowRadius(), row.shadow);
        EXPECT_DOUBLE_EQ(card.shadowOpacity(), row.opacity);
        auto* shadow = qobject_cast<QGraphicsDropShadowEffect*>(card.graphicsEffect());
        // A style without a shadow has no effect installed at all, rather than one that is fully
        // transparent.
        EXPECT_EQ(shadow != nullptr, row.opacity > 0);
        if (shadow) {
            EXPECT_EQ(shadow->offset(), QPointF(0, 0));
            // The opacity becomes the alpha of black: 255 * 0.75 = 191.25, rounded to 191.
            EXPECT_EQ(shadow->color(), QColor(0, 0, 0, qRound(255 * row.opacity)));
        }
    }
    EXPECT_DOUBLE_EQ(card.selectionBorderWidth(), 0);
    card.setSelected(true);
    EXPECT_DOUBLE_EQ(card.selectionBorderWidth(), 8 * r);
    card.setSelected(false);
    EXPECT_DOUBLE_EQ(card.selectionBorderWidth(), 0);
}

} // namespace
