/*
 * Runs the record store against temporary database files and checks what is kept in memory against
 * what reaches the file. Tests usually insert records through one context, choose when to save,
 * and then read through a reopened context, which has only the file to go by. Where the store must
 * meet a file changed from outside, such as an old schema, a trigger or another version number,
 * plain SQL runs on a separate SQLite connection. The helpers insert without saving, so rollbacks,
 * failed saves and fetches over unsaved records can be tested with the same calls.
 */
#include "RecordStoreTestSupport.h"

#include "common/TestSupport.h"

#include <QDateTime>

#include <sqlite3.h>

#include <thread>

using namespace storetest;

namespace {

// The name is set only when it is not null, so by default NAME has no value; an empty text that is
// not null would still be set.
ManagedObjectPtr newCategory(const std::shared_ptr<ManagedObjectContext>& context, const QString& id, double order,
                             const QString& name = QString()) {
    ManagedObjectPtr category = context->insertNewObject(QStringLiteral("CATEGORY"));
    EXPECT_TRUE(category->setValue(QStringLiteral("categoryId"), id));
    EXPECT_TRUE(category->setValue(QStringLiteral("ORDER"), order));
    if (!name.isNull()) {
        EXPECT_TRUE(category->setValue(QStringLiteral("NAME"), name));
    }
    return category;
}

// A null category text counts as no value, which is how the tests make items that a "no category"
// predicate finds.
ManagedObjectPtr newItem(const std::shared_ptr<ManagedObjectContext>& context, const QString& id,
                         const QString& category) {
    ManagedObjectPtr item = context->insertNewObject(QStringLiteral("ITEM"));
    EXPECT_TRUE(item->setValue(QStringLiteral("ITEM_ID"), id));
    EXPECT_TRUE(item->setValue(QStringLiteral("CAT_NAME"), category));
    return item;
}

// The order of the records is kept, so callers that did not ask for a sort have to sort the result
// before comparing it.
QStringList ids(const QList<ManagedObjectPtr>& records, const QString& attribute) {
    QStringList out;
    for (const ManagedObjectPtr& r : records)
        out << r->stringValue(attribute);
    return out;
}

// Runs SQL on the file through a connection of its own (another process would see the same).
void execOnFile(const QString& path, const char* sql) {
    sqlite3* db = nullptr;
    // ASSERT can be used here because the function returns void; it leaves at once, so no SQL runs
    // on a connection that did not open.
    ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
    // Stays null unless SQLite reports an error, hence the check before it is printed below.
    char* message = nullptr;
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &message);
    EXPECT_EQ(rc, SQLITE_OK) << (message ? message : "");
    // The message is allocated by SQLite and has to go back through its own function, which
    // accepts null.
    sqlite3_free(message);
    // The connection ends here, so it holds no lock on the file when the store uses it next.
    sqlite3_close(db);
}

// The names of the file's indexes on a table.
QStringList indexesOn(const QString& path, const char* table) {
    // A file that cannot be opened or a query that cannot be prepared gives an empty list, so a
    // check that an index is absent means little without another that one is present.
    sqlite3* db = nullptr;
    QStringList names;
    if (sqlite3_open(path.toUtf8().constData(), &db) == SQLITE_OK) {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name = ?", -1, &stmt,
                               nullptr) == SQLITE_OK) {
            // Parameters count from 1, while result columns count from 0. SQLITE_STATIC tells
            // SQLite not to copy the text, so the table name must stay alive until the statement
            // is finalized.
            sqlite3_bind_text(stmt, 1, table, -1, SQLITE_STATIC);
            // The text of a column is only valid until the next step, so each name is copied into
            // a QString inside the loop.
            while (sqlite3_step(stmt) == SQLITE_ROW)
                names << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
        }
        // Must come before the close, because SQLite refuses to close a connection that still has
        // open statements. A null statement, left by a failed prepare, is accepted.
        sqlite3_finalize(stmt);
    }
    // Outside the branch because SQLite can return a handle even when opening fails, and that
    // handle has to be released too.
    sqlite3_close(db);
    return names;
}

} // namespace

TEST(RecordStore, TypedValuesRoundTripThroughTheFile) {
    TempStore s;
    // A whole number of seconds in UTC, so the comparison after reading does not depend on the
    // local time zone.
    const QDateTime created = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
    ManagedObjectPtr item = newItem(s.context, QStringLiteral("A"), QStringLiteral("C"));
    ASSERT_TRUE(item->setValue(QStringLiteral("STATUS"), 3));
    ASSERT_TRUE(item->setValue(QStringLiteral("ORDER"), 2.5));
    ASSERT_TRUE(item->setValue(QStringLiteral("HAS_CUSTOM_BACKGROUND"), true));
    // The length is given because the first byte is zero: without it the array would end there and
    // be empty. The bytes also cover 0xff, which is not valid UTF-8.
    ASSERT_TRUE(item->setValue(QStringLiteral("ENC_ITEM_NAME"), QByteArray("\x00\x01\xff", 3)));
    ASSERT_TRUE(item->setValue(QStringLiteral("CREATED_DATE"), created));
    // A value of the wrong kind or an unknown name changes nothing.
    EXPECT_FALSE(item->setValue(QStringLiteral("STATUS"), QStringLiteral("3")));
    // The quote in the name would end a quoted column name if it reached the SQL; it is refused
    // because no attribute has this name.
    EXPECT_FALSE(item->setValue(QStringLiteral("ORDER\" = 1 --"), 1));
    EXPECT_FALSE(item->setValue(QStringLiteral("ITEM_ID"), 7));
    // The refused calls above leave the record fit to save, with the values set before them.
    ASSERT_EQ(s.context->save(), ManagedObjectContext::SaveResult::Saved);

    // Read through a separate context, so the values below have gone through the file and back.
    const auto again = fetch(s.reopen(), QStringLiteral("ITEM"));
    ASSERT_EQ(again.size(), 1);
    const ManagedObjectPtr& read = again.front();
    EXPECT_EQ(read->stringValue(QStringLiteral("ITEM_ID")), QStringLiteral("A"));
    EXPECT_EQ(read->integerValue(QStringLiteral("STATUS")), 3);
    EXPECT_EQ(read->doubleValue(QStringLiteral("ORDER")), 2.5);
    EXPECT_TRUE(read->boolValue(QStringLiteral("HAS_CUSTOM_BACKGROUND")));
    EXPECT_EQ(read->bytesValue(QStringLiteral("ENC_ITEM_NAME")), QByteArray("\x00\x01\xff", 3));
    EXPECT_EQ(read->dateValue(QStringLiteral("CREATED_DATE")), created);
    EXPECT_FALSE(read->hasValue(QStringLiteral("MODIFIED_DATE")));
}

TEST(RecordStore, FetchSortCountAndDeleteSeeUnsavedChanges) {
    TempStore s;
    // Inserted in an order that matches neither the ids nor ORDER, so the expected lists can only
    // come from sorting.
    newCategory(s.context, QStringLiteral("B"), 1);
    newCategory(s.context, QStringLiteral("A"), 1);
    newCategory(s.context, QStringLiteral("C"), 0);
    // Unsaved inserts are found, in the requested order (equal ORDER falls back to categoryId).
    const QList<SortDescriptor> byOrder{{QStringLiteral("ORDER"), true}, {QStringLiteral("categoryId"), true}};
    // C has order 0 and comes first; A and B both have 1, so their ids decide.
    EXPECT_EQ(ids(fetch(s.context, QStringLiteral("CATEGORY"), Predicate(), byOrder), QStringLiteral("categoryId")),
              QStringList({"C", "A", "B"}));
    ASSERT_EQ(s.context->save(), ManagedObjectContext::SaveResult::Saved);
    // A save with nothing to write has an answer of its own, so callers can tell it from one that
    // wrote.
    EXPECT_EQ(s.context->save(), ManagedObjectContext::SaveResult::NoChanges);

    // The positions are used below: index 0 is C, index 1 is A and index 2 is B.
    const auto all = fetch(s.context, QStringLiteral("CATEGORY"), Predicate(), byOrder);
    // A fetched record is the same object as the one the context already holds.
    EXPECT_EQ(all, fetch(s.context, QStringLiteral("CATEGORY"), Predicate(), byOrder));
    all[0]->setValue(QStringLiteral("ORDER"), 5.0); // C moves last, unsaved
    // The saved row still has order 0, so a sort left to the database alone would keep C in front.
    EXPECT_EQ(ids(fetch(s.context, QStringLiteral("CATEGORY"), Predicate(), byOrder), QStringLiteral("categoryId")),
              QStringList({"A", "B", "C"}));
    s.context->deleteObject(all[1]); // A
    EXPECT_EQ(count(s.context, QStringLiteral("CATEGORY")), 2);
    EXPECT_EQ(count(s.reopen(), QStringLiteral("CATEGORY")), 3); // nothing saved yet
    // Deleted and changed records are kept apart: A is only among the deleted and C only among the
    // updated.
    EXPECT_EQ(s.context->deletedObjects().size(), 1);
    EXPECT_EQ(s.context->updatedObjects().size(), 1);
    ASSERT_EQ(s.context->save(), ManagedObjectContext::SaveResult::Saved);
    // The test still holds the record after its row is gone, but it no longer belongs to a
    // context.
    EXPECT_EQ(all[1]->managedObjectContext(), nullptr);
    EXPECT_EQ(ids(fetch(s.reopen(), QStringLiteral("CATEGORY"), Predicate(), byOrder), QStringLiteral("categoryId")),
              QStringList({"B", "C"}));

    // Limit 1 and offset 1 over B (order 1) and C (order 5): B is skipped and C is the page.
    FetchRequest limited{QStringLiteral("CATEGORY"), Predicate(), byOrder, 1, 1};
    const auto page = s.context->executeFetchRequest(limited);
    ASSERT_TRUE(page.has_value());
    EXPECT_EQ(ids(*page, QStringLiteral("categoryId")), QStringList({"C"}));
    // The count follows the limit and offset: two categories exist, but the page holds one.
    EXPECT_EQ(s.context->countForFetchRequest(limited), 1);
}

TEST(RecordStore, RollbackRestoresMemoryToTheSavedState) {
    TempStore s;
    ManagedObjectPtr kept = newCategory(s.context, QStringLiteral("K"), 1, QStringLiteral("Kept"));
    ASSERT_EQ(s.context->save(), ManagedObjectContext::SaveResult::Saved);
    ManagedObjectPtr added = newCategory(s.context, QStringLiteral("N"), 2);
    kept->setValue(QStringLiteral("NAME"), QStringLiteral("Changed"));
    s.context->rollback();
    // The two kinds of change are undone differently: the inserted record leaves the context,
    // while the changed one stays the same object and gets its saved name back.
    EXPECT_FALSE(s.context->hasChanges());
    EXPECT_EQ(added->managedObjectContext(), nullptr);
    EXPECT_EQ(kept->stringValue(QStringLiteral("NAME")), QStringLiteral("Kept"));
    EXPECT_EQ(count(s.context, QStringLiteral("CATEGORY")), 1);
}

TEST(RecordStore, RelationshipsKeepBothSidesAndApplyDeleteRules) {
    TempStore s;
    ManagedObjectPtr category = newCategory(s.context, QStringLiteral("CAT"), 1);
    ManagedObjectPtr item = newItem(s.context, QStringLiteral("I1"), QStringLiteral("CAT"));
    ManagedObjectPtr other = newItem(s.context, QStringLiteral("I2"), QStringLiteral("CAT"));
    for (const char* name : {"Login", "Password"}) {
        ManagedObjectPtr value = s.context->insertNewObject(QStringLiteral("FIELD_VALUE"));
        value->setValue(QStringLiteral("FIELD_NAME"), QString::fromLatin1(name));
        ASSERT_TRUE(item->addObject(QStringLiteral("FIELD_VALUES"), value));
    }
    // The two items are linked from opposite sides, one added to the category's list and the other
    // given its category, so both directions have to end in the same saved link.
    ASSERT_TRUE(category->addObject(QStringLiteral("ITEMS"), item));
    ASSERT_TRUE(other->setObject(QStringLiteral("CATEGORY"), category));
    EXPECT_EQ(item->objects(QStringLiteral("FIELD_VALUES")).size(), 2);
    // Only the to-many side was set above; the value's own ITEM must have been filled in with it.
    EXPECT_EQ(item->objects(QStringLiteral("FIELD_VALUES")).front()->object(QStringLiteral("ITEM")), item);
    // A record of the wrong entity is refused.
    EXPECT_FALSE(item->setObject(QStringLiteral("CATEGORY"), other));
    ASSERT_EQ(s.context->save(), ManagedObjectContext::SaveResult::Saved);

    auto fresh = s.reopen();
    const auto items = fetch(fresh, QStringLiteral("ITEM"), Predicate::equal(QStringLiteral("ITEM_ID"), "I1"));
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(ids(items.front()->objects(QStringLiteral("FIELD_VALUES")), QStringLiteral("FIELD_NAME")),
              QStringList({"Login", "Password"}));
    const ManagedObjectPtr freshCategory = items.front()->object(QStringLiteral("CATEGORY"));
    ASSERT_TRUE(freshCategory);
    // Both items appear whichever side was used to link them.
    EXPECT_EQ(freshCategory->objects(QStringLiteral("ITEMS")).size(), 2);
    EXPECT_EQ(
        count(fresh, QStringLiteral("FIELD_VALUE"), Predicate::equalObject(QStringLiteral("ITEM"), items.front())), 2);

    // Removing one member detaches it; deleting an item takes its field values with it (cascade); deleting a
    // category leaves its items in place (nullify).
    items.front()->removeObject(QStringLiteral("FIELD_VALUES"),
                                items.front()->objects(QStringLiteral("FIELD_VALUES")).front());
    EXPECT_EQ(items.front()->objects(QStringLiteral("FIELD_VALUES")).size(), 1);
    // One field value is still attached at this point and is deleted with the item; the one
    // removed before is not, as it no longer belongs to the item.
    fresh->deleteObject(items.front());
    fresh->deleteObject(freshCategory);
    // Counts the values that have an item. One is detached and the other deleted, so none is left,
    // and this holds before the save.
    EXPECT_EQ(count(fresh, QStringLiteral("FIELD_VALUE"), Predicate::isNull(QStringLiteral("ITEM")).operator!()), 0);
    ASSERT_EQ(fresh->save(), ManagedObjectContext::SaveResult::Saved);
    auto third = s.reopen();
    EXPECT_EQ(count(third, QStringLiteral("CATEGORY")), 0);
    const auto left = fetch(third, QStringLiteral("ITEM"));
    // The item left is I2: it outlives its category and only loses the link to it.
    ASSERT_EQ(left.size(), 1);
    EXPECT_EQ(left.front()->object(QStringLiteral("CATEGORY")), nullptr);
    EXPECT_EQ(count(third, QStringLiteral("FIELD_VALUE")), 1); // the detached one stays, without item
}

TEST(RecordStore, ValuesThatLookLikeSqlOrWildcardsAreMatchedExactly) {
    TempStore s;
    // The values come with near twins: in an SQL pattern "100%" would also match "1000" and "A_B"
    // would also match "AXB". The others contain quotes, a backslash or pieces of SQL that would
    // change a statement if they were pasted into it.
    const QStringList hostile{QStringLiteral("A'B"),  QStringLiteral("A\"B"),
                              QStringLiteral("100%"), QStringLiteral("1000"),
                              QStringLiteral("A_B"),  QStringLiteral("AXB"),
                              QStringLiteral("A\\B"), QStringLiteral("x' OR '1'='1"),
                              QStringLiteral("%"),    QStringLiteral("'; DROP TABLE ITEM; --")};
    for (const QString& id : hostile)
        newItem(s.context, id, QStringLiteral("C"));
    ASSERT_EQ(s.context->save(), ManagedObjectContext::SaveResult::Saved);
    for (const QString& id : hostile) {
        SCOPED_TRACE(id.toStdString());
        // Exactly one record may match. None would mean that a character was altered on the way,
        // more than one that it was read as a wildcard.
        const auto found = fetch(s.context, QStringLiteral("ITEM"), Predicate::equal(QStringLiteral("ITEM_ID"), id));
        ASSERT_EQ(found.size(), 1);
        EXPECT_EQ(found.front()->stringValue(QStringLiteral("ITEM_ID")), id);
    }
    EXPECT_EQ(count(s.context, QStringLiteral("ITEM"), Predicate::in(QStringLiteral("ITEM_ID"), {"A_B", "100%"})), 2);

    // Patterns: only "*" and "?" are wildcards.
    struct Case {
        const char* pattern;
        int options;
        QStringList expected;
    };
    // "A?B" finds the five values with A, any one character, and B, the backslash included. "A_B"
    // finds only itself, and "a_b" needs the option to match a different case.
    const Case cases[] = {
        {"A_B", 0, {"A_B"}},
        {"100%", 0, {"100%"}},
        {"A?B", 0, {"A'B", "A\"B", "A_B", "AXB", "A\\B"}},
        {"a_b", Predicate::CaseInsensitive, {"A_B"}},
        {"*DROP*", 0, {"'; DROP TABLE ITEM; --"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        QStringList got =
            ids(fetch(s.context, QStringLiteral("ITEM"),
                      Predicate::like(QStringLiteral("ITEM_ID"), QString::fromUtf8(c.pattern), c.options)),
                QStringLiteral("ITEM_ID"));
        // The fetch asks for no sort, so both lists are sorted before they are compared.
        got.sort();
        QStringList expected = c.expected;
        expected.sort();
        EXPECT_EQ(got, expected);
    }
    EXPECT_EQ(count(s.context, QStringLiteral("ITEM")), hostile.size()); // the table is still there
}

TEST(RecordStore, PredicatesOutsideTheSchemaAreRefused) {
    TempStore s;
    newItem(s.context, QStringLiteral("I"), QStringLiteral("C"));
    // The second name closes its quotes and adds a condition that is always true. It is looked up
    // as an attribute name like the others, so it is refused as unknown and never becomes SQL.
    const Predicate refused[] = {
        Predicate::equal(QStringLiteral("NOPE"), QStringLiteral("x")),
        Predicate::equal(QStringLiteral("ITEM_ID\" = \"ITEM_ID\" OR \"1"), QStringLiteral("x")),
        Predicate::equal(QStringLiteral("STATUS"), QStringLiteral("1")),       // text for a number
        Predicate::equal(QStringLiteral("CATEGORY"), QStringLiteral("C")),     // relationship compared with a text
        Predicate::equal(QStringLiteral("ITEM_ID.NAME"), QStringLiteral("x")), // not a relationship
        Predicate::like(QStringLiteral("STATUS"), QStringLiteral("1*")),
    };
    for (const Predicate& p : refused) {
        QString error;
        // A refused request gives no list at all, which callers can tell from an empty list that
        // means nothing matched. The reason is in the error text.
        EXPECT_FALSE(s.context->executeFetchRequest({QStringLiteral("ITEM"), p, {}}, &error).has_value());
        EXPECT_FALSE(error.isEmpty());
    }
    QString error;
    // Counting refuses in the same way as fetching: no number comes back, not zero.
    EXPECT_FALSE(s.context->countForFetchRequest({QStringLiteral("NOT_AN_ENTITY"), Predicate(), {}}, &error));
    // Sort names are checked against the schema too, and leaving out the error argument is
    // allowed.
    EXPECT_FALSE(s.context->executeFetchRequest({QStringLiteral("ITEM"), Predicate(), {{QStringLiteral("x;"), true}}}));
}

TEST(RecordStore, PredicateTable) {
    TempStore s;
    struct Row {
        const char* id;
        const char* category; // nullptr: none
        const char* favorite;
        double order;
    };
    // Row 4 has neither category nor favorite, so each case shows how a missing value is treated.
    // Only row 2 has "N".
    const Row rows[] = {
        {"1", "A", "Y", 1}, {"2", "A", "N", 2}, {"3", "B", "Y", 3}, {"4", nullptr, nullptr, 4}, {"5", "Z", "Y", 5}};
    for (const Row& r : rows) {
        ManagedObjectPtr item =
            newItem(s.context, QString::fromLatin1(r.id), r.category ? QString::fromLatin1(r.category) : QString());
        // Skipping the call leaves IS_FAVORITE without a value, which is different from "N".
        if (r.favorite)
            item->setValue(QStringLiteral("IS_FAVORITE"), QString::fromLatin1(r.favorite));
        item->setValue(QStringLiteral("ORDER"), r.order);
    }
    ASSERT_EQ(s.context->save(), ManagedObjectContext::SaveResult::Saved);
    const QVariantList known{QStringLiteral("A"), QStringLiteral("B")};
    const QString cat = QStringLiteral("CAT_NAME");
    struct Case {
        const char* name;
        Predicate predicate;
        QStringList expected;
    };
    // In "conflicts" the negated list gives 5, whose category is Z, and isNull makes sure of 4.
    // "Range" leaves out 1 and includes 3. An empty list and an empty "or" match nothing, while a
    // default predicate matches every record.
    const Case cases[] = {
        {"equal", Predicate::equal(cat, QStringLiteral("A")), {"1", "2"}},
        {"no value", Predicate::equal(cat, QVariant()), {"4"}},
        {"in and flag", Predicate::in(cat, known) && Predicate::equal(QStringLiteral("IS_FAVORITE"), "Y"), {"1", "3"}},
        {"conflicts", !Predicate::in(cat, known) || Predicate::isNull(cat), {"4", "5"}},
        {"not equal includes no value", Predicate::notEqual(cat, QStringLiteral("A")), {"3", "4", "5"}},
        {"range",
         Predicate::greaterThan(QStringLiteral("ORDER"), 1) && Predicate::lessThanOrEqual(QStringLiteral("ORDER"), 3),
         {"2", "3"}},
        {"empty in", Predicate::in(cat, {}), {}},
        {"empty or", Predicate::orPredicate({}), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Sorting by id gives each case one fixed order to compare with.
        EXPECT_EQ(ids(fetch(s.context, QStringLiteral("ITEM"), c.predicate, {{QStringLiteral("ITEM_ID"), true}}),
                      QStringLiteral("ITEM_ID")),
                  c.expected);
    }
}

TEST(RecordStore, KeyPathsFollowToOneRelationships) {
    // Nothing is saved in this test, so the key paths are followed through records that exist only
    // in memory.
    TempStore s;
    ManagedObjectPtr type = s.context->insertNewObject(QStringLiteral("TYPE"));
    type->setValue(QStringLiteral("NAME"), QStringLiteral("Login"));
    ManagedObjectPtr item = newItem(s.context, QStringLiteral("T1"), QString());
    item->setValue(QStringLiteral("IS_DEFAULT"), QStringLiteral("Y"));
    item->setObject(QStringLiteral("TYPE_REL"), type);
    // This item has no type, so TYPE_REL.NAME leads to no value. It must fail both comparisons and
    // still take part in the sort.
    newItem(s.context, QStringLiteral("T2"), QString())->setValue(QStringLiteral("IS_DEFAULT"), QStringLiteral("Y"));
    const Predicate p = Predicate::equal(QStringLiteral("IS_DEFAULT"), QStringLiteral("Y")) &&
                        (Predicate::equal(QStringLiteral("TYPE_REL.NAME"), QStringLiteral("Login")) ||
                         Predicate::equal(QStringLiteral("TYPE_REL.NAME"), QStringLiteral("Other")));
    // Both items have IS_DEFAULT "Y"; only T1 reaches the name "Login" through its type.
    EXPECT_EQ(ids(fetch(s.context, QStringLiteral("ITEM"), p), QStringLiteral("ITEM_ID")), QStringList({"T1"}));
    // A missing value sorts before any text in ascending order, so descending puts T2, without a
    // type, last. It is not dropped from the list.
    EXPECT_EQ(ids(fetch(s.context, QStringLiteral("ITEM"), Predicate(), {{QStringLiteral("TYPE_REL.NAME"), false}}),
                  QStringLiteral("ITEM_ID")),
              QStringList({"T1", "T2"}));
}

TEST(RecordStore, AFailedSaveWritesNothingAndKeepsTheChangesForTheNextSave) {
    TempStore s;
    ManagedObjectPtr a = newItem(s.context, QStringLiteral("A"), QStringLiteral("C"));
    ASSERT_EQ(s.context->save(), ManagedObjectContext::SaveResult::Saved);
    // Another writer makes every update that sets STATUS to 99 fail inside the transaction.
    execOnFile(s.path, "CREATE TRIGGER refuse BEFORE UPDATE ON ITEM WHEN NEW.STATUS = 99 "
                       "BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    // Taken after the trigger is created, because creating it changes the file as well.
    const QByteArray before = s.fileBytes();

    newItem(s.context, QStringLiteral("B"), QStringLiteral("C")); // written first in the transaction
    // The update of A runs into the trigger, so the save fails after the insertion of B has been
    // carried out.
    a->setValue(QStringLiteral("STATUS"), 99);
    QString error;
    EXPECT_EQ(s.context->save(&error), ManagedObjectContext::SaveResult::Failed);
    // The text raised by the trigger has to reach the caller and not be replaced by a general
    // message.
    EXPECT_TRUE(error.contains(QStringLiteral("refused"))) << error.toStdString();
    // Comparing the bytes shows that the insertion of B was undone together with the failed
    // update, and not left behind half saved.
    EXPECT_EQ(s.fileBytes(), before);
    EXPECT_EQ(count(s.reopen(), QStringLiteral("ITEM")), 1);
    EXPECT_TRUE(s.context->hasChanges());

    execOnFile(s.path, "DROP TRIGGER refuse;");
    // Nothing is set again before this call: the context still holds B and the changed STATUS, and
    // the same changes go through once the trigger is gone.
    EXPECT_EQ(s.context->save(), ManagedObjectContext::SaveResult::Saved);
    auto fresh = s.reopen();
    EXPECT_EQ(count(fresh, QStringLiteral("ITEM")), 2);
    EXPECT_EQ(count(fresh, QStringLiteral("ITEM"), Predicate::equal(QStringLiteral("STATUS"), 99)), 1);
}

TEST(RecordStore, ASaveAskedOnAWorkerThreadRunsOnTheMainThread) {
    TempStore s;
    newItem(s.context, QStringLiteral("W"), QStringLiteral("C"));
    // Starts as Failed, so the Queued checked below can only come from the call on the worker.
    ManagedObjectContext::SaveResult result = ManagedObjectContext::SaveResult::Failed;
    std::thread worker([&] { result = s.context->save(); });
    // Joining first makes the result safe to read here. The main thread is blocked meanwhile, so
    // the queued save cannot have run yet.
    worker.join();
    EXPECT_EQ(result, ManagedObjectContext::SaveResult::Queued);
    EXPECT_TRUE(s.context->hasChanges()); // nothing happened on the worker
    // The save happens only when the main thread gets round to queued work, so the test waits for
    // its effect before reading the file.
    EXPECT_TRUE(testsupport::waitUntil([&] { return !s.context->hasChanges(); }));
    EXPECT_EQ(count(s.reopen(), QStringLiteral("ITEM")), 1);
}

TEST(RecordStore, OlderSchemasAreUpgradedAndNewerOnesRefused) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("old.sqlite"));
    // A file of an earlier version: ITEM without several of today's columns, and no other table.
    execOnFile(path, "CREATE TABLE ITEM (\"_pk\" INTEGER PRIMARY KEY, ITEM_ID TEXT, CAT_NAME TEXT);"
                     "CREATE INDEX ITEM_CAT_NAME_ORDER ON ITEM (CAT_NAME);"
                     "CREATE INDEX ITEM_CAT_NAME_ORDER_LIST ON ITEM (CAT_NAME, ITEM_ID);"
                     "INSERT INTO ITEM VALUES (7, 'OLD', 'C');");
    {
        // The inner block releases this store and its context before the same file is opened with
        // a later model.
        auto store = std::make_shared<RecordStore>(ManagedObjectModel::userModel());
        QString error;
        ASSERT_TRUE(store->open(path, &error)) << error.toStdString();
        auto context = ManagedObjectContext::create(store);
        const auto items = fetch(context, QStringLiteral("ITEM"));
        ASSERT_EQ(items.size(), 1);
        EXPECT_EQ(items.front()->stringValue(QStringLiteral("ITEM_ID")), QStringLiteral("OLD"));
        // This column is not in the table created above, so setting and saving it only works if
        // opening the file has added it.
        items.front()->setValue(QStringLiteral("isPackageFile"), true);
        ManagedObjectPtr next = newItem(context, QStringLiteral("NEW"), QStringLiteral("C"));
        // Row 7 came with the old file, so the next key is 8: numbering goes on from the highest
        // key present.
        EXPECT_EQ(next->primaryKey(), 8);
        EXPECT_EQ(context->save(), ManagedObjectContext::SaveResult::Saved);
        // Zero, and not a refused count, shows that the missing table was created.
        EXPECT_EQ(count(context, QStringLiteral("CATEGORY")), 0);
        // The index of the lists replaces the earlier ones.
        const QStringList indexes = indexesOn(path, "ITEM");
        EXPECT_TRUE(indexes.contains(QStringLiteral("ITEM_CAT_NAME_LISTS"))) << indexes.join(u' ').toStdString();
        EXPECT_TRUE(indexes.contains(QStringLiteral("ITEM_ALL_ORDER_LIST"))) << indexes.join(u' ').toStdString();
        EXPECT_FALSE(indexes.contains(QStringLiteral("ITEM_CAT_NAME_ORDER")));
        EXPECT_FALSE(indexes.contains(QStringLiteral("ITEM_CAT_NAME_ORDER_LIST")));
    }
    // A later version whose upgrade step moves data: it runs once, when a version-1 file is opened.
    const ManagedObjectModel later(QStringLiteral("UserQuiVern"), 2, ManagedObjectModel::userModel().entities(),
                                   {{2, {QStringLiteral("UPDATE ITEM SET STATUS = 1 WHERE STATUS IS NULL")}}});
    // Builds a new store on each call, so each opening looks at the version in the file afresh and
    // decides whether the step has to run.
    const auto openLater = [&] {
        auto store = std::make_shared<RecordStore>(later);
        EXPECT_TRUE(store->open(path));
        return ManagedObjectContext::create(store);
    };
    {
        auto context = openLater();
        // Neither OLD nor NEW was given a STATUS, so the step finds both without one and sets both
        // to 1.
        EXPECT_EQ(count(context, QStringLiteral("ITEM"), Predicate::equal(QStringLiteral("STATUS"), 1)), 2);
        // Clears one STATUS as a marker: a second run of the step would set it to 1 again, and the
        // count of missing values below would be 0 and not 1.
        fetch(context, QStringLiteral("ITEM")).front()->setValue(QStringLiteral("STATUS"), QVariant());
        EXPECT_EQ(context->save(), ManagedObjectContext::SaveResult::Saved);
    }
    // At version 2 the step does not run again.
    EXPECT_EQ(count(openLater(), QStringLiteral("ITEM"), Predicate::isNull(QStringLiteral("STATUS"))), 1);

    // Higher than the version of either model used here, so the file counts as written by a later
    // one.
    execOnFile(path, "PRAGMA user_version = 99;");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    // Closed so that the same QFile can be opened again below and read from its start.
    file.close();
    RecordStore store(ManagedObjectModel::userModel());
    QString error;
    EXPECT_FALSE(store.open(path, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("newer version"))) << error.toStdString();
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Refusing must leave the file as it was, since a program of the newer version may still need
    // it.
    EXPECT_EQ(file.readAll(), before);

    // Not a database at all.
    const QString junk = dir.filePath(QStringLiteral("junk.sqlite"));
    QFile j(junk);
    ASSERT_TRUE(j.open(QIODevice::WriteOnly));
    // An SQLite file starts with a fixed header text, and a run of the same letter is not one.
    j.write(QByteArray(4096, 'x'));
    j.close();
    EXPECT_FALSE(store.open(junk, &error));
    // The store that refused two files must not report itself as open on either.
    EXPECT_FALSE(store.isOpen());
}

// A list read in the order of its sort, walking an index and testing each entry, answers the same records in the
// same order as one looked up through its predicate and sorted: orders missing, tied or out of the list included,
// read whole or on first use, and with unsaved changes.
TEST(RecordStore, AListReadInSortOrderAnswersLikeALookupAndASort) {
    TempStore s;
    const QString allOrder = QStringLiteral("ALL_ORDER");
    // "x" and "nocat" have orders that would place them among the others, so a walk along the
    // order has to test the category of each entry. The tied pair is inserted with B before A, so
    // a lookup that goes category by category meets them the other way round.
    const struct {
        const char* id;
        const char* category;
        QVariant order;
    } rows[] = {{"b2", "B", 2.0},        {"a1", "A", 1.0},       {"x", "X", 0.5},        {"none", "A", QVariant()},
                {"tie-first", "B", 3.0}, {"tie-next", "A", 3.0}, {"nocat", nullptr, 1.5}};
    for (const auto& row : rows) {
        // A null pointer becomes a null text here, which leaves "nocat" without a category.
        ManagedObjectPtr item = newItem(s.context, QString::fromLatin1(row.id), QString::fromLatin1(row.category));
        EXPECT_TRUE(item->setValue(allOrder, row.order));
    }
    ASSERT_EQ(s.context->save(), ManagedObjectContext::SaveResult::Saved);
    // The missing order comes first, and the tie at 3 keeps the order of insertion.
    const QStringList expected{QStringLiteral("none"), QStringLiteral("a1"), QStringLiteral("b2"),
                               QStringLiteral("tie-first"), QStringLiteral("tie-next")};
    const auto context = s.reopen();
    for (const bool onFirstUse : {false, true}) {
        FetchRequest request{kItem,
                             Predicate::in(QStringLiteral("CAT_NAME"), {QStringLiteral("A"), QStringLiteral("B")}),
                             {{allOrder, true}}};
        request.loadRowsOnFirstUse = onFirstUse;
        request.attributesReadAtOnce = {kId, allOrder};
        // Fetched before readInSortOrder is set, so the two requests differ in that flag alone and
        // any difference in the answers comes from it.
        const QStringList lookedUp = ids(fetch(context, request), kId);
        request.readInSortOrder = true;
        EXPECT_EQ(ids(fetch(context, request), kId), lookedUp) << onFirstUse;
        // Comparing with the fixed list as well catches both ways agreeing on a wrong order.
        EXPECT_EQ(lookedUp, expected) << onFirstUse;
    }
    // An unsaved move ahead of the others with an order is seen.
    fetch(context, kItem, Predicate::equal(kId, QStringLiteral("b2"))).value(0)->setValue(allOrder, -1.0);
    FetchRequest request{kItem,
                         Predicate::in(QStringLiteral("CAT_NAME"), {QStringLiteral("A"), QStringLiteral("B")}),
                         {{allOrder, true}}};
    // The saved index still has b2 at 2, so the walk must take the unsaved -1 into account.
    request.readInSortOrder = true;
    // The item without an order stays first even before -1; b2 goes from third place to second.
    EXPECT_EQ(ids(fetch(context, request), kId),
              (QStringList{QStringLiteral("none"), QStringLiteral("b2"), QStringLiteral("a1"),
                           QStringLiteral("tie-first"), QStringLiteral("tie-next")}));
}

TEST(RecordStore, EncryptedValuesUseTheDeviceOfTheirItem) {
    TempStore s;
    // Declared before the object that installs it, so it is destroyed after that one and stays
    // valid for as long as it is in use.
    FakeCipher cipher;
    ManagedObjectPtr item = newItem(s.context, QStringLiteral("E"), QStringLiteral("C"));
    ManagedObjectPtr value = s.context->insertNewObject(QStringLiteral("FIELD_VALUE"));
    // A value without its item has no known key: nothing is stored.
    ScopedCipher installed(&cipher);
    EXPECT_FALSE(value->setEncryptedText(QStringLiteral("ENC_STRING_CONTENT"), QStringLiteral("secret")));
    // The link gives the value access to its item's device, which is why the same call that was
    // refused above succeeds further down.
    item->addObject(QStringLiteral("FIELD_VALUES"), value);

    // Set before anything is encrypted, because the device named here decides the key for the
    // item's own texts and for those of its values.
    item->setValue(QStringLiteral("ENCRYPT_DEVICE"), QStringLiteral("DEVICE-A"));
    ASSERT_TRUE(item->setEncryptedText(QStringLiteral("ENC_ITEM_NAME"), QStringLiteral("Bank")));
    ASSERT_TRUE(value->setEncryptedText(QStringLiteral("ENC_STRING_CONTENT"), QStringLiteral("secret")));
    // The stored bytes must differ from the plain text; reading it back alone would not show that
    // it was encrypted.
    EXPECT_NE(value->bytesValue(QStringLiteral("ENC_STRING_CONTENT")), QByteArray("secret"));
    EXPECT_EQ(value->decryptedText(QStringLiteral("ENC_STRING_CONTENT")), QStringLiteral("secret"));
    EXPECT_EQ(item->decryptedText(QStringLiteral("ENC_ITEM_NAME")), QStringLiteral("Bank"));

    // A device whose key is not loaded: the value cannot be read, and a new one is refused, not erased.
    const QByteArray stored = value->bytesValue(QStringLiteral("ENC_STRING_CONTENT"));
    cipher.keys.remove(QStringLiteral("DEVICE-A"));
    // No text at all, not an empty one, so a caller can tell "cannot be read" from "nothing
    // stored".
    EXPECT_EQ(value->decryptedText(QStringLiteral("ENC_STRING_CONTENT")), std::nullopt);
    EXPECT_FALSE(value->setEncryptedText(QStringLiteral("ENC_STRING_CONTENT"), QStringLiteral("other")));
    // The refusal leaves the old bytes alone, so the text can be read again once the key is back.
    EXPECT_EQ(value->bytesValue(QStringLiteral("ENC_STRING_CONTENT")), stored);

    // Categories use the built-in device; an empty text removes the value.
    ManagedObjectPtr category = newCategory(s.context, QStringLiteral("P"), 1);
    ASSERT_TRUE(category->setEncryptedText(QStringLiteral("ENC_PASSWORD_TYPE"), QStringLiteral("FourDigitController")));
    // The expected bytes come from encrypting the same text for the built-in device. The category
    // was given no device of its own.
    EXPECT_EQ(category->bytesValue(QStringLiteral("ENC_PASSWORD_TYPE")),
              *cipher.encryptText(QStringLiteral("FourDigitController"), QStringLiteral("TYYU-JWB")));
    // Clearing is not a refused write: it succeeds and leaves no value, not an encrypted empty
    // text.
    ASSERT_TRUE(category->setEncryptedText(QStringLiteral("ENC_PASSWORD_TYPE"), QString()));
    EXPECT_FALSE(category->hasValue(QStringLiteral("ENC_PASSWORD_TYPE")));
}

TEST(RecordStore, AttributeListsIgnoreTheGivenNames) {
    TempStore s;
    ManagedObjectPtr value = s.context->insertNewObject(QStringLiteral("FIELD_VALUE"));
    // The first list names attributes to leave out and the second relationships. With ITEM in the
    // second, only the two attributes not listed remain.
    EXPECT_EQ(value->objectAttributesIgnoringAttributesList(
                  {QStringLiteral("TYPE"), QStringLiteral("ENC_URL"), QStringLiteral("ENC_JAVA_PATH"),
                   QStringLiteral("DATE_CONTENT"), QStringLiteral("ATTRIBUTE_1"), QStringLiteral("TYPE_GROUP")},
                  {QStringLiteral("ITEM")}),
              QStringList({"FIELD_NAME", "ENC_STRING_CONTENT"}));
    // With every attribute ignored and no relationship named, ITEM is all that is left, so
    // relationships are part of the answer unless they are listed.
    EXPECT_EQ(value->objectAttributesIgnoringAttributesList(value->entity().attributeNames(), {}),
              QStringList({"ITEM"}));
}
