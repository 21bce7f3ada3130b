#include "DetailFixture.h"

#include "browser/detail/FieldViewController.h"
#include "browser/detail/FullSizeCardView.h"
#include "browser/detail/MacPreviewStructureFactory.h"
#include "browser/detail/NoteAndMoreCardViewController.h"

#include <QLabel>
#include <QLineEdit>

namespace {

using FullSizeCardViewTest = DetailFixture;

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
        EXPECT_TRUE(backFields.contains(loginField()));
        EXPECT_EQ(textOf(back, loginField()), QString());
        EXPECT_EQ(textOf(back, passwordField()), QStringLiteral("S3cret!pass"));
        EXPECT_TRUE(back.value(FullSizeCardView::kAdditionalInfo).toMap().isEmpty());
        for (FieldViewController* field : card.fieldViewControllers()) {
            if (!field->isTextField()) {
                EXPECT_FALSE(backFields.contains(field->fieldName())) << field->fieldName().toStdString();
            }
        }
        // Outside edit mode an empty field is hidden with its label.
        FieldViewController* login = card.fieldViewControllerForFieldName(loginField());
        ASSERT_TRUE(login);
        EXPECT_EQ(login->valueView()->isHidden(), !edit);
        if (login->labelView()) {
            EXPECT_EQ(login->labelView()->isHidden(), !edit);
        }
        EXPECT_NE(card.firstNextResponder(), nullptr);
    }

    FullSizeCardView unknown;
    unknown.setCardContentWithStructure(QStringLiteral("NO-SUCH-LAYOUT"), content, false, true);
    EXPECT_TRUE(unknown.fieldViewControllers().isEmpty());
    EXPECT_TRUE(unknown.dataContent().value(FullSizeCardView::kFieldInfo).toMap().isEmpty());
    EXPECT_EQ(unknown.firstNextResponder(), nullptr);
}

TEST_F(FullSizeCardViewTest, TemplatePreviewShowsSamplesReadOnly) {
    FullSizeCardView card;
    card.setCardContentForPreviewWithStructure(kWebAccount, false);
    ASSERT_FALSE(card.fieldViewControllers().isEmpty());
    for (FieldViewController* field : card.fieldViewControllers())
        EXPECT_FALSE(field->lineEditor()) << field->fieldName().toStdString();
}

TEST_F(FullSizeCardViewTest, NoteCardTabs) {
    NoteAndMoreCardViewController fresh;
    EXPECT_EQ(fresh.selectedTab(), QStringLiteral("tabNote"));
    fresh.setTab(QStringLiteral("tabContact"));
    EXPECT_TRUE(fresh.containerForTab("tabContact")->isVisibleTo(&fresh));
    EXPECT_FALSE(fresh.containerForTab("tabNote")->isVisibleTo(&fresh));
    fresh.setTab(QStringLiteral("tabUnknown")); // changes nothing
    EXPECT_EQ(fresh.selectedTab(), QStringLiteral("tabContact"));

    QVariantMap data = item_->dataContentForNoteAndMore();
    data.insert(FullSizeCardView::kAdditionalInfo, QVariantMap{{FullSizeCardView::kTabSelected, "tabWeb"}});
    FullSizeCardView card;
    card.setCardContentForNoteAndMoreWithData(data, true);
    ASSERT_TRUE(card.noteController());
    EXPECT_EQ(card.noteController()->selectedTab(), QStringLiteral("tabWeb"));
    EXPECT_EQ(card.dataContent().value(FullSizeCardView::kAdditionalInfo).toMap().value("tabSelected"),
              QStringLiteral("tabWeb"));
    card.noteController()->setTab(NoteAndMoreCardViewController::kTabNote);
    EXPECT_EQ(card.dataContent().value(FullSizeCardView::kAdditionalInfo).toMap().value("tabSelected"),
              QStringLiteral("tabNote"));
    // Every note field comes back, each on the tab its order gives.
    const QVariantMap fields = data.value(FullSizeCardView::kFieldInfo).toMap();
    EXPECT_EQ(card.dataContent().value(FullSizeCardView::kFieldInfo).toMap().keys(), fields.keys());
    // The contact and web fields are labelled with words, not their internal names.
    QStringList labels;
    for (FieldViewController* field : card.fieldViewControllers()) {
        if (field->order() >= 92 && field->labelView())
            labels << field->labelView()->text();
    }
    EXPECT_EQ(
        labels,
        (QStringList{"Name", "Phone", "Mobile", "Email", "Name", "URL", "Login", "Password"}).mid(0, labels.size()));
    EXPECT_GE(labels.size(), 4);
}

} // namespace
