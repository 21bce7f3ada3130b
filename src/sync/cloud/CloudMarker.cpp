/*
 * Reads and writes the JSON marker that ties a folder to an account id. Reading checks the kind of
 * file, its size, its JSON and the form of the id in turn, and the first failure ends it with a
 * reason. Creating makes a fresh id without looking for a present marker, so a caller that wants
 * to keep one reads first.
 */
#include "sync/cloud/CloudMarker.h"

#include "platform/AtomicFile.h"
#include "sync/cloud/CloudPath.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QUuid>

namespace {

const QString kAccountKey = QStringLiteral("accountID");
const QString kNameKey = QStringLiteral("name");
constexpr qint64 kMarkerLimit = 4096;

} // namespace

QString CloudMarker::path(const QString& folder) {
    return QDir(folder).filePath(CloudPath::markerName);
}

bool CloudMarker::isValidAccountId(const QString& id) {
    static const QRegularExpression form(QStringLiteral("^[A-Za-z0-9_-]{1,64}$"));
    return form.match(id).hasMatch();
}

std::optional<CloudMarker::Content> CloudMarker::read(const QString& folder, QString* why) {
    const QFileInfo info(path(folder));
    // QFileInfo follows links, so isFile alone would accept a link to a regular file.
    if (!info.exists() || info.isSymLink() || !info.isFile()) {
        if (why)
            *why = QStringLiteral("The folder has no account marker");
        return std::nullopt;
    }
    QFile file(info.filePath());
    if (info.size() > kMarkerLimit || !file.open(QIODevice::ReadOnly)) {
        if (why)
            *why = QStringLiteral("The account marker cannot be read");
        return std::nullopt;
    }
    const QJsonDocument document = QJsonDocument::fromJson(file.read(kMarkerLimit));
    // A document that is no object, or an id that is no string, gives an empty id, which the form
    // below refuses.
    const QString id = document.object().value(kAccountKey).toString();
    if (!document.isObject() || !isValidAccountId(id)) {
        if (why)
            *why = QStringLiteral("The account marker is damaged");
        return std::nullopt;
    }
    Content content{id, document.object().value(kNameKey).toString()};
    if (content.name.isEmpty())
        content.name = QFileInfo(folder).fileName();
    return content;
}

std::optional<CloudMarker::Content> CloudMarker::create(const QString& folder, QString* why) {
    // Id128 gives 32 hex digits without braces or hyphens, so the new id passes isValidAccountId
    // when read back.
    Content content{QUuid::createUuid().toString(QUuid::Id128).toUpper(), QFileInfo(folder).fileName()};
    const QByteArray bytes =
        QJsonDocument(QJsonObject{{kAccountKey, content.accountId}, {kNameKey, content.name}}).toJson();
    if (!AtomicFile::writeFile(path(folder), bytes, why))
        return std::nullopt;
    return content;
}
