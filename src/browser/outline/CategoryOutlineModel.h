#pragma once

#include <QAbstractItemModel>
#include <QList>

#include <memory>

class CategoryInteractionController;
class SectionCategoryInteractionController;

// The category outline as a two-level model: the visible sections (group rows, never selectable) and under each
// its categories or smart views in their order. Main thread only.
class CategoryOutlineModel : public QAbstractItemModel {
    Q_OBJECT
public:
    using CategoryPtr = std::shared_ptr<CategoryInteractionController>;
    using SectionPtr = std::shared_ptr<SectionCategoryInteractionController>;

    enum Role {
        CategoryRole = Qt::UserRole + 1, // QVariant holding a CategoryPtr
        SectionKeyRole,
        IsSectionRole,
        BadgeTextRole, // "--" a category with its own passcode, "-" an empty one, else the count
        SharedAcrossDevicesRole,
        DetailRole,
        SyncImageRole,            // the picture of the store's synchronisation, empty while it is not in sync
        TitleWithIconRole,        // a section's glyph, two blanks and its title, upper case
        ActivityCouldBeShownRole, // a section whose header may show synchronisation at work
    };

    explicit CategoryOutlineModel(QObject* parent = nullptr);

    // Reads the visible sections and their categories again.
    void reload();
    // Sets the sections directly (tests, or a caller that already has them).
    void setSections(const QList<SectionPtr>& sections, const QList<QList<CategoryPtr>>& categories);

    [[nodiscard]] int sectionCount() const { return int(sections_.size()); }
    [[nodiscard]] SectionPtr sectionAt(int row) const;
    [[nodiscard]] CategoryPtr categoryAt(const QModelIndex& index) const;
    [[nodiscard]] SectionPtr sectionOf(const QModelIndex& index) const;
    // The row of the category with that id in that section; the section's first category when the id is empty or
    // not found there; invalid when the section shows none.
    [[nodiscard]] QModelIndex indexOfCategory(const QString& sectionKey, const QString& categoryId) const;
    // Moves one row of a section in the model's own list only (the records are ordered by the caller).
    bool moveCategory(int sectionRow, int from, int to);

    [[nodiscard]] QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    [[nodiscard]] QModelIndex parent(const QModelIndex& child) const override;
    [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] int columnCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
    [[nodiscard]] Qt::ItemFlags flags(const QModelIndex& index) const override;
    // In-place rename of a category: the record and its category file are written; no change notification.
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

private:
    void watch(const CategoryPtr& category);

    QList<SectionPtr> sections_;
    QList<QList<CategoryPtr>> categories_;
};
