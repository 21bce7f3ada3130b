/*
 * Checks how layout descriptions become screen geometry and how layout files are loaded. The first
 * test feeds frame strings and a font size to static helpers; the second gives a factory two
 * temporary files and watches what it caches.
 */
#include "browser/detail/MacPreviewStructureFactory.h"

#include "common/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Layout sizes shrink from 540 by 340 to 392 by 247, and fractions are cut, not rounded: 20 * 247
// / 340 is 14.53 and gives 14, 30 gives 21.79 and so 21. Spaces do not matter, but a missing,
// extra or non-numeric part yields a null rectangle.
TEST(MacPreviewStructureFactoryTest, LayoutFramesOnTheScreenCard) {
    const struct {
        const char* frame;
        QRect expected;
    } cases[] = {
        {"{{0, 0}, {540, 340}}", QRect(0, 0, 392, 247)},
        {"{{10, 20}, {100, 30}}", QRect(7, 14, 72, 21)}, // origin at the top left here
        {"{{10,20},{100,30}}", QRect(7, 14, 72, 21)},
        {"{{10, 20}, {100}}", QRect()},
        {"{{10, 20}, {100, 30, 4}}", QRect()},
        {"", QRect()},
        {"{{a, 20}, {100, 30}}", QRect()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.frame);
        EXPECT_EQ(MacPreviewStructureFactory::cardFrame(QString::fromLatin1(c.frame)), c.expected);
    }
    // 34 * 247 / 340 is 24.7 points.
    QFont scaled = MacPreviewStructureFactory::cardFont({{"fontSize", 34}}, QFont());
    EXPECT_NEAR(scaled.pointSizeF(), 34.0 * 247 / 340, 0.01);
}

TEST(MacPreviewStructureFactoryTest, LayoutsAreReadOnceAndDamagedOnesNeverKept) {
    QTemporaryDir dir;
    const QString good = dir.filePath("good.plist");
    const QString damaged = dir.filePath("damaged.plist");
    {
        // The inner scope closes the file, so its content is on disk before the factory reads it.
        QFile file(good);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict><key>XIB_NAME</key><string>Web</string><key>xibStructure</key><array/></dict></plist>)");
    }
    {
        QFile file(damaged);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not a property list");
    }
    MacPreviewStructureFactory factory({{"GOOD", good}, {"DAMAGED", damaged}});
    ASSERT_TRUE(factory.structureForPreviewID("GOOD").has_value());
    EXPECT_EQ(factory.structureForPreviewID("GOOD")->value("XIB_NAME").toString(), QStringLiteral("Web"));
    EXPECT_TRUE(factory.isCached("GOOD"));
    ASSERT_TRUE(QFile::remove(good)); // served from memory now
    EXPECT_TRUE(factory.structureForPreviewID("GOOD").has_value());

    // A file that cannot be parsed and an unknown ID both give no value, and the failed read
    // leaves no cache entry.
    EXPECT_FALSE(factory.structureForPreviewID("DAMAGED").has_value());
    EXPECT_FALSE(factory.isCached("DAMAGED"));
    EXPECT_FALSE(factory.structureForPreviewID("NOPE").has_value());

    // The shipped layouts are found by the scan.
    EXPECT_TRUE(MacPreviewStructureFactory::sharedInstance()
                    .structureForPreviewID(QStringLiteral("A2C4C5CB-CCA2-48F9-8031-14CC112C350F"))
                    .has_value());
}

} // namespace
