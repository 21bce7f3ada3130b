#pragma once

#include "sharing/imagesearch/GoogleThumbnail.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

struct GoogleError;

// One page of eight results of a picture search; `index` is the offset of its first result (0, 8, 16, ...).
class GooglePage {
public:
    GooglePage(qint64 index, QString searchCriteria) : index(index), searchCriteria(std::move(searchCriteria)) {}

    // Fetches the page's answer when it has none yet (synchronous: background threads only) and builds its
    // results once. False, with the error, when the fetch fails.
    bool downloadGoogleThumbnailWithError(GoogleError* error);

    qint64 index;
    QString searchCriteria;
    std::optional<QJsonObject> googleResult;
    std::optional<QList<GoogleThumbnail>> googleThumbnails;
};
