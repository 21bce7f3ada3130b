/*
 * Finds the selectable card backgrounds among the resource pictures and sorts them into a fixed
 * table of sections. A listing of file names is filtered by name, each small picture is paired
 * with its full-size name, and the pair lands in the section whose id that name holds. The flat
 * list and the lookup by file name both work on this section structure. Nothing is kept between
 * calls, so a call without a listing reads the resource directory again.
 */
#include "model/pictures/BackgroundCardManager.h"

#include "store/resources/BundleResources.h"
#include "store/resources/LocaleManager.h"

namespace {

const QString kId = QStringLiteral("id");
const QString kDescription = QStringLiteral("catDesc");
const QString kItems = QStringLiteral("catItems");
const QString kFileName = QStringLiteral("fileName");
const QString kMiniature = QStringLiteral("miniature");

struct Section {
    const char* id;
    const char* descriptionKey;
};
constexpr Section kSections[] = {
    {"Simple", "BgCategory_Plain/Simple"},    {"Colorful", "BgCategory_Colorful"},
    {"Grayscale", "BgCategory_Grayscale"},    {"CreditCards", "BgCategory_CreditCards"},
    {"HighTech", "BgCategory_HighTech/Geek"}, {"Objects", "BgCategory_Objects"},
    {"Other", "BgCategory_Others"},
};
constexpr int kSectionCount = int(std::size(kSections));

} // namespace

QStringList BackgroundCardManager::sectionIds() {
    QStringList ids;
    for (const Section& section : kSections) {
        ids.append(QLatin1String(section.id));
    }
    return ids;
}

QVariantList BackgroundCardManager::backgroundBySection() {
    return backgroundBySection(BundleResources::filesInDirectory(QString()));
}

QVariantList BackgroundCardManager::backgroundBySection(const QStringList& fileNames) {
    QList<QVariantList> entries(kSectionCount);
    const QStringList ids = sectionIds();
    for (const QString& name : fileNames) {
        if (!name.endsWith(QStringLiteral(".png"), Qt::CaseInsensitive) ||
            !name.contains(QStringLiteral("_XibSMBackground"))) {
            continue;
        }
        // Removes every "SM" in the name, not just the one in the marker:
        // "Simple_XibSMBackground1.png" gives "Simple_XibBackground1.png". Whether that full-size
        // file exists is not checked.
        const QString fullSize = QString(name).remove(QStringLiteral("SM"));
        // Names that match no id fall into the last section, so "Other" must stay at the end of
        // the table. When a name holds several ids, the first in table order wins.
        int section = kSectionCount - 1;
        for (int i = 0; i < kSectionCount; ++i) {
            if (fullSize.contains(ids[i], Qt::CaseSensitive)) {
                section = i;
                break;
            }
        }
        entries[section].append(QVariantMap{{kFileName, fullSize}, {kMiniature, name}});
    }
    QVariantList sections;
    for (int i = 0; i < kSectionCount; ++i) {
        // Only the last section can be left out; the ones before it are listed even without
        // entries.
        if (i == kSectionCount - 1 && entries[i].isEmpty()) {
            break;
        }
        sections.append(QVariantMap{
            {kId, ids[i]},
            {kDescription, LocaleManager::translate(QLatin1String(kSections[i].descriptionKey))},
            {kItems, entries[i]},
        });
    }
    return sections;
}

QVariantList BackgroundCardManager::backgroundOrderBySection() {
    QVariantList all;
    for (const QVariant& section : backgroundBySection()) {
        all.append(section.toMap().value(kItems).toList());
    }
    return all;
}

QVariantMap BackgroundCardManager::getCategoryForFileName(const QString& fileName, const QVariantList& sections) {
    for (const QVariant& value : sections) {
        const QVariantMap section = value.toMap();
        for (const QVariant& entry : section.value(kItems).toList()) {
            if (entry.toMap().value(kFileName).toString() == fileName) {
                return section;
            }
        }
    }
    return {};
}
