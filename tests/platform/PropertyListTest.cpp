/*
 * Checks that PropertyList turns QVariant values into XML property lists and back, and that it
 * reads the binary form as well. Values go through toXml and fromData in memory, or through
 * writeFile and readFile on disk; a refusal has to come back as an empty result, in most cases
 * with an error text. The helpers build documents of a chosen nesting depth, so that the limit
 * maxDepth can be tested from both sides in both formats.
 */
#include "common/FileHelpers.h"

#include "platform/PropertyList.h"

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QPoint>
#include <QTemporaryDir>
#include <QVariantHash>

#include <gtest/gtest.h>

#include <limits>

namespace {

// Writes the value as XML and reads it back at once. A failure is recorded with EXPECT and gives
// an invalid QVariant, so the caller's table goes on with its next case instead of stopping.
QVariant roundTrip(const QVariant& value) {
    QString error;
    const auto xml = PropertyList::toXml(value, &error);
    EXPECT_TRUE(xml.has_value()) << error.toStdString();
    if (!xml)
        return {};
    const auto back = PropertyList::fromData(*xml, &error);
    EXPECT_TRUE(back.has_value()) << error.toStdString();
    return back.value_or(QVariant());
}

// The depth counts the arrays themselves: nested(2) holds one array with an empty array inside.
// The text is built by repetition and not by recursion, so even 100000 levels cost no stack here.
QByteArray nested(int depth) {
    return "<plist version=\"1.0\">" + QByteArray("<array>").repeated(depth) + QByteArray("</array>").repeated(depth) +
           "</plist>";
}

// A binary property list whose objects 0..depth-1 are arrays holding `refsPerArray` references to the next
// object; the last object is an empty array (or, with `cycle`, refers back to object 0).
QByteArray binaryChain(int depth, int refsPerArray, bool cycle = false) {
    // The parts follow the order of the binary format: an 8-byte header, the objects, a table with
    // the offset of each object, and a 32-byte trailer. With depth 3 and one reference each, the
    // objects start at 8, 13, 18 and 23, the table starts at 24 and the whole is 72 bytes long.
    QByteArray body("bplist00");
    QList<quint32> offsets;
    // Appends the low 32 bits with the highest byte first, as the format stores its numbers.
    // References and offsets both take four bytes, which the two size bytes in the trailer must
    // match.
    auto be32 = [](QByteArray& out, quint64 v) {
        for (int shift = 24; shift >= 0; shift -= 8)
            out.append(char((v >> shift) & 0xFF));
    };
    for (int i = 0; i < depth; ++i) {
        offsets.append(quint32(body.size()));
        // The high half of the marker says array and the low half holds the count. This works for
        // up to 14 references, since 15 there announces a separate count object.
        body.append(char(0xA0 | refsPerArray));
        for (int r = 0; r < refsPerArray; ++r)
            be32(body, quint64(i + 1));
    }
    offsets.append(quint32(body.size()));
    if (cycle) {
        body.append(char(0xA1));
        be32(body, 0);
    } else {
        body.append(char(0xA0));
    }
    const quint64 table = quint64(body.size());
    for (quint32 offset : offsets)
        be32(body, offset);
    // The trailer has to be exactly 32 bytes, because a reader finds it from the end of the data:
    // 6 zero bytes, the two sizes, then three 8-byte numbers for the object count, the root object
    // and the position of the table.
    body.append(QByteArray(6, '\0'));
    body.append(char(4)).append(char(4));
    auto be64 = [&](quint64 v) {
        be32(body, v >> 32);
        be32(body, v & 0xFFFFFFFF);
    };
    be64(quint64(offsets.size()));
    be64(0);
    be64(table);
    return body;
}

} // namespace

TEST(PropertyList, EveryTypeRoundTripsWithItsReadType) {
    // The 999 milliseconds show that the fraction is cut off and not rounded: 10:20:30.999 comes
    // back as 10:20:30.
    const QDateTime moment(QDate(2014, 3, 1), QTime(10, 20, 30, 999), Qt::UTC);
    // The length is given because the bytes contain NULs, at which a plain C string would end.
    const QByteArray bytes("\x00\x01\xff\x00z", 5);
    const QVariantMap nestedMap{{QStringLiteral("list"), QVariantList{qint64(1), QVariantMap{{"k", "v"}}}},
                                {QStringLiteral("empty"), QVariantMap()},
                                {QStringLiteral("none"), QVariantList()}};
    // The value read back can have another type than the one written. Integers come back as
    // qint64, a float as double, a string list as QVariantList, a hash as QVariantMap, and a plain
    // day as midnight UTC.
    const struct {
        const char* name;
        QVariant in;
        QVariant out;
    } cases[] = {
        {"non-ASCII text", QStringLiteral("Grüße ✓ 日本 😀"), QStringLiteral("Grüße ✓ 日本 😀")},
        {"markup characters", QStringLiteral("<a href=\"x\">&amp;</a> '\t\r\n"),
         QStringLiteral("<a href=\"x\">&amp;</a> '\t\r\n")},
        {"empty text", QString(""), QString("")},
        {"negative int", -5, qint64(-5)},
        {"zero", 0, qint64(0)},
        {"smallest qint64", std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::min()},
        {"largest qint64", std::numeric_limits<qint64>::max(), std::numeric_limits<qint64>::max()},
        {"uint", 42u, qint64(42)},
        {"qulonglong", qulonglong(1) << 62, qint64(1) << 62},
        {"real", 0.1, 0.1},
        {"tiny real", -1e-300, -1e-300},
        {"float", 1.5f, 1.5},
        {"true", true, true},
        {"false", false, false},
        {"date cut to whole seconds", moment, QDateTime(QDate(2014, 3, 1), QTime(10, 20, 30), Qt::UTC)},
        {"date before 2001", QDateTime(QDate(1990, 6, 15), QTime(1, 2, 3), Qt::UTC),
         QDateTime(QDate(1990, 6, 15), QTime(1, 2, 3), Qt::UTC)},
        {"local date", moment.toLocalTime(), QDateTime(QDate(2014, 3, 1), QTime(10, 20, 30), Qt::UTC)},
        {"day", QDate(2020, 2, 29), QDateTime(QDate(2020, 2, 29), QTime(0, 0), Qt::UTC)},
        {"data with NUL bytes", bytes, bytes},
        {"empty data", QByteArray(), QByteArray()},
        {"string list", QStringList{"a", "b"}, QVariantList{"a", "b"}},
        {"hash", QVariantHash{{"b", 2}, {"a", 1}}, QVariantMap{{"a", qint64(1)}, {"b", qint64(2)}}},
        {"nested", nestedMap,
         QVariantMap{{"list", QVariantList{qint64(1), QVariantMap{{"k", "v"}}}},
                     {"empty", QVariantMap()},
                     {"none", QVariantList()}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QVariant back = roundTrip(c.in);
        // The type is compared on its own, because QVariant treats numbers of different types as
        // equal: an int 5 equals a qint64 5.
        EXPECT_EQ(back.typeId(), c.out.typeId());
        EXPECT_EQ(back, c.out);
        // Two QDateTime values are equal when they name the same moment, even in different time
        // zones, so a result in local time would pass the comparison above.
        if (back.typeId() == QMetaType::QDateTime) {
            EXPECT_EQ(back.toDateTime().timeSpec(), Qt::UTC);
        }
    }
}

TEST(PropertyList, WritesSignedIntegersAndTheStandardHeader) {
    // The smallest qint64 has no positive counterpart in the same type, so a writer that negates
    // the number before printing it would fail here.
    const auto xml = PropertyList::toXml(QVariantList{-5, std::numeric_limits<qint64>::min()});
    ASSERT_TRUE(xml);
    EXPECT_TRUE(xml->startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
    EXPECT_TRUE(xml->contains("<plist version=\"1.0\">"));
    EXPECT_TRUE(xml->contains("<integer>-5</integer>"));
    EXPECT_TRUE(xml->contains("<integer>-9223372036854775808</integer>"));
}

TEST(PropertyList, RefusesValuesItCannotStore) {
    // The loop wraps an empty list maxDepth + 1 times, which gives maxDepth + 2 lists and so lies
    // beyond the limit. The inner QVariant makes the old list a single element of the new one.
    QVariantList deep;
    for (int i = 0; i < PropertyList::maxDepth + 1; ++i)
        deep = QVariantList{QVariant(deep)};
    // Besides whole values of a wrong kind, the table has faults inside a container and in a key,
    // so the check has to reach nested values and map keys too. One bad element refuses the whole
    // value.
    const struct {
        const char* name;
        QVariant value;
    } cases[] = {
        {"nothing", QVariant()},
        {"nothing inside a list", QVariantList{1, QVariant()}},
        {"NUL in text", QString(QStringLiteral("a") + QChar(u'\0') + QStringLiteral("b"))},
        {"NUL in a key", QVariantMap{{QString(QChar(u'\0')), 1}}},
        {"integer beyond 2^63-1", std::numeric_limits<qulonglong>::max()},
        {"invalid date", QDateTime()},
        {"date after 2069", QDateTime(QDate(2100, 1, 1), QTime(0, 0), Qt::UTC)},
        {"date before 1932", QDateTime(QDate(1900, 1, 1), QTime(0, 0), Qt::UTC)},
        {"unsupported type", QPoint(1, 2)},
        {"too deep", deep},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QString error;
        EXPECT_FALSE(PropertyList::toXml(c.value, &error).has_value());
        EXPECT_FALSE(error.isEmpty());
    }
}

TEST(PropertyList, RefusesMalformedInputWithoutCrashing) {
    // This document has one dictionary and one array, so the searches below for their closing tags
    // find exactly one place each.
    const QByteArray valid = *PropertyList::toXml(QVariantMap{{"a", 1}, {"b", QVariantList{"x", 2.5}}});
    // The cases cover broken XML as well as binary data with wrong offsets, cycles or too much
    // depth. binaryChain(40, 2) has just 41 objects, but following every reference would visit the
    // last one 2^40 times. The cut at 30 bytes falls inside the offset table, which runs from 24
    // to 40.
    const struct {
        const char* name;
        QByteArray data;
    } cases[] = {
        {"empty", QByteArray()},
        {"garbage", QByteArray("hello world \x01\x02")},
        {"truncated XML", valid.left(valid.indexOf("</array>"))},
        {"mismatched tags", QByteArray("<plist><array><string>a</dict></array></plist>")},
        {"dictionary without keys", QByteArray("<plist><dict><string>a</string></dict></plist>")},
        {"unknown entity", QByteArray("<plist><string>&unknown;</string></plist>")},
        {"binary header with junk", QByteArray("bplist00") + QByteArray(40, '\xff')},
        {"binary header only", QByteArray("bplist00")},
        {"binary cut short", binaryChain(3, 1).left(30)},
        {"deep XML", nested(100000)},
        {"deep binary", binaryChain(100000, 1)},
        {"binary expanding exponentially", binaryChain(40, 2)},
        {"binary referring to itself", binaryChain(3, 1, true)},
        // A UTF-16 dictionary key holding U+0000 used to abort the process inside the parser; an ASCII one was
        // cut short at the NUL.
        {"binary key with NUL",
         QByteArray::fromHex("62706c6973743030d10102620061000009080b1000000000000001010000000000000003000000000000"
                             "00000000000000000011")},
        {"binary ASCII key with NUL",
         QByteArray::fromHex("62706c6973743030d101025261000908"
                             "0b0e000000000000010100000000000000030000000000000000000000000000000f")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QString error;
        EXPECT_FALSE(PropertyList::fromData(c.data, &error).has_value());
        EXPECT_FALSE(error.isEmpty());
    }
    // Every cut of a valid document before its root closes is refused; none crashes.
    const qsizetype rootClosed = valid.lastIndexOf("</dict>");
    // Length 0 is included, and the longest cut lacks the last character before the root's closing
    // tag. Cuts after that tag are not tested.
    for (qsizetype length = 0; length < rootClosed; ++length)
        EXPECT_FALSE(PropertyList::fromData(valid.left(length)).has_value()) << length;
}

TEST(PropertyList, ReadsNestingUpToTheLimit) {
    EXPECT_TRUE(PropertyList::fromData(nested(PropertyList::maxDepth)).has_value());
    EXPECT_FALSE(PropertyList::fromData(nested(PropertyList::maxDepth + 1)).has_value());
    // The chain adds a final empty array of its own, so maxDepth - 1 gives exactly maxDepth nested
    // arrays, the same depth as the accepted XML above.
    EXPECT_TRUE(PropertyList::fromData(binaryChain(PropertyList::maxDepth - 1, 1)).has_value());
    EXPECT_TRUE(PropertyList::fromData(binaryChain(10, 2)).has_value()); // shared objects in moderation
}

TEST(PropertyList, ReadsBinaryPropertyLists) {
    // Written by another implementation of the binary format.
    const QByteArray binary = QByteArray::fromHex(
        "62706c6973743030da0102030405060708090a0b0c0d1015161718191a536269675562797465735464696374546c697374536e6567"
        "526e6f547265616c5474657874547768656e53796573130000010000000000430001ffd10e0f55696e6e65725178a3111213100153"
        "74776fa114100313fffffffffffffffb08234004000000000000670047007200fc00df0065002027133341b8c1ebee000000090"
        "81d21272c3135383d42474b54585b616367696d6f717a7b84939c0000000000000101000000000000001b000000000000000000"
        "0000000000009d");
    QString error;
    const auto value = PropertyList::fromData(binary, &error);
    ASSERT_TRUE(value) << error.toStdString();
    const QVariantMap expected{
        {"text", QStringLiteral("Grüße ✓")},
        {"neg", qint64(-5)},
        {"big", qint64(1) << 40},
        {"real", 2.5},
        {"yes", true},
        {"no", false},
        {"when", QDateTime(QDate(2014, 3, 1), QTime(10, 20, 30), Qt::UTC)},
        {"bytes", QByteArray("\x00\x01\xff", 3)},
        {"list", QVariantList{qint64(1), "two", QVariantList{qint64(3)}}},
        {"dict", QVariantMap{{"inner", "x"}}},
    };
    // Maps compare by key, so the order of the keys in the binary data does not matter, while the
    // order inside the lists does.
    EXPECT_EQ(value->toMap(), expected);
}

TEST(PropertyList, WritesFilesAtomicallyWithTheRequestedAccess) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("keys.plist"));
    ASSERT_TRUE(testsupport::writeBytes(path, "old"));
    // The old file can be read by group and others, so the 0600 expected below shows that its
    // replacement does not take over the old access.
    ASSERT_TRUE(
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));

    const QVariantMap value{{"enc_key", QByteArray("\x01\x02", 2)}};
    QString error;
    ASSERT_TRUE(PropertyList::writeFile(path, value, &error, PropertyList::FileAccess::OwnerOnly))
        << error.toStdString();
    EXPECT_EQ(testsupport::fileMode(path), 0600);
    EXPECT_EQ(PropertyList::readFile(path, &error), QVariant(value));

    // A value that cannot be written leaves the file as it was.
    EXPECT_FALSE(PropertyList::writeFile(path, QVariantMap{{"bad", QPoint()}}, &error));
    EXPECT_EQ(PropertyList::readFile(path), QVariant(value));

    // A new file is created with owner-only access too.
    const QString fresh = dir.filePath(QStringLiteral("fresh.plist"));
    ASSERT_TRUE(PropertyList::writeFile(fresh, value, &error, PropertyList::FileAccess::OwnerOnly));
    EXPECT_EQ(testsupport::fileMode(fresh), 0600);

    EXPECT_FALSE(PropertyList::readFile(dir.filePath(QStringLiteral("missing.plist")), &error));
    EXPECT_TRUE(error.contains(QStringLiteral("missing.plist")));
    // The parent folders do not exist and writeFile has to report that as an error.
    EXPECT_FALSE(PropertyList::writeFile(dir.filePath(QStringLiteral("no/such/dir/x.plist")), value, &error));
    EXPECT_FALSE(error.isEmpty());
}
