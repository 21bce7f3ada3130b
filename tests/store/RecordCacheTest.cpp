// The context's kept rows, relationship loading and the unsaved changes it merges into fetches give the same
// answers as the database itself once the changes are saved.
#include "RecordStoreTestSupport.h"

#include <functional>

using namespace storetest;

namespace {

const QString kValue = QStringLiteral("FIELD_VALUE");
const QString kName = QStringLiteral("FIELD_NAME");

// Keeps the order of the records it is given, so a comparison with a list of ids checks the sort
// order as well as the membership.
QStringList ids(const QList<ManagedObjectPtr>& records, const QString& attribute = kId) {
    QStringList out;
    for (const ManagedObjectPtr& r : records)
        out << r->stringValue(attribute);
    return out;
}

// Leaves the item unsaved, so the caller decides when it reaches the file. The category is a
// QVariant so that an invalid one can stand for "no value". The checks are EXPECT and not ASSERT
// because an ASSERT can only be used in a function that returns void.
ManagedObjectPtr newItem(ManagedObjectContext& context, const QString& id, const QVariant& category, double order) {
    ManagedObjectPtr item = context.insertNewObject(kItem);
    EXPECT_TRUE(item->setValue(kId, id));
    EXPECT_TRUE(item->setValue(QStringLiteral("CAT_NAME"), category));
    EXPECT_TRUE(item->setValue(QStringLiteral("ORDER"), order));
    return item;
}

// Links the new value through the to-many side of the item and saves nothing, so the value counts
// as an unsaved member until the context is saved.
ManagedObjectPtr newValue(ManagedObjectContext& context, const ManagedObjectPtr& item, const QString& name) {
    ManagedObjectPtr value = context.insertNewObject(kValue);
    EXPECT_TRUE(value->setValue(kName, name));
    EXPECT_TRUE(item->addObject(QStringLiteral("FIELD_VALUES"), value));
    return value;
}

// Sorted by name, so the tests compare which members there are and not the order in which the
// relationship lists them.
QStringList memberNames(const ManagedObjectPtr& item) {
    QStringList names = ids(item->objects(QStringLiteral("FIELD_VALUES")), kName);
    names.sort();
    return names;
}

// A limit or offset left at 0 sets no bound: "all by order" returns all seven records, while
// "page" with limit 3 and offset 2 skips n2 and s3 and returns n1, s1 and s5.
struct Query {
    const char* name;
    Predicate predicate;
    QList<SortDescriptor> sort;
    int limit = 0;
    int offset = 0;
};

} // namespace

// Saved rows, unsaved insertions, changes and deletions together: every query answers before the save exactly as
// the database answers after it.
TEST(RecordCache, UnsavedChangesInFetchesCountsAndMaximaMatchTheSavedAnswer) {
    // The answers are gathered while the second round of changes is still in memory, then the same
    // queries go to a reopened context that has only the file to read from. Any difference means
    // that merging the unsaved changes does not follow the rules of the database.
    TempStore s;
    ManagedObjectContext& context = *s.context;
    ManagedObjectPtr login = context.insertNewObject(QStringLiteral("TYPE"));
    login->setValue(QStringLiteral("NAME"), QStringLiteral("Login"));
    // The null category gives a record without a value. "Ä" and "a" sit beside "A" so that the
    // patterns and the sort by code point have something to tell apart: A is 0x41, a is 0x61 and Ä
    // is 0xC4.
    const struct {
        const char* id;
        const char* category;
        double order;
    } saved[] = {{"s1", "A", 3}, {"s2", "A", 1}, {"s3", "B", 2}, {"s4", nullptr, 5}, {"s5", "Ä", 4}, {"s6", "a", 6}};
    for (const auto& row : saved) {
        // The category goes through UTF-8 because "Ä" takes more than one byte in the source text;
        // the ids are plain ASCII.
        ManagedObjectPtr item =
            newItem(context, QString::fromLatin1(row.id),
                    row.category ? QVariant(QString::fromUtf8(row.category)) : QVariant(), row.order);
        // Wrapping the id in a QByteArray makes == compare the text. Two plain char pointers would
        // be compared by address.
        if (QByteArray(row.id) == "s1" || QByteArray(row.id) == "s4")
            item->setObject(QStringLiteral("TYPE_REL"), login);
    }
    ASSERT_EQ(context.save(), ManagedObjectContext::SaveResult::Saved);

    // Unsaved: two new items, one moved to another category, one renumbered, one deleted.
    newItem(context, QStringLiteral("n1"), QStringLiteral("A"), 2.5)->setObject(QStringLiteral("TYPE_REL"), login);
    newItem(context, QStringLiteral("n2"), QVariant(), 0.5);
    // Looks among saved and unsaved records alike, and gives a null pointer when nothing matches.
    // It can be used between the changes below because none of them touches an id.
    const auto byId = [&](const char* id) {
        return fetch(s.context, kItem, Predicate::equal(kId, QString::fromLatin1(id))).value(0);
    };
    // A saved row that did not match category A now does, so the context has to add it to an
    // answer the file alone would not give.
    byId("s3")->setValue(QStringLiteral("CAT_NAME"), QStringLiteral("A"));
    // The reverse matters here: the saved order 1 would put s2 near the front, but the unsaved 7
    // puts it last and makes it the maximum.
    byId("s2")->setValue(QStringLiteral("ORDER"), 7.0);
    context.deleteObject(byId("s6"));

    const QString cat = QStringLiteral("CAT_NAME");
    const QString order = QStringLiteral("ORDER");
    // The cases cover where memory and SQL could part ways: missing values in comparisons and
    // sorts, case and accents, key paths, and paging. With "range", for example, s4 at exactly 5
    // is in and a record at exactly 1 would be out.
    const Query queries[] = {
        {"all by order", Predicate(), {{order, true}}},
        {"category by order descending", Predicate::equal(cat, QStringLiteral("A")), {{order, false}}},
        {"no category", Predicate::isNull(cat), {{kId, true}}},
        {"not equal keeps no value", Predicate::notEqual(cat, QStringLiteral("A")), {{kId, true}}},
        {"negated list", !Predicate::in(cat, {QStringLiteral("A"), QStringLiteral("B")}), {{kId, true}}},
        {"like ignoring case and accents", Predicate::like(cat, QStringLiteral("a*"), 3), {{kId, true}}},
        {"like exact", Predicate::like(cat, QStringLiteral("a"), 0), {{kId, true}}},
        {"range", Predicate::greaterThan(order, 1) && Predicate::lessThanOrEqual(order, 5), {{order, true}}},
        {"texts by code point, no value first", Predicate(), {{cat, true}, {kId, false}}},
        {"through a relationship",
         Predicate::equal(QStringLiteral("TYPE_REL.NAME"), QStringLiteral("Login")),
         {{kId, true}}},
        {"sorted through a relationship", Predicate(), {{QStringLiteral("TYPE_REL.NAME"), false}, {kId, true}}},
        {"record", Predicate::equalObject(QStringLiteral("TYPE_REL"), login), {{kId, true}}},
        {"page", Predicate(), {{order, true}}, 3, 2},
        {"offset past the end", Predicate(), {{order, true}}, 0, 20},
    };
    struct Answer {
        QStringList fetched;
        qint64 counted = 0;
        QVariant highest;
    };
    // Runs one query in three ways with the same request. A failed count becomes -1 and a failed
    // maximum becomes a text, values that a real answer cannot have; a failed fetch reads as an
    // empty list.
    const auto ask = [](ManagedObjectContext& c, const Query& q) {
        const FetchRequest request{kItem, q.predicate, q.sort, q.limit, q.offset};
        Answer answer;
        answer.fetched = ids(c.executeFetchRequest(request).value_or(QList<ManagedObjectPtr>()));
        answer.counted = c.countForFetchRequest(request).value_or(-1);
        answer.highest = c.maximumForFetchRequest(request, QStringLiteral("ORDER")).value_or(QStringLiteral("failed"));
        return answer;
    };
    // All queries must be asked before the save below, because after it there are no unsaved
    // changes left to merge.
    std::vector<Answer> before;
    for (const Query& q : queries)
        before.push_back(ask(context, q));
    ASSERT_EQ(context.save(), ManagedObjectContext::SaveResult::Saved);
    // A separate context has none of the first one's records in memory, so its answers come from
    // what was saved.
    const auto reopened = s.reopen();
    for (size_t i = 0; i < std::size(queries); ++i) {
        SCOPED_TRACE(queries[i].name);
        const Answer after = ask(*reopened, queries[i]);
        EXPECT_EQ(before[i].fetched, after.fetched);
        EXPECT_EQ(before[i].counted, after.counted);
        EXPECT_EQ(before[i].highest, after.highest);
    }
    // Fixed answers guard against both sides being wrong in the same way. The orders are n2 0.5,
    // s3 2, n1 2.5, s1 3, s5 4, s4 5 and s2 7; s6 is deleted.
    EXPECT_EQ(before[0].fetched, (QStringList{"n2", "s3", "n1", "s1", "s5", "s4", "s2"}));
    // Within category A the orders are 3, 7, 2 and 2.5, so the maximum comes from the unsaved
    // change to s2.
    EXPECT_EQ(before[1].highest, QVariant(7.0));
}

// A change to a record the query reaches through a relationship can change which saved rows match.
TEST(RecordCache, UnsavedChangesOfARelatedRecordAreSeen) {
    TempStore s;
    ManagedObjectPtr type = s.context->insertNewObject(QStringLiteral("TYPE"));
    type->setValue(QStringLiteral("NAME"), QStringLiteral("Login"));
    newItem(*s.context, QStringLiteral("i1"), QStringLiteral("A"), 1)->setObject(QStringLiteral("TYPE_REL"), type);
    ASSERT_EQ(s.context->save(), ManagedObjectContext::SaveResult::Saved);
    const Predicate login = Predicate::equal(QStringLiteral("TYPE_REL.NAME"), QStringLiteral("Login"));
    EXPECT_EQ(count(s.context, kItem, login), 1);
    // Only the TYPE record changes and the item stays untouched, so looking at changed items alone
    // would still find i1 through its saved row.
    type->setValue(QStringLiteral("NAME"), QStringLiteral("Card"));
    EXPECT_EQ(count(s.context, kItem, login), 0);
    // The type was saved as "Login", so undoing its rename makes i1 match again without any change
    // to the item.
    s.context->rollback();
    EXPECT_EQ(ids(fetch(s.context, kItem, login)), QStringList{"i1"});
}

// The members of a to-many relationship follow additions, removals, deletions, saves and rollbacks, whether they
// were loaded for one owner or for a batch of them.
TEST(RecordCache, RelationshipMembersFollowSavesAndRollbacks) {
    TempStore s;
    ManagedObjectContext& context = *s.context;
    ManagedObjectPtr first = newItem(context, QStringLiteral("first"), QStringLiteral("A"), 1);
    ManagedObjectPtr second = newItem(context, QStringLiteral("second"), QStringLiteral("A"), 2);
    for (const char* name : {"login", "password", "url"})
        newValue(context, first, QString::fromLatin1(name));
    newValue(context, second, QStringLiteral("note"));
    ASSERT_EQ(context.save(), ManagedObjectContext::SaveResult::Saved);
    // Drops the test's own handles, so the items used from here on are the ones the fetches
    // return.
    first.reset();
    second.reset();

    // Sorting by id fixes the positions the checks rely on: index 0 is "first" and index 1 is
    // "second". With batch set, the request names the relationship to load for all owners;
    // otherwise the members load when an owner is asked for them.
    const auto reload = [&](const std::shared_ptr<ManagedObjectContext>& c, bool batch) {
        FetchRequest request{kItem, Predicate(), {{kId, true}}};
        if (batch)
            request.relationshipKeyPathsForPrefetching = {QStringLiteral("FIELD_VALUES")};
        return c->executeFetchRequest(request).value_or(QList<ManagedObjectPtr>());
    };
    for (const bool batch : {false, true}) {
        SCOPED_TRACE(batch ? "loaded for the batch" : "loaded per owner");
        // Each pass gets a new view, so the batch pass cannot lean on members the per-owner pass
        // has already loaded.
        const auto view = s.reopen();
        const QList<ManagedObjectPtr> items = reload(view, batch);
        ASSERT_EQ(items.size(), 2);
        EXPECT_EQ(memberNames(items[0]), (QStringList{"login", "password", "url"}));
        EXPECT_EQ(memberNames(items[1]), QStringList{"note"});
    }

    // The members are loaded before the changes below, so the lists already in memory have to be
    // updated and not just read for the first time.
    QList<ManagedObjectPtr> items = reload(s.context, true);
    ManagedObjectPtr login = fetch(s.context, kValue, Predicate::equal(kName, QStringLiteral("login"))).value(0);
    ManagedObjectPtr url = fetch(s.context, kValue, Predicate::equal(kName, QStringLiteral("url"))).value(0);
    ASSERT_TRUE(login && url);
    // Moved to the other item, one deleted, one new.
    ASSERT_TRUE(items[1]->addObject(QStringLiteral("FIELD_VALUES"), login));
    // The record goes from the member list at once, although its row is still in the file until a
    // save.
    context.deleteObject(url);
    newValue(context, items[0], QStringLiteral("pin"));
    // Nothing removed "login" from the first item by hand: a value has one ITEM, so adding it to
    // the second item takes it from the first.
    EXPECT_EQ(memberNames(items[0]), (QStringList{"password", "pin"}));
    EXPECT_EQ(memberNames(items[1]), (QStringList{"login", "note"}));
    // A fresh batch load of the same context sees the same unsaved state.
    EXPECT_EQ(memberNames(reload(s.context, true)[1]), (QStringList{"login", "note"}));

    context.rollback();
    // The fetch after the rollback has to rebuild the lists from saved state: "login" and "url"
    // are back and "pin" is gone.
    items = reload(s.context, true);
    EXPECT_EQ(memberNames(items[0]), (QStringList{"login", "password", "url"}));
    EXPECT_EQ(memberNames(items[1]), QStringList{"note"});

    // The handle taken before the rollback is still usable, because "login" is a saved record; a
    // record that was only inserted would have been detached.
    ASSERT_TRUE(items[1]->addObject(QStringLiteral("FIELD_VALUES"), login));
    newValue(context, items[1], QStringLiteral("pin"));
    ASSERT_EQ(context.save(), ManagedObjectContext::SaveResult::Saved);
    // "url" is still here because its deletion was rolled back and not repeated; only the move of
    // "login" was done again.
    EXPECT_EQ(memberNames(items[0]), (QStringList{"password", "url"}));
    const auto view = s.reopen();
    // Read per owner from a separate context, this checks the saved links and not the lists the
    // first context keeps.
    const QList<ManagedObjectPtr> saved = reload(view, false);
    EXPECT_EQ(memberNames(saved[0]), (QStringList{"password", "url"}));
    EXPECT_EQ(memberNames(saved[1]), (QStringList{"login", "note", "pin"}));
}

// Loading a relationship for owners already held gives each of them the members that loading it one owner at a
// time gives, unsaved changes included; the records it cannot load together are refused without loading anything.
TEST(RecordCache, PrefetchForHeldOwnersEqualsLoadingOneOwnerAtATime) {
    TempStore s;
    ManagedObjectPtr first = newItem(*s.context, QStringLiteral("first"), QStringLiteral("A"), 1);
    ManagedObjectPtr second = newItem(*s.context, QStringLiteral("second"), QStringLiteral("A"), 2);
    newItem(*s.context, QStringLiteral("third"), QStringLiteral("A"), 3);
    for (const char* name : {"login", "password", "url"})
        newValue(*s.context, first, QString::fromLatin1(name));
    newValue(*s.context, second, QStringLiteral("note"));
    ASSERT_EQ(s.context->save(), ManagedObjectContext::SaveResult::Saved);

    // The same unsaved changes in a fresh view: a value moved, one deleted, one added, and a new item.
    const auto changedView = [&](QList<ManagedObjectPtr>* items) {
        // Each call makes its changes in a context of its own, so one view can be loaded together
        // and the other owner by owner without sharing members. The changes are never saved, so
        // both start from the same file.
        const auto view = s.reopen();
        *items = fetch(view, kItem, Predicate(), {{kId, true}});
        EXPECT_EQ(items->size(), 3);
        const auto value = [&](const char* name) {
            return fetch(view, kValue, Predicate::equal(kName, QString::fromLatin1(name))).value(0);
        };
        EXPECT_TRUE(items->at(1)->addObject(QStringLiteral("FIELD_VALUES"), value("login")));
        view->deleteObject(value("url"));
        newValue(*view, items->at(2), QStringLiteral("pin"));
        // This item has no row in the file, so its member can only come from the unsaved changes.
        // It is appended last and therefore has index 3.
        ManagedObjectPtr added = newItem(*view, QStringLiteral("added"), QStringLiteral("A"), 4);
        newValue(*view, added, QStringLiteral("code"));
        items->append(added);
        return view;
    };
    QList<ManagedObjectPtr> oneByOne;
    QList<ManagedObjectPtr> together;
    // The returned contexts stay in named variables while their records are in use.
    const auto firstView = changedView(&oneByOne);
    const auto secondView = changedView(&together);
    QString error;
    ASSERT_TRUE(secondView->prefetch(together, {QStringLiteral("FIELD_VALUES")}, &error)) << error.toStdString();
    // In index order: "first" lost "login" to "second" and "url" to deletion, "third" gained
    // "pin", and the unsaved item has "code".
    const QList<QStringList> expected{{"password"}, {"login", "note"}, {"pin"}, {"code"}};
    for (int i = 0; i < 4; ++i) {
        // The first check compares the two ways of loading, the second pins the answer, so an
        // error common to both ways still shows.
        EXPECT_EQ(memberNames(together[i]), memberNames(oneByOne[i])) << i;
        EXPECT_EQ(memberNames(together[i]), expected[i]) << i;
    }

    // No owners is a valid request with nothing to do, not an error.
    EXPECT_TRUE(secondView->prefetch({}, {QStringLiteral("FIELD_VALUES")}));
    // Fetched from the same view as the owners, so the "mixed entities" case is refused for its
    // entity and not for its context.
    const ManagedObjectPtr value = fetch(secondView, kValue).value(0);
    const struct {
        const char* name;
        QList<ManagedObjectPtr> owners;
        QString relationship;
    } refused[] = {
        {"another context's record", {together[0], oneByOne[1]}, QStringLiteral("FIELD_VALUES")},
        {"mixed entities", {together[0], value}, QStringLiteral("FIELD_VALUES")},
        {"a to-one relationship", {together[0]}, QStringLiteral("TYPE_REL")},
        {"an unknown name", {together[0]}, QStringLiteral("NO_SUCH")},
    };
    for (const auto& c : refused) {
        // Clearing first ensures that the message checked below comes from this call and not from
        // the previous case.
        error.clear();
        EXPECT_FALSE(secondView->prefetch(c.owners, {c.relationship}, &error)) << c.name;
        EXPECT_FALSE(error.isEmpty()) << c.name;
    }
}

// Rows stay in the context when nobody holds them, and are read again once another context saved into the same
// database.
TEST(RecordCache, KeptRowsAreReadAgainAfterAnotherContextSaves) {
    TempStore s;
    newItem(*s.context, QStringLiteral("i1"), QStringLiteral("A"), 1);
    ASSERT_EQ(s.context->save(), ManagedObjectContext::SaveResult::Saved);
    // The fetched list is gone at the end of this statement, so the test holds only a plain
    // address. It is compared and never dereferenced.
    const ManagedObject* kept = fetch(s.context, kItem).value(0).get();
    EXPECT_EQ(fetch(s.context, kItem).value(0).get(), kept);

    const auto other = ManagedObjectContext::create(s.store);
    // Saves through a second context on the same store. The first context has no changes of its
    // own, so a kept row with "A" would be out of date.
    fetch(other, kItem).value(0)->setValue(QStringLiteral("CAT_NAME"), QStringLiteral("B"));
    ASSERT_EQ(other->save(), ManagedObjectContext::SaveResult::Saved);
    EXPECT_EQ(fetch(s.context, kItem).value(0)->stringValue(QStringLiteral("CAT_NAME")), QStringLiteral("B"));
}

// The highest value kept from one question to the next follows every change that can move it.
TEST(RecordCache, TheKeptMaximumFollowsChanges) {
    TempStore s;
    ManagedObjectContext& context = *s.context;
    const QString order = QStringLiteral("ORDER");
    ManagedObjectPtr saved = newItem(context, QStringLiteral("saved"), QStringLiteral("A"), 4);
    newItem(context, QStringLiteral("other"), QStringLiteral("B"), 9);
    ASSERT_EQ(context.save(), ManagedObjectContext::SaveResult::Saved);
    // Only category A counts, so moving a record in or out can change the maximum without its
    // order changing.
    const FetchRequest inA{kItem, Predicate::equal(QStringLiteral("CAT_NAME"), QStringLiteral("A")), {}};
    // What a fetch of the same records gives, looked at one by one.
    const auto expected = [&] {
        // Starts without a value, which compareValues ranks below a number, so the first order
        // found becomes the highest; no matching records leave it without a value.
        QVariant highest;
        for (const ManagedObjectPtr& item : context.executeFetchRequest(inA).value_or(QList<ManagedObjectPtr>()))
            if (Predicate::compareValues(item->value(order), highest, AttributeType::Double) > 0)
                highest = item->value(order);
        return highest;
    };
    // Filled by the second step and used by later ones, so the steps only work in the order
    // listed.
    ManagedObjectPtr fresh;
    ManagedObjectPtr other = fetch(s.context, kItem, Predicate::equal(kId, QStringLiteral("other"))).value(0);
    // After the steps the maximum is, in turn, 4, 6, 9, 9, 9, 6, 4, 1, 1 and 1. The save before
    // the last step matters: without it the rollback would also undo the insertion of "fresh" and
    // the other changes.
    const std::vector<std::pair<const char*, std::function<void()>>> steps = {
        {"saved only", [] {}},
        {"a new item above", [&] { fresh = newItem(context, QStringLiteral("fresh"), QStringLiteral("A"), 6); }},
        {"another category's item moved in", [&] { other->setValue(QStringLiteral("CAT_NAME"), QStringLiteral("A")); }},
        {"another column of the highest changed", [&] { other->setValue(QStringLiteral("ALL_ORDER"), 2.0); }},
        {"another column of a lower one changed", [&] { fresh->setValue(kId, QStringLiteral("fresh again")); }},
        {"the highest moved out", [&] { other->setValue(QStringLiteral("CAT_NAME"), QStringLiteral("B")); }},
        {"the highest lowered", [&] { fresh->setValue(order, 1.0); }},
        {"the highest deleted", [&] { context.deleteObject(saved); }},
        {"saved", [&] { ASSERT_EQ(context.save(), ManagedObjectContext::SaveResult::Saved); }},
        {"raised, then rolled back",
         [&] {
             // The maximum is not asked for between the raise and the rollback, so the next answer
             // must skip 50 and be 1 again.
             fresh->setValue(order, 50.0);
             context.rollback();
         }},
    };
    for (const auto& [name, step] : steps) {
        SCOPED_TRACE(name);
        // The question follows each step directly, so every step starts with a maximum kept from
        // the state before it.
        step();
        EXPECT_EQ(context.maximumForFetchRequest(inA, order), expected());
    }
}
