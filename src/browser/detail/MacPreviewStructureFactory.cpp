/*
 * Looks up card layouts by preview id and converts their geometry and fonts to screen size. A
 * lookup goes from the cache of parsed layouts to the id-to-file table, and reads the file only
 * when both steps require it. The two conversions are static and use the same height ratio, so
 * text and frames shrink together.
 */
#include "browser/detail/MacPreviewStructureFactory.h"

#include "model/pictures/CardLayouts.h"
#include "model/text/FontUtils.h"
#include "platform/SharedInstance.h"

#include <QRegularExpression>

#include <cmath>

namespace {

// The holder is a function-local static, built on first use, so it does not depend on the
// initialisation order of other files.
SharedInstance<MacPreviewStructureFactory>& shared() {
    static SharedInstance<MacPreviewStructureFactory> instance;
    return instance;
}

} // namespace

MacPreviewStructureFactory::MacPreviewStructureFactory() : previewURLCache_(CardLayouts::layoutFiles()) {}

MacPreviewStructureFactory::MacPreviewStructureFactory(QHash<QString, QString> files)
    : previewURLCache_(std::move(files)) {}

MacPreviewStructureFactory& MacPreviewStructureFactory::sharedInstance() {
    return shared().get();
}

void MacPreviewStructureFactory::setSharedInstance(std::unique_ptr<MacPreviewStructureFactory> factory) {
    shared().set(std::move(factory));
}

std::optional<QVariantMap> MacPreviewStructureFactory::structureForPreviewID(const QString& previewId) {
    if (const auto hit = previewStructureCache_.constFind(previewId); hit != previewStructureCache_.constEnd())
        return *hit;
    const auto file = previewURLCache_.constFind(previewId);
    if (file == previewURLCache_.constEnd())
        return std::nullopt;
    // Only a successful read is stored, so a cached entry is always a layout that was parsed.
    std::optional<QVariantMap> layout = CardLayouts::layoutAtPath(*file);
    if (layout)
        previewStructureCache_.insert(previewId, *layout);
    return layout;
}

QRect MacPreviewStructureFactory::cardFrame(const QString& layoutFrame) {
    QString digits = layoutFrame;
    // Dropping braces and whitespace leaves a flat list: "{{10, 20}, {30, 40}}" becomes
    // "10,20,30,40".
    digits.remove(QRegularExpression(QStringLiteral("[{}\\s]")));
    const QStringList parts = digits.split(QLatin1Char(','));
    if (parts.size() != 4)
        return {};
    double numbers[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        numbers[i] = parts[i].toDouble(&ok);
        if (!ok)
            return {};
    }
    // One ratio serves both axes, which keeps proportions. With a 340-high layout it is about
    // 1.377, so a width of 540 gives 392.3 and is cut to 392.
    const double k = CardLayouts::kLayoutHeight / kCardHeight;
    const auto scaled = [k](double value) { return static_cast<int>(std::trunc(value / k)); };
    return {scaled(numbers[0]), scaled(numbers[1]), scaled(numbers[2]), scaled(numbers[3])};
}

QFont MacPreviewStructureFactory::cardFont(const QVariantMap& fontEntry, const QFont& fallback) {
    QFont font = fallback;
    const QString family = fontEntry.value(QStringLiteral("fontName")).toString();
    if (!family.isEmpty()) {
        // Families of other systems that are not installed keep the fallback's family.
        const QFont named = FontUtils::fontCustomWithName(family, 12);
        if (named.family() == family)
            font.setFamily(family);
    }
    const double size = fontEntry.value(QStringLiteral("fontSize")).toDouble();
    // A missing or unreadable size reads as 0 and leaves the fallback's size alone; a size of 20
    // becomes about 14.5.
    if (size > 0)
        font.setPointSizeF(size * kCardHeight / CardLayouts::kLayoutHeight);
    return font;
}
