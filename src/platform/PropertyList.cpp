/*
 * Converts between property lists and QVariant trees. Reading goes from readFile() to fromData(),
 * where binary data must pass BinaryStructure before libplist parses it, and toVariant() then
 * copies the nodes into Qt values. Writing runs the other way: toNode() builds a libplist tree,
 * toXml() prints it and writeFile() hands the text to AtomicFile. Both conversions recurse and
 * count containers against maxDepth. The first failure ends the work, and its message goes through
 * fail() into the caller's optional error text.
 */
#include "platform/PropertyList.h"

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QStringList>
#include <QVariantHash>
#include <QVariantList>
#include <QVariantMap>

#include <plist/plist.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

// Every call into libplist lives in this file: its interface changes between versions.

namespace PropertyList {
namespace {

// Property-list dates count seconds from 2001-01-01T00:00:00Z.
constexpr qint64 referenceDateOffset = 978307200;

// Frees a node together with its children, so a PlistPtr may own a root or a node not yet attached
// to a parent, but not one inside a tree.
struct PlistDeleter {
    void operator()(void* node) const {
        if (node)
            plist_free(static_cast<plist_t>(node));
    }
};
using PlistPtr = std::unique_ptr<void, PlistDeleter>;

// For memory that libplist allocates and leaves to the caller: here the dictionary iterator and
// the copies of the keys.
struct MallocDeleter {
    void operator()(void* p) const { std::free(p); }
};

// Returns false in every case, so that a bool function can report and leave in one statement;
// callers with another result type return their own empty value. A null error drops the message.
bool fail(QString* error, const QString& message) {
    if (error)
        *error = message;
    return false;
}

// ---- Binary structure check ----------------------------------------------------------------------------
//
// libplist follows every object reference of a binary property list recursively and copies shared objects,
// so a deeply nested or self-multiplying structure would exhaust the stack or the memory. The object graph is
// walked here first, without recursion, and refused when it is out of bounds, deeper than maxDepth,
// cyclic, or expands to far more nodes than its size explains.
class BinaryStructure {
public:
    // The bytes are borrowed, so the QByteArray must stay unchanged and alive as long as this
    // object is used.
    explicit BinaryStructure(const QByteArray& data)
        : p_(reinterpret_cast<const uchar*>(data.constData())), size_(static_cast<quint64>(data.size())) {}

    bool check(QString* error) {
        // The header takes 8 bytes and the trailer 32. Without this test the unsigned size_ - 32
        // used throughout could wrap around.
        if (size_ < 8 + 32)
            return fail(error, QStringLiteral("The binary property list is truncated."));
        const uchar* trailer = p_ + size_ - 32;
        // The trailer gives the width of an offset and of a reference in bytes, then three 8-byte
        // numbers: the object count, the index of the top object and the position of the offset
        // table.
        offsetSize_ = trailer[6];
        refSize_ = trailer[7];
        count_ = readUInt(trailer + 8, 8);
        const quint64 top = readUInt(trailer + 16, 8);
        tableOffset_ = readUInt(trailer + 24, 8);
        const quint64 end = size_ - 32;
        // The space is divided rather than the count multiplied, which could overflow: with 100
        // bytes for the table and 2-byte offsets, 50 objects pass and 51 fail. tableOffset_ < end
        // must be tested before end - tableOffset_ is computed, as the numbers are unsigned.
        if (offsetSize_ < 1 || offsetSize_ > 8 || refSize_ < 1 || refSize_ > 8 || count_ == 0 || top >= count_ ||
            tableOffset_ < 8 || tableOffset_ >= end || count_ > (end - tableOffset_) / offsetSize_)
            return fail(error, QStringLiteral("The binary property list has a damaged trailer."));
        return walk(top, error);
    }

private:
    // One container on the way down. `nodes` is the size of its expanded subtree so far and starts
    // at 1 for the container itself.
    struct Frame {
        quint64 object;
        quint64 refsAt; // position of the first reference
        quint64 refCount;
        quint64 next = 0;
        quint64 nodes = 1;
    };

    // Big-endian, for at most 8 bytes: 01 02 gives 258. The caller must know that the bytes lie
    // inside the data.
    static quint64 readUInt(const uchar* at, unsigned bytes) {
        quint64 v = 0;
        for (unsigned i = 0; i < bytes; ++i)
            v = (v << 8) | at[i];
        return v;
    }

    bool objectOffset(quint64 object, quint64* offset) const {
        *offset = readUInt(p_ + tableOffset_ + object * offsetSize_, offsetSize_);
        // Reading the table is in bounds because `object` is below count_, which check() and
        // walk() test first. The offset found there must still point behind the header and before
        // the trailer.
        return *offset >= 8 && *offset < size_ - 32;
    }

    // An object's kind (the marker's high nibble), its length field and where its content starts.
    bool header(quint64 object, int* type, quint64* count, quint64* contentAt) const {
        quint64 offset = 0;
        if (!objectOffset(object, &offset))
            return false;
        const quint64 end = size_ - 32;
        const uchar marker = p_[offset];
        *type = marker >> 4;
        *count = marker & 0x0F;
        *contentAt = offset + 1;
        const bool counted =
            *type == 0x5 || *type == 0x6 || *type == 0x7 || *type == 0xA || *type == 0xC || *type == 0xD;
        // A low nibble of 15 means that the length follows as an integer object. The bytes 5F 10
        // 14 announce a text of 20 bytes whose content starts at offset + 3.
        if (counted && *count == 0x0F) {
            if (offset + 1 >= end || (p_[offset + 1] >> 4) != 1)
                return false;
            // The nibble is a power of two: 0 stands for 1 byte and 3 for 8 bytes, the widest that
            // fits a quint64.
            const unsigned bytes = 1u << (p_[offset + 1] & 0x0F);
            if (bytes > 8 || offset + 2 + bytes > end)
                return false;
            *count = readUInt(p_ + offset + 2, bytes);
            *contentAt = offset + 2 + bytes;
        }
        // Equality is allowed, since an object without content may end right where the trailer
        // begins.
        return *contentAt <= end;
    }

    // Text objects must lie inside the data and hold no NUL character: the parser aborts the process on a
    // dictionary key with one, and no text we store can hold one anyway.
    bool textIsSound(int type, quint64 count, quint64 contentAt) const {
        const quint64 end = size_ - 32;
        if (type == 0x5 || type == 0x7) {
            // header() has made sure that contentAt is at most end, so the difference cannot wrap.
            if (count > end - contentAt)
                return false;
            return std::memchr(p_ + contentAt, 0, static_cast<size_t>(count)) == nullptr;
        }
        if (type == 0x6) {
            // These texts are UTF-16 with two bytes to a unit. Halving the space avoids doubling a
            // count that could overflow.
            if (count > (end - contentAt) / 2)
                return false;
            for (quint64 i = 0; i < count; ++i) {
                // A NUL needs both bytes to be zero; 00 41 is the letter A and passes.
                if (p_[contentAt + 2 * i] == 0 && p_[contentAt + 2 * i + 1] == 0)
                    return false;
            }
        }
        return true;
    }

    // For a container: where its references start and how many there are. Other objects have none; a text
    // object that cannot be read safely fails.
    bool references(quint64 object, quint64* refsAt, quint64* refCount) const {
        int type = 0;
        quint64 count = 0;
        if (!header(object, &type, &count, refsAt))
            return false;
        *refCount = 0;
        // 0xA is an array, 0xC a set and 0xD a dictionary. Other kinds are leaves and keep a
        // refCount of 0.
        if (type != 0xA && type != 0xC && type != 0xD)
            return textIsSound(type, count, *refsAt);
        // Keeps the doubling for dictionaries below from overflowing.
        if (count > std::numeric_limits<quint64>::max() / 2)
            return false;
        // A dictionary stores its key references and then its value references, so 3 entries make
        // 6 references.
        const quint64 end = size_ - 32;
        *refCount = type == 0xD ? count * 2 : count;
        return *refCount <= (end - *refsAt) / refSize_;
    }

    // Walks depth-first with its own stack. An object is Active while it is on the stack and Done
    // once its expanded size is in `nodes`, so meeting an Active one means a cycle. A Done object
    // is not walked again, but its size is added again, because the parser copies it again: an
    // array that holds one object of 10 nodes twice counts 21.
    bool walk(quint64 top, QString* error) {
        enum : uchar { Unseen, Active, Done };
        // check() has bounded count_ by the room for the offset table, so these two vectors take
        // at most 9 bytes for each byte of input.
        std::vector<uchar> state(count_, Unseen);
        std::vector<quint64> nodes(count_, 0);
        // Every node costs at least one byte; allow generous sharing of equal values on top of that.
        const quint64 limit = size_ * 8 + 1024;
        const QString damaged = QStringLiteral("The binary property list is damaged.");

        std::vector<Frame> stack;
        // Handles the first visit to an object: a leaf or an empty container is finished at once
        // with size 1, anything else is pushed for the loop below to walk.
        auto enter = [&](quint64 object) -> bool {
            Frame frame{object, 0, 0};
            if (!references(object, &frame.refsAt, &frame.refCount))
                return fail(error, damaged);
            if (frame.refCount == 0) {
                state[object] = Done;
                nodes[object] = 1;
                return true;
            }
            // The stack size is the number of containers around this one; leaves have already
            // returned and do not count.
            if (stack.size() >= static_cast<size_t>(maxDepth))
                return fail(error, QStringLiteral("The property list is nested too deeply."));
            state[object] = Active;
            stack.push_back(frame);
            return true;
        };
        // When the top object is a leaf the stack stays empty and the loop is skipped.
        if (!enter(top))
            return false;
        while (!stack.empty()) {
            Frame& frame = stack.back();
            if (frame.next == frame.refCount) {
                // Copied, because pop_back() destroys the frame that `frame` refers to.
                const Frame finished = frame;
                stack.pop_back();
                state[finished.object] = Done;
                nodes[finished.object] = finished.nodes;
                // Sums stop at limit + 1, which is enough to show that the limit was passed.
                // Uncapped, some 64 levels that each hold the next one twice would overflow the
                // count.
                if (!stack.empty())
                    stack.back().nodes = std::min(limit + 1, stack.back().nodes + finished.nodes);
                continue;
            }
            const quint64 child = readUInt(p_ + frame.refsAt + frame.next * refSize_, refSize_);
            // Advanced before the child is entered, so that the walk goes on with the following
            // reference once the child is finished.
            ++frame.next;
            if (child >= count_)
                return fail(error, damaged);
            if (state[child] == Active)
                return fail(error, QStringLiteral("The binary property list refers to itself."));
            if (state[child] == Done) {
                frame.nodes = std::min(limit + 1, frame.nodes + nodes[child]);
                continue;
            }
            // enter() may grow the stack and move its frames, so `frame` must not be used after
            // this call.
            if (!enter(child))
                return false;
            // A leaf was not pushed, so back() is still the parent and takes its one node here. A
            // container adds its size when it is popped.
            if (state[child] == Done) // a leaf
                stack.back().nodes = std::min(limit + 1, stack.back().nodes + 1);
        }
        // Each object walked lies below the top one, so a subtree that reached the cap has carried
        // it up to here.
        if (nodes[top] > limit)
            return fail(error, QStringLiteral("The binary property list expands beyond its size."));
        return true;
    }

    const uchar* p_;
    quint64 size_;
    unsigned offsetSize_ = 0;
    unsigned refSize_ = 0;
    quint64 count_ = 0;
    quint64 tableOffset_ = 0;
};

// ---- Reading ----------------------------------------------------------------------------------------------

bool toVariant(plist_t node, int depth, QVariant* out, QString* error) {
    // Each case copies its value, because the tree is freed when fromData() returns. Kinds without
    // a case, such as UIDs, end in the default branch.
    switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
        uint8_t v = 0;
        plist_get_bool_val(node, &v);
        *out = QVariant(v != 0);
        return true;
    }
    case PLIST_UINT: {
        // Taking the 64 bits as signed brings back the negative numbers that toNode() writes: all
        // bits set reads as -1.
        uint64_t v = 0;
        plist_get_uint_val(node, &v);
        *out = QVariant(static_cast<qint64>(v));
        return true;
    }
    case PLIST_REAL: {
        double v = 0;
        plist_get_real_val(node, &v);
        *out = QVariant(v);
        return true;
    }
    case PLIST_STRING: {
        // The text still belongs to the node and must not be freed here.
        const char* s = plist_get_string_ptr(node, nullptr);
        *out = QVariant(QString::fromUtf8(s ? s : ""));
        return true;
    }
    case PLIST_DATA: {
        uint64_t length = 0;
        const char* bytes = plist_get_data_ptr(node, &length);
        // QByteArray counts with a signed size, so the length is tested before the cast.
        if (length > static_cast<uint64_t>(std::numeric_limits<qsizetype>::max()))
            return fail(error, QStringLiteral("A data value of the property list is too large."));
        *out = QVariant(QByteArray(bytes, static_cast<qsizetype>(bytes ? length : 0)));
        return true;
    }
    case PLIST_DATE: {
        int32_t sec = 0;
        int32_t usec = 0;
        // The stored seconds count from 2001 and Qt's from 1970, so a stored 0 becomes 978307200.
        // The microseconds are dropped.
        plist_get_date_val(node, &sec, &usec);
        *out = QVariant(QDateTime::fromSecsSinceEpoch(qint64(sec) + referenceDateOffset, Qt::UTC));
        return true;
    }
    case PLIST_ARRAY: {
        // The root has depth 0, so maxDepth containers may lie inside one another. Plain values
        // are not counted.
        if (depth >= maxDepth)
            return fail(error, QStringLiteral("The property list is nested too deeply."));
        const uint32_t count = plist_array_get_size(node);
        QVariantList list;
        list.reserve(static_cast<qsizetype>(count));
        for (uint32_t i = 0; i < count; ++i) {
            QVariant item;
            if (!toVariant(plist_array_get_item(node, i), depth + 1, &item, error))
                return false;
            list.append(std::move(item));
        }
        *out = QVariant(std::move(list));
        return true;
    }
    case PLIST_DICT: {
        if (depth >= maxDepth)
            return fail(error, QStringLiteral("The property list is nested too deeply."));
        QVariantMap map;
        plist_dict_iter rawIter = nullptr;
        plist_dict_new_iter(node, &rawIter);
        // The iterator belongs to the caller; the guard also frees it when an entry fails to
        // convert.
        const std::unique_ptr<void, MallocDeleter> iter(rawIter);
        for (;;) {
            char* rawKey = nullptr;
            plist_t value = nullptr;
            plist_dict_next_item(node, rawIter, &rawKey, &value);
            // Each step hands out a new copy of the key, which has to be freed on the early exits
            // as well.
            const std::unique_ptr<char, MallocDeleter> key(rawKey);
            // A null value marks the end of the dictionary.
            if (!value)
                break;
            QVariant item;
            if (!toVariant(value, depth + 1, &item, error))
                return false;
            // insert() replaces, so when a key comes up twice the later value stays.
            map.insert(QString::fromUtf8(key ? key.get() : ""), std::move(item));
        }
        *out = QVariant(std::move(map));
        return true;
    }
    default:
        return fail(error, QStringLiteral("The property list holds a value of an unsupported kind."));
    }
}

// ---- Writing ----------------------------------------------------------------------------------------------

bool utf8WithoutNul(const QString& text, QByteArray* out, QString* error) {
    // libplist takes these texts as C strings, which would end at the first NUL and lose the rest.
    if (text.contains(QChar(u'\0')))
        return fail(error, QStringLiteral("A text with a NUL character cannot be stored in a property list."));
    *out = text.toUtf8();
    return true;
}

PlistPtr dateNode(const QDateTime& date, QString* error) {
    if (!date.isValid()) {
        fail(error, QStringLiteral("An invalid date cannot be stored in a property list."));
        return {};
    }
    const qint64 ms = date.toMSecsSinceEpoch();
    // Rounds down to a whole second before 1970 too. For -1500 ms plain division would give -1;
    // here (1500 + 999) / 1000 is 2, negated to -2.
    const qint64 seconds = (ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000)) - referenceDateOffset;
    // 32-bit seconds around 2001 reach from late 1932 to early 2069.
    if (seconds < std::numeric_limits<int32_t>::min() || seconds > std::numeric_limits<int32_t>::max()) {
        fail(error, QStringLiteral("The date %1 is outside the range a property list can store.")
                        .arg(date.toUTC().toString(Qt::ISODate)));
        return {};
    }
    return PlistPtr(plist_new_date(static_cast<int32_t>(seconds), 0));
}

// Declared ahead because dictNode() and toNode() call each other.
PlistPtr toNode(const QVariant& value, int depth, QString* error);

// Serves maps and hashes alike: `keys` sets the order of the entries, and valueOf returns
// references into the caller's container, which must outlive the call. On failure the result is
// null and the half-built dictionary is freed.
PlistPtr dictNode(const QStringList& keys, const std::function<const QVariant&(const QString&)>& valueOf, int depth,
                  QString* error) {
    PlistPtr dict(plist_new_dict());
    for (const QString& key : keys) {
        QByteArray utf8Key;
        if (!utf8WithoutNul(key, &utf8Key, error))
            return {};
        PlistPtr child = toNode(valueOf(key), depth + 1, error);
        if (!child)
            return {};
        // The dictionary takes the child over, so release() must give it up here or it would be
        // freed twice.
        plist_dict_set_item(dict.get(), utf8Key.constData(), child.release());
    }
    return dict;
}

// Chooses by the exact type of the value and refuses types without a case. A null result means
// that the error has been reported; nodes built up to then are freed by their PlistPtr.
PlistPtr toNode(const QVariant& value, int depth, QString* error) {
    const int type = value.typeId();
    const bool container = type == QMetaType::QVariantList || type == QMetaType::QStringList ||
                           type == QMetaType::QVariantMap || type == QMetaType::QVariantHash;
    // The same bound as in toVariant(), so that nesting accepted for writing is also accepted for
    // reading.
    if (container && depth >= maxDepth) {
        fail(error, QStringLiteral("The value is nested too deeply for a property list."));
        return {};
    }
    switch (type) {
    case QMetaType::Bool:
        return PlistPtr(plist_new_bool(value.toBool() ? 1 : 0));
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Char:
    case QMetaType::SChar:
        // libplist has no signed constructor; the two's-complement value is written as a signed integer.
        return PlistPtr(plist_new_uint(static_cast<uint64_t>(value.toLongLong())));
    case QMetaType::UInt:
    case QMetaType::UShort:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::UChar: {
        const qulonglong v = value.toULongLong();
        // toVariant() reads integers as signed, so a number above 2^63 - 1 would come back
        // negative.
        if (v > static_cast<qulonglong>(std::numeric_limits<qint64>::max())) {
            fail(error, QStringLiteral("The integer %1 is too large for a property list.").arg(v));
            return {};
        }
        return PlistPtr(plist_new_uint(static_cast<uint64_t>(v)));
    }
    case QMetaType::Double:
    case QMetaType::Float:
        return PlistPtr(plist_new_real(value.toDouble()));
    case QMetaType::QString: {
        QByteArray utf8;
        if (!utf8WithoutNul(value.toString(), &utf8, error))
            return {};
        return PlistPtr(plist_new_string(utf8.constData()));
    }
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        // The length is passed along, so zero bytes in the data are kept.
        return PlistPtr(plist_new_data(bytes.constData(), static_cast<uint64_t>(bytes.size())));
    }
    case QMetaType::QDateTime:
        return dateNode(value.toDateTime(), error);
    case QMetaType::QDate: {
        const QDate date = value.toDate();
        // A date is stored as midnight UTC and is read back as a QDateTime. An invalid one becomes
        // an invalid QDateTime, so that dateNode() reports it.
        return dateNode(date.isValid() ? QDateTime(date, QTime(0, 0), Qt::UTC) : QDateTime(), error);
    }
    case QMetaType::QVariantList:
    case QMetaType::QStringList: {
        // toList() also turns a QStringList into a list of variants, so both types share this
        // loop.
        const QVariantList list = value.toList();
        PlistPtr array(plist_new_array());
        for (const QVariant& item : list) {
            PlistPtr child = toNode(item, depth + 1, error);
            if (!child)
                return {};
            plist_array_append_item(array.get(), child.release());
        }
        return array;
    }
    case QMetaType::QVariantMap: {
        // This local copy keeps the references returned by the lambda valid. The lookup finds
        // every key because the keys come from the same map.
        const QVariantMap map = value.toMap();
        return dictNode(
            map.keys(), [&map](const QString& key) -> const QVariant& { return *map.constFind(key); }, depth, error);
    }
    case QMetaType::QVariantHash: {
        const QVariantHash hash = value.toHash();
        QStringList keys = hash.keys();
        // A hash has no stable order; sorting makes equal content give the same text.
        keys.sort();
        return dictNode(
            keys, [&hash](const QString& key) -> const QVariant& { return *hash.constFind(key); }, depth, error);
    }
    default:
        fail(error, value.isValid() ? QStringLiteral("A value of type %1 cannot be stored in a property list.")
                                          .arg(QString::fromLatin1(value.metaType().name()))
                                    : QStringLiteral("An empty value cannot be stored in a property list."));
        return {};
    }
}

} // namespace

std::optional<QVariant> fromData(const QByteArray& data, QString* error) {
    if (data.isEmpty()) {
        fail(error, QStringLiteral("The property list is empty."));
        return std::nullopt;
    }
    // libplist takes 32-bit lengths, and the cast below would silently cut a larger one.
    if (static_cast<quint64>(data.size()) > std::numeric_limits<uint32_t>::max()) {
        fail(error, QStringLiteral("The property list is too large."));
        return std::nullopt;
    }
    const auto length = static_cast<uint32_t>(data.size());
    // Must come before plist_from_memory(), which already follows the references.
    if (plist_is_binary(data.constData(), length) && !BinaryStructure(data).check(error))
        return std::nullopt;
    plist_t raw = nullptr;
    plist_from_memory(data.constData(), length, &raw);
    // A parse that fails leaves raw null, and that is what is tested here.
    const PlistPtr root(raw);
    if (!root) {
        fail(error, QStringLiteral("The property list is malformed."));
        return std::nullopt;
    }
    QVariant value;
    if (!toVariant(root.get(), 0, &value, error))
        return std::nullopt;
    return value;
}

std::optional<QByteArray> toXml(const QVariant& value, QString* error) {
    const PlistPtr root = toNode(value, 0, error);
    if (!root)
        return std::nullopt;
    char* xml = nullptr;
    uint32_t length = 0;
    plist_to_xml(root.get(), &xml, &length);
    if (!xml) {
        fail(error, QStringLiteral("The property list could not be written."));
        return std::nullopt;
    }
    // Copied before the buffer goes back to libplist through its own free function.
    QByteArray out(xml, static_cast<qsizetype>(length));
    plist_to_xml_free(xml);
    return out;
}

std::optional<QVariant> readFile(const QString& path, QString* error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        fail(error, QStringLiteral("Could not open %1: %2").arg(path, file.errorString()));
        return std::nullopt;
    }
    // Tested before reading, so that an oversized file is not loaded into memory first.
    if (static_cast<quint64>(file.size()) > std::numeric_limits<uint32_t>::max()) {
        fail(error, QStringLiteral("%1 is too large for a property list.").arg(path));
        return std::nullopt;
    }
    const QByteArray data = file.readAll();
    // readAll() returns what it got before an error; without this test a failed read would be
    // reported as a damaged list.
    if (file.error() != QFileDevice::NoError) {
        fail(error, QStringLiteral("Could not read %1: %2").arg(path, file.errorString()));
        return std::nullopt;
    }
    // Collected separately, so that the final message can put the path in front of the reason.
    QString why;
    std::optional<QVariant> value = fromData(data, &why);
    if (!value)
        fail(error, QStringLiteral("%1 is not a readable property list: %2").arg(path, why));
    return value;
}

bool writeFile(const QString& path, const QVariant& value, QString* error, FileAccess access) {
    // The whole value is converted before the file is touched, so a value that cannot be stored
    // leaves an existing file as it was.
    const std::optional<QByteArray> xml = toXml(value, error);
    if (!xml)
        return false;
    return AtomicFile::writeFile(path, *xml, error, access);
}

} // namespace PropertyList
