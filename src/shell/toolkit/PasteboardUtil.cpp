/*
 * Stores and reads lists of property lists as XML under clipboard type names, and can take chosen
 * types off the system clipboard. The writing methods fill a QMimeData that the caller owns; only
 * the removal touches the clipboard itself.
 */
#include "shell/toolkit/PasteboardUtil.h"

#include "platform/PropertyList.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <algorithm>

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
    // A list that cannot be turned into XML is left out, so the type is then not added.
    if (const auto xml = PropertyList::toXml(list))
        mimeData->setData(type, *xml);
}

QVariantList PasteboardUtil::propertyListForType(const QMimeData* mimeData, const QString& type) {
    if (!mimeData || !mimeData->hasFormat(type))
        return {};
    const auto value = PropertyList::fromData(mimeData->data(type));
    return value ? value->toList() : QVariantList();
}

void PasteboardUtil::removeTypesFromClipboard(const QStringList& types) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    const QMimeData* current = clipboard->mimeData();
    if (!current)
        return;
    const QStringList formats = current->formats();
    // When no format matches, the clipboard is left alone and its current owner undisturbed.
    if (std::none_of(formats.begin(), formats.end(), [&](const QString& format) { return types.contains(format); }))
        return;
    // The clipboard's data is read-only here, so the remaining formats are copied into a new
    // object.
    auto* kept = new QMimeData;
    for (const QString& format : formats) {
        if (!types.contains(format))
            kept->setData(format, current->data(format));
    }
    if (kept->formats().isEmpty()) {
        delete kept;
        clipboard->clear();
        return;
    }
    // The clipboard takes ownership of the new object.
    clipboard->setMimeData(kept);
}
