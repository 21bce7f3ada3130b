#pragma once

#include "platform/NotificationCenter.h"
#include "store/records/ManagedObject.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QImage>
#include <QList>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>

class CategoryInteractionController;
class ItemInterationController;
class OrderingModel;

// The items of the shown category, the one model behind the grid, the list and the extended list (which share one
// selection model). Rows are matched by item id when the category's items are merged in again, so a refresh keeps
// the selection of every item that stays. Pictures and sort values are read once per item and kept until the
// item announces a change; painting never decrypts. A row is made from the item's record and its controller is made
// only when something reads the row (a view, a command, the selection), so a list of thousands of items costs
// little more than the few rows on screen. A locked protected category shows nothing until its passcode is given.
// Main thread only.
class ItemListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using ItemPtr = std::shared_ptr<ItemInterationController>;
    using CategoryPtr = std::shared_ptr<CategoryInteractionController>;
    // Makes the controller of a row's record when the row is first read.
    using ItemMaker = std::function<ItemPtr(const ManagedObjectPtr&)>;

    enum Column { TitleColumn, LoginColumn, UrlColumn, ModifiedColumn, FavoriteColumn, SecurityColumn, ColumnCount };
    enum Role {
        ItemRole = Qt::UserRole + 1, // QVariant holding an ItemPtr
        ItemIdRole,
        CardPictureRole, // the grid picture
        ListPictureRole, // the list-mode picture (icon or small card)
        FavoriteRole,
        SortValueRole,
        SyncStatusGlyphRole, // the icon-font glyph of the item's synchronisation state; empty when up to date
    };

    explicit ItemListModel(QObject* parent = nullptr);
    ~ItemListModel() override;

    // Shows a category: the list is emptied, then filled unless the category is locked.
    void setCategory(const CategoryPtr& category);
    [[nodiscard]] const CategoryPtr& category() const { return category_; }
    // A category with its own passcode that has not been given: no items, no commands.
    [[nodiscard]] bool isLocked() const;
    [[nodiscard]] bool commandsAllowed() const { return category_ && !isLocked(); }

    // Removes rows whose item is not in `items` and adds the new ones; a saved search is rebuilt in the order given.
    void mergeItems(const QList<ItemPtr>& items);
    // mergeItems() for records: the controllers of new rows are made when the rows are read.
    void mergeRecords(const QList<ManagedObjectPtr>& records);
    // Merges the shown category's items again (nothing while locked); while a search is shown, asks for the
    // search to run again instead.
    void reload();
    void clear();
    // Forgets what was read of every row (titles, pictures, details, sort values, whether the key is here), so that
    // the views draw the rows again: data keys came in and items that could not be read now can.
    void forgetShownContent();

    // While a search is shown the rows are its results, kept in their order of relevance; changes of items ask
    // for the search to run again (searchNeeded) rather than bringing the category's items back.
    void setSearchActive(bool active) { searchActive_ = active; }
    [[nodiscard]] bool isSearchActive() const { return searchActive_; }
    // Shows exactly these items in this order (nothing while locked); rows of items already shown keep what was
    // read of them.
    void showItemsInGivenOrder(const QList<ItemPtr>& items);
    // showItemsInGivenOrder() for items of distinct ids (a search gives each id once): nothing is read of a row
    // until a view asks for it. Null items are left out.
    void showDistinctItemsInGivenOrder(QList<ItemPtr> items);
    // showDistinctItemsInGivenOrder() for records of distinct item ids: a row's controller is made when it is read.
    void showDistinctRecordsInGivenOrder(const QList<ManagedObjectPtr>& records);
    // Replaces how the controllers of rows are made (tests count them).
    void setItemMaker(ItemMaker maker) { makeItem_ = std::move(maker); }

    // Grid mode sorts by the user's order; the list modes follow the ordering model.
    void setSortKey(const QString& key, bool ascending);
    void followOrderingModel(OrderingModel* ordering);
    void sortByUserOrder() { setSortKey(QStringLiteral("order"), true); }
    [[nodiscard]] QString sortKey() const { return sortKey_; }
    [[nodiscard]] bool sortAscending() const { return ascending_; }

    [[nodiscard]] ItemPtr itemAt(int row) const;
    [[nodiscard]] int rowOfItemId(const QString& itemId) const;
    [[nodiscard]] QList<ItemPtr> items() const;

    [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] int columnCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
    [[nodiscard]] QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    [[nodiscard]] Qt::ItemFlags flags(const QModelIndex& index) const override;
    // An in-place title edit: committed only when the title really changed.
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

signals:
    // The number of rows or the locked state changed (the empty overlay follows it).
    void contentChanged();
    // Items changed while a search is shown: its results are to be found again.
    void searchNeeded();

private:
    // What a view shows of a row, read when it first asks for it.
    struct Shown {
        std::optional<QString> title;
        std::optional<QImage> card;
        std::optional<QImage> listCard;
        std::optional<QVariantList> details; // login, url, modified, favourite, security level
    };
    // A row stays small, so that a search's thousands of results are moved and dropped cheaply.
    struct Row {
        ManagedObjectPtr record;    // null only for a controller given without a record
        mutable ItemPtr item;       // made from the record when the row is first read (see itemOf)
        mutable QString id;         // empty until it is first needed (see idOf)
        mutable QVariant sortValue; // invalid until it is needed (results keep their given order)
        mutable std::shared_ptr<Shown> shown;
        // Whether the item's data key is here (its title can be edited): asked by the views of every row at each
        // layout, so read once until the item announces a change. -1 until read.
        mutable qint8 keyAvailable = -1;
    };

    [[nodiscard]] static QList<Row> rowsOf(const QList<ItemPtr>& items);
    [[nodiscard]] static QList<Row> rowsOf(const QList<ManagedObjectPtr>& records);
    void mergeRows(QList<Row> incoming);
    void showRowsInGivenOrder(QList<Row> incoming);
    void showDistinctRows(QList<Row> incoming);
    [[nodiscard]] bool showsSavedSearch() const;
    // Shows the category's rows anew: `take(at, row)` fills the row of the `at`th of `count` sources (false: none).
    template <typename Take> void fillRows(qsizetype count, const Take& take);
    // Appends the rows `take` fills, an id met before left out. True when the list was empty and the rows came in
    // the model's sorted order (no sort needed).
    template <typename Take> [[nodiscard]] bool appendRows(qsizetype count, const Take& take);
    [[nodiscard]] bool sameRowsAsShown(const QList<Row>& incoming) const;
    void itemChanged(const QString& itemId, const QString& key);
    void onItemNotification(const Notification& note);
    void resort();
    // The sort of two rows by their numeric sort values, ties broken by item id.
    [[nodiscard]] bool numberSortsBefore(double x, const Row& a, double y, const Row& b) const;
    [[nodiscard]] QVariant sortValueOf(const Row& row) const;
    // The user's order of the row's item, read from its record while it has no controller.
    [[nodiscard]] static double userOrderOf(const Row& row);
    // The row's controller, made from its record the first time it is asked for.
    [[nodiscard]] const ItemPtr& itemOf(const Row& row) const;
    [[nodiscard]] const QVariantList& detailsOf(const Row& row) const;
    [[nodiscard]] Shown& shownOf(const Row& row) const;
    [[nodiscard]] const QString& titleOf(const Row& row) const;
    // The row's item id, read from its record (or its item) the first time.
    [[nodiscard]] const QString& idOf(const Row& row) const;
    [[nodiscard]] const QVariant& sortValueOfRow(const Row& row) const;
    void rebuildIndex() const;

    CategoryPtr category_;
    QList<Row> rows_;
    mutable QHash<QString, int> rowById_;
    mutable bool indexStale_ = false; // rowById_ is made again when it is next asked for
    QString sortKey_ = QStringLiteral("order");
    bool ascending_ = true;
    bool keepGivenOrder_ = false;
    bool searchActive_ = false;
    ItemMaker makeItem_;
    NotificationObserver changeObserver_;
    NotificationObserver statusObserver_;
    NotificationObserver kvoObserver_;
};
