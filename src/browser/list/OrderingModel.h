#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

// The sort key and direction of the two list modes, kept in the user defaults ("listViewOrderingKey",
// "listViewAscending") so they outlive the application. Changes are announced on the next turn of the event loop
// so that a menu action that sets a flag returns before every flag is refreshed.
class OrderingModel : public QObject {
    Q_OBJECT
public:
    static inline const QString OrderKey = QStringLiteral("listViewOrderingKey");
    static inline const QString AscendingKey = QStringLiteral("listViewAscending");

    explicit OrderingModel(QObject* parent = nullptr);

    [[nodiscard]] static QStringList possibleKeys();
    [[nodiscard]] static bool isKeyValid(const QString& key);
    // The stored key when it is one of possibleKeys(), else "order".
    [[nodiscard]] QString key() const;
    void setKey(const QString& key);
    // True when nothing is stored.
    [[nodiscard]] bool isAscending() const;
    void setIsAscending(bool ascending);

    // The menu's check state for one key; picking an item that is already on keeps it on.
    [[nodiscard]] bool isOrderedBy(const QString& key) const { return this->key() == key; }
    void setOrderedBy(const QString& key, bool on);

    [[nodiscard]] static QString labelForKey(const QString& key);
    // "Sort by <label>", translated; an unknown key gets an empty label.
    [[nodiscard]] static QString descriptionForKey(const QString& key);
    // The description of the current key followed by the pop-up mark.
    [[nodiscard]] QString menuTitle() const;
    // The arrow of the current direction (an icon name of the theme).
    [[nodiscard]] QString menuImageName() const;

    // A header click of the extended list: a known key stores the direction and key; an unknown key shows
    // "Not expected Sort Descriptor" and keeps the order. Answers whether it was taken.
    bool setSortDescriptor(const QString& key, bool ascending);

signals:
    // Key, direction, flags, title and image may have changed.
    void orderingChanged();

private:
    void scheduleAnnouncement();
    bool announcementPending_ = false;
};
