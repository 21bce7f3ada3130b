// Renders every template of the configuration database on its card layout with the layout's sample values, for a
// person to review: one "<layout>.png" per template and "all-cards.png" with all of them. Then renders each template
// as an item filled with values of its own, through the item's picture path: "items/<layout>-card.png" (the full
// card), "-thumbnail.png" (grid, 200 x 126), "-list.png" (list mode, 57 x 36), "-protected.png", and
// "items/error-cards.png" with the error cards of every status.
//
//   qv_card_screenshots <output directory> [<card width in pixels, default 1080>]
//
// Runs headless (offscreen platform); reads the built resources (see BundleResources).

#include "ConfigurationCipher.h"
#include "model/pictures/CardLayoutPainter.h"
#include "model/pictures/CardLayouts.h"
#include "model/pictures/ItemPictures.h"
#include "store/resources/BundleResources.h"
#include "store/files/DocumentType.h"
#include "store/files/EncFileManagement.h"
#include "store/resources/LocaleManager.h"
#include "store/records/ManagedObject.h"
#include "store/records/ManagedObjectContext.h"
#include "store/records/RecordStore.h"

#include <QBuffer>
#include <QDir>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPdfWriter>
#include <QTextStream>

namespace {

// Plain copies of what the drawing needs from a template record. The layoutName doubles as the
// stem of the picture file names, and background is a key of the "XIB" string table, not yet an
// image name.
struct TemplateCard {
    QString id;
    QString title;
    QString layoutName;
    QString background;
};

// Reads the templates ordered by template group and then by their own ORDER, which becomes their
// order on the sheet. The strings are copied out, so the store and context can end with this
// function. Titles are decrypted here, so the cipher has to be installed during the call. An empty
// list stands for failure, with the reason in error where there is one.
QList<TemplateCard> templates(QString* error) {
    auto store = std::make_shared<RecordStore>(ManagedObjectModel::configModel());
    const QString path = BundleResources::pathForResource(QStringLiteral("QuiVernHD.sqlite"));
    // When the path is empty, open() is not called and error stays as it was, hence the message
    // filled in below; a message from open() itself is kept.
    if (path.isEmpty() || !store->open(path, error)) {
        if (error && error->isEmpty()) {
            *error = QStringLiteral("QuiVernHD.sqlite is not in %1").arg(BundleResources::resourceDirectory());
        }
        return {};
    }
    auto context = ManagedObjectContext::create(store, ManagedObjectContext::ConcurrencyType::Confinement);
    // "P" is the mark the database builder gives to templates; the default configurations carry
    // "Y" and stay out.
    FetchRequest request{QStringLiteral("ITEM"),
                         Predicate::equal(QStringLiteral("IS_DEFAULT"), QStringLiteral("P")),
                         {{QStringLiteral("PREVIEW_SET.ORDER"), true}, {QStringLiteral("ORDER"), true}}};
    QList<TemplateCard> result;
    const auto items = context->executeFetchRequest(request, error);
    // A failed fetch becomes an empty list, which main() reports together with error.
    for (const auto& item : items.value_or(QList<ManagedObjectPtr>())) {
        result.append({item->stringValue(QStringLiteral("ITEM_ID")),
                       item->decryptedText(QStringLiteral("ENC_ITEM_NAME")).value_or(QString()),
                       item->stringValue(QStringLiteral("XIB_NAME")),
                       item->stringValue(QStringLiteral("BackgroundImage"))});
    }
    return result;
}

// Values a person might have typed, by field type.
QHash<QString, QString> itemValues(const QVariantMap& layout) {
    // A type that is not listed falls back to "Jane Doe" below. The date and time types take full
    // ISO date-times, even where just the month or the time matters.
    static const QHash<QString, QString> byType{
        {QStringLiteral("UserName"), QStringLiteral("jane.doe")},
        {QStringLiteral("Email"), QStringLiteral("jane.doe@example.org")},
        {QStringLiteral("Password"), QStringLiteral("correct horse battery")},
        {QStringLiteral("Numeric Password"), QStringLiteral("4711")},
        {QStringLiteral("URL"), QStringLiteral("https://accounts.example.org/login")},
        {QStringLiteral("Phone Number"), QStringLiteral("+44 20 7946 0958")},
        {QStringLiteral("Numeric ID"), QStringLiteral("4970 1012 3456 7890")},
        {QStringLiteral("AlphaNumeric ID"), QStringLiteral("GB29 NWBK 6016 1331 9268 19")},
        {QStringLiteral("MonthYear"), QStringLiteral("2029-08-01T00:00:00")},
        {QStringLiteral("Date"), QStringLiteral("1986-03-14T00:00:00")},
        {QStringLiteral("Time"), QStringLiteral("2000-01-01T07:30:00")},
        {QStringLiteral("Long String"), QStringLiteral("Spare key with the neighbour. Renew before the summer.")},
    };
    // Keyed by field name, as the painter takes its values, so layout entries that share a field
    // name end up with one value.
    QHash<QString, QString> values;
    for (const QVariant& entry : layout.value(QStringLiteral("xibStructure")).toList()) {
        const QVariantMap map = entry.toMap();
        const QString type = map.value(QStringLiteral("type")).toString();
        values.insert(map.value(QStringLiteral("fieldName")).toString(),
                      byType.value(type, QStringLiteral("Jane Doe")));
    }
    return values;
}

// Background, label colour and box style all follow from the localised background name, so that
// lookup comes first. If no image file is found for it, options.background stays empty while the
// other two are still set from the name.
CardLayoutPainter::Options optionsFor(const TemplateCard& card) {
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
    return options;
}

// The review picture: sample values of the layout at the chosen width. writeItemPictures() uses
// itemValues() and the card's own size instead.
QImage cardFor(const TemplateCard& card, const QVariantMap& layout, int width) {
    return CardLayoutPainter::render(width, layout, CardLayoutPainter::sampleValues(layout), optionsFor(card));
}

// A document for the document templates: a picture, or a one-page PDF.
QByteArray sampleDocument(bool pdf) {
    // The buffer writes straight into this array, so it holds the finished document once the
    // writer or the image encoder is done.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (pdf) {
        QPdfWriter writer(&buffer);
        writer.setPageSize(QPageSize(QPageSize::A4));
        QPainter painter(&writer);
        QFont font = painter.font();
        font.setPointSize(28);
        painter.setFont(font);
        painter.drawText(QRect(0, 0, writer.width(), writer.height() / 6), Qt::AlignCenter,
                         QStringLiteral("Rental agreement"));
        // Fourteen grey bars stand in for text, in three repeating lengths. On a page 900 units
        // wide they measure 720, 620 and 520, and the last bar starts at about 79 percent of the
        // height.
        for (int line = 0; line < 14; ++line) {
            painter.fillRect(QRect(writer.width() / 10, writer.height() / 5 + line * writer.height() / 22,
                                   writer.width() * 8 / 10 - (line % 3) * writer.width() / 9, writer.height() / 90),
                             QColor(90, 90, 90));
        }
        // The comma operators fix the order: end() completes the PDF in the buffer, the buffer is
        // closed, and only then is the array copied as the result. Returning the array before
        // end() would hand out an unfinished PDF.
        return painter.end(), buffer.close(), bytes;
    }
    // A new QImage has undefined pixels; the gradient below fills the whole rectangle, so no
    // separate fill is needed.
    QImage photo(1200, 800, QImage::Format_RGB32);
    QPainter painter(&photo);
    QLinearGradient sky(0, 0, 0, 800);
    sky.setColorAt(0, QColor(70, 130, 200));
    sky.setColorAt(1, QColor(250, 200, 140));
    painter.fillRect(photo.rect(), sky);
    painter.setBrush(QColor(40, 90, 60));
    painter.setPen(Qt::NoPen);
    // The centre lies 100 pixels below the lower edge of the image, so just the top of the ellipse
    // shows, as a hill that peaks at y = 500.
    painter.drawEllipse(QPoint(300, 900), 700, 400);
    painter.setBrush(QColor(255, 240, 180));
    painter.drawEllipse(QPoint(900, 220), 90, 90);
    painter.end();
    photo.save(&buffer, "PNG");
    return bytes;
}

// Document kind of the document templates (0 for standard cards).
int documentKindOf(const QString& layoutName) {
    // Keyed by layout name. A layout missing here counts as a standard card and is drawn with its
    // normal background instead of a document preview.
    static const QHash<QString, int> kinds{{QStringLiteral("Generic_Picture"), DocumentType::Image},
                                           {QStringLiteral("ScannedCard"), DocumentType::ScanImage},
                                           {QStringLiteral("Generic_Document"), DocumentType::PDF},
                                           {QStringLiteral("Generic_Video"), DocumentType::Video}};
    return kinds.value(layoutName, DocumentType::StandardCard);
}

// The pictures an item of this template gets in the lists, the grid and its protected preview.
bool writeItemPictures(const TemplateCard& card, const QVariantMap& layout, const QDir& output) {
    // These values are used for both the open and the protected card, so the two pictures differ
    // only by the protection.
    const QHash<QString, QString> values = itemValues(layout);
    CardLayoutPainter::Options options = optionsFor(card);
    const int kind = documentKindOf(card.layoutName);
    // sampleDocument() makes a PDF for the PDF kind alone; the image, scan and video kinds all get
    // the painted picture. This replaces the background and label colour that optionsFor() chose,
    // while whiteBoxes stays.
    if (kind != DocumentType::StandardCard) {
        // A document item shows its document's preview, white labels, in the style of its kind.
        options.background = ItemPictures::generateDocumentPreview(kind, sampleDocument(kind == DocumentType::PDF));
        options.labelsOnDarkBackground = true;
        options.style = CardLayoutPainter::Style(ItemPictures::macCardStyle(kind));
    }
    const QImage full = CardLayoutPainter::renderCard(layout, values, options);
    // Switched on only after the full card is drawn. The thumbnail and list pictures are scaled
    // from that full card and so show the unprotected values.
    options.protectedCard = true;
    const QImage protectedCard = CardLayoutPainter::renderCard(layout, values, options);
    const QString base = output.filePath(QStringLiteral("items/") + card.layoutName);
    // The saves are chained, so the first failure skips the remaining ones and the card counts as
    // one failure. The "items" directory has to exist already, because QImage::save() does not
    // create it.
    return full.save(base + QStringLiteral("-card.png")) &&
           ItemPictures::scaledForFileType(full, EncFileManagement::FileTypeThumbnailCardSpringBoard)
               .save(base + QStringLiteral("-thumbnail.png")) &&
           ItemPictures::scaledForFileType(full, EncFileManagement::FileTypeThumbnailCardListMode)
               .save(base + QStringLiteral("-list.png")) &&
           protectedCard.save(base + QStringLiteral("-protected.png"));
}

bool writeErrorCards(const QDir& output) {
    // The number of entries is repeated as 4 in the sheet width and in the loop; change all three
    // together.
    const int statuses[] = {1, 2, 60, 62};
    // Each card takes its width plus a gap of 20, and a last 20 closes the right edge. With a card
    // width of 300 the sheet would be 1300 wide and the fourth card would span 980 to 1280.
    QImage sheet(4 * (CardLayoutPainter::kCardWidth + 20) + 20, CardLayoutPainter::kCardHeight + 40,
                 QImage::Format_RGB32);
    sheet.fill(QColor(232, 235, 239));
    QPainter painter(&sheet);
    for (int i = 0; i < 4; ++i) {
        painter.drawImage(20 + i * (CardLayoutPainter::kCardWidth + 20), 20,
                          ItemPictures::errorCardStatus(statuses[i], false));
    }
    painter.end();
    return sheet.save(output.filePath(QStringLiteral("items/error-cards.png")));
}

} // namespace

int main(int argc, char** argv) {
    // Has to happen before QGuiApplication is constructed, which is when Qt picks its platform
    // plugin. A value already set in the environment is respected.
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
    // Text that is not a number reads as 0 and is raised to 108, and 5000 is lowered to 4320, so a
    // bad width gives an extreme size, not an error.
    const int width = args.size() == 3 ? std::clamp(args[2].toInt(), 108, 4320) : 1080;
    QDir output(args[1]);
    // Creates the output directory along with "items" when it is missing.
    if (!output.mkpath(QStringLiteral("items"))) {
        err << "cannot create " << args[1] << "\n";
        return 1;
    }
    // A fixed region and language keep the pictures independent of the machine's settings. It has
    // to be set before optionsFor() looks up background names.
    LocaleManager::setSharedManager(std::make_unique<LocaleManager>(QStringLiteral("US"), QStringLiteral("en")));
    ConfigurationCipher cipher;
    // Needed only while templates() decrypts the titles; the cards hold plain strings afterwards.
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
    // Derived from the layout's proportions, so the thumbnails on the sheet are not distorted.
    const int thumbHeight = qRound(kThumb * CardLayouts::kLayoutHeight / CardLayouts::kLayoutWidth);
    // Rounds up, so a partly filled last row gets its space: 9 cards give (9 + 3) / 4 = 3 rows.
    const int rows = (static_cast<int>(cards.size()) + kColumns - 1) / kColumns;
    // Each cell is followed by a gap of 40 and the sheet starts with another 40, which makes it 4
    // * 580 + 40 = 2360 pixels wide.
    QImage sheet(kColumns * (kThumb + 40) + 40, rows * (thumbHeight + kCaption + 40) + 40, QImage::Format_RGB32);
    sheet.fill(QColor(232, 235, 239));
    QPainter sheetPainter(&sheet);
    sheetPainter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    int failures = 0;
    for (int i = 0; i < cards.size(); ++i) {
        const TemplateCard& card = cards[i];
        const auto layout = CardLayouts::layoutForPreviewID(card.id);
        // The cell of such a template stays blank, because positions follow the index i; the cards
        // after it do not move up.
        if (!layout) {
            err << "template " << card.id << " (" << card.title << ") has no layout\n";
            ++failures;
            continue;
        }
        const QImage image = cardFor(card, *layout, width);
        if (!writeItemPictures(card, *layout, output)) {
            err << "cannot write the item pictures of " << card.layoutName << "\n";
            ++failures;
        }
        // Checked apart from the item pictures, so one card can count twice. The thumbnail is
        // drawn from the image in memory even when saving failed.
        if (!image.save(output.filePath(card.layoutName + QStringLiteral(".png")))) {
            err << "cannot write " << card.layoutName << ".png\n";
            ++failures;
        }
        // Column from the remainder, row from the quotient: card 5 sits in column 1 of row 1, at x
        // = 40 + 580 = 620.
        const QPoint at(40 + (i % kColumns) * (kThumb + 40), 40 + (i / kColumns) * (thumbHeight + kCaption + 40));
        sheetPainter.drawImage(QRect(at, QSize(kThumb, thumbHeight)), image);
        QFont font = sheetPainter.font();
        font.setPixelSize(20);
        sheetPainter.setFont(font);
        sheetPainter.setPen(QColor(40, 44, 50));
        // The caption starts 8 pixels below the thumbnail and uses the remaining 36 of its strip,
        // so it stays clear of the next row.
        sheetPainter.drawText(QRect(at.x(), at.y() + thumbHeight + 8, kThumb, kCaption - 8),
                              Qt::AlignLeft | Qt::AlignTop,
                              QStringLiteral("%1  (%2)").arg(card.title, card.layoutName));
    }
    sheetPainter.end();
    if (!writeErrorCards(output)) {
        ++failures;
    }
    if (!sheet.save(output.filePath(QStringLiteral("all-cards.png")))) {
        ++failures;
    }
    QTextStream(stdout) << cards.size() << " cards written to " << output.absolutePath() << "\n";
    // A single failure turns the exit code to 1, but the loop has still gone through the remaining
    // templates, so the other pictures can be reviewed.
    return failures == 0 ? 0 : 1;
}
