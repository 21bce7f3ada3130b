/*
 * Keeps the list ordering in the user defaults instead of in members, so each read asks the store
 * again. Changes to the direction or a menu flag queue orderingChanged, which goes out once on a
 * later turn of the event loop however many changes came before it. Key checks and labels both
 * start from possibleKeys().
 */
#include "browser/list/OrderingModel.h"

#include "platform/UserDefaults.h"
#include "store/resources/LocaleManager.h"
#include "store/services/ShellServices.h"

#include <QTimer>

OrderingModel::OrderingModel(QObject* parent) : QObject(parent) {}

QStringList OrderingModel::possibleKeys() {
    return {QStringLiteral("order"),
            QStringLiteral("title"),
            QStringLiteral("lastModifDate"),
            QStringLiteral("isFavorite"),
            QStringLiteral("mainURL"),
            QStringLiteral("mainLogin"),
            QStringLiteral("mainPasswordSecurityLevel"),
            QStringLiteral("iCloudStatusIconString")};
}

bool OrderingModel::isKeyValid(const QString& key) {
    return possibleKeys().contains(key);
}

QString OrderingModel::key() const {
    const QString stored = UserDefaults::sharedInstance().stringForKey(OrderKey);
    return isKeyValid(stored) ? stored : QStringLiteral("order");
}

// Writes the key unchecked and announces nothing itself; both callers in this class check the key
// first and see to the announcement.
void OrderingModel::setKey(const QString& key) {
    (void)UserDefaults::sharedInstance().setValue(OrderKey, key);
}

bool OrderingModel::isAscending() const {
    return UserDefaults::sharedInstance().boolForKey(AscendingKey, true);
}

void OrderingModel::setIsAscending(bool ascending) {
    (void)UserDefaults::sharedInstance().setValue(AscendingKey, ascending);
    scheduleAnnouncement();
}

void OrderingModel::setOrderedBy(const QString& key, bool on) {
    if (on && isKeyValid(key)) {
        setKey(key);
    }
    // Announced either way, so a menu item switched off by a click shows as checked again.
    scheduleAnnouncement();
}

QString OrderingModel::labelForKey(const QString& key) {
    // Parallel to possibleKeys(): entry i here names key i there, so "mainURL" at index 4 reads
    // "URL". Add or move entries in both lists together, or keys get the wrong label or an index
    // past the end.
    static const QStringList labels = {
        QStringLiteral("User's order"),   QStringLiteral("Name"),         QStringLiteral("Modified date"),
        QStringLiteral("Favorites"),      QStringLiteral("URL"),          QStringLiteral("Login"),
        QStringLiteral("Security level"), QStringLiteral("iCloud Status")};
    const qsizetype index = possibleKeys().indexOf(key);
    return index < 0 ? QString() : LocaleManager::translate(labels.at(index));
}

QString OrderingModel::descriptionForKey(const QString& key) {
    // The placeholder is filled in after translating, so a translation can put the label anywhere
    // in its sentence.
    return LocaleManager::translate(QStringLiteral("Sort by %@")).replace(QStringLiteral("%@"), labelForKey(key));
}

QString OrderingModel::menuTitle() const {
    return descriptionForKey(key()) + QStringLiteral(" \u25BE");
}

QString OrderingModel::menuImageName() const {
    return isAscending() ? QStringLiteral("go-up") : QStringLiteral("go-down");
}

bool OrderingModel::setSortDescriptor(const QString& key, bool ascending) {
    if (!isKeyValid(key)) {
        ShellServices::instance()->displayCriticalWithTitle(LocaleManager::translate(QStringLiteral("Error")),
                                                            QStringLiteral("Not expected Sort Descriptor"));
        return false;
    }
    // This only queues the signal, so the key stored next is already in place when listeners read
    // the ordering.
    setIsAscending(ascending);
    setKey(key);
    return true;
}

void OrderingModel::scheduleAnnouncement() {
    if (announcementPending_) {
        return;
    }
    announcementPending_ = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before emitting, so a listener that changes the ordering can queue a further
        // announcement.
        announcementPending_ = false;
        emit orderingChanged();
    });
}
