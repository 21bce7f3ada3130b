// Fetches that leave rows to be read on first use: the records answer exactly as whole ones would, whatever is
// asked of them first, and a row that went away or a context that is gone leaves them readable.
#include "RecordStoreTestSupport.h"

using namespace storetest;

namespace {

const QString kCategory = QStringLiteral("CAT_NAME");
const QString kOrder = QStringLiteral("ORDER");
const QString kDescription = QStringLiteral("DESCRIPTION");

// `count` saved items in category "A" (ids "i0"…, descending order so that the answer's order is not the keys'),
// each with a description and one field value.
void saveItems(ManagedObjectContext& context, int count) {
    for (int i = 0; i < count; ++i) {
        ManagedObjectPtr item = context.insertNewObject(kItem);
        item->setValue(kId, QStringLiteral("i%1").arg(i));
        item->setValue(kCategory, QStringLiteral("A"));
        item->setValue(kOrder, double(count - i));
        item->setValue(kDescription, QStringLiteral("about %1").arg(i));
        ManagedObjectPtr value = context.insertNewObject(QStringLiteral("FIELD_VALUE"));
        value->setValue(QStringLiteral("FIELD_NAME"), QStringLiteral("f%1").arg(i));
        item->addObject(QStringLiteral("FIELD_VALUES"), value);
    }
    ASSERT_EQ(context.save(), ManagedObjectContext::SaveResult::Saved);
}

FetchRequest onFirstUse(const QStringList& atOnce = {kId}) {
    FetchRequest request{kItem, Predicate::equal(kCategory, QStringLiteral("A")), {{kOrder, true}}};
    request.loadRowsOnFirstUse = true;
    request.attributesReadAtOnce = atOnce;
    return request;
}

// Every attribute of every record, by attribute name, as text.
QStringList everything(const QList<ManagedObjectPtr>& records) {
    QStringList out;
    for (const ManagedObjectPtr& record : records) {
        for (const AttributeDescription& attribute : record->entity().attributes())
            out << attribute.name + QLatin1Char('=') + record->value(attribute.name).toString();
    }
    return out;
}

} // namespace

// More records than one batch of rows, read from the middle first, then in any order: the same answer as a whole
// fetch in another view, relationships included.
TEST(RowsOnFirstUse, RecordsAnswerLikeWholeOnes) {
    TempStore s;
    saveItems(*s.context, 300);
    const auto lazy = s.reopen();
    const QList<ManagedObjectPtr> records = fetch(lazy, onFirstUse({kId, kOrder}));
    const QList<ManagedObjectPtr> whole =
        fetch(s.reopen(), kItem, Predicate::equal(kCategory, QStringLiteral("A")), {{kOrder, true}});
    ASSERT_EQ(records.size(), 300);
    EXPECT_EQ(records.first()->stringValue(kId), QStringLiteral("i299"));
    EXPECT_EQ(records[150]->stringValue(kDescription), whole[150]->stringValue(kDescription));
    EXPECT_EQ(records[10]->objects(QStringLiteral("FIELD_VALUES")).value(0)->stringValue(QStringLiteral("FIELD_NAME")),
              QStringLiteral("f289"));
    EXPECT_EQ(everything(records), everything(whole));
    EXPECT_EQ(fetch(lazy, onFirstUse()).value(42).get(), records[42].get()); // asking again gives the same objects
}

// A whole fetch, or a relationship, that reaches a record still waiting for its row gives the same record, whole.
TEST(RowsOnFirstUse, WholeFetchesAndRelationshipsReachTheSameRecords) {
    TempStore s;
    saveItems(*s.context, 3);
    const auto lazy = s.reopen();
    const QList<ManagedObjectPtr> records = fetch(lazy, onFirstUse());
    ASSERT_EQ(records.size(), 3);
    const ManagedObjectPtr fetched = fetch(lazy, kItem, Predicate::equal(kId, QStringLiteral("i1"))).value(0);
    EXPECT_EQ(fetched.get(), records[1].get());
    EXPECT_EQ(records[1]->stringValue(kDescription), QStringLiteral("about 1"));
    const ManagedObjectPtr value =
        fetch(lazy, QStringLiteral("FIELD_VALUE"), Predicate::equal(QStringLiteral("FIELD_NAME"), QStringLiteral("f0")))
            .value(0);
    ASSERT_TRUE(value);
    EXPECT_EQ(value->object(QStringLiteral("ITEM")).get(), records[2].get());
    EXPECT_EQ(records[2]->stringValue(kDescription), QStringLiteral("about 0"));
}

// Changing or deleting a record that was never read keeps the rest of its row: only the change is written.
TEST(RowsOnFirstUse, ChangesAndDeletionsOfWaitingRecordsKeepTheirRows) {
    TempStore s;
    saveItems(*s.context, 4);
    const auto lazy = s.reopen();
    QList<ManagedObjectPtr> records = fetch(lazy, onFirstUse());
    ASSERT_EQ(records.size(), 4);
    ASSERT_TRUE(records[0]->setValue(kOrder, 99.0));
    lazy->deleteObject(records[1]);
    ASSERT_EQ(lazy->save(), ManagedObjectContext::SaveResult::Saved);

    const auto check = s.reopen();
    const ManagedObjectPtr changed = fetch(check, kItem, Predicate::equal(kId, QStringLiteral("i3"))).value(0);
    ASSERT_TRUE(changed);
    EXPECT_EQ(changed->doubleValue(kOrder), 99.0);
    EXPECT_EQ(changed->stringValue(kDescription), QStringLiteral("about 3"));
    EXPECT_EQ(changed->stringValue(kCategory), QStringLiteral("A"));
    EXPECT_EQ(changed->objects(QStringLiteral("FIELD_VALUES")).size(), 1);
    EXPECT_TRUE(fetch(check, kItem, Predicate::equal(kId, QStringLiteral("i2"))).isEmpty());
    EXPECT_EQ(count(check, QStringLiteral("FIELD_VALUE")), 3); // the deleted item's value went with it

    // Rolling back a change of a record read on first use gives back its saved row.
    records = fetch(lazy, onFirstUse());
    ASSERT_EQ(records.size(), 3);
    ASSERT_TRUE(records[0]->setValue(kDescription, QStringLiteral("changed")));
    lazy->rollback();
    EXPECT_EQ(records[0]->stringValue(kDescription), QStringLiteral("about 1"));
}

// A row read after another view changed it gives the newest values; a row deleted meanwhile, or a context gone,
// leaves the values read at once and no others.
TEST(RowsOnFirstUse, RowsChangedOrGoneBeforeTheFirstUse) {
    TempStore s;
    saveItems(*s.context, 3);
    auto lazy = s.reopen();
    const QList<ManagedObjectPtr> records = fetch(lazy, onFirstUse());
    ASSERT_EQ(records.size(), 3);

    fetch(s.context, kItem, Predicate::equal(kId, QStringLiteral("i2")))
        .value(0)
        ->setValue(kDescription, QStringLiteral("newer"));
    s.context->deleteObject(fetch(s.context, kItem, Predicate::equal(kId, QStringLiteral("i1"))).value(0));
    ASSERT_EQ(s.context->save(), ManagedObjectContext::SaveResult::Saved);

    EXPECT_EQ(records[0]->stringValue(kDescription), QStringLiteral("newer"));
    EXPECT_EQ(records[1]->stringValue(kId), QStringLiteral("i1"));
    EXPECT_FALSE(records[1]->hasValue(kDescription));

    const QList<ManagedObjectPtr> orphans = fetch(s.reopen(), onFirstUse());
    ASSERT_EQ(orphans.size(), 2); // its context is gone once the list is returned
    EXPECT_EQ(orphans[0]->managedObjectContext(), nullptr);
    EXPECT_EQ(orphans[0]->stringValue(kId), QStringLiteral("i2"));
    EXPECT_FALSE(orphans[0]->hasValue(kDescription));
}

// With unsaved changes the answer comes whole and sees them; an unknown attribute is refused.
TEST(RowsOnFirstUse, UnsavedChangesAndRefusedRequests) {
    TempStore s;
    saveItems(*s.context, 2);
    fetch(s.context, kItem, Predicate::equal(kId, QStringLiteral("i0"))).value(0)->setValue(kOrder, 0.5);
    ManagedObjectPtr added = s.context->insertNewObject(kItem);
    added->setValue(kId, QStringLiteral("new"));
    added->setValue(kCategory, QStringLiteral("A"));
    added->setValue(kOrder, 1.5);
    QStringList order;
    for (const ManagedObjectPtr& record : fetch(s.context, onFirstUse()))
        order << record->stringValue(kId) + QLatin1Char('/') + record->stringValue(kDescription);
    EXPECT_EQ(order, (QStringList{QStringLiteral("i0/about 0"), QStringLiteral("i1/about 1"), QStringLiteral("new/")}));

    QString error;
    EXPECT_FALSE(s.reopen()->executeFetchRequest(onFirstUse({QStringLiteral("NO_SUCH")}), &error).has_value());
    EXPECT_TRUE(error.contains(QStringLiteral("NO_SUCH")));
}

// A row that cannot be read when first asked for (the database is closed) is not made up: the value is unknown,
// a change is refused, and once the database is back the row is read.
TEST(RowsOnFirstUse, ARowThatCannotBeReadIsAskedForAgain) {
    TempStore s;
    saveItems(*s.context, 2);
    auto store = std::make_shared<RecordStore>(ManagedObjectModel::userModel());
    ASSERT_TRUE(store->open(s.path));
    const auto context = ManagedObjectContext::create(store);
    const QList<ManagedObjectPtr> records = fetch(context, onFirstUse());
    ASSERT_EQ(records.size(), 2);

    store->close();
    EXPECT_EQ(records[0]->stringValue(kId), QStringLiteral("i1")); // read at once
    EXPECT_FALSE(records[0]->hasValue(kDescription));
    EXPECT_FALSE(records[0]->setValue(kDescription, QStringLiteral("lost")));
    EXPECT_FALSE(records[0]->isRowLoaded());

    ASSERT_TRUE(store->open(s.path));
    EXPECT_EQ(records[0]->stringValue(kDescription), QStringLiteral("about 1"));
    EXPECT_EQ(records[1]->stringValue(kDescription), QStringLiteral("about 0"));
    EXPECT_FALSE(context->hasChanges());
}

// The texts read with the keys come back byte for byte whatever the rows before them held: a text equal to a recent
// one is shared, one that differs by a byte, a length or a letter outside ASCII is not, and no value stays apart
// from an empty text. A shorter answer of the same select after a long one reads as well.
TEST(RowsOnFirstUse, TextsReadAtOnceAreEachRowsOwn) {
    const QString longText = QString(70, u'x');
    const QVariant none;
    // Device texts in the answer's order: repeats, near misses, non-ASCII bytes before and after an eight-byte
    // boundary, more distinct texts than are remembered, then the first one again.
    const QList<QVariant> devices = {
        QStringLiteral("DEVICE-A"),
        QStringLiteral("DEVICE-A"),
        QStringLiteral("DEVICE-B"),
        QStringLiteral("DEVICE-AB"),
        QStringLiteral("DEVICE-A"),
        QString(QLatin1String("")),
        none,
        QStringLiteral("DÉVICE-A"),
        QStringLiteral("DEVICE-A\u00e9"),
        longText,
        longText + u'y',
        QStringLiteral("d0"),
        QStringLiteral("d1"),
        QStringLiteral("d2"),
        QStringLiteral("d3"),
        QStringLiteral("d4"),
        QStringLiteral("d5"),
        QStringLiteral("d6"),
        QStringLiteral("d7"),
        QStringLiteral("d8"),
        QStringLiteral("DEVICE-A"),
        QStringLiteral("日本-A"),
        QStringLiteral("abcdefgh€"),
        QStringLiteral("d0"),
    };
    TempStore s;
    QStringList ids;
    for (int i = 0; i < devices.size(); ++i) {
        // Unique identifiers (more than the reader keeps looking up), a few of them not ASCII.
        ids << (i % 7 == 3 ? QStringLiteral("ïd-%1-€").arg(i) : QStringLiteral("ID-%1-0123456789").arg(i));
        ManagedObjectPtr item = s.context->insertNewObject(kItem);
        item->setValue(kId, ids.last());
        item->setValue(kCategory, QStringLiteral("A"));
        item->setValue(kOrder, double(i));
        item->setValue(QStringLiteral("ENCRYPT_DEVICE"), devices[i]);
    }
    ManagedObjectPtr other = s.context->insertNewObject(kItem);
    other->setValue(kId, QStringLiteral("B-only"));
    other->setValue(kCategory, QStringLiteral("B"));
    other->setValue(QStringLiteral("ENCRYPT_DEVICE"), QStringLiteral("DEVICE-Z"));
    ASSERT_EQ(s.context->save(), ManagedObjectContext::SaveResult::Saved);

    const auto lazy = s.reopen();
    const QStringList atOnce{kId, QStringLiteral("ENCRYPT_DEVICE"), kOrder};
    const QList<ManagedObjectPtr> records = fetch(lazy, onFirstUse(atOnce));
    ASSERT_EQ(records.size(), devices.size());
    for (int i = 0; i < devices.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_FALSE(records[i]->isRowLoaded());
        EXPECT_EQ(records[i]->stringValue(kId), ids[i]);
        const QVariant device = records[i]->value(QStringLiteral("ENCRYPT_DEVICE"));
        EXPECT_EQ(device.isValid(), devices[i].isValid());
        EXPECT_EQ(device.toString(), devices[i].toString());
        EXPECT_EQ(records[i]->doubleValue(kOrder), double(i));
    }
    EXPECT_FALSE(records[0]->isRowLoaded()); // nothing above read a row

    FetchRequest shorter = onFirstUse(atOnce);
    shorter.predicate = Predicate::equal(kCategory, QStringLiteral("B"));
    const QList<ManagedObjectPtr> few = fetch(lazy, shorter);
    ASSERT_EQ(few.size(), 1);
    EXPECT_EQ(few[0]->stringValue(kId), QStringLiteral("B-only"));
    EXPECT_EQ(few[0]->stringValue(QStringLiteral("ENCRYPT_DEVICE")), QStringLiteral("DEVICE-Z"));
    EXPECT_FALSE(few[0]->hasValue(kOrder));
}

// Records alive before the answer keep their place and their values among the new ones; a new record is found again
// by its key while anything holds it, and is let go once nothing does and the rows the context kept are outdated.
TEST(RowsOnFirstUse, NewRecordsAreRegisteredAndReleased) {
    TempStore s;
    saveItems(*s.context, 5);
    const auto lazy = s.reopen();
    QList<ManagedObjectPtr> whole = fetch(lazy, kItem, Predicate::equal(kId, QStringLiteral("i2")));
    ASSERT_EQ(whole.size(), 1);
    ASSERT_TRUE(whole[0]->setValue(kDescription, QStringLiteral("changed, not saved")));
    lazy->rollback(); // alive and clean: the list may read it
    ASSERT_TRUE(whole[0]->setValue(kOrder, 2.5));
    ASSERT_EQ(lazy->save(), ManagedObjectContext::SaveResult::Saved);

    QList<ManagedObjectPtr> records = fetch(lazy, onFirstUse({kId, kOrder}));
    ASSERT_EQ(records.size(), 5);
    QStringList order;
    for (const ManagedObjectPtr& record : records)
        order << record->stringValue(kId) + QLatin1Char('@') + QString::number(record->doubleValue(kOrder));
    EXPECT_EQ(order, (QStringList{QStringLiteral("i4@1"), QStringLiteral("i3@2"), QStringLiteral("i2@2.5"),
                                  QStringLiteral("i1@4"), QStringLiteral("i0@5")}));
    EXPECT_EQ(records[2].get(), whole[0].get());
    EXPECT_TRUE(records[2]->isRowLoaded());
    EXPECT_FALSE(records[3]->isRowLoaded());
    EXPECT_EQ(lazy->objectWithKey(kItem, records[3]->primaryKey()).get(), records[3].get());

    const std::weak_ptr<ManagedObject> dropped = records[4];
    records.clear();
    whole.clear();
    EXPECT_FALSE(dropped.expired()); // the context keeps the rows it read until they may be outdated
    const auto writer = ManagedObjectContext::create(lazy->recordStore());
    fetch(writer, kItem, Predicate::equal(kId, QStringLiteral("i4"))).value(0)->setValue(kOrder, 0.5);
    ASSERT_EQ(writer->save(), ManagedObjectContext::SaveResult::Saved);
    records = fetch(lazy, onFirstUse({kId, kOrder}));
    EXPECT_TRUE(dropped.expired());
    ASSERT_EQ(records.size(), 5);
    EXPECT_EQ(records[0]->doubleValue(kOrder), 0.5);
    EXPECT_EQ(records[4]->stringValue(kId), QStringLiteral("i0"));
    EXPECT_EQ(records[4]->stringValue(kDescription), QStringLiteral("about 0"));
}
