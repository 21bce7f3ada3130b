/*
 * Checks how store records become dictionaries and how dictionaries are read back into records.
 * The helpers build records with every attribute filled and small hand-made dictionaries; the
 * tests convert them, compare key sets and values, and then read the same input a second time to
 * show that an unchanged file reports no change. One test takes the whole path: record,
 * dictionary, XML, dictionary, record in a second store, save and reopen. Errors that the store
 * reports go to a shell object installed for the length of a test, whose messages are compared as
 * a list.
 */
#include "RecordStoreTestSupport.h"

#include "platform/PropertyList.h"
#include "store/records/FileRepresentation.h"
#include "store/records/ItemType.h"
#include "store/services/ShellServices.h"

#include <QSet>

using namespace storetest;

namespace {

// Records the critical messages the store reports.
class RecordingShell : public ShellServices {
public:
    QStringList messages;
    // Drops the title and keeps the texts in the order they arrive, so a test can compare the full
    // list and notice a missing or additional report.
    void displayCriticalWithTitle(const QString&, const QString& message) override { messages << message; }
};

// Installs the recording shell on construction and withdraws it on destruction, which also happens
// when a failed ASSERT leaves the test early. Declare it before the calls whose messages matter;
// the shared pointer lets the test read them afterwards.
struct ScopedShell {
    std::shared_ptr<RecordingShell> shell = std::make_shared<RecordingShell>();
    ScopedShell() { ShellServices::setInstance(shell); }
    ~ScopedShell() { ShellServices::setInstance(nullptr); }
};

// Gives a value of the attribute's own kind. The seed makes values differ between attributes, so
// swapped ones would be noticed; booleans are the exception and are always true.
QVariant sampleValue(AttributeType type, int seed) {
    switch (type) {
    case AttributeType::String:
        return QStringLiteral("text %1").arg(seed);
    case AttributeType::Integer:
        return QVariant::fromValue<qint64>(seed);
    case AttributeType::Double:
        return seed + 0.25;
    case AttributeType::Boolean:
        return true;
    case AttributeType::Bytes:
        // The length is passed explicitly because the data begins with a zero byte, at which a
        // plain C string would end. The bytes are not valid UTF-8 either, so handling them as text
        // would damage them.
        return QByteArray("\x00\x9f\xff", 3) + QByteArray::number(seed);
    case AttributeType::Date:
        return QDateTime::fromSecsSinceEpoch(1600000000 + seed, Qt::UTC);
    }
    return {};
}

// A record of the entity with every attribute set.
ManagedObjectPtr fullRecord(ManagedObjectContext& context, const QString& entity) {
    ManagedObjectPtr record = context.insertNewObject(entity);
    // Raised before each use, so the first attribute gets seed 1. As all booleans become true, a
    // full CATEGORY starts out with is_smartview set. EXPECT is used because ASSERT cannot return
    // from a function that yields a value.
    int seed = 0;
    for (const AttributeDescription& a : record->entity().attributes())
        EXPECT_TRUE(record->setValue(a.name, sampleValue(a.type, ++seed)));
    return record;
}

QSet<QString> keysOf(const QVariantMap& map) {
    // Held in a variable because both iterators must belong to the same list; two calls to keys()
    // would give iterators into two different lists.
    const QStringList keys = map.keys();
    return QSet<QString>(keys.begin(), keys.end());
}

QSet<QString> allAttributesBut(const ManagedObjectPtr& record, const QStringList& left) {
    // "class" is not an attribute of the record but an entry that the dictionary adds, so it has
    // to be put in by hand.
    QSet<QString> keys{QStringLiteral("class")};
    for (const QString& name : record->entity().attributeNames()) {
        if (!left.contains(name))
            keys.insert(name);
    }
    return keys;
}

ManagedObjectPtr addFieldValue(const ManagedObjectPtr& item, const QString& name, const QByteArray& content) {
    // The value is created in the item's own context, so that both ends of the relationship live
    // in the same one.
    ManagedObjectPtr value = item->managedObjectContext()->insertNewObject(QStringLiteral("FIELD_VALUE"));
    value->setValue(QStringLiteral("FIELD_NAME"), name);
    value->setValue(QStringLiteral("ENC_STRING_CONTENT"), content);
    item->addObject(QStringLiteral("FIELD_VALUES"), value);
    return value;
}

QVariantMap itemDictionary(const QVariantList& fieldValues) {
    QVariantMap dictionary{{QStringLiteral("class"), QStringLiteral("ITEM")},
                           {QStringLiteral("ITEM_ID"), QStringLiteral("ID")}};
    // An empty list leaves the key out altogether, which is how a test describes an item file
    // without field values.
    if (!fieldValues.isEmpty())
        dictionary.insert(QStringLiteral("FIELD_VALUES"), fieldValues);
    return dictionary;
}

QVariantMap fieldDictionary(const QString& name, const QByteArray& content) {
    return {{QStringLiteral("class"), QStringLiteral("FIELD_VALUE")},
            {QStringLiteral("FIELD_NAME"), name},
            {QStringLiteral("ENC_STRING_CONTENT"), content}};
}

} // namespace

// Compares complete key sets, so an attribute that is wrongly written fails as surely as one that
// is wrongly left out.
TEST(FileRepresentation, WhatEachEntityWritesAndLeavesOut) {
    TempStore s;
    ManagedObjectPtr category = fullRecord(*s.context, QStringLiteral("CATEGORY"));
    // fullRecord turned this flag on. Switching it off makes this an ordinary category, while the
    // next record keeps it and stands for a smart view.
    category->setValue(QStringLiteral("is_smartview"), false);
    ManagedObjectPtr smartView = fullRecord(*s.context, QStringLiteral("CATEGORY"));
    ManagedObjectPtr item = fullRecord(*s.context, QStringLiteral("ITEM"));
    ManagedObjectPtr value = fullRecord(*s.context, QStringLiteral("FIELD_VALUE"));
    ManagedObjectPtr definition = fullRecord(*s.context, QStringLiteral("ITEM_FIELD"));
    ManagedObjectPtr type = s.context->insertNewObject(QStringLiteral("TYPE"));
    item->addObject(QStringLiteral("FIELD_VALUES"), value);
    item->setObject(QStringLiteral("CATEGORY"), category);   // to-one: never written
    item->setObject(QStringLiteral("TYPE_REL"), type);       // to-one: never written
    // Only the definition's side is set here; the item is expected to list it under FIELD_REL,
    // which the size check near the end confirms.
    definition->setObject(QStringLiteral("ITEM_REL"), item); // FIELD_REL member

    struct Case {
        const char* name;
        ManagedObjectPtr record;
        QSet<QString> expected;
    };
    // These four keys are written for a smart view only. The ordinary category has values for them
    // too, so their absence comes from the flag and not from empty attributes.
    const QStringList smartViewKeys{"smartview_type", "is_smartview", "search_text", "catID_search"};
    QSet<QString> itemKeys = allAttributesBut(item, {"COUNT", "CURRENT_OPENED_TAB", "CAT_NAME"});
    // Relationships are not among the attribute names, so the two lists of related records are
    // added to the expected keys separately.
    itemKeys << QStringLiteral("FIELD_VALUES") << QStringLiteral("FIELD_REL");
    const Case cases[] = {
        {"category", category, allAttributesBut(category, smartViewKeys)},
        {"smart view", smartView, allAttributesBut(smartView, {})},
        {"item", item, itemKeys},
        {"field value", value, allAttributesBut(value, {"TYPE"})},
        {"field definition", definition, allAttributesBut(definition, {})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<QVariantMap> dictionary = FileRepresentation::toDictionary(c.record);
        ASSERT_TRUE(dictionary.has_value());
        EXPECT_EQ(keysOf(*dictionary), c.expected);
        EXPECT_EQ(dictionary->value(QStringLiteral("class")).toString(), c.record->entityName());
    }
    // Nested field values follow the same rule as a field value converted alone: every attribute
    // except TYPE, plus "class".
    const QVariantMap written = *FileRepresentation::toDictionary(item);
    const QVariantList values = written.value(QStringLiteral("FIELD_VALUES")).toList();
    ASSERT_EQ(values.size(), 1);
    EXPECT_EQ(keysOf(values.front().toMap()), allAttributesBut(value, {"TYPE"}));
    EXPECT_EQ(written.value(QStringLiteral("FIELD_REL")).toList().size(), 1);
    EXPECT_FALSE(FileRepresentation::toDictionary(type).has_value()); // not a file entity
}

// Each part mixes entries that must be applied with entries that must be ignored, then checks both
// the record and the returned flag, which tells whether anything changed.
TEST(FileRepresentation, ReadingSkipsWhatTheFileDoesNotDecide) {
    TempStore s;
    ScopedShell shell;
    // Category: its device and creation date stay; a left-over smart-view text is cleared.
    ManagedObjectPtr category = s.context->insertNewObject(QStringLiteral("CATEGORY"));
    const QDateTime created = QDateTime::fromSecsSinceEpoch(1000, Qt::UTC);
    category->setValue(QStringLiteral("creationDate"), created);
    category->setValue(QStringLiteral("ENCRYPT_DEVICE"), QStringLiteral("OLD"));
    category->setValue(QStringLiteral("search_text"), QStringLiteral("left over"));
    category->setValue(QStringLiteral("is_smartview"), false);
    // Taken from the record itself, so the entries inserted into the copy below are the only
    // differences. The flag is already off at this point, hence no search_text in the file.
    const QVariantMap file = *FileRepresentation::toDictionary(category);
    EXPECT_FALSE(file.contains(QStringLiteral("search_text")));
    QVariantMap incoming = file;
    incoming.insert(QStringLiteral("creationDate"), QDateTime::fromSecsSinceEpoch(2000, Qt::UTC));
    incoming.insert(QStringLiteral("ENCRYPT_DEVICE"), QStringLiteral("NEW"));
    incoming.insert(QStringLiteral("NAME"), QStringLiteral("Bank"));
    incoming.insert(QStringLiteral("ORDER"), QStringLiteral("3")); // wrong kind: ignored, the rest applies
    // NAME is new and search_text gets cleared, so the call reports a change even though ORDER,
    // given as text, is refused.
    EXPECT_TRUE(FileRepresentation::updateFromDictionary(category, incoming));
    EXPECT_EQ(category->stringValue(QStringLiteral("NAME")), QStringLiteral("Bank"));
    EXPECT_FALSE(category->hasValue(QStringLiteral("search_text")));
    EXPECT_FALSE(category->hasValue(QStringLiteral("ORDER")));
    EXPECT_EQ(category->dateValue(QStringLiteral("creationDate")), created);
    EXPECT_EQ(category->stringValue(QStringLiteral("ENCRYPT_DEVICE")), QStringLiteral("OLD"));
    // The dictionary still disagrees with the record on creationDate, ENCRYPT_DEVICE and ORDER.
    // Since those are skipped, they must not count as changes, or each reading would report one.
    EXPECT_FALSE(FileRepresentation::updateFromDictionary(category, incoming)); // nothing new

    // Field value: only its name and content are applied.
    ManagedObjectPtr value = s.context->insertNewObject(QStringLiteral("FIELD_VALUE"));
    // Set to "N" beforehand so that the "Y" from the dictionary would be visible if it were
    // applied.
    value->setValue(QStringLiteral("ATTRIBUTE_1"), QStringLiteral("N"));
    QVariantMap field = fieldDictionary(QStringLiteral("Login"), "x");
    field.insert(QStringLiteral("ATTRIBUTE_1"), QStringLiteral("Y"));
    field.insert(QStringLiteral("ENC_URL"), QByteArray("u"));
    EXPECT_TRUE(FileRepresentation::updateFromDictionary(value, field));
    EXPECT_EQ(value->stringValue(QStringLiteral("ATTRIBUTE_1")), QStringLiteral("N"));
    EXPECT_FALSE(value->hasValue(QStringLiteral("ENC_URL")));

    // Dictionaries of another entity change and create nothing.
    EXPECT_FALSE(FileRepresentation::updateFromDictionary(category, field));
    EXPECT_FALSE(FileRepresentation::updateItemFromDictionary(s.context->insertNewObject(QStringLiteral("ITEM")), field,
                                                              QStringLiteral("C")));
    EXPECT_EQ(FileRepresentation::createFromDictionary(field, *s.context, QStringLiteral("CATEGORY")), nullptr);
    EXPECT_EQ(FileRepresentation::createItemFromDictionary(file, *s.context, QStringLiteral("C")), nullptr);
    // One message for each of the four refused calls, in call order: update category, update item,
    // create category, create item.
    EXPECT_EQ(shell.shell->messages, QStringList({"dict File is no CATEGORY", "dict File is no ITEM",
                                                  "dict File is no CATEGORY", "dict File is no ITEM"}));
}

// Field values are matched by FIELD_NAME. A match is updated, an unknown name is added, and a
// value the file does not mention stays, as long as the file brings field values at all.
TEST(FileRepresentation, ItemReadingMergesFieldValuesByName) {
    TempStore s;
    ManagedObjectPtr item = s.context->insertNewObject(QStringLiteral("ITEM"));
    ManagedObjectPtr login = addFieldValue(item, QStringLiteral("Login"), "old");
    ManagedObjectPtr note = addFieldValue(item, QStringLiteral("Note"), "kept");
    ManagedObjectPtr safebox = s.context->insertNewObject(QStringLiteral("SAFEBOX"));
    item->setObject(QStringLiteral("SAFEBOX"), safebox);
    item->setValue(QStringLiteral("COUNT"), 4);
    item->setValue(QStringLiteral("MODIFIED_DATE"), QDateTime::fromMSecsSinceEpoch(1600000000500, Qt::UTC));

    // Login exists with other content, Password is new to the item, and Note is missing here on
    // purpose.
    QVariantMap dictionary = itemDictionary(
        {fieldDictionary(QStringLiteral("Login"), "new"), fieldDictionary(QStringLiteral("Password"), "pw")});
    dictionary.insert(QStringLiteral("COUNT"), 9);
    dictionary.insert(QStringLiteral("CAT_NAME"), QStringLiteral("FROM FILE"));
    // The same second: not a change for an item.
    dictionary.insert(QStringLiteral("MODIFIED_DATE"), QDateTime::fromSecsSinceEpoch(1600000000, Qt::UTC));
    EXPECT_TRUE(FileRepresentation::updateItemFromDictionary(item, dictionary, QStringLiteral("CAT")));
    // The category name comes from the argument, not from the dictionary, whose "FROM FILE" is
    // ignored. COUNT likewise keeps its 4 against the 9 in the file.
    EXPECT_EQ(item->stringValue(QStringLiteral("CAT_NAME")), QStringLiteral("CAT"));
    EXPECT_EQ(item->integerValue(QStringLiteral("COUNT")), 4);
    // Compares the record itself, not just its content: a deleted and newly created Login would
    // fail here.
    EXPECT_EQ(FileRepresentation::fieldValueForKey(item, QStringLiteral("Login")), login); // updated in place
    EXPECT_EQ(login->bytesValue(QStringLiteral("ENC_STRING_CONTENT")), QByteArray("new"));
    EXPECT_EQ(FileRepresentation::fieldValueForKey(item, QStringLiteral("Note")), note);
    ASSERT_TRUE(FileRepresentation::fieldValueForKey(item, QStringLiteral("Password")));
    // Login updated, Note kept and Password added make 3.
    EXPECT_EQ(item->objects(QStringLiteral("FIELD_VALUES")).size(), 3);
    // Files never carry to-one relationships, so reading one leaves them in place.
    EXPECT_EQ(item->object(QStringLiteral("SAFEBOX")), safebox);
    EXPECT_FALSE(FileRepresentation::updateItemFromDictionary(item, dictionary, QStringLiteral("CAT")));

    // Without field values the item's values go; reading it again changes nothing more.
    EXPECT_TRUE(FileRepresentation::updateItemFromDictionary(item, itemDictionary({}), QStringLiteral("CAT")));
    // A dictionary with no FIELD_VALUES entry empties the list, unlike the earlier one that merely
    // lacked Note. The values are deleted as records and not only detached from the item.
    EXPECT_TRUE(item->objects(QStringLiteral("FIELD_VALUES")).isEmpty());
    EXPECT_TRUE(login->isDeleted());
    EXPECT_FALSE(FileRepresentation::updateItemFromDictionary(item, itemDictionary({}), QStringLiteral("CAT")));
}

// The limit lies between 50 and 51 related records. Beyond it the conversion gives no dictionary
// at all instead of a shortened one.
TEST(FileRepresentation, AnItemWithMoreThanFiftyRelatedRecordsHasNoDictionary) {
    TempStore s;
    ScopedShell shell;
    ManagedObjectPtr item = s.context->insertNewObject(QStringLiteral("ITEM"));
    // Names run from F0 to F49, which makes exactly 50 values; F50 below is the fifty-first.
    for (int i = 0; i < 50; ++i)
        addFieldValue(item, QStringLiteral("F%1").arg(i), "v");
    const std::optional<QVariantMap> fifty = FileRepresentation::toDictionary(item);
    ASSERT_TRUE(fifty.has_value());
    EXPECT_EQ(fifty->value(QStringLiteral("FIELD_VALUES")).toList().size(), 50);
    addFieldValue(item, QStringLiteral("F50"), "v");
    EXPECT_FALSE(FileRepresentation::toDictionary(item).has_value());
    // A single message shows that the conversion with 50 values reported nothing.
    EXPECT_EQ(shell.shell->messages, QStringList({"relatedObjects Number too high"}));
}

TEST(FileRepresentation, RoundTripThroughXmlKeepsEncryptedBytesAndStampedDates) {
    TempStore source;
    ManagedObjectPtr item = fullRecord(*source.context, QStringLiteral("ITEM"));
    // XML property lists keep dates to the whole second, so a current time with milliseconds would
    // not come back equal. timeStamp() cuts them off first.
    item->setValue(QStringLiteral("CREATED_DATE"), FileRepresentation::timeStamp());
    QByteArray secret;
    // Holds each of the 256 byte values once, including zero and bytes that are not valid text, so
    // any conversion to a string on the way would be noticed.
    for (int i = 0; i < 256; ++i)
        secret.append(static_cast<char>(i));
    item->setValue(QStringLiteral("ENC_ITEM_NAME"), secret);
    addFieldValue(item, QStringLiteral("Password"), secret + "tail");
    // One zero byte, with the length given; without it the content would be empty.
    addFieldValue(item, QStringLiteral("Login"), QByteArray("\x00", 1));
    ASSERT_EQ(source.context->save(), ManagedObjectContext::SaveResult::Saved);

    const QVariantMap written = *FileRepresentation::toDictionary(item);
    QString error;
    const std::optional<QByteArray> xml = PropertyList::toXml(written, &error);
    ASSERT_TRUE(xml.has_value()) << error.toStdString();
    const std::optional<QVariant> read = PropertyList::fromData(*xml, &error);
    ASSERT_TRUE(read.has_value()) << error.toStdString();

    // A second store, so nothing can be found there that did not arrive through the XML.
    TempStore target;
    ManagedObjectPtr copy =
        FileRepresentation::createItemFromDictionary(read->toMap(), *target.context, QStringLiteral("CAT"));
    ASSERT_TRUE(copy);
    ASSERT_EQ(target.context->save(), ManagedObjectContext::SaveResult::Saved);
    // The checks use a record fetched after saving and reopening, not `copy`, so they cover what
    // was stored as well as what was read from the dictionary.
    const auto fresh = target.reopen();
    const auto reread = fetch(fresh, QStringLiteral("ITEM"));
    ASSERT_EQ(reread.size(), 1);
    EXPECT_EQ(reread.front()->bytesValue(QStringLiteral("ENC_ITEM_NAME")), secret);
    EXPECT_EQ(FileRepresentation::fieldValueForKey(reread.front(), QStringLiteral("Password"))
                  ->bytesValue(QStringLiteral("ENC_STRING_CONTENT")),
              secret + "tail");
    // Files leave CAT_NAME out, so this value can only come from the argument given at creation.
    EXPECT_EQ(reread.front()->stringValue(QStringLiteral("CAT_NAME")), QStringLiteral("CAT"));
    // Everything the file carries comes back identical.
    EXPECT_EQ(*FileRepresentation::toDictionary(reread.front()), written);
}

TEST(FileRepresentation, TimeStampsAreWholeSecondsTowardZero) {
    struct Case {
        qint64 msecs;
        qint64 seconds;
    };
    // 1900 ms gives 1 because the rest is cut, not rounded. -500 ms separates the two ways of
    // cutting: toward zero gives 0, while rounding down would give -1.
    const Case cases[] = {{1900, 1},
                          {1000, 1},
                          {-500, 0},
                          {1700000000999, 1700000000},
                          {2208988800123, 2208988800}}; // 2040: past the 32-bit limit
    for (const Case& c : cases) {
        SCOPED_TRACE(c.msecs);
        EXPECT_EQ(FileRepresentation::timeStamp(QDateTime::fromMSecsSinceEpoch(c.msecs, Qt::UTC)),
                  QDateTime::fromSecsSinceEpoch(c.seconds, Qt::UTC));
    }
    // Without an argument the current time is used, with the same cut to whole seconds and in UTC.
    const QDateTime now = FileRepresentation::timeStamp();
    EXPECT_EQ(now.time().msec(), 0);
    EXPECT_EQ(now.timeSpec(), Qt::UTC);
}

TEST(FileRepresentation, FontSizesUseTheDesktopRatio) {
    // Reading multiplies by 247 / 340, so a stored size of 340 becomes 247 points. The size is
    // stored as text.
    const QFont read =
        FileRepresentation::fontFromDictionary({{QStringLiteral("fontName"), QStringLiteral("DejaVu Sans")},
                                                {QStringLiteral("fontSize"), QStringLiteral("340")}});
    EXPECT_NEAR(read.pointSizeF(), 247.0, 1e-9);
    EXPECT_EQ(read.family(), QStringLiteral("DejaVu Sans"));
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSizeF(12.5);
    const QVariantMap written = FileRepresentation::fontToDictionary(font);
    // Writing first cuts 12.5 to 12 and then applies the inverse ratio: 12 * 340 / 247 =
    // 16.518219, stored as text with six decimals. A fractional size therefore does not survive a
    // round trip.
    EXPECT_EQ(written.value(QStringLiteral("fontSize")).toString(), QString::asprintf("%f", 12 * 340.0 / 247.0));
    EXPECT_EQ(written.value(QStringLiteral("fontName")).toString(), QStringLiteral("DejaVu Sans"));
}

// A description needs a related TYPE record that has a name. The test adds one piece at a time and
// checks after each step whether a description is available.
TEST(FileRepresentation, KindDescriptionOfATemplate) {
    TempStore s;
    ManagedObjectPtr item = s.context->insertNewObject(QStringLiteral("ITEM"));
    item->setValue(QStringLiteral("ORDER"), 1.0);
    item->setValue(QStringLiteral("XIB_NAME"), QStringLiteral("Login"));
    item->setValue(QStringLiteral("ENC_ITEM_NAME"), QByteArray("x"));
    EXPECT_FALSE(ItemType::typeToDicitonnary(item).has_value()); // no kind
    ManagedObjectPtr type = s.context->insertNewObject(QStringLiteral("TYPE"));
    item->setObject(QStringLiteral("TYPE_REL"), type);
    EXPECT_FALSE(ItemType::typeToDicitonnary(item).has_value()); // a kind without a name
    type->setValue(QStringLiteral("NAME"), QStringLiteral("Web login"));
    const std::optional<QVariantMap> plain = ItemType::typeToDicitonnary(item);
    ASSERT_TRUE(plain.has_value());
    // ORDER and ENC_ITEM_NAME are set on the item but do not appear, and neither does the name of
    // the kind. The description text joins only once the kind has one.
    EXPECT_EQ(keysOf(*plain), QSet<QString>({"class", "XIB_NAME"}));
    type->setValue(QStringLiteral("DESCRIPTION"), QStringLiteral("Sites"));
    EXPECT_EQ(ItemType::typeToDicitonnary(item)->value(QStringLiteral("CONFIG_TYPE_DESCRIPTION")),
              QStringLiteral("Sites"));
    // The identifier is the name of the kind, "Web login", and not the item's XIB_NAME, "Login".
    EXPECT_EQ(ItemType::uniqueIdentifier(item), QStringLiteral("Web login"));
}
