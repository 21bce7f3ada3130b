/*
 * Measures how many single edits separate two passwords and counts the stored ones that lie too
 * near a given one. The count comes from filtering the scored list, which is built by running the
 * distance on each candidate left after blanks and exclusions are dropped. Nothing is kept between
 * calls, so results depend on the arguments alone.
 */
#include "store/passcodes/PasswordCorrelation.h"

#include <algorithm>
#include <vector>

double PasswordCorrelation::compareString(const QString& first, const QString& second) {
    const QString a = first.trimmed().toLower();
    const QString b = second.trimmed().toLower();
    if (a.isEmpty() || b.isEmpty())
        return 0.0;
    const auto rows = static_cast<size_t>(a.size()) + 1;
    const auto columns = static_cast<size_t>(b.size()) + 1;
    // Row-major table where at(i, j) is the distance between the first i characters of a and the
    // first j of b. Row 0 and column 0 hold the cost of building a prefix from nothing, so they
    // must be filled before the main loop reads them.
    std::vector<int> d(rows * columns);
    const auto at = [&d, columns](size_t i, size_t j) -> int& { return d[i * columns + j]; };
    for (size_t i = 0; i < rows; ++i)
        at(i, 0) = static_cast<int>(i);
    for (size_t j = 0; j < columns; ++j)
        at(0, j) = static_cast<int>(j);
    for (size_t i = 1; i < rows; ++i) {
        for (size_t j = 1; j < columns; ++j) {
            const auto ai = static_cast<qsizetype>(i);
            const auto bj = static_cast<qsizetype>(j);
            const int cost = a.at(ai - 1) == b.at(bj - 1) ? 0 : 1;
            at(i, j) = smallestOf(at(i - 1, j) + 1, at(i, j - 1) + 1, at(i - 1, j - 1) + cost);
            // Swapped neighbours cost one edit instead of two substitutions. For "abcd" and "abdc"
            // the last cell is first 2, then at(2, 2) + 1 = 1 replaces it. The tests on i and j
            // keep the look two cells back inside the table and the strings.
            if (i > 1 && j > 1 && a.at(ai - 1) == b.at(bj - 2) && a.at(ai - 2) == b.at(bj - 1))
                at(i, j) = smallestOf(at(i, j), at(i - 2, j - 2) + cost);
        }
    }
    return at(rows - 1, columns - 1);
}

QList<PasswordCorrelation::ScoredInfo> PasswordCorrelation::itemScoredInfos(const QList<Candidate>& candidates,
                                                                            const QString& password,
                                                                            const QStringList& excludedItemIDs) {
    QList<ScoredInfo> scored;
    // Blank texts have distance 0 to everything: a password of spaces would count as reused by every item.
    if (password.trimmed().isEmpty())
        return scored;
    for (qsizetype i = 0; i < candidates.size(); ++i) {
        const Candidate& candidate = candidates.at(i);
        // A blank candidate would score 0 and so pass for an equal password.
        if (candidate.password.trimmed().isEmpty() || excludedItemIDs.contains(candidate.itemID))
            continue;
        // The index is the position in `candidates`, not in `scored`, so it stays usable after
        // skipped entries.
        scored.append({i, candidate.password, compareString(password, candidate.password)});
    }
    return scored;
}

int PasswordCorrelation::numberOfCompromisedPassword(const QList<Candidate>& candidates, const QString& password,
                                                     const QStringList& excludedItemIDs, double threshold) {
    const QList<ScoredInfo> scored = itemScoredInfos(candidates, password, excludedItemIDs);
    return static_cast<int>(std::count_if(scored.cbegin(), scored.cend(),
                                          [threshold](const ScoredInfo& s) { return s.score < threshold; }));
}

int PasswordCorrelation::smallestOf(int a, int b, int c) {
    return std::min({a, b, c});
}

int PasswordCorrelation::smallestOf(int a, int b) {
    return std::min(a, b);
}
