#include "sync/StoreLayout.h"

#include "sync/cloud/CloudPath.h"

#include "store/stores/TreeRecordWriter.h"

#include <QRegularExpression>

namespace {

bool refuse(QString* why, const QString& reason) {
    if (why)
        *why = reason;
    return false;
}

bool isTreeDirectory(const QString& name, const QString& prefix) {
    return TreeRecordWriter::idFromDirectoryName(name, prefix).has_value();
}

bool fitsTree(const QStringList& parts, bool isFolder, QString* why) {
    const qsizetype depth = parts.size();
    if (depth > 4)
        return refuse(why, QStringLiteral("deeper than the store's tree"));
    if (depth >= 2 && !isTreeDirectory(parts.at(1), QStringLiteral("c_")))
        return refuse(why, QStringLiteral("not a category folder"));
    if (depth <= 2)
        return isFolder || refuse(why, QStringLiteral("a file where a folder belongs"));
    const QString& third = parts.at(2);
    if (isTreeDirectory(third, QStringLiteral("i_"))) {
        if (depth == 3)
            return isFolder || refuse(why, QStringLiteral("a file where a folder belongs"));
        static const QStringList itemFiles{QStringLiteral("item-info.plist"), QStringLiteral("icon"),
                                           QStringLiteral("file"), QStringLiteral("file2")};
        return (!isFolder && itemFiles.contains(parts.at(3))) || refuse(why, QStringLiteral("not an item file"));
    }
    if (depth == 3 && !isFolder &&
        (third == QLatin1String("category-info.plist") || third == QLatin1String("categoryIcon")))
        return true;
    return refuse(why, QStringLiteral("not a category file or item folder"));
}

} // namespace

bool StoreLayout::fits(const QString& path, bool isFolder, QString* why) {
    const std::optional<QStringList> parts = CloudPath::components(path, why);
    if (!parts)
        return false;
    if (parts->isEmpty())
        return isFolder;
    const QString& top = parts->first();
    if (top == QLatin1String("RootUserDocument"))
        return fitsTree(*parts, isFolder, why);
    if (top == QLatin1String("contextKeys")) {
        if (parts->size() == 1)
            return isFolder || refuse(why, QStringLiteral("a file where a folder belongs"));
        static const QRegularExpression keyFile(QStringLiteral("^[A-Za-z0-9_-]{1,64}\\.plist$"));
        return (parts->size() == 2 && !isFolder && keyFile.match(parts->at(1)).hasMatch()) ||
               refuse(why, QStringLiteral("not a key file"));
    }
    if (top == QLatin1String("synchInfo"))
        return (parts->size() == 1 && isFolder) || refuse(why, QStringLiteral("inside the unshared folder"));
    return refuse(why, QStringLiteral("outside the store's folders"));
}

bool StoreLayout::isPropertyList(const QString& path) {
    return path.endsWith(QLatin1String(".plist"));
}
