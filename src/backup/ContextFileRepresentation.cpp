/*
 * Finds a store's categories and counts their items straight from directory listings. Both go
 * through rootFileStructure(), so callers pass the store directory and not the tree inside it.
 */
#include "backup/ContextFileRepresentation.h"

#include "backup/CategoryFileRepresentation.h"
#include "store/files/FileInformation.h"

#include <QDir>

namespace ContextFileRepresentation {

QString rootFileStructure(const QString& path) {
    return QDir(path).filePath(QStringLiteral("RootUserDocument"));
}

bool isContext(const QString& path) {
    return FileInformation::fileExist(rootFileStructure(path));
}

QStringList categoriesFileRepresentation(const QString& path) {
    QStringList categories;
    for (const QString& entry : FileInformation::contentOfDirectory(rootFileStructure(path)).value_or(QStringList()))
        if (CategoryFileRepresentation::isCategory(entry))
            categories << entry;
    return categories;
}

qint64 itemCount(const QString& path) {
    if (!isContext(path))
        return 0;
    qint64 count = 0;
    // Two categories of 3 and 4 items give 7; a category that cannot be listed adds 0.
    for (const QString& category : categoriesFileRepresentation(path))
        count += CategoryFileRepresentation::itemsFileRepresentation(category).size();
    return count;
}

} // namespace ContextFileRepresentation
