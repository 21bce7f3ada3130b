/*
 * Finds the layout files below the resource directory and reads one of them as a dictionary.
 * layoutForPreviewID() looks the id up in a fresh layoutFiles() scan and passes the path to
 * layoutAtPath(). No result is cached, so a caller needing many layouts should scan once and read
 * by path.
 */
#include "model/pictures/CardLayouts.h"

#include "platform/PropertyList.h"
#include "store/resources/BundleResources.h"

#include <QDir>
#include <QFileInfo>

namespace {

const QString kLayoutFile = QStringLiteral("preview-info.plist");

void scan(const QString& directory, QHash<QString, QString>* found, int depth) {
    if (depth > 16) {
        return;
    }
    // Sorting by name fixes the scan order, and so which of two folders with the same name wins.
    const QFileInfoList entries = QDir(directory).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& entry : entries) {
        // Linked directories are not entered, which keeps a link to a parent folder from causing
        // repeated scans.
        if (entry.isDir() && !entry.isSymLink()) {
            scan(entry.filePath(), found, depth + 1);
        } else if (entry.fileName() == kLayoutFile) {
            found->insert(entry.dir().dirName(), entry.filePath());
        }
    }
}

} // namespace

QHash<QString, QString> CardLayouts::layoutFiles() {
    QHash<QString, QString> found;
    scan(BundleResources::resourceDirectory() + QStringLiteral("/PreviewSet"), &found, 0);
    return found;
}

std::optional<QVariantMap> CardLayouts::layoutAtPath(const QString& path) {
    const auto root = PropertyList::readFile(path);
    if (!root || root->typeId() != QMetaType::QVariantMap) {
        return std::nullopt;
    }
    return root->toMap();
}

std::optional<QVariantMap> CardLayouts::layoutForPreviewID(const QString& previewId) {
    const QString path = layoutFiles().value(previewId);
    if (path.isEmpty()) {
        return std::nullopt;
    }
    return layoutAtPath(path);
}
