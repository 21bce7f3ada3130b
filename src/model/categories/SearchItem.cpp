/*
 * Builds search results and keeps their list ranked while it grows, by matched words first and
 * match total second.
 */
#include "model/categories/SearchItem.h"

#include "model/items/ItemInterationController.h"

SearchItem::SearchItem(std::shared_ptr<ItemInterationController> itemIC, qint64 foundKeyWordsCount,
                       qint64 matchingCount)
    : itemIC_(std::move(itemIC)), foundKeyWordsCount_(foundKeyWordsCount), matchingCount_(matchingCount) {}

std::shared_ptr<SearchItem> SearchItem::initWithItemIC(std::shared_ptr<ItemInterationController> itemIC,
                                                       qint64 foundKeyWordsCount, qint64 matchingCount) {
    return std::make_shared<SearchItem>(std::move(itemIC), foundKeyWordsCount, matchingCount);
}

QString SearchItem::description() const {
    return QStringLiteral("Title : %1, foundKeyWordsCount: %2, matchingCount: %3")
        .arg(itemIC_ ? itemIC_->title().value_or(QString()) : QString())
        .arg(foundKeyWordsCount_)
        .arg(matchingCount_);
}

// Expects a non-null result and a list already in rank order. Written as (words, matches), a new
// (2,9) put into (3,5), (2,9), (2,4) lands at index 2, behind its equal.
void SearchItem::insertResult(QList<std::shared_ptr<SearchItem>>& results, std::shared_ptr<SearchItem> result) {
    for (qsizetype i = 0; i < results.size(); ++i) {
        const SearchItem& other = *results[i];
        if (other.foundKeyWordsCount_ < result->foundKeyWordsCount_ ||
            (other.foundKeyWordsCount_ == result->foundKeyWordsCount_ &&
             other.matchingCount_ < result->matchingCount_)) {
            // Returning right after this is required, since result has been moved from and the
            // next comparison would dereference it.
            results.insert(i, std::move(result));
            return;
        }
    }
    results.append(std::move(result));
}
