#pragma once

#include <QVariant>

#include <optional>

class QObject;

// Calls an optional operation: the operations that a protocol leaves optional are invokable methods
// (Q_INVOKABLE or slots) that an object may or may not have, found by name through its meta-object.
class PerformSelectorIfExists {
public:
    // When `receiver` has an invokable method named `selector` that takes no argument, performs it on the
    // caller's thread and answers its result (an invalid QVariant for a method without result). Otherwise
    // (no receiver, no such method, or only forms that take arguments) answers nothing and does nothing.
    // Signals are not operations and are never emitted through it.
    static std::optional<QVariant> performSelectorIfExists(QObject* receiver, const char* selector);
};
