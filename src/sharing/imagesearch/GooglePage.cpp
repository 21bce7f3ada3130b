/*
 * Works in two steps, fetching the answer and building the thumbnails, and keeps each result so
 * that a later call skips it. After a failed fetch the next call tries again.
 */
#include "sharing/imagesearch/GooglePage.h"

#include "sharing/imagesearch/GoogleUtil.h"

#include <QJsonArray>

bool GooglePage::downloadGoogleThumbnailWithError(GoogleError* error) {
    if (!googleResult) {
        googleResult = GoogleUtil::getGoogleResultAtIndex(int(index), searchCriteria, GoogleUtil::googleSize(), true,
                                                          false, error);
        if (!googleResult)
            return false;
    }
    // The test is for presence, not content: an answer without results leaves an empty list that
    // counts as built.
    if (!googleThumbnails) {
        QList<GoogleThumbnail> list;
        for (const QJsonValue& result : GoogleUtil::resultDataFromGoogleResult(*googleResult))
            list << GoogleThumbnail::googleThumbnailFromDict(result.toObject());
        googleThumbnails = list;
    }
    return true;
}
