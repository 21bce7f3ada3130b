/*
 * Checks queries, search, category copying and default categories against stores opened through
 * the registry, one local and, where needed, one Dropbox store. Tests add records with small
 * helpers that save at once, then ask the registry or ContextManagement and compare identifiers.
 * Behaviour that depends on the model is steered by installing a subclass of
 * RecordingModelServices before the stores are opened. The category tests also build the files
 * behind the records, because a move has to keep database and directory tree in step. Identifiers
 * may repeat between stores, so much of the checking is about which store a category or item
 * belongs to.
 */
#include "WatchFixture.h"

#include "store/crypto/DataKeyFactory.h"
#include "store/records/FileRepresentation.h"
#include "store/resources/BundleResources.h"
#include "store/stores/SearchIndex.h"

#include <QFile>
#include <QTemporaryDir>

namespace {

class QueriesTest : public WatchFixture {
protected:
    // The local store and a Dropbox store, both started and shown to the user.
    void openTwoStores() {
        // The local store must come first, because its place in the list of available stores is
        // what makes index 1 the Dropbox one below.
        openLocal();
        ASSERT_TRUE(registry().userDropboxManagedObjectContextWithAccountID(QStringLiteral("acct1"), false));
        // The Dropbox store is not counted on to be listed as soon as the call returns, so the
        // helper waits for two entries. value(1) would give a null pointer on a shorter list,
        // which the last assertion catches.
        ASSERT_TRUE(testsupport::waitUntil([&] { return registry().userAvailableFileContext().size() == 2; }));
        dropbox_ = registry().userAvailableFileContext().value(1);
        ASSERT_TRUE(dropbox_);
    }
    // Tests that open just the local store leave dropbox_ null. Where it exists, its
    // synchronization is stopped before the members and the base fixture are torn down.
    ~QueriesTest() override {
        if (dropbox_)
            dropbox_->stopSynchronization();
    }
    static ManagedObjectPtr addCategory(const ContextObjectPtr& store, const QString& id, double order,
                                        const QVariantMap& extra = {}) {
        ManagedObjectPtr category = store->moc()->insertNewObject(QStringLiteral("CATEGORY"));
        category->setValue(QStringLiteral("categoryId"), id);
        category->setValue(QStringLiteral("ORDER"), order);
        // Extra attributes are applied last, so a caller can override the identifier or the order
        // set above.
        for (auto it = extra.begin(); it != extra.end(); ++it)
            category->setValue(it.key(), it.value());
        EXPECT_TRUE(ContextManagement::saveDBForMOC(store->moc()));
        return category;
    }
    static ManagedObjectPtr addItem(const ContextObjectPtr& store, const QString& categoryId, const QString& id,
                                    const QString& device = QString()) {
        ManagedObjectPtr item = store->moc()->insertNewObject(QStringLiteral("ITEM"));
        item->setValue(QStringLiteral("ITEM_ID"), id);
        item->setValue(QStringLiteral("CAT_NAME"), categoryId);
        // Without a device the attribute stays unset, which is how these tests describe an item
        // that is not encrypted for any device.
        if (!device.isEmpty())
            item->setValue(QStringLiteral("ENCRYPT_DEVICE"), device);
        EXPECT_TRUE(ContextManagement::saveDBForMOC(store->moc()));
        return item;
    }
    // In the two stores (opened): "SHARED" open in the local store and protected in the other, "LOCKED" protected
    // in the local store and missing from the other, and one item of each, plus one of no known category.
    QList<ManagedObjectPtr> itemsOfProtectedCategoriesInTwoStores() {
        const QString shared = QStringLiteral("SHARED");
        addCategory(local_, shared, 1.0);
        addCategory(local_, QStringLiteral("LOCKED"), 2.0, {{QStringLiteral("IS_MASTER_CODE_PROTECTED"), true}});
        addCategory(dropbox_, shared, 1.0, {{QStringLiteral("IS_MASTER_CODE_PROTECTED"), true}});
        return {
            addItem(local_, shared, QStringLiteral("local-open")),
            addItem(local_, QStringLiteral("LOCKED"), QStringLiteral("local-locked")),
            addItem(dropbox_, shared, QStringLiteral("dropbox-locked")),
            addItem(local_, QStringLiteral("NO-SUCH-CATEGORY"), QStringLiteral("local-orphan")),
            addItem(dropbox_, QStringLiteral("LOCKED"), QStringLiteral("dropbox-open")),
        };
    }
    static QStringList ids(const QList<ManagedObjectPtr>& records, const QString& attribute) {
        QStringList out;
        for (const ManagedObjectPtr& record : records)
            out << record->stringValue(attribute);
        return out;
    }
    ContextObjectPtr dropbox_;
};

TEST_F(QueriesTest, CountsAndListsAcrossStoresInTheirOrder) {
    openTwoStores();
    const QString b = QStringLiteral("BBBBBBBB-0000-0000-0000-000000000000");
    const QString a = QStringLiteral("AAAAAAAA-0000-0000-0000-000000000000");
    addCategory(local_, QStringLiteral("L-LAST"), 2.0);
    // Inserted before its twin with the smaller identifier, so that insertion order cannot pass
    // for the tie-break by identifier.
    addCategory(local_, b, 1.0);
    addCategory(local_, a, 1.0); // same ORDER: by identifier
    addCategory(local_, QStringLiteral("L-PROTECTED"), 3.0, {{QStringLiteral("IS_MASTER_CODE_PROTECTED"), true}});
    addCategory(dropbox_, QStringLiteral("D-VIEW"), 5.0, {{QStringLiteral("is_smartview"), true}});
    addCategory(dropbox_, QStringLiteral("D-PLAIN"), 0.5);
    for (const QString& item : {QStringLiteral("i1"), QStringLiteral("i2")})
        addItem(local_, a, item);
    addItem(local_, QStringLiteral("L-PROTECTED"), QStringLiteral("secret"));
    addItem(dropbox_, QStringLiteral("D-PLAIN"), QStringLiteral("d1"));
    addItem(dropbox_, QStringLiteral("D-VIEW"), QStringLiteral("d2"));

    EXPECT_EQ(registry().itemCountInUserAvailableContextWithPredicate(), 5);
    EXPECT_EQ(registry().itemCountInContext(dropbox_), 2);
    EXPECT_EQ(ContextManagement::categoryCountInManagedContext(local_->moc()), 4);
    EXPECT_EQ(ContextManagement::categoryCountInManagedContext(nullptr), 0);
    // Stores are listed one after the other and ORDER sorts within a store. D-PLAIN with 0.5
    // therefore comes after all local categories, though its number is the lowest.
    EXPECT_EQ(ids(registry().getAllCategories(), QStringLiteral("categoryId")),
              (QStringList{a, b, QStringLiteral("L-LAST"), QStringLiteral("L-PROTECTED"), QStringLiteral("D-PLAIN"),
                           QStringLiteral("D-VIEW")}));
    EXPECT_EQ(ids(registry().getAllNonProtectedCategories(), QStringLiteral("categoryId")),
              (QStringList{a, b, QStringLiteral("L-LAST"), QStringLiteral("D-PLAIN"), QStringLiteral("D-VIEW")}));
    EXPECT_EQ(ids(registry().getAllSmartViews(), QStringLiteral("categoryId")), QStringList{QStringLiteral("D-VIEW")});
    EXPECT_EQ(registry().getAllItems().size(), 5);
    // Leaves i1, i2 and d1. "secret" drops out because its category is protected, and d2 because
    // its category is a smart view, even though that view itself is listed among the unprotected
    // categories.
    QStringList open = ids(registry().getAllNonProtectedItems(), QStringLiteral("ITEM_ID"));
    EXPECT_EQ(open.size(), 3);
    EXPECT_TRUE(open.contains(QStringLiteral("d1")));
    EXPECT_FALSE(open.contains(QStringLiteral("secret")) || open.contains(QStringLiteral("d2")));
    ASSERT_TRUE(registry().catWithID(QStringLiteral("D-PLAIN")));
    // The identifier exists in the second store alone, so the lookup has to go on past the local
    // store and return the record from its own context.
    EXPECT_EQ(registry().catWithID(QStringLiteral("D-PLAIN"))->managedObjectContext(), dropbox_->moc().get());
    EXPECT_FALSE(registry().catWithID(QStringLiteral("nowhere")));
}

// Identifiers reach the database as bound values: quotes and pattern characters match only themselves.
TEST_F(QueriesTest, HostileIdentifiersAreBoundValues) {
    openLocal();
    for (const QString& id : {QStringLiteral("'"), QStringLiteral("%"), QStringLiteral("_"), QStringLiteral("plain")})
        addItem(local_, QStringLiteral("CAT"), id);
    struct Case {
        QString query;
        QString found; // empty: nothing
    };
    // "p_ain" would find "plain" if the underscore acted as a wildcard, and "' OR '1'='1" would
    // match every item if its quotes ended the value. Both must find nothing.
    const std::vector<Case> cases = {{"'", "'"},          {"%", "%"},    {"_", "_"},
                                     {"' OR '1'='1", ""}, {"%' --", ""}, {"p_ain", ""}};
    for (const Case& c : cases) {
        const ManagedObjectPtr item = registry().itemInContextWithItemID(local_, c.query);
        EXPECT_EQ(item ? item->stringValue(QStringLiteral("ITEM_ID")) : QString(), c.found) << c.query.toStdString();
    }
    // All four items are in "CAT", so "%" taken as a pattern would count 4.
    EXPECT_EQ(registry().itemCountInContext(local_, Predicate::equal(QStringLiteral("CAT_NAME"), QStringLiteral("%"))),
              0);
}

// A store counts as paired when each item that names a device names one whose key is at hand. An
// empty store passes, as does an item without a device or one encrypted for this device. A single
// item from an unknown device turns the answer to false.
TEST_F(QueriesTest, PairedItemsNeedTheirDevicesKey) {
    openLocal();
    setUpAndLogIn();
    EXPECT_TRUE(registry().areAllItemsPairedInContext(local_));
    addItem(local_, QStringLiteral("CAT"), QStringLiteral("clear"));
    addItem(local_, QStringLiteral("CAT"), QStringLiteral("mine"), CryptoHelper::getDeviceID());
    EXPECT_TRUE(registry().areAllItemsPairedInContext(local_));
    addItem(local_, QStringLiteral("CAT"), QStringLiteral("theirs"), newId());
    EXPECT_FALSE(registry().areAllItemsPairedInContext(local_));
}

TEST_F(QueriesTest, SearchRanksByKeywordsThenMatches) {
    // Stands in for the text search: the test says how many times each keyword occurs in each
    // item. The test keeps its own pointer, so counts and the category shown can be changed
    // between searches.
    struct Search : RecordingModelServices {
        QMap<QString, QMap<QString, int>> counts;
        QString current;
        QMap<QString, int> fullTextSearchWithString(const ManagedObjectPtr& item, const QString&) override {
            return counts.value(item->stringValue(QStringLiteral("ITEM_ID")));
        }
        QString currentCategoryID() override { return current; }
    };
    auto search = std::make_shared<Search>();
    ModelServices::setInstance(search);
    openLocal();
    addCategory(local_, QStringLiteral("OPEN"), 1.0);
    addCategory(local_, QStringLiteral("LOCKED"), 2.0, {{QStringLiteral("IS_MASTER_CODE_PROTECTED"), true}});
    QList<ManagedObjectPtr> items;
    for (const char* id : {"one-match", "three-matches", "two-keywords", "no-match", "tie", "protected"})
        items << addItem(
            local_, QLatin1String(id) == QLatin1String("protected") ? QStringLiteral("LOCKED") : QStringLiteral("OPEN"),
            QLatin1String(id));
    search->counts = {{"one-match", {{"bank", 1}}},
                      {"three-matches", {{"bank", 3}}},
                      {"two-keywords", {{"bank", 1}, {"card", 1}}},
                      {"tie", {{"bank", 1}}},
                      {"protected", {{"bank", 9}}}};
    // The number of different keywords found decides first, then the total of matches, then the
    // place in the list. "two-keywords" leads with 2 keywords and 2 matches, ahead of
    // "three-matches" with 1 and 3. "one-match" and "tie" are equal and keep their order.
    // "no-match" is dropped, and "protected" is left out despite its 9 matches, as its category is
    // not the one shown.
    EXPECT_EQ(ids(ContextManagement::itemsMatchingSearchString(QStringLiteral("bank card"), items),
                  QStringLiteral("ITEM_ID")),
              (QStringList{"two-keywords", "three-matches", "one-match", "tie"}));
    // Scores far apart rank the same way.
    search->counts[QStringLiteral("tie")] = {{"bank", 5000}};
    EXPECT_EQ(ids(ContextManagement::itemsMatchingSearchString(QStringLiteral("bank card"), items),
                  QStringLiteral("ITEM_ID")),
              (QStringList{"two-keywords", "tie", "three-matches", "one-match"}));
    search->counts[QStringLiteral("tie")] = {{"bank", 1}};
    // Once the protected category is the one shown, its items take part again. With 1 keyword and
    // 9 matches the item ranks second, behind "two-keywords".
    search->current = QStringLiteral("LOCKED");
    EXPECT_EQ(ContextManagement::itemsMatchingSearchString(QStringLiteral("bank card"), items)
                  .value(1)
                  ->stringValue(QStringLiteral("ITEM_ID")),
              QStringLiteral("protected"));
    EXPECT_TRUE(ContextManagement::itemsMatchingSearchString(QStringLiteral("x"), {}).isEmpty());
}

// A category hides its items only in its own store: the same identifier unprotected in another store hides nothing.
TEST_F(QueriesTest, SearchLeavesOutProtectedCategoriesOfEachStore) {
    struct Search : RecordingModelServices {
        // Reports one match for each item, so protection alone decides what is missing and the
        // equal ranks keep the list order.
        QMap<QString, int> fullTextSearchWithString(const ManagedObjectPtr&, const QString& text) override {
            return {{text, 1}};
        }
    };
    ModelServices::setInstance(std::make_shared<Search>());
    openTwoStores();
    const QList<ManagedObjectPtr> items = itemsOfProtectedCategoriesInTwoStores();
    EXPECT_EQ(
        ids(ContextManagement::itemsMatchingSearchString(QStringLiteral("bank"), items), QStringLiteral("ITEM_ID")),
        (QStringList{"local-open", "local-orphan", "dropbox-open"}));
}

// Through the search index the same list is searched keystroke after keystroke: the categories left out follow the
// category shown, and a category hides its items only in its own store.
TEST_F(QueriesTest, IndexedSearchLeavesOutProtectedCategoriesAsTheShownOneChanges) {
    // Overrides the text the index reads, not the search itself, so matching runs through the real
    // index. Each item reads as "bank" followed by its identifier, which lets "bank" match all
    // five and "locked" match two.
    struct Search : RecordingModelServices {
        QString current;
        std::optional<QString> searchableText(const ManagedObjectPtr& item) override {
            return QStringLiteral("bank ") + item->stringValue(QStringLiteral("ITEM_ID")) + SearchIndex::kSeparator;
        }
        QString currentCategoryID() override { return current; }
    };
    auto search = std::make_shared<Search>();
    ModelServices::setInstance(search);
    openTwoStores();
    setUpAndLogIn();
    SearchIndex& index = SearchIndex::sharedInstance();
    // The index has to be active here, after the login, or the searches below would not be testing
    // it.
    ASSERT_TRUE(index.isActive());
    const QList<ManagedObjectPtr> items = itemsOfProtectedCategoriesInTwoStores();
    const auto found = [&](const char* text) {
        return ids(ContextManagement::itemsMatchingSearchString(QString::fromLatin1(text), items),
                   QStringLiteral("ITEM_ID"));
    };
    const QStringList neither{"local-open", "local-orphan", "dropbox-open"};
    EXPECT_EQ(found("bank"), neither);
    EXPECT_EQ(found("bank"), neither); // answered from the texts kept for the list
    // Both items containing "locked" lie in categories that are protected in their own store, so
    // the hits are filtered out until one of those categories is shown.
    EXPECT_EQ(found("locked"), QStringList());
    // The list and its kept texts stay the same while the category shown changes. The set of
    // hidden categories must therefore be worked out for each search and not kept along with the
    // texts.
    search->current = QStringLiteral("LOCKED");
    EXPECT_EQ(found("bank"), (QStringList{"local-open", "local-locked", "local-orphan", "dropbox-open"}));
    // Showing "SHARED" brings back the Dropbox item and hides "local-locked" again, so "locked"
    // now finds one item where it found none before.
    search->current = QStringLiteral("SHARED");
    EXPECT_EQ(found("bank"), (QStringList{"local-open", "dropbox-locked", "local-orphan", "dropbox-open"}));
    EXPECT_EQ(found("locked"), QStringList{"dropbox-locked"});
    // The index is a shared instance that outlives the test, so the texts of these items are
    // cleared for whichever test comes next.
    index.wipe();
}

// Copies or moves one category from the local store to the Dropbox store and compares records and
// files on both sides. makeSource() has to run first, since move() and expectSourceWhole() depend
// on the identifiers and files it leaves behind.
class CategoryMoveTest : public QueriesTest {
protected:
    // A category of the local store with two items, the first with a document, written in the local tree.
    void makeSource() {
        openTwoStores();
        setUpAndLogIn();
        sourceId_ = newId();
        source_ = addCategory(local_, sourceId_, 1.0, {{QStringLiteral("NAME"), QStringLiteral("Papers")}});
        ASSERT_TRUE(ModelServices::instance()->saveCatFile(local_, source_));
        for (const QString& id : {newId(), newId()}) {
            ManagedObjectPtr item = addItem(local_, sourceId_, id);
            const QString dir = itemDir(local_, sourceId_, id);
            // The record alone is not enough: moving an item also carries its directory, so each
            // item gets the info file that belongs to it in the tree.
            ASSERT_TRUE(writeInfo(dir + QStringLiteral("/item-info.plist"), *FileRepresentation::toDictionary(item)));
            itemIds_ << id;
        }
        // Just the first item has a document, so both kinds of item, with and without one, pass
        // through the same copy or move.
        ASSERT_TRUE(writeBytes(itemDir(local_, sourceId_, itemIds_[0]) + QStringLiteral("/file"), document_));
        settle(local_);
    }
    // Runs a copy (1) or move (0) and waits for its one completion.
    std::pair<ManagedObjectPtr, bool> move(int option) {
        std::vector<std::pair<ManagedObjectPtr, bool>> calls;
        registry().createCategory(source_, 0, option, dropbox_, [&](const ManagedObjectPtr& category, bool ok) {
            calls.push_back({category, ok});
        });
        EXPECT_TRUE(testsupport::waitUntil([&] { return !calls.empty(); }));
        // Keeps the event loop running a little longer after the first completion, so that a
        // second, unwanted one would be seen by the count below.
        testsupport::processEventsFor(std::chrono::milliseconds(20));
        EXPECT_EQ(calls.size(), 1u);
        // A failed expectation does not stop this function, so an empty list must yield a null
        // category and false; front() on it would be undefined.
        return calls.empty() ? std::pair<ManagedObjectPtr, bool>{} : calls.front();
    }
    // Checks the records and the files separately, because a half-done move could lose one and
    // keep the other. The document is compared byte for byte.
    void expectSourceWhole() {
        EXPECT_TRUE(categoryWithID(local_, sourceId_));
        for (const QString& id : itemIds_) {
            EXPECT_TRUE(itemWithID(local_, id));
            EXPECT_TRUE(QFileInfo::exists(itemDir(local_, sourceId_, id) + QStringLiteral("/item-info.plist")));
        }
        QFile document(itemDir(local_, sourceId_, itemIds_[0]) + QStringLiteral("/file"));
        ASSERT_TRUE(document.open(QIODevice::ReadOnly));
        EXPECT_EQ(document.readAll(), document_);
    }

    QString sourceId_;
    ManagedObjectPtr source_;
    QStringList itemIds_;
    const QByteArray document_ = QByteArrayLiteral("encrypted document bytes");
};

TEST_F(CategoryMoveTest, MoveWithADocumentBetweenStores) {
    makeSource();
    const auto [moved, ok] = move(0);
    ASSERT_TRUE(ok);
    ASSERT_TRUE(moved);
    // The category gets a fresh identifier in the target store. From here on the name newId means
    // this string and hides the fixture's newId() function for the rest of the test.
    const QString newId = moved->stringValue(QStringLiteral("categoryId"));
    EXPECT_NE(newId, sourceId_);
    EXPECT_EQ(moved->stringValue(QStringLiteral("NAME")), QStringLiteral("Papers"));
    // The items must point to the new category identifier. They keep their own identifiers, which
    // is why itemIds_[0] still finds the document under the new directory.
    EXPECT_EQ(fetch(dropbox_, QStringLiteral("ITEM"), Predicate::equal(QStringLiteral("CAT_NAME"), newId)).size(), 2);
    QFile document(itemDir(dropbox_, newId, itemIds_[0]) + QStringLiteral("/file"));
    ASSERT_TRUE(document.open(QIODevice::ReadOnly));
    EXPECT_EQ(document.readAll(), document_);
    EXPECT_TRUE(QFileInfo::exists(categoryDir(dropbox_, newId) + QStringLiteral("/category-info.plist")));
    // The source is gone, files included.
    EXPECT_FALSE(categoryWithID(local_, sourceId_));
    EXPECT_TRUE(fetch(local_, QStringLiteral("ITEM")).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(categoryDir(local_, sourceId_)));
}

// Option 1 runs the same transfer without the final removal, so both stores end up with the two
// items.
TEST_F(CategoryMoveTest, CopyKeepsTheSource) {
    makeSource();
    const auto [copied, ok] = move(1);
    ASSERT_TRUE(ok && copied);
    expectSourceWhole();
    EXPECT_EQ(fetch(dropbox_, QStringLiteral("ITEM")).size(), 2);
}

// The second item's files cannot be written: the source stays whole and the target as it was.
TEST_F(CategoryMoveTest, FailedWriteKeepsTheSourceWhole) {
    struct FailingSecondWrite : RecordingModelServices {
        int calls = 0;
        bool copyItemFiles(const std::shared_ptr<ContextObject>& target, const QString& from, const QString& to,
                           const QVariantMap& info) override {
            // The first call does the real work and the second returns false without writing
            // anything, as && stops there. The failure thus comes when one item has already been
            // copied, leaving something to undo.
            return ++calls == 1 && ModelServices::copyItemFiles(target, from, to, info);
        }
    };
    auto failing = std::make_shared<FailingSecondWrite>();
    // Installed before makeSource() opens the stores, so the same instance serves the whole test.
    // The source needs no item copying to be built, so the call counter still stands at 0 when the
    // move starts.
    ModelServices::setInstance(failing);
    makeSource();
    const auto [moved, ok] = move(0);
    EXPECT_FALSE(ok);
    EXPECT_FALSE(moved);
    // Two calls mean that the move stopped at the first failure, with neither a retry nor another
    // item.
    EXPECT_EQ(failing->calls, 2);
    expectSourceWhole();
    EXPECT_TRUE(fetch(dropbox_, QStringLiteral("CATEGORY")).isEmpty());
    EXPECT_TRUE(fetch(dropbox_, QStringLiteral("ITEM")).isEmpty());
    // The whole Dropbox root has to be empty again, so the directories made for the category and
    // its first item must go too, not just the records.
    EXPECT_TRUE(
        QDir(dropbox_->contextRootDirectoryPath()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
}

} // namespace

namespace {

// The default categories of a new safe come from the shipped files, once, without the "iCloud" one.
TEST_F(QueriesTest, DefaultCategoriesOnceWithoutICloud) {
    QTemporaryDir resources;
    const QString directory = resources.filePath(QStringLiteral("defaultCategories"));
    ASSERT_TRUE(QDir().mkpath(directory));
    const QString first = newId();
    const QString second = newId();
    ASSERT_TRUE(FileStructure::writeDictToFile(directory + QStringLiteral("/01.plist"), categoryInfo(first, "Web")));
    ASSERT_TRUE(FileStructure::writeDictToFile(directory + QStringLiteral("/02.plist"), categoryInfo(second, "Cards")));
    // The category is recognised by its identifier "iCloud"; its name here is "Cloud", so a check
    // on the name would let it through.
    ASSERT_TRUE(FileStructure::writeDictToFile(directory + QStringLiteral("/03.plist"),
                                               categoryInfo(QStringLiteral("iCloud"), "Cloud")));
    BundleResources::setResourceDirectory(resources.path());
    struct Current : RecordingModelServices {
        QString current;
        // Keeps the last category it was given, so the later check shows that the first default
        // category is the one left selected.
        void setCurrentCategory(const ManagedObjectPtr& category) override {
            current = category->stringValue(QStringLiteral("categoryId"));
        }
    };
    auto model = std::make_shared<Current>();
    ModelServices::setInstance(model);
    openLocal();

    const QList<ManagedObjectPtr> created = registry().initDefaultCategoryFromConfigToManagedContext(local_->moc());
    // The directory is a static setting and would otherwise go on pointing into the temporary
    // folder, which QTemporaryDir deletes when the test ends.
    BundleResources::setResourceDirectory(QString());
    // The categories come back in the order of their file names, 01 before 02, with the third file
    // left out.
    EXPECT_EQ(ids(created, QStringLiteral("categoryId")), (QStringList{first, second}));
    EXPECT_EQ(model->current, first);
    EXPECT_TRUE(QFileInfo::exists(categoryDir(local_, second) + QStringLiteral("/category-info.plist")));
    // No pending changes means that the call saved the new records itself, so its caller need not.
    EXPECT_FALSE(local_->moc()->hasChanges());
    // A store that already has its categories gets no second set: the call returns an empty list
    // and the count stays at 2.
    EXPECT_TRUE(registry().initDefaultCategoryFromConfigToManagedContext(local_->moc()).isEmpty());
    EXPECT_EQ(ContextManagement::categoryCountInManagedContext(local_->moc()), 2);
}

} // namespace
