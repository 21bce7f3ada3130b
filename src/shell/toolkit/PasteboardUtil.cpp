#include "shell/toolkit/PasteboardUtil.h"

#include "platform/PropertyList.h"

#include <QMimeData>

void PasteboardUtil::declareTypes(QMimeData* mimeData, const QStringList& types,
                                  const QList<PropertyListForType>& objects) {
    if (!mimeData)
        return;
    mimeData->clear();
    for (const QString& type : types)
        setPropertyListForType(mimeData, type, objects);
}

void PasteboardUtil::setPropertyListForType(QMimeData* mimeData, const QString& type,
                                            const QList<PropertyListForType>& objects) {
    if (!mimeData)
        return;
    QVariantList list;
    for (const PropertyListForType& object : objects)
        list << object(type);
    if (const auto xml = PropertyList::toXml(list))
        mimeData->setData(type, *xml);
}

QVariantList PasteboardUtil::propertyListForType(const QMimeData* mimeData, const QString& type) {
    if (!mimeData || !mimeData->hasFormat(type))
        return {};
    const auto value = PropertyList::fromData(mimeData->data(type));
    return value ? value->toList() : QVariantList();
}
