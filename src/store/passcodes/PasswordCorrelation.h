#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// Finds passwords too close to a given one: the distance of two passwords is the optimal string alignment
// distance of their trimmed, lower-cased texts (insertions, deletions, substitutions and swaps of neighbours
// each count 1), and a password closer than the threshold counts as a reused one.
class PasswordCorrelation {
public:
    // One password to compare: the item that holds it and its main password.
    struct Candidate {
        QString itemID;
        QString password;
    };
    // One compared candidate: its index in the list given, its password and the distance (0 means equal).
    struct ScoredInfo {
        qsizetype index = 0;
        QString password;
        double score = 0.0;
    };

    [[nodiscard]] static double defaultMinScore() { return 5.0; }
    // 0 when either text is empty after trimming.
    [[nodiscard]] static double compareString(const QString& first, const QString& second);
    // Every candidate with a non-empty password whose item is not excluded, in the order given, scored against
    // `password`.
    [[nodiscard]] static QList<ScoredInfo> itemScoredInfos(const QList<Candidate>& candidates, const QString& password,
                                                           const QStringList& excludedItemIDs);
    // How many of those scores lie strictly below the threshold.
    [[nodiscard]] static int numberOfCompromisedPassword(const QList<Candidate>& candidates, const QString& password,
                                                         const QStringList& excludedItemIDs, double threshold);
    [[nodiscard]] static int smallestOf(int a, int b, int c);
    [[nodiscard]] static int smallestOf(int a, int b);
};
