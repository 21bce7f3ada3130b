// Renders every template of the configuration database on its card layout with the layout's sample values, for a
// person to review: one "<layout>.png" per template and "all-cards.png" with all of them.
//
//   qv_card_screenshots <output directory> [<card width in pixels, default 1080>]
//
// Runs headless (offscreen platform); reads the built resources (see BundleResources).

#include "ConfigurationCipher.h"
#include "model/CardLayoutPainter.h"
#include "model/CardLayouts.h"
#include "store/BundleResources.h"
#include "store/LocaleManager.h"
#include "store/ManagedObject.h"
#include "store/ManagedObjectContext.h"
#include "store/RecordStore.h"

#include <QDir>
#include <QGuiApplication>
#include <QPainter>
#include <QTextStream>

namespace {

struct TemplateCard {
    QString id;
    QString title;
    QString layoutName;
    QString background;
};

QList<TemplateCard> templates(QString* error) {
    auto store = std::make_shared<RecordStore>(ManagedObjectModel::configModel());
    const QString path = BundleResources::pathForResource(QStringLiteral("QuiVernHD.sqlite"));
    if (path.isEmpty() || !store->open(path, error)) {
        if (error && error->isEmpty()) {
            *error = QStringLiteral("QuiVernHD.sqlite is not in %1").arg(BundleResources::resourceDirectory());
        }
        return {};
    }
    auto context = ManagedObjectContext::create(store, ManagedObjectContext::ConcurrencyType::Confinement);
    FetchRequest request{QStringLiteral("ITEM"),
                         Predicate::equal(QStringLiteral("IS_DEFAULT"), QStringLiteral("P")),
                         {{QStringLiteral("PREVIEW_SET.ORDER"), true}, {QStringLiteral("ORDER"), true}}};
    QList<TemplateCard> result;
    const auto items = context->executeFetchRequest(request, error);
    for (const auto& item : items.value_or(QList<ManagedObjectPtr>())) {
        result.append({item->stringValue(QStringLiteral("ITEM_ID")),
                       item->decryptedText(QStringLiteral("ENC_ITEM_NAME")).value_or(QString()),
                       item->stringValue(QStringLiteral("XIB_NAME")),
                       item->stringValue(QStringLiteral("BackgroundImage"))});
    }
    return result;
}

QImage cardFor(const TemplateCard& card, const QVariantMap& layout, int width) {
    QHash<QString, QString> values;
    for (const QVariant& entry : layout.value(QStringLiteral("xibStructure")).toList()) {
        const QVariantMap map = entry.toMap();
        const QString sample = map.value(QStringLiteral("defaultEnglishValue")).toString();
        if (!sample.isEmpty()) {
            values.insert(map.value(QStringLiteral("fieldName")).toString(),
                          LocaleManager::localizeString(sample, QStringLiteral("Default Value")));
        }
    }
    // Templates name their background through the "XIB" table.
    const QString background = LocaleManager::localizeString(card.background, QStringLiteral("XIB"));
    CardLayoutPainter::Options options;
    const QString backgroundPath = BundleResources::pathForImageNamed(background);
    if (!backgroundPath.isEmpty()) {
        options.background = QImage(backgroundPath);
    }
    // A card without background shows its document: labels are white there, as on a dark background.
    options.labelsOnDarkBackground = background.isEmpty() || CardLayoutPainter::labelIsOnDarkBackground(background);
    options.whiteBoxes = CardLayoutPainter::needBackgroundField(background);
    return CardLayoutPainter::render(width, layout, values, options);
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QGuiApplication app(argc, argv);
    QTextStream err(stderr);
    const QStringList args = app.arguments();
    if (args.size() < 2 || args.size() > 3) {
        err << "usage: qv_card_screenshots <output directory> [<card width>]\n";
        return 2;
    }
    const int width = args.size() == 3 ? std::clamp(args[2].toInt(), 108, 4320) : 1080;
    QDir output(args[1]);
    if (!output.mkpath(QStringLiteral("."))) {
        err << "cannot create " << args[1] << "\n";
        return 1;
    }
    LocaleManager::setSharedManager(std::make_unique<LocaleManager>(QStringLiteral("US"), QStringLiteral("en")));
    ConfigurationCipher cipher;
    AttributeCipher::setCurrent(&cipher);
    QString error;
    const QList<TemplateCard> cards = templates(&error);
    AttributeCipher::setCurrent(nullptr);
    if (cards.isEmpty()) {
        err << "no template found: " << error << "\n";
        return 1;
    }

    constexpr int kColumns = 4;
    constexpr int kThumb = 540;
    constexpr int kCaption = 44;
    const int thumbHeight = qRound(kThumb * CardLayouts::kLayoutHeight / CardLayouts::kLayoutWidth);
    const int rows = (static_cast<int>(cards.size()) + kColumns - 1) / kColumns;
    QImage sheet(kColumns * (kThumb + 40) + 40, rows * (thumbHeight + kCaption + 40) + 40, QImage::Format_RGB32);
    sheet.fill(QColor(232, 235, 239));
    QPainter sheetPainter(&sheet);
    sheetPainter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    int failures = 0;
    for (int i = 0; i < cards.size(); ++i) {
        const TemplateCard& card = cards[i];
        const auto layout = CardLayouts::layoutForPreviewID(card.id);
        if (!layout) {
            err << "template " << card.id << " (" << card.title << ") has no layout\n";
            ++failures;
            continue;
        }
        const QImage image = cardFor(card, *layout, width);
        if (!image.save(output.filePath(card.layoutName + QStringLiteral(".png")))) {
            err << "cannot write " << card.layoutName << ".png\n";
            ++failures;
        }
        const QPoint at(40 + (i % kColumns) * (kThumb + 40), 40 + (i / kColumns) * (thumbHeight + kCaption + 40));
        sheetPainter.drawImage(QRect(at, QSize(kThumb, thumbHeight)), image);
        QFont font = sheetPainter.font();
        font.setPixelSize(20);
        sheetPainter.setFont(font);
        sheetPainter.setPen(QColor(40, 44, 50));
        sheetPainter.drawText(QRect(at.x(), at.y() + thumbHeight + 8, kThumb, kCaption - 8),
                              Qt::AlignLeft | Qt::AlignTop,
                              QStringLiteral("%1  (%2)").arg(card.title, card.layoutName));
    }
    sheetPainter.end();
    if (!sheet.save(output.filePath(QStringLiteral("all-cards.png")))) {
        ++failures;
    }
    QTextStream(stdout) << cards.size() << " cards written to " << output.absolutePath() << "\n";
    return failures == 0 ? 0 : 1;
}
