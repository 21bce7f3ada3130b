/*
 * Times the writing side of the picture cache. A key table, a made-up card layout and a background
 * are built once outside the timing. Each pass then renders 100 cards from them and commits every
 * image through an ItemPictures whose folders lie in a temporary home. Paths, UserDefaults and
 * DataKeyFactory are process-wide, so they are pointed at that home first and reset at the end.
 */
#include "model/pictures/CardLayoutPainter.h"
#include "model/pictures/CardLayouts.h"
#include "model/pictures/ItemPictures.h"
#include "platform/Paths.h"
#include "platform/UserDefaults.h"
#include "store/crypto/DataKeyFactory.h"
#include "store/files/EncFileManagement.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

// Regenerating the pictures of 100 items, as the regeneration at unlock does: each card is rendered from its
// layout, scaled to the grid and list sizes, encoded, encrypted and written into the cache tree.
static void BM_Regenerate100Thumbnails(benchmark::State& state) {
    QTemporaryDir home;
    Paths::setHome(home.path());
    UserDefaults::resetSharedInstance();
    const QString device = QStringLiteral("5B1C0E9A-3D2F-4A61-9E7B-8C4D2F1A6E30");
    DataKeyTable keys;
    keys.emplace(device, DataKeyFactory::generateRandomKey());
    const SecureBytes master(QByteArrayView("0123456789abcdef0123456789abcdef"));
    const QString keysFile = home.filePath(QStringLiteral("keys"));
    // The load runs only if the save succeeded, and must be given the same master key and path.
    // There is no return on failure: a state skipped before its loop runs no passes, and control
    // still reaches the resets at the end.
    if (!DataKeyFactory::sharedInstance().saveDataKeys(keys, master.view(), keysFile) ||
        !DataKeyFactory::sharedInstance().loadDataKeyAtPath(keysFile, master.view())) {
        state.SkipWithError("keys not loaded");
    }
    QVariantList fields;
    const char* names[] = {"Username", "Password", "Url", "Email", "Number", "Holder"};
    const char* types[] = {"UserName", "Password", "URL", "Email", "Numeric ID", "String"};
    for (int i = 0; i < 6; ++i) {
        // Two columns and three rows: i / 2 picks the row, i % 2 the column. For i = 3 the label
        // sits at left 278, top 120 and the value at top 144, ending at 178, before the next row
        // at 200. The right edge, 278 + 230 = 508, stays within the 540 wide background.
        const QString top = QString::number(40 + (i / 2) * 80);
        const QString left = QString::number(28 + (i % 2) * 250);
        fields.append(QVariantMap{
            {"fieldName", names[i]},
            {"type", types[i]},
            {"mainView",
             QVariantMap{{"frame", QStringLiteral("{{%1, %2}, {230, 34}}").arg(left).arg(top.toInt() + 24)}}},
            {"associatedField",
             QVariantMap{{"frame", QStringLiteral("{{%1, %2}, {230, 20}}").arg(left, top)}, {"text", names[i]}}}});
    }
    const QVariantMap layout{{"XIB_NAME", "Bench"}, {"xibStructure", fields}};
    QImage background(540, 340, QImage::Format_RGB32);
    background.fill(QColor(40, 80, 140));
    CardLayoutPainter::Options options;
    options.background = background;
    options.labelsOnDarkBackground = true;
    const QString category = QStringLiteral("AAAAAAAA-BBBB-4CCC-8DDD-EEEEEEEEEEEE");
    for (auto _ : state) {
        for (int i = 0; i < 100; ++i) {
            // The number is padded to 12 digits, so i = 7 ends in 000000000007. The same 100 ids
            // come back in every pass, so later passes meet items that were already written.
            const QString itemId = QStringLiteral("11111111-2222-4333-8444-%1").arg(i, 12, 10, QLatin1Char('0'));
            const ItemPictures pictures({itemId, category, home.filePath("Root"), home.filePath("Caches"), device});
            const QHash<QString, QString> values{{"Username", QStringLiteral("user%1").arg(i)},
                                                 {"Password", "secret"},
                                                 {"Url", "https://example.org"},
                                                 {"Email", "user@example.org"},
                                                 {"Number", "4970 1012 3456 7890"},
                                                 {"Holder", "Jane Doe"}};
            // Old pictures are marked before the new card is committed and removed only after it,
            // so this order has to stay.
            pictures.deprecateThumbnailInformation();
            if (!pictures.commitOnDiskCacheFullSizeCard(CardLayoutPainter::renderCard(layout, values, options))) {
                state.SkipWithError("thumbnail not written");
            }
            pictures.removeDeprecatedImageIfNecessary();
        }
    }
    // The loaded keys are dropped here because the factory is shared by the whole process. The
    // temporary directory is deleted only when the function returns, after these resets.
    DataKeyFactory::resetSharedInstance();
    UserDefaults::resetSharedInstance();
    Paths::setHome(QString());
}
// The reported time covers a whole pass, so divide it by 100 for one card.
BENCHMARK(BM_Regenerate100Thumbnails)->Unit(benchmark::kMillisecond);

// main() (headless, with a QGuiApplication for fonts) is shared with the other model benchmarks.
