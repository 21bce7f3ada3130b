/*
 * Opens the background chooser on a given file name and checks what it selects, how far it scrolls
 * and what it reports. The names it reports are gathered in a list, so a quiet opening shows as an
 * empty list and each choice as one more entry.
 */
#include "browser/backgrounds/CardBackgroundChooser.h"

#include "browser/backgrounds/CardBackgroundItem.h"
#include "model/pictures/BackgroundCardManager.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// The handler keeps a pointer to this object, so it must outlive the chooser; the tests declare it
// first.
struct Chosen {
    QStringList names;
    std::unique_ptr<CardBackgroundChooser> open(const QString& initial) {
        auto chooser = std::make_unique<CardBackgroundChooser>(initial);
        // Set before the window is shown, so a report made while it appears would be recorded.
        chooser->setChangeHandler([this](const QString& name) { names.append(name); });
        chooser->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(chooser.get()));
        return chooser;
    }
};

QString nameAt(int index) {
    return BackgroundCardManager::backgroundOrderBySection()
        .at(index)
        .toMap()
        .value(QStringLiteral("fileName"))
        .toString();
}

TEST(CardBackgroundChooserTest, OpensOnTheCurrentBackgroundQuietlyAndInView) {
    const QVariantList catalogue = BackgroundCardManager::backgroundOrderBySection();
    ASSERT_GT(catalogue.size(), 12) << "the catalogue should need scrolling";
    Chosen chosen;
    // The last entry lies below the visible part, so the view has to scroll to show it.
    const QString last = nameAt(int(catalogue.size()) - 1);
    auto chooser = chosen.open(last);
    ASSERT_EQ(chooser->items().size(), catalogue.size());
    ASSERT_TRUE(chooser->selectedItem());
    EXPECT_EQ(chooser->selectedItem()->fileName(), last);
    EXPECT_EQ(chooser->items().last(), chooser->selectedItem());
    EXPECT_FALSE(chooser->items().first()->isSelected());
    EXPECT_TRUE(chosen.names.isEmpty());
    // Lets pending events run before the scroll position is read.
    QTest::qWait(0);
    EXPECT_GT(chooser->backgroundScrollView()->verticalScrollBar()->value(), 0);
    for (CardBackgroundItem* item : chooser->items())
        EXPECT_FALSE(item->image().isNull()) << item->fileName().toStdString();

    auto unknown = chosen.open(QStringLiteral("NoSuchBackground.png"));
    EXPECT_FALSE(unknown->selectedItem());
    EXPECT_EQ(unknown->backgroundScrollView()->verticalScrollBar()->value(), 0);
    EXPECT_TRUE(chosen.names.isEmpty());
}

TEST(CardBackgroundChooserTest, ClickingAMiniatureReportsItsNameAndMovesTheRing) {
    Chosen chosen;
    auto chooser = chosen.open(nameAt(0));
    CardBackgroundItem* second = chooser->items().at(1);
    QTest::mouseClick(second, Qt::LeftButton);
    EXPECT_EQ(chosen.names, QStringList{nameAt(1)});
    EXPECT_TRUE(second->isSelected());
    EXPECT_FALSE(chooser->items().at(0)->isSelected());
    second->setFocus();
    QTest::keyClick(chooser->items().at(2), Qt::Key_Space);
    // The list holds both choices in order; a double report would make it longer.
    EXPECT_EQ(chosen.names, (QStringList{nameAt(1), nameAt(2)}));
}

} // namespace
