#include "store/records/Predicate.h"

#include "store/records/ManagedObject.h"

#include <QStringList>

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
    bool hasObject = false;
    QList<Predicate> children;
};

namespace {

QString quoted(const QString& identifier) {
    // Identifiers reach this point only after they were found in the schema; quoting keeps reserved
    // words such as ORDER usable as column names.
    return QLatin1Char('"') + identifier + QLatin1Char('"');
}

} // namespace

Predicate::Predicate() : node_(std::make_shared<Node>()) {}

Predicate::Predicate(std::shared_ptr<const Node> node) : node_(std::move(node)) {}

bool Predicate::isTrue() const {
    return node_->kind == Node::Kind::True;
}

QStringList Predicate::keyPaths() const {
    QStringList paths;
    if (!node_->keyPath.isEmpty())
        paths << node_->keyPath;
    for (const Predicate& child : node_->children)
        paths += child.keyPaths();
    return paths;
}

static Predicate::Node compareNode(const QString& keyPath, const char* op, const QVariant& value) {
    Predicate::Node n;
    n.kind = Predicate::Node::Kind::Compare;
    n.keyPath = keyPath;
    n.op = QString::fromLatin1(op);
    n.value = value;
    return n;
}

Predicate Predicate::equal(const QString& keyPath, const QVariant& value) {
    return Predicate(std::make_shared<Node>(compareNode(keyPath, "=", value)));
}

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
        if (column < 0) {
            *error = QStringLiteral("%1 has no attribute or to-one relationship named \"%2\"")
                         .arg(current->name(), part.left(64));
            return false;
        }
        const ColumnDescription& col = current->columns()[column];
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
        const QString nextAlias = QStringLiteral("t%1").arg(i + 1);
        prefix += QStringLiteral("(SELECT ");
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
        pieces << QLatin1Char('(') + piece + QLatin1Char(')');
    }
    *sql = pieces.join(QString::fromLatin1(joiner));
    return true;
}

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
    default:
        break;
    }

    QString expr;
    AttributeType type = AttributeType::String;
    bool isRelationship = false;
    if (!Predicate::keyPathToSql(model, entity, node.keyPath, &expr, &type, &isRelationship, error))
        return false;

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
        binds->append(node.value);
        binds->append(QVariant::fromValue<qint64>(node.options));
        return true;
    }
    if (node.kind == Kind::In) {
        QStringList marks;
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

bool Predicate::toSql(const ManagedObjectModel& model, const EntityDescription& entity, QString* sql,
                      QVariantList* binds, QString* error) const {
    return compile(model, entity, *node_, sql, binds, error);
}
