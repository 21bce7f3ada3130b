/*
 * Builds conditions on records as trees of immutable nodes and gives each tree two readings: an
 * SQL expression with bound values for a query, and a direct test against a record in memory. The
 * static builders store key paths and values unchecked; the schema is consulted when toSql or
 * matches walks the tree. Both walks pair a recursive free function with a helper for child
 * predicates, and they must agree, above all on missing values, so a change to one kind of node
 * belongs in both. The value comparison and the wildcard match stand on their own; the comparison
 * also orders two records by a key path.
 */
#include "store/records/Predicate.h"

#include "store/records/ManagedObject.h"
#include "store/records/ManagedObjectContext.h"
#include "store/records/RecordStore.h"

#include <QStringList>

// One node of the tree; kind decides which fields carry meaning. Compare uses keyPath, op and
// value; In uses values; Like keeps its pattern in value and its flags in options; ObjectEqual
// uses the object fields; And, Or and Not use children. The fields of other kinds keep their
// defaults, so read a field after checking kind.
struct Predicate::Node {
    enum class Kind { True, Compare, In, IsNull, Like, ObjectEqual, And, Or, Not };
    Kind kind = Kind::True;
    QString keyPath;
    QString op; // SQL operator of a comparison
    QVariant value;
    QVariantList values;
    int options = 0;
    QString objectEntity;
    qint64 objectKey = 0;
    // Tells "equal to this record" from "has no record": a key of 0 alone would not show that no
    // object was given.
    bool hasObject = false;
    // Not holds exactly one child, which the walks take with front(); And and Or may hold none.
    QList<Predicate> children;
};

namespace {

QString quoted(const QString& identifier) {
    // Identifiers reach this point only after they were found in the schema; quoting keeps reserved
    // words such as ORDER usable as column names.
    return QLatin1Char('"') + identifier + QLatin1Char('"');
}

} // namespace

// A fresh node has kind True, so a default-constructed predicate matches every record and node_
// can be dereferenced without a check.
Predicate::Predicate() : node_(std::make_shared<Node>()) {}

// The node is shared as const: copies of a predicate point at the same node, so it must be
// complete before it is passed in here.
Predicate::Predicate(std::shared_ptr<const Node> node) : node_(std::move(node)) {}

// Looks at the kind of the top node and nothing deeper. An And without parts also matches
// everything, yet gives false here.
bool Predicate::isTrue() const {
    return node_->kind == Node::Kind::True;
}

// Collects the paths depth first, a node's own before those of its children. A path used twice is
// listed twice, and the order follows the tree.
QStringList Predicate::keyPaths() const {
    QStringList paths;
    if (!node_->keyPath.isEmpty())
        paths << node_->keyPath;
    for (const Predicate& child : node_->children)
        paths += child.keyPaths();
    return paths;
}

// The operator goes into the SQL text as it stands, so op has to be a literal from the builders
// below and not outside text. The in-memory test takes whatever it does not recognise as ">=", so
// a new operator needs a branch there too.
static Predicate::Node compareNode(const QString& keyPath, const char* op, const QVariant& value) {
    Predicate::Node n;
    n.kind = Predicate::Node::Kind::Compare;
    n.keyPath = keyPath;
    n.op = QString::fromLatin1(op);
    n.value = value;
    return n;
}

// A null value asks for records without a value: it becomes IS NULL instead of a comparison with
// NULL, which no row would pass.
Predicate Predicate::equal(const QString& keyPath, const QVariant& value) {
    return Predicate(std::make_shared<Node>(compareNode(keyPath, "=", value)));
}

// Records without a value also match when value is set. With a null value the condition turns into
// "has some value".
Predicate Predicate::notEqual(const QString& keyPath, const QVariant& value) {
    return Predicate(std::make_shared<Node>(compareNode(keyPath, "<>", value)));
}

Predicate Predicate::lessThan(const QString& keyPath, const QVariant& value) {
    return Predicate(std::make_shared<Node>(compareNode(keyPath, "<", value)));
}

Predicate Predicate::lessThanOrEqual(const QString& keyPath, const QVariant& value) {
    return Predicate(std::make_shared<Node>(compareNode(keyPath, "<=", value)));
}

Predicate Predicate::greaterThan(const QString& keyPath, const QVariant& value) {
    return Predicate(std::make_shared<Node>(compareNode(keyPath, ">", value)));
}

Predicate Predicate::greaterThanOrEqual(const QString& keyPath, const QVariant& value) {
    return Predicate(std::make_shared<Node>(compareNode(keyPath, ">=", value)));
}

// Null entries in the list are ignored, so an empty list, or one of nulls alone, matches nothing.
Predicate Predicate::in(const QString& keyPath, const QVariantList& values) {
    auto n = std::make_shared<Node>();
    n->kind = Node::Kind::In;
    n->keyPath = keyPath;
    n->values = values;
    return Predicate(n);
}

Predicate Predicate::isNull(const QString& keyPath) {
    auto n = std::make_shared<Node>();
    n->kind = Node::Kind::IsNull;
    n->keyPath = keyPath;
    return Predicate(n);
}

Predicate Predicate::like(const QString& keyPath, const QString& pattern, int options) {
    auto n = std::make_shared<Node>();
    n->kind = Node::Kind::Like;
    n->keyPath = keyPath;
    n->value = pattern;
    n->options = options;
    return Predicate(n);
}

// Copies the entity name and key at this moment and keeps no hold on the record, so a key assigned
// to the object later is not seen. A null object asks for records whose relationship is empty.
Predicate Predicate::equalObject(const QString& relationship, const std::shared_ptr<ManagedObject>& object) {
    auto n = std::make_shared<Node>();
    n->kind = Node::Kind::ObjectEqual;
    n->keyPath = relationship;
    if (object) {
        n->hasObject = true;
        n->objectEntity = object->entity().name();
        n->objectKey = object->primaryKey();
    }
    return Predicate(n);
}

Predicate Predicate::andPredicate(const QList<Predicate>& parts) {
    auto n = std::make_shared<Node>();
    n->kind = Node::Kind::And;
    n->children = parts;
    return Predicate(n);
}

Predicate Predicate::orPredicate(const QList<Predicate>& parts) {
    auto n = std::make_shared<Node>();
    n->kind = Node::Kind::Or;
    n->children = parts;
    return Predicate(n);
}

Predicate Predicate::notPredicate(const Predicate& inner) {
    auto n = std::make_shared<Node>();
    n->kind = Node::Kind::Not;
    n->children = {inner};
    return Predicate(n);
}

// Turns a dotted key path into one SQL expression, nesting a sub-query for each relationship
// crossed. The caller's query must give the table of entity the alias t0. For "a.b", where a leads
// to entity E, the result is (SELECT t1."b" FROM "E" AS t1 WHERE t1."_pk" = t0."a"). If a is empty
// the sub-query finds no row and yields NULL, so the outer record is kept and merely has no value.
bool Predicate::keyPathToSql(const ManagedObjectModel& model, const EntityDescription& entity, const QString& keyPath,
                             QString* expression, AttributeType* type, bool* isRelationship, QString* error) {
    const QStringList parts = keyPath.split(QLatin1Char('.'));
    const EntityDescription* current = &entity;
    QString alias = QStringLiteral("t0");
    QString prefix;
    QString suffix;
    for (int i = 0; i < parts.size(); ++i) {
        const QString& part = parts[i];
        const int column = current->columnIndex(part);
        // Columns cover attributes and to-one relationships, so a to-many relationship fails here.
        // This lookup also ensures that a name from the path enters the SQL text only if the
        // schema has it.
        if (column < 0) {
            *error = QStringLiteral("%1 has no attribute or to-one relationship named \"%2\"")
                         .arg(current->name(), part.left(64));
            return false;
        }
        const ColumnDescription& col = current->columns()[column];
        // The last part may itself be a relationship; the expression then gives the destination's
        // key, and isRelationship tells the caller to treat it as one.
        if (i + 1 == parts.size()) {
            *expression = prefix + alias + QLatin1Char('.') + quoted(col.name) + suffix;
            *type = col.type;
            *isRelationship = col.relationship >= 0;
            return true;
        }
        if (col.relationship < 0) {
            *error = QStringLiteral("\"%1\" of %2 is not a relationship").arg(part, current->name());
            return false;
        }
        const RelationshipDescription& rel = current->relationships()[col.relationship];
        const EntityDescription* next = model.entity(rel.destination);
        if (!next) {
            *error = QStringLiteral("unknown entity %1").arg(rel.destination);
            return false;
        }
        // Each level has its own alias, because a path may pass through the same entity twice and
        // the inner WHERE must still name the outer row.
        const QString nextAlias = QStringLiteral("t%1").arg(i + 1);
        prefix += QStringLiteral("(SELECT ");
        // The new tail goes in front of the old one so that the innermost sub-query closes first.
        // For "a.b.c" the prefix is "(SELECT (SELECT " and the tail closes t2, joined to t1,
        // before t1, joined to t0.
        suffix = QStringLiteral(" FROM %1 AS %2 WHERE %2.\"_pk\" = %3.%4)")
                     .arg(quoted(next->name()), nextAlias, alias, quoted(col.name)) +
                 suffix;
        alias = nextAlias;
        current = next;
    }
    *error = QStringLiteral("empty key path");
    return false;
}

namespace {

bool compile(const ManagedObjectModel& model, const EntityDescription& entity, const Predicate::Node& node,
             QString* sql, QVariantList* binds, QString* error);

// Joins the children's SQL and lets each append its values to the same list. With no children the
// result is the neutral value of the joiner: "1" for AND, "0" for OR, as the in-memory test also
// starts out.
bool compileChildren(const ManagedObjectModel& model, const EntityDescription& entity, const QList<Predicate>& parts,
                     const char* joiner, const char* empty, QString* sql, QVariantList* binds, QString* error) {
    if (parts.isEmpty()) {
        *sql = QString::fromLatin1(empty);
        return true;
    }
    QStringList pieces;
    for (const Predicate& p : parts) {
        QString piece;
        if (!p.toSql(model, entity, &piece, binds, error))
            return false;
        // The parentheses keep an OR inside an AND together; without them AND would bind tighter
        // and change the condition.
        pieces << QLatin1Char('(') + piece + QLatin1Char(')');
    }
    *sql = pieces.join(QString::fromLatin1(joiner));
    return true;
}

// Values are appended to binds in the order of their "?" marks, so text and values have to be
// produced left to right together. On failure error is set and sql is left alone, but binds may
// already hold values of earlier children and must not be used.
bool compile(const ManagedObjectModel& model, const EntityDescription& entity, const Predicate::Node& node,
             QString* sql, QVariantList* binds, QString* error) {
    using Kind = Predicate::Node::Kind;
    switch (node.kind) {
    case Kind::True:
        *sql = QStringLiteral("1");
        return true;
    case Kind::And:
        return compileChildren(model, entity, node.children, " AND ", "1", sql, binds, error);
    case Kind::Or:
        return compileChildren(model, entity, node.children, " OR ", "0", sql, binds, error);
    case Kind::Not: {
        QString inner;
        if (!node.children.front().toSql(model, entity, &inner, binds, error))
            return false;
        // A comparison with "no value" is false, so its negation is true.
        *sql = QStringLiteral("NOT COALESCE((%1), 0)").arg(inner);
        return true;
    }
    // The remaining kinds all test one key path, so they share the lookup that follows.
    default:
        break;
    }

    QString expr;
    AttributeType type = AttributeType::String;
    bool isRelationship = false;
    if (!Predicate::keyPathToSql(model, entity, node.keyPath, &expr, &type, &isRelationship, error))
        return false;

    // This kind and ObjectEqual are handled before relationships are turned away below, since both
    // make sense for a to-one column.
    if (node.kind == Kind::IsNull) {
        *sql = expr + QStringLiteral(" IS NULL");
        return true;
    }
    if (node.kind == Kind::ObjectEqual) {
        if (!isRelationship) {
            *error = QStringLiteral("\"%1\" is not a relationship").arg(node.keyPath);
            return false;
        }
        if (!node.hasObject) {
            *sql = expr + QStringLiteral(" IS NULL");
            return true;
        }
        *sql = expr + QStringLiteral(" = ?");
        binds->append(QVariant::fromValue<qint64>(node.objectKey));
        return true;
    }
    // What a relationship column holds is a key, so comparing it with an ordinary value, list or
    // pattern would have no meaning.
    if (isRelationship) {
        *error = QStringLiteral("relationship \"%1\" compares only with a record").arg(node.keyPath);
        return false;
    }
    if (node.kind == Kind::Like) {
        if (type != AttributeType::String) {
            *error = QStringLiteral("\"%1\" is not a text").arg(node.keyPath);
            return false;
        }
        *sql = QStringLiteral("qv_like(?, %1, ?)").arg(expr);
        // The order is that of the marks, pattern first and options last; the column expression
        // between them has no mark of its own.
        binds->append(node.value);
        binds->append(QVariant::fromValue<qint64>(node.options));
        return true;
    }
    if (node.kind == Kind::In) {
        QStringList marks;
        // Each value is brought to the column's type before it is bound, and one that does not fit
        // fails the whole predicate. For the list 3, null, 7 on an integer column n the result is
        // t0."n" IN (?,?) with 3 and 7 bound.
        for (const QVariant& v : node.values) {
            QVariant canonical;
            if (!EntityDescription::coerceValue(type, v, &canonical)) {
                *error = QStringLiteral("a value of the list does not fit \"%1\"").arg(node.keyPath);
                return false;
            }
            if (!canonical.isValid())
                continue; // nothing is equal to "no value"
            marks << QStringLiteral("?");
            binds->append(canonical);
        }
        *sql = marks.isEmpty() ? QStringLiteral("0") : expr + QStringLiteral(" IN (") + marks.join(u',') + u')';
        return true;
    }
    // Comparison.
    QVariant canonical;
    if (!EntityDescription::coerceValue(type, node.value, &canonical)) {
        *error = QStringLiteral("the value does not fit \"%1\"").arg(node.keyPath);
        return false;
    }
    // SQL comparisons with NULL yield NULL, so a null value is spelled out: "=" and "<>" become
    // tests for absence and presence, and the ordering operators match nothing. No mark is
    // written, so nothing is bound.
    if (!canonical.isValid()) {
        if (node.op == QLatin1String("="))
            *sql = expr + QStringLiteral(" IS NULL");
        else if (node.op == QLatin1String("<>"))
            *sql = expr + QStringLiteral(" IS NOT NULL");
        else
            *sql = QStringLiteral("0");
        return true;
    }
    if (node.op == QLatin1String("<>")) {
        // A record without a value differs from any value.
        *sql = expr + QStringLiteral(" IS NOT ?");
    } else {
        *sql = expr + QLatin1Char(' ') + node.op + QStringLiteral(" ?");
    }
    binds->append(canonical);
    return true;
}

} // namespace

// For an And of equal("a", 5) and isNull("b") the text is (t0."a" = ?) AND (t0."b" IS NULL), with
// 5 as the single bound value. The values are to be bound in list order, and entity must be the
// one the query calls t0.
bool Predicate::toSql(const ManagedObjectModel& model, const EntityDescription& entity, QString* sql,
                      QVariantList* binds, QString* error) const {
    return compile(model, entity, *node_, sql, binds, error);
}

namespace {

// Text folded for a pattern match with the given options.
QString foldedForLike(const QString& text, int options) {
    QString out = text;
    // Decomposition splits an accented letter into base and mark: U+00E9 becomes "e" and U+0301,
    // and dropping the mark leaves "e". Without this option nothing is normalized, so the composed
    // and decomposed spellings of a letter remain different.
    if (options & Predicate::DiacriticInsensitive) {
        const QString decomposed = out.normalized(QString::NormalizationForm_D);
        out.clear();
        out.reserve(decomposed.size());
        for (const QChar c : decomposed) {
            const QChar::Category cat = c.category();
            if (cat != QChar::Mark_NonSpacing && cat != QChar::Mark_SpacingCombining && cat != QChar::Mark_Enclosing)
                out.append(c);
        }
    }
    if (options & Predicate::CaseInsensitive)
        out = out.toCaseFolded();
    return out;
}

// "*" matches any run, "?" one character, everything else itself.
bool wildcardMatch(const QString& pattern, const QString& text) {
    qsizetype p = 0, t = 0, star = -1, mark = 0;
    while (t < text.size()) {
        // A star in the pattern is kept out of the literal comparison. Otherwise "*x" on "*ax"
        // would use it up on the star in the text and then fail at "a".
        if (p < pattern.size() && (pattern[p] == u'?' || (pattern[p] != u'*' && pattern[p] == text[t]))) {
            ++p;
            ++t;
        } else if (p < pattern.size() && pattern[p] == u'*') {
            star = p++;
            mark = t;
        } else if (star >= 0) {
            p = star + 1;
            t = ++mark;
        } else {
            return false;
        }
    }
    // Stars left at the end match the empty run, so "a*" accepts "a" and "*" accepts an empty
    // text.
    while (p < pattern.size() && pattern[p] == u'*')
        ++p;
    return p == pattern.size();
}

// Unknown stands for SQL's NULL result: the record has no value to compare. At the top it counts
// as no match.
enum class Truth { False, True, Unknown };

Truth truth(bool value) {
    return value ? Truth::True : Truth::False;
}

// The value at the end of a key path (a to-one column gives the destination's key) with the column's type;
// false when the path does not fit the schema. A missing record on the way gives no value, as the SQL form's
// sub-query does.
bool valueAt(const ManagedObject& object, const QString& keyPath, QVariant* value, AttributeType* type,
             bool* isRelationship) {
    if (!keyPath.contains(QLatin1Char('.'))) {
        const int column = object.entity().columnIndex(keyPath);
        if (column < 0)
            return false;
        const ColumnDescription& col = object.entity().columns()[column];
        *type = col.type;
        *isRelationship = col.relationship >= 0;
        *value = object.columnValue(column);
        return true;
    }
    const QStringList parts = keyPath.split(QLatin1Char('.'));
    const ManagedObjectContext* context = object.managedObjectContext();
    ManagedObjectPtr hop; // keeps the record on the way alive
    const ManagedObject* current = &object;
    // The schema position moves separately from the record. Once a record on the way is missing,
    // current stays null while entity goes on, so the rest of the path is still checked and the
    // column's type is still reported.
    const EntityDescription* entity = &object.entity();
    for (int i = 0; i < parts.size(); ++i) {
        const int column = entity->columnIndex(parts[i]);
        if (column < 0)
            return false;
        const ColumnDescription& col = entity->columns()[column];
        if (i + 1 == parts.size()) {
            *type = col.type;
            *isRelationship = col.relationship >= 0;
            *value = current ? current->columnValue(column) : QVariant();
            return true;
        }
        // Crossing a relationship needs the model, which is reached through the record's context;
        // a record without a context can answer only single-name paths.
        if (col.relationship < 0 || !context)
            return false;
        entity = context->recordStore()->model().entity(entity->relationships()[col.relationship].destination);
        if (!entity)
            return false;
        if (current) {
            // The next record is fetched through the old one before the assignment releases the
            // old one, and current is then pointed at the new holder.
            hop = current->object(parts[i]);
            current = hop.get();
        }
    }
    return false;
}

Truth evaluate(const Predicate::Node& node, const ManagedObject& object);

Truth evaluateChild(const Predicate& child, const ManagedObject& object);

// Follows the case order of the SQL form but has no way to report an error: a path or value that
// does not fit the schema gives False, where toSql fails with a message. Under a Not that False
// becomes a match.
Truth evaluate(const Predicate::Node& node, const ManagedObject& object) {
    using Kind = Predicate::Node::Kind;
    switch (node.kind) {
    case Kind::True:
        return Truth::True;
    case Kind::And: {
        Truth result = Truth::True;
        for (const Predicate& child : node.children) {
            const Truth t = evaluateChild(child, object);
            if (t == Truth::False)
                return Truth::False;
            if (t == Truth::Unknown)
                result = Truth::Unknown;
        }
        return result;
    }
    case Kind::Or: {
        Truth result = Truth::False;
        for (const Predicate& child : node.children) {
            const Truth t = evaluateChild(child, object);
            if (t == Truth::True)
                return Truth::True;
            if (t == Truth::Unknown)
                result = Truth::Unknown;
        }
        return result;
    }
    case Kind::Not:
        // Unknown counts as false before the negation.
        return truth(evaluateChild(node.children.front(), object) != Truth::True);
    default:
        break;
    }
    QVariant value;
    AttributeType type = AttributeType::String;
    bool isRelationship = false;
    // From here an invalid value means that the column is empty or that a record on the way is
    // missing; both are treated alike.
    if (!valueAt(object, node.keyPath, &value, &type, &isRelationship))
        return Truth::False;
    if (node.kind == Kind::IsNull)
        return truth(!value.isValid());
    if (node.kind == Kind::ObjectEqual) {
        if (!node.hasObject)
            return truth(!value.isValid());
        return value.isValid() ? truth(value.toLongLong() == node.objectKey) : Truth::Unknown;
    }
    if (node.kind == Kind::Like) {
        if (!value.isValid() || !node.value.isValid())
            return Truth::False;
        return truth(Predicate::likeMatches(node.value.toString(), value.toString(), node.options));
    }
    if (node.kind == Kind::In) {
        // Records whether the list has a usable value, because without one the SQL form is a plain
        // "0", whatever the column holds. With the list 3, null a column of 3 gives True, 4 gives
        // False and an empty column gives Unknown.
        bool any = false;
        for (const QVariant& v : node.values) {
            QVariant canonical;
            if (!EntityDescription::coerceValue(type, v, &canonical) || !canonical.isValid())
                continue;
            any = true;
            if (value.isValid() && Predicate::compareValues(value, canonical, type) == 0)
                return Truth::True;
        }
        if (!any)
            return Truth::False;
        return value.isValid() ? Truth::False : Truth::Unknown;
    }
    QVariant canonical;
    if (!EntityDescription::coerceValue(type, node.value, &canonical))
        return Truth::False;
    if (!canonical.isValid()) {
        if (node.op == QLatin1String("="))
            return truth(!value.isValid());
        if (node.op == QLatin1String("<>"))
            return truth(value.isValid());
        return Truth::False;
    }
    // Has to come before the check for a missing value below, as a record without a value does
    // satisfy "<>".
    if (node.op == QLatin1String("<>"))
        return truth(!value.isValid() || Predicate::compareValues(value, canonical, type) != 0);
    if (!value.isValid())
        return Truth::Unknown;
    const int order = Predicate::compareValues(value, canonical, type);
    if (node.op == QLatin1String("="))
        return truth(order == 0);
    if (node.op == QLatin1String("<"))
        return truth(order < 0);
    if (node.op == QLatin1String("<="))
        return truth(order <= 0);
    if (node.op == QLatin1String(">"))
        return truth(order > 0);
    return truth(order >= 0);
}

} // namespace

bool Predicate::matches(const ManagedObject& object) const {
    return evaluate(*node_, object) == Truth::True;
}

namespace {
// Reduces Unknown to False for a child. No outcome changes: neither lets an And succeed, neither
// helps an Or, and Not treats them the same.
Truth evaluateChild(const Predicate& child, const ManagedObject& object) {
    return child.matches(object) ? Truth::True : Truth::False;
}
} // namespace

// Returns -1, 0 or 1. A missing value sorts before any present one, and two missing values are
// equal. Callers that test a condition rule out missing values first, so that rule serves
// ordering.
int Predicate::compareValues(const QVariant& a, const QVariant& b, AttributeType type) {
    if (!a.isValid() || !b.isValid())
        return a.isValid() ? 1 : (b.isValid() ? -1 : 0);
    const auto sign = [](auto x, auto y) { return x < y ? -1 : (y < x ? 1 : 0); };
    // Stored values are in their canonical form: numbers compare without a conversion.
    if (a.metaType() == b.metaType()) {
        // The raw read is valid because both variants were just found to hold exactly this type;
        // type is not consulted on this path.
        if (a.metaType().id() == QMetaType::Double)
            return sign(*static_cast<const double*>(a.constData()), *static_cast<const double*>(b.constData()));
        if (a.metaType().id() == QMetaType::LongLong)
            return sign(*static_cast<const qint64*>(a.constData()), *static_cast<const qint64*>(b.constData()));
    }
    switch (type) {
    case AttributeType::String:
        // UTF-8 bytes sort in code point order, while comparing QStrings would go by UTF-16 units.
        // U+1F600 starts with the unit D83D and would land before U+FF5E; as bytes, F0 comes after
        // EF.
        return sign(a.toString().toUtf8(), b.toString().toUtf8());
    case AttributeType::Bytes:
        return sign(a.toByteArray(), b.toByteArray());
    case AttributeType::Double:
        return sign(a.toDouble(), b.toDouble());
    case AttributeType::Date:
        // Compares instants, so the time zone a QDateTime carries does not affect the order.
        return sign(a.toDateTime().toMSecsSinceEpoch(), b.toDateTime().toMSecsSinceEpoch());
    case AttributeType::Integer:
    case AttributeType::Boolean:
        return sign(a.toLongLong(), b.toLongLong());
    }
    return 0;
}

// Suits a sort over records of one entity, since the type used is the one found for b. If the path
// does not fit either record the two count as equal.
int Predicate::compareAtKeyPath(const ManagedObject& a, const ManagedObject& b, const QString& keyPath) {
    QVariant left, right;
    AttributeType type = AttributeType::String;
    bool isRelationship = false;
    if (!valueAt(a, keyPath, &left, &type, &isRelationship) || !valueAt(b, keyPath, &right, &type, &isRelationship))
        return 0;
    // Relationship columns hold keys, so they are compared as numbers; as text, key 10 would come
    // before key 9.
    return compareValues(left, right, isRelationship ? AttributeType::Integer : type);
}

// Pattern and text are folded with the same options, so an accented or upper-case pattern still
// meets its folded text. The wildcards come through the folding unchanged.
bool Predicate::likeMatches(const QString& pattern, const QString& text, int options) {
    return wildcardMatch(foldedForLike(pattern, options), foldedForLike(text, options));
}
