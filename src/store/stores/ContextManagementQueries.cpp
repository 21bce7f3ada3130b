// Queries of the registry over categories and items, across the stores the user sees, and the copy or move of a
// category between stores.
#include "store/stores/ContextManagement.h"

#include "platform/Log.h"
#include "platform/OperationQueue.h"
#include "store/crypto/CryptoHelper.h"
#include "store/crypto/DataKeyFactory.h"
#include "store/files/EncFileManagement.h"
#include "store/files/FileOperations.h"
#include "store/files/FileStructure.h"
#include "store/records/FileRepresentation.h"
#include "store/records/ManagedObjectContext.h"
#include "store/resources/BundleResources.h"
#include "store/services/ModelServices.h"
#include "store/stores/SearchIndex.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

const QString kCategory = QStringLiteral("CATEGORY");
const QString kItem = QStringLiteral("ITEM");
const QString kCategoryId = QStringLiteral("categoryId");
const QString kItemId = QStringLiteral("ITEM_ID");
const QString kCatName = QStringLiteral("CAT_NAME");
const QString kOrder = QStringLiteral("ORDER");
const QString kAllOrder = QStringLiteral("ALL_ORDER");

const QList<SortDescriptor> kCategoryOrder = {{kOrder, true}, {kCategoryId, true}};

bool isSmartView(const ManagedObjectPtr& category) {
    return category->boolValue(QStringLiteral("is_smartview"));
}

std::optional<qint64> count(const std::shared_ptr<ManagedObjectContext>& moc, const QString& entity,
                            const Predicate& predicate) {
    QString error;
    const std::optional<qint64> counted = moc->countForFetchRequest(FetchRequest{entity, predicate, {}, 0, 0}, &error);
    if (!counted)
        QV_WARN(QStringLiteral("Error retrieving Items : %1").arg(error));
    return counted;
}

// The items a request asks for; none (logged) when the query fails.
std::optional<QList<ManagedObjectPtr>> fetchItems(ManagedObjectContext& moc, const FetchRequest& request) {
    QString error;
    auto items = moc.executeFetchRequest(request, &error);
    if (!items)
        QV_WARN(QStringLiteral("Error retrieving Items : %1").arg(error));
    return items;
}

} // namespace

std::optional<QList<ManagedObjectPtr>>
ContextManagement::categoryInManagedContext(const std::shared_ptr<ManagedObjectContext>& moc,
                                            const Predicate& predicate) {
    if (!moc)
        return QList<ManagedObjectPtr>();
    return moc->executeFetchRequest(FetchRequest{kCategory, predicate, kCategoryOrder, 0, 0});
}

qint64 ContextManagement::categoryCountInManagedContext(const std::shared_ptr<ManagedObjectContext>& moc,
                                                        const Predicate& predicate) {
    if (!moc) {
        QV_LOG(QStringLiteral("moc cannot be null"));
        return 0;
    }
    return count(moc, kCategory, predicate).value_or(0);
}

qint64 ContextManagement::itemCountInManagedContext(const std::shared_ptr<ManagedObjectContext>& moc,
                                                    const Predicate& predicate) {
    if (!moc)
        return 0;
    return count(moc, kItem, predicate).value_or(0);
}

std::optional<QList<ManagedObjectPtr>>
ContextManagement::itemInManagedObject(const std::shared_ptr<ManagedObjectContext>& moc, const Predicate& predicate,
                                       const QList<SortDescriptor>& sortDescriptors) {
    if (!moc)
        return QList<ManagedObjectPtr>();
    return fetchItems(*moc, FetchRequest{kItem, predicate, sortDescriptors, 0, 0});
}

std::optional<QList<ManagedObjectPtr>> ContextManagement::categoryInContextFile(const ContextObjectPtr& store,
                                                                                const Predicate& predicate) {
    return categoryInManagedContext(managedObjectContextForType(store, true), predicate);
}

qint64 ContextManagement::itemCountInContext(const ContextObjectPtr& store, const Predicate& predicate) {
    return itemCountInManagedContext(managedObjectContextForType(store, true), predicate);
}

std::optional<QList<ManagedObjectPtr>> ContextManagement::itemInContext(const ContextObjectPtr& store,
                                                                        const Predicate& predicate,
                                                                        const QList<SortDescriptor>& sortDescriptors) {
    return itemInManagedObject(managedObjectContextForType(store, true), predicate, sortDescriptors);
}

std::optional<QList<ManagedObjectPtr>>
ContextManagement::itemListInContext(const ContextObjectPtr& store, const Predicate& predicate,
                                     const QList<SortDescriptor>& sortDescriptors) {
    const std::shared_ptr<ManagedObjectContext> moc = managedObjectContextForType(store, true);
    if (!moc)
        return QList<ManagedObjectPtr>();
    FetchRequest request{kItem, predicate, sortDescriptors, 0, 0};
    request.loadRowsOnFirstUse = true;
    // What a list asks of every item before any is shown: its identifier, its place, and whether its data key is
    // at hand (its device reference).
    request.attributesReadAtOnce = {kItemId, kOrder, QStringLiteral("ENCRYPT_DEVICE")};
    for (const SortDescriptor& sort : sortDescriptors) {
        if (!sort.keyPath.contains(u'.'))
            request.attributesReadAtOnce << sort.keyPath;
    }
    // "All items" keeps the items of nearly every category: its order is read from the index that holds it.
    request.readInSortOrder = !sortDescriptors.isEmpty() && sortDescriptors.first().keyPath == kAllOrder;
    return fetchItems(*moc, request);
}

std::optional<QVariant> ContextManagement::maxItemValueInContext(const ContextObjectPtr& store,
                                                                 const QString& attribute, const Predicate& predicate) {
    const std::shared_ptr<ManagedObjectContext> moc = managedObjectContextForType(store, true);
    if (!moc)
        return QVariant();
    QString error;
    const std::optional<QVariant> highest =
        moc->maximumForFetchRequest(FetchRequest{kItem, predicate, {}, 0, 0}, attribute, &error);
    if (!highest)
        QV_WARN(QStringLiteral("Error retrieving Items : %1").arg(error));
    return highest;
}

ManagedObjectPtr ContextManagement::itemInContextWithItemID(const ContextObjectPtr& store, const QString& itemId) {
    const std::optional<QList<ManagedObjectPtr>> items = itemInContext(store, Predicate::equal(kItemId, itemId));
    return items && items->size() == 1 ? items->first() : nullptr;
}

qint64 ContextManagement::itemCountInUserAvailableContextWithPredicate(const Predicate& predicate) {
    qint64 total = 0;
    for (const ContextObjectPtr& store : userAvailableFileContext())
        total += itemCountInContext(store, predicate);
    return total;
}

ManagedObjectPtr ContextManagement::catWithID(const QString& categoryId) {
    for (const ContextObjectPtr& store : userAvailableFileContext()) {
        const QList<ManagedObjectPtr> found =
            categoryInContextFile(store, Predicate::equal(kCategoryId, categoryId)).value_or(QList<ManagedObjectPtr>());
        if (!found.isEmpty())
            return found.first();
    }
    return nullptr;
}

QList<ManagedObjectPtr> ContextManagement::getAllItems() {
    QList<ManagedObjectPtr> items;
    for (const ContextObjectPtr& store : userAvailableFileContext())
        items += itemInContext(store).value_or(QList<ManagedObjectPtr>());
    return items;
}

QList<ManagedObjectPtr> ContextManagement::getAllNonProtectedItems() {
    const std::shared_ptr<ModelServices> model = ModelServices::instance();
    QList<ManagedObjectPtr> items;
    for (const ContextObjectPtr& store : userAvailableFileContext()) {
        for (const ManagedObjectPtr& category : categoryInContextFile(store).value_or(QList<ManagedObjectPtr>())) {
            if (model->isDoubleProtected(category) || isSmartView(category))
                continue;
            items +=
                itemInContext(store, Predicate::equal(kCatName, category->stringValue(kCategoryId)), {{kOrder, true}})
                    .value_or(QList<ManagedObjectPtr>());
        }
    }
    return items;
}

QList<ManagedObjectPtr> ContextManagement::getAllCategories() {
    QList<ManagedObjectPtr> categories;
    for (const ContextObjectPtr& store : userAvailableFileContext())
        categories += categoryInContextFile(store).value_or(QList<ManagedObjectPtr>());
    return categories;
}

QList<ManagedObjectPtr> ContextManagement::getAllNonProtectedCategories() {
    const std::shared_ptr<ModelServices> model = ModelServices::instance();
    QList<ManagedObjectPtr> categories = getAllCategories();
    categories.removeIf([&](const ManagedObjectPtr& category) { return model->isDoubleProtected(category); });
    return categories;
}

QList<ManagedObjectPtr> ContextManagement::getAllSmartViews() {
    QList<ManagedObjectPtr> views = getAllCategories();
    views.removeIf([](const ManagedObjectPtr& category) { return !isSmartView(category); });
    std::stable_sort(views.begin(), views.end(), [](const ManagedObjectPtr& a, const ManagedObjectPtr& b) {
        return a->doubleValue(kOrder) < b->doubleValue(kOrder);
    });
    return views;
}

bool ContextManagement::areAllItemsPairedInContext(const ContextObjectPtr& store) {
    const DataKeyFactory& keys = DataKeyFactory::sharedInstance();
    const QList<ManagedObjectPtr> items = itemInContext(store).value_or(QList<ManagedObjectPtr>());
    return std::all_of(items.begin(), items.end(), [&](const ManagedObjectPtr& item) {
        const QString device = item->stringValue(QStringLiteral("ENCRYPT_DEVICE"));
        return device.isEmpty() || keys.getDataKeyForDevice(device).has_value();
    });
}

ManagedObjectPtr ContextManagement::createCategoryICfromModel(const ManagedObjectPtr& model,
                                                              const ContextObjectPtr& targetStore) {
    const std::shared_ptr<ManagedObjectContext> moc = managedObjectContextForType(targetStore, true);
    if (!moc || !model)
        return nullptr;
    const ContextObjectPtr store = contextForManagedObjectContext(moc);
    const ManagedObjectPtr category =
        EncFileManagement::sharedInstance().createCategoryIntoDBContext(moc, store, model);
    if (category)
        category->setValue(kCategoryId, CryptoHelper::getUUID());
    return category;
}

void ContextManagement::insertNewCategoryAmonstExistingCategoryFromModel(const ManagedObjectPtr& model,
                                                                         const ContextObjectPtr& targetStore, int index,
                                                                         const CategoryCompletion& completion) {
    (void)index; // the place among the others comes from the new category's ORDER
    const ManagedObjectPtr category = createCategoryICfromModel(model, targetStore);
    const ContextObjectPtr store = category ? contextForManagedObjectContext(targetStore->moc()) : nullptr;
    bool ok = category && store && ContextManagement::saveDBForMOC(store->moc());
    if (ok) {
        // A picture of the category's own travels with it.
        const ContextObjectPtr source =
            model->managedObjectContext()
                ? contextForManagedObjectContext(model->managedObjectContext()->shared_from_this())
                : nullptr;
        if (source && ContextObject::isCategoryIconFile(model->stringValue(QStringLiteral("ICON")))) {
            const QString from = FileStructure::URLForCategoryIcon(model->stringValue(kCategoryId), *source);
            const QString to = FileStructure::URLForCategoryIcon(category->stringValue(kCategoryId), *store);
            if (QFileInfo::exists(from) && !to.isEmpty() && QDir().mkpath(QFileInfo(to).path()))
                ok = FileStructure::moveFileToURL(from, to, true, store->synchronized(), [store, to] {
                    store->notifyRemoteSharingModificationIfNeededAtUrl(to);
                });
        }
        ok = ok && ModelServices::instance()->saveCatFile(store, category);
    }
    if (!ok) {
        QV_WARN(QStringLiteral("The new category could not be stored"));
        if (category && store)
            (void)ModelServices::instance()->deleteCategory(store, category, true, true);
        if (completion)
            MainQueue::async([completion] { completion(nullptr); });
        return;
    }
    const auto deliver = [completion, category] {
        if (completion)
            MainQueue::async([completion, category] { completion(category); });
    };
    if (!store->addFileOperation(deliver))
        deliver();
}

void ContextManagement::createCategory(const ManagedObjectPtr& source, int index, int copyOption,
                                       const ContextObjectPtr& targetStore, const CategoryCopyCompletion& completion) {
    const auto finish = [completion](const ManagedObjectPtr& category, bool ok) {
        if (completion)
            completion(ok ? category : nullptr, ok);
    };
    ManagedObjectContext* sourceContext = source ? source->managedObjectContext() : nullptr;
    const ContextObjectPtr sourceStore =
        sourceContext ? contextForManagedObjectContext(sourceContext->shared_from_this()) : nullptr;
    if (!sourceStore || !sourceStore->moc() || !targetStore) {
        MainQueue::async([finish] { finish(nullptr, false); });
        return;
    }
    insertNewCategoryAmonstExistingCategoryFromModel(
        source, targetStore, index,
        [this, source, sourceStore, targetStore, copyOption, finish](const ManagedObjectPtr& created) {
            if (!created) {
                finish(nullptr, false);
                return;
            }
            const QList<ManagedObjectPtr> items =
                itemInManagedObject(sourceStore->moc(), Predicate::equal(kCatName, source->stringValue(kCategoryId)))
                    .value_or(QList<ManagedObjectPtr>());
            const ContextObjectPtr target = contextForManagedObjectContext(targetStore->moc());
            ModelServices::instance()->importItems(
                target, created, items, copyOption,
                [source, sourceStore, target, created, copyOption, finish](bool all) {
                    const std::shared_ptr<ModelServices> model = ModelServices::instance();
                    if (!all) {
                        // The source stays whole and the target as it was.
                        (void)model->deleteCategory(target, created, true, true);
                        finish(nullptr, false);
                        return;
                    }
                    bool ok = ContextManagement::saveDBForMOC(target->moc());
                    if (ok && copyOption == 0)
                        ok = model->deleteCategory(sourceStore, source, true, true);
                    finish(created, ok);
                });
        });
}

QList<ManagedObjectPtr>
ContextManagement::initDefaultCategoryFromConfigToManagedContext(const std::shared_ptr<ManagedObjectContext>& moc) {
    QList<ManagedObjectPtr> created;
    if (!moc || categoryCountInManagedContext(moc) > 0)
        return created;
    const QString directory = QStringLiteral("defaultCategories");
    for (const QString& name : BundleResources::filesInDirectory(directory)) {
        const std::optional<QVariantMap> dictionary =
            FileStructure::readDict(BundleResources::pathForResource(name, directory));
        if (!dictionary || dictionary->value(kCategoryId).toString() == QLatin1String("iCloud"))
            continue;
        if (const ManagedObjectPtr category = FileRepresentation::createFromDictionary(*dictionary, *moc, kCategory))
            created.append(category);
    }
    const ContextObjectPtr store = contextForManagedObjectContext(moc);
    const std::shared_ptr<ModelServices> model = ModelServices::instance();
    for (const ManagedObjectPtr& category : std::as_const(created)) {
        model->localizeDefaultCategory(category);
        (void)model->saveCatFile(store, category);
    }
    (void)EncFileManagement::sharedInstance().saveDBInContext(moc);
    if (!created.isEmpty())
        model->setCurrentCategory(created.first());
    return created;
}

namespace {

// Keywords with a meaning of their own are answered by the item's controller; the others are looked up in the
// item's searchable text.
bool isFilterKeyword(const QString& token) {
    return token == QLatin1String("*") || (token.startsWith(QLatin1String("kind:")) && token.size() >= 6) ||
           (token.startsWith(QLatin1String("favorite:")) && token.size() >= 10) ||
           (token.startsWith(QLatin1String("cat:")) && token.size() >= 5);
}

// Where `needle` (two characters or more) first occurs in `text` at or after `from`, or -1: the answer of
// QStringView::indexOf. A keystroke looks through every item's text for a short keyword, so candidates are found
// eight positions at a time by their first and last characters and only those are compared whole.
qsizetype findFrom(QStringView text, QStringView needle, qsizetype from) {
    const qsizetype n = needle.size();
    const qsizetype length = text.size();
    if (n > length - from)
        return -1;
    const char16_t* s = text.utf16();
    const char16_t* p = needle.utf16();
    const char16_t first = p[0];
    const char16_t last = p[n - 1];
    const size_t middle = size_t(n - 2) * sizeof(char16_t);
    qsizetype i = from;
#if defined(__SSE2__)
    const __m128i firsts = _mm_set1_epi16(static_cast<short>(first));
    const __m128i lasts = _mm_set1_epi16(static_cast<short>(last));
    for (; i + n + 7 <= length; i += 8) {
        const __m128i heads = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
        const __m128i tails = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i + n - 1));
        auto mask = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi16(heads, firsts), _mm_cmpeq_epi16(tails, lasts))));
        while (mask != 0) {
            const int bit = __builtin_ctz(mask); // two bits per character
            if (std::memcmp(s + i + bit / 2 + 1, p + 1, middle) == 0)
                return i + bit / 2;
            mask &= ~(3u << bit);
        }
    }
#endif
    for (; i + n <= length; ++i) {
        if (s[i] == first && s[i + n - 1] == last && std::memcmp(s + i + 1, p + 1, middle) == 0)
            return i;
    }
    return -1;
}

qsizetype find(QStringView text, QStringView needle, qsizetype from = 0) {
    if (needle.size() == 1)
        return text.indexOf(needle.front(), from);
    return findFrom(text, needle, from);
}

// Non-overlapping occurrences of `needle` in `text` (0 for an empty needle).
int occurrences(QStringView text, QStringView needle) {
    if (needle.isEmpty())
        return 0;
    int count = 0;
    for (qsizetype at = find(text, needle); at >= 0; at = find(text, needle, at + needle.size()))
        ++count;
    return count;
}

// A plain keyword against an item's searchable text: with a single keyword whether any of the texts holds it
// (an empty folded keyword is in every text), with several the number of its occurrences over all of them.
// `spansTexts`: the keyword holds the separator of the texts.
int keywordMatches(QStringView text, const QString& folded, bool spansTexts, bool single) {
    if (!spansTexts) {
        if (single)
            return folded.isEmpty() || find(text, folded) >= 0 ? 1 : 0;
        return occurrences(text, folded);
    }
    // Only a text that itself holds the separator can hold such a keyword: look at the texts one by one.
    int count = 0;
    for (const QStringView part : text.split(SearchIndex::kSeparator, Qt::SkipEmptyParts)) {
        if (single && part.contains(folded))
            return 1;
        count += occurrences(part, folded);
    }
    return single ? 0 : count;
}

// The identifiers of the categories of `context` whose items a search leaves out: those with a passcode of their
// own, except the category shown (`current`). Where two categories share an identifier, the first one read decides.
QStringList hiddenCategoryIds(ManagedObjectContext* context, const QString& current, ModelServices& model) {
    if (!context)
        return {};
    QString error;
    const auto categories = context->executeFetchRequest(FetchRequest{kCategory, Predicate(), {}, 0}, &error);
    if (!categories) {
        QV_LOG(QStringLiteral("Error retrieving the categories for a search : %1").arg(error));
        return {};
    }
    QSet<QString> seen;
    QStringList hidden;
    for (const ManagedObjectPtr& category : *categories) {
        const QString id = category->stringValue(kCategoryId);
        if (seen.contains(id))
            continue;
        seen.insert(id);
        if (id != current && model.isDoubleProtected(category))
            hidden.append(id);
    }
    return hidden;
}

// How well an item matches: the keywords it holds and their occurrences in all.
struct SearchItem {
    qsizetype index = 0; // in the searched list
    int foundKeyWordsCount = 0;
    int matchingCount = 0;
};

// The places of the items, most keywords first, then most matches, ties in the order of the list. Scores are small
// numbers and most items share a few of them, so the items are counted into one bucket per score rather than
// compared with each other.
std::vector<qsizetype> rankedPlaces(const std::vector<SearchItem>& found) {
    int mostFound = 0;
    int mostMatches = 0;
    for (const SearchItem& entry : found) {
        mostFound = std::max(mostFound, entry.foundKeyWordsCount);
        mostMatches = std::max(mostMatches, entry.matchingCount);
    }
    std::vector<qsizetype> places(found.size());
    const qint64 buckets = (qint64(mostFound) + 1) * (qint64(mostMatches) + 1);
    if (buckets > qint64(found.size()) + 1024) {
        std::vector<SearchItem> ranked = found;
        std::stable_sort(ranked.begin(), ranked.end(), [](const SearchItem& a, const SearchItem& b) {
            return a.foundKeyWordsCount != b.foundKeyWordsCount ? a.foundKeyWordsCount > b.foundKeyWordsCount
                                                                : a.matchingCount > b.matchingCount;
        });
        std::transform(ranked.begin(), ranked.end(), places.begin(), [](const SearchItem& e) { return e.index; });
        return places;
    }
    // Bucket 0 holds the best score.
    const auto bucketOf = [&](const SearchItem& entry) {
        return size_t((qint64(mostFound) - entry.foundKeyWordsCount) * (qint64(mostMatches) + 1) +
                      (mostMatches - entry.matchingCount));
    };
    std::vector<size_t> start(size_t(buckets) + 1, 0);
    for (const SearchItem& entry : found)
        ++start[bucketOf(entry) + 1];
    for (size_t b = 1; b < start.size(); ++b)
        start[b] += start[b - 1];
    for (const SearchItem& entry : found)
        places[start[bucketOf(entry)]++] = entry.index;
    return places;
}

} // namespace

QList<ManagedObjectPtr> ContextManagement::itemsMatchingSearchString(const QString& text,
                                                                     const QList<ManagedObjectPtr>& items) {
    const std::vector<qsizetype> places = placesMatchingSearchString(text, items);
    QList<ManagedObjectPtr> result;
    result.reserve(qsizetype(places.size()));
    for (const qsizetype place : places)
        result.append(items[place]);
    return result;
}

std::vector<qsizetype> ContextManagement::placesMatchingSearchString(const QString& text,
                                                                     const QList<ManagedObjectPtr>& items) {
    const std::shared_ptr<ModelServices> model = ModelServices::instance();
    const QString current = model->currentCategoryID();
    SearchIndex& index = SearchIndex::sharedInstance();

    // The keywords as the item's own matching takes them: split at spaces, trimmed, lower-cased, once each.
    struct Keyword {
        QString token;
        QString folded;
        bool filter = false;
        bool spansTexts = false; // the folded keyword holds the separator of an item's texts
    };
    const QStringList parts = text.split(QLatin1Char(' '));
    const bool single = parts.size() == 1;
    QList<Keyword> keywords;
    QSet<QString> seen;
    for (const QString& part : parts) {
        const QString token = part.trimmed().toLower();
        if (token.isEmpty() || seen.contains(token))
            continue;
        seen.insert(token);
        const QString folded = model->foldSearchText(token);
        keywords.append({token, folded, isFilterKeyword(token), folded.contains(SearchIndex::kSeparator)});
    }
    // The texts are looked up for the whole list at once (a search asks for the same list at every keystroke),
    // laid out one after the other with each item's store and category beside them.
    SearchIndex::ListTexts* texts = index.isActive() ? &index.textsFor(items) : nullptr;
    // Keywords found and matches in total; the indexed text when there is one, else the item's own matching.
    const auto score = [&](qsizetype at, SearchItem* entry) {
        const ManagedObjectPtr& item = items[at];
        if (!texts || !texts->hasText(size_t(at))) {
            const QMap<QString, int> counts = model->fullTextSearchWithString(item, text);
            entry->foundKeyWordsCount = int(counts.size());
            for (const int found : counts)
                entry->matchingCount += found;
            return;
        }
        const QStringView searchable = texts->text(size_t(at));
        for (const Keyword& keyword : std::as_const(keywords)) {
            const int count = keyword.filter ? model->fullTextSearchWithString(item, keyword.token).value(keyword.token)
                                             : keywordMatches(searchable, keyword.folded, keyword.spansTexts, single);
            if (count >= 1) {
                ++entry->foundKeyWordsCount;
                entry->matchingCount += count;
            }
        }
    };

    // The categories that hide their items from the search (those with a passcode of their own, except the one
    // shown), read once per store the items come from. Most stores have none: then no item of theirs is looked at.
    struct StoreHidden {
        const ManagedObjectContext* context = nullptr;
        QStringList categoryIds;
    };
    std::vector<StoreHidden> hiddenByStore;
    const auto hiddenIn = [&](ManagedObjectContext* context) -> const QStringList& {
        for (const StoreHidden& store : hiddenByStore) {
            if (store.context == context)
                return store.categoryIds;
        }
        hiddenByStore.push_back({context, hiddenCategoryIds(context, current, *model)});
        return hiddenByStore.back().categoryIds;
    };
    // With the index, by the numbers of the items' stores and categories: each is asked about once per keystroke.
    enum class Known : qint8 { No, Yes, Unknown };
    std::vector<Known> storeHides(texts ? texts->storeCount() : 0, Known::Unknown);
    std::vector<Known> categoryHides;
    const EntityDescription* itemEntity = nullptr; // where the category column was looked up
    int categoryColumn = -1;
    const auto isHidden = [&](qsizetype at) {
        const ManagedObjectPtr& item = items[at];
        if (!texts) {
            const QStringList& hidden = hiddenIn(item->managedObjectContext());
            if (hidden.isEmpty())
                return false;
            if (&item->entity() != itemEntity) {
                itemEntity = &item->entity();
                categoryColumn = itemEntity->attributeIndex(kCatName);
            }
            return hidden.contains(item->columnValue(categoryColumn).toString());
        }
        const quint32 store = texts->storeOf(size_t(at));
        if (storeHides[store] == Known::Unknown)
            storeHides[store] = hiddenIn(texts->store(store)).isEmpty() ? Known::No : Known::Yes;
        if (storeHides[store] == Known::No)
            return false;
        const quint32 category = texts->categoryOf(size_t(at), item);
        if (category >= categoryHides.size())
            categoryHides.resize(texts->categoryCount(), Known::Unknown);
        if (categoryHides[category] == Known::Unknown)
            categoryHides[category] =
                hiddenIn(texts->store(store)).contains(texts->categoryId(category)) ? Known::Yes : Known::No;
        return categoryHides[category] == Known::Yes;
    };

    std::vector<SearchItem> ranked;
    for (qsizetype i = 0; i < items.size(); ++i) {
        SearchItem entry{i, 0, 0};
        score(i, &entry);
        if (entry.foundKeyWordsCount == 0 || isHidden(i))
            continue;
        ranked.push_back(entry);
    }
    // Most keywords first, then most matches; ties keep the order of the list.
    return rankedPlaces(ranked);
}
