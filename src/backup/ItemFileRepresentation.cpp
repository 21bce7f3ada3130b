/*
 * Judges a path by its text alone, so the directory need not exist on disk.
 */
#include "backup/ItemFileRepresentation.h"

#include <QFileInfo>

namespace ItemFileRepresentation {

bool isItem(const QString& path) {
    const QString name = QFileInfo(path).fileName();
    return name.size() >= 4 && name.startsWith(QLatin1String("i_"));
}

} // namespace ItemFileRepresentation
