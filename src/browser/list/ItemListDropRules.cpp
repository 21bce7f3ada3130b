/*
 * Decides by plain functions which drops the item list takes, whether files are small enough to
 * share together and where an export is written. For an export, the bare file name is cut out,
 * sanitized and then made unique in the folder.
 */
#include "browser/list/ItemListDropRules.h"

#include "model/items/ItemTemporaryFiles.h"
#include "store/files/FileInformation.h"

#include <QDir>

#include <algorithm>
#include <limits>

namespace ItemListDropRules {

Operation gridDropOperation(bool searching, bool fromInsideApplication, GridPosition position) {
    if (searching)
        return Operation::None;
    if (!fromInsideApplication)
        return Operation::Copy;
    return position == GridPosition::Before ? Operation::Move : Operation::None;
}

Operation tableDropOperation(bool smartView, bool searching, bool aboveRow) {
    if (smartView || searching || !aboveRow)
        return Operation::None;
    return Operation::Copy;
}

bool gridCanDrag(bool smartView, bool searching) {
    return !smartView && !searching;
}

bool shareSizeAllowed(const QList<qint64>& fileSizes) {
    qint64 total = 0;
    for (qint64 size : fileSizes) {
        if (size <= 0)
            continue;
        // Compares with the room left before adding, because a signed sum that overflows is
        // undefined; total cannot be negative here, as sizes of 0 or less were skipped.
        if (size > std::numeric_limits<qint64>::max() - total)
            return false;
        total += size;
    }
    return total <= ShareSizeLimit;
}

QString exportFileName(const QString& fileName, const QString& fallback) {
    const qsizetype separator =
        std::max(fileName.lastIndexOf(QLatin1Char('/')), fileName.lastIndexOf(QLatin1Char('\\')));
    // Without a separator both searches give -1, so mid(0) keeps the whole name; "a\b/c.txt" gives
    // "c.txt", and "dir/" gives an empty name.
    const QString last = fileName.mid(separator + 1).trimmed();
    if (last.isEmpty() || last == u"." || last == u"..")
        return ItemTemporaryFiles::sanitizedFileName(fallback);
    return ItemTemporaryFiles::sanitizedFileName(last);
}

QString uniqueExportPath(const QString& folder, const QString& name) {
    const QString safe = exportFileName(name, QStringLiteral("item"));
    return FileInformation::URLAppendedByCopyIfAlreadyExisting(QDir(folder).filePath(safe));
}

} // namespace ItemListDropRules
