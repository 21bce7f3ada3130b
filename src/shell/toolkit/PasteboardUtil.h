#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>

class QMimeData;

// Writes several objects to the clipboard in one call: for each type, the list of every object's property list
// for that type, in the objects' order.
class PasteboardUtil {
public:
    // What one object gives for a type.
    using PropertyListForType = std::function<QVariant(const QString& type)>;

    static void declareTypes(QMimeData* mimeData, const QStringList& types, const QList<PropertyListForType>& objects);
    static void setPropertyListForType(QMimeData* mimeData, const QString& type,
                                       const QList<PropertyListForType>& objects);
    // The list stored under a type; empty when none or unreadable.
    [[nodiscard]] static QVariantList propertyListForType(const QMimeData* mimeData, const QString& type);
    // Takes the given types off the system clipboard and keeps whatever else another program put there; an
    // emptied clipboard is cleared.
    static void removeTypesFromClipboard(const QStringList& types);
};
