#pragma once

#include <QList>
#include <QString>

#include <memory>

class ItemInterationController;

// One result of a full-text search: the matching item, how many query words it matched and the summed match
// counts of those words. Lives for the time of one search.
class SearchItem {
public:
    SearchItem(std::shared_ptr<ItemInterationController> itemIC, qint64 foundKeyWordsCount, qint64 matchingCount);
    [[nodiscard]] static std::shared_ptr<SearchItem> initWithItemIC(std::shared_ptr<ItemInterationController> itemIC,
                                                                    qint64 foundKeyWordsCount, qint64 matchingCount);

    [[nodiscard]] const std::shared_ptr<ItemInterationController>& itemIC() const { return itemIC_; }
    void setItemIC(std::shared_ptr<ItemInterationController> itemIC) { itemIC_ = std::move(itemIC); }
    [[nodiscard]] qint64 foundKeyWordsCount() const { return foundKeyWordsCount_; }
    void setFoundKeyWordsCount(qint64 count) { foundKeyWordsCount_ = count; }
    [[nodiscard]] qint64 matchingCount() const { return matchingCount_; }
    void setMatchingCount(qint64 count) { matchingCount_ = count; }
    // "Title : <title>, foundKeyWordsCount: <n>, matchingCount: <m>".
    [[nodiscard]] QString description() const;

    // Places a result before the first one that matched fewer words, or as many words with a smaller match count;
    // at the end when there is none. Results equal in both counts keep the order in which they were found.
    static void insertResult(QList<std::shared_ptr<SearchItem>>& results, std::shared_ptr<SearchItem> result);

private:
    std::shared_ptr<ItemInterationController> itemIC_;
    qint64 foundKeyWordsCount_ = 0;
    qint64 matchingCount_ = 0;
};
