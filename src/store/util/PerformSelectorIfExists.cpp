/*
 * Looks up a method without arguments by name in the receiver's meta-object and invokes it
 * directly, so its result is ready when the call returns.
 */
#include "store/util/PerformSelectorIfExists.h"

#include <QMetaMethod>
#include <QMetaObject>
#include <QObject>

std::optional<QVariant> PerformSelectorIfExists::performSelectorIfExists(QObject* receiver, const char* selector) {
    if (!receiver || !selector || !*selector)
        return std::nullopt;
    const QByteArray name(selector);
    const QMetaObject* meta = receiver->metaObject();
    // Counting down from the highest index meets the most derived class first, so a method
    // redeclared there wins over the base class's one.
    for (int i = meta->methodCount() - 1; i >= 0; --i) {
        const QMetaMethod method = meta->method(i);
        if (method.name() != name || method.parameterCount() != 0 || method.methodType() == QMetaMethod::Signal)
            continue;
        const QMetaType resultType = method.returnMetaType();
        if (resultType.id() == QMetaType::Void) {
            if (!method.invoke(receiver, Qt::DirectConnection))
                return std::nullopt;
            return QVariant();
        }
        // The invocation writes its result into this storage, so it must already have the method's
        // return type.
        QVariant result(resultType);
        if (!method.invoke(receiver, Qt::DirectConnection, QGenericReturnArgument(method.typeName(), result.data())))
            return std::nullopt;
        return result;
    }
    return std::nullopt;
}
