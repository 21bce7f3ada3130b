/*
 * Presents sections and their categories to Qt views as a tree of two levels and one column. The
 * lists sections_ and categories_ run in parallel, so a section's row is also the position of its
 * category list. An index carries no pointer: its internal id is 0 for a section and the section's
 * row plus one for a category, and parent and the lookups decode that number. The lists are
 * replaced through setSections, which reload calls with fresh data and which also subscribes to
 * each category's changes. Renames enter through setData, reordering through moveCategory.
 */
#include "browser/outline/CategoryOutlineModel.h"

#include "model/categories/CategoryInteractionController.h"
#include "model/outline/SectionCategoryDataSource.h"
#include "model/outline/SectionCategoryInteractionController.h"

namespace {
// Internal id of a section row; a category row stores its section's row plus one.
constexpr quintptr kSectionId = 0;
} // namespace

CategoryOutlineModel::CategoryOutlineModel(QObject* parent) : QAbstractItemModel(parent) {}

void CategoryOutlineModel::reload() {
    QList<SectionPtr> sections = SectionCategoryDataSource::DEPRECATED_visbleSections();
    QList<QList<CategoryPtr>> categories;
    for (const SectionPtr& section : sections) {
        // A null section still gets an empty list, because setSections pairs the two lists by
        // position.
        categories.append(section ? section->categorieICs() : QList<CategoryPtr>());
    }
    setSections(sections, categories);
}

// Null sections and null categories are dropped here, which lets the other methods use the stored
// pointers without checks. The reset makes views discard their old indexes, since rows and
// internal ids may now mean something else.
void CategoryOutlineModel::setSections(const QList<SectionPtr>& sections, const QList<QList<CategoryPtr>>& categories) {
    beginResetModel();
    for (const auto& list : categories_) {
        for (const CategoryPtr& category : list) {
            if (category) {
                // Without this a category that survives a reload would keep its old connection and
                // gain another: after three reloads one change would be announced three times.
                disconnect(category.get(), nullptr, this, nullptr);
            }
        }
    }
    sections_.clear();
    categories_.clear();
    for (int i = 0; i < sections.size(); ++i) {
        if (!sections.at(i)) {
            continue;
        }
        sections_.append(sections.at(i));
        QList<CategoryPtr> list;
        // If fewer lists than sections are given, the remaining sections stay empty.
        for (const CategoryPtr& category : i < categories.size() ? categories.at(i) : QList<CategoryPtr>()) {
            if (category) {
                list.append(category);
                watch(category);
            }
        }
        // Appended for each section that was kept, even when empty, so both lists stay equally
        // long.
        categories_.append(list);
    }
    endResetModel();
}

// The row is looked up when the signal arrives and not remembered, since moveCategory may have
// shifted it. A category listed in several sections is reported at each place. The lambda holds a
// raw pointer, so the connection does not keep the category alive.
void CategoryOutlineModel::watch(const CategoryPtr& category) {
    CategoryInteractionController* raw = category.get();
    connect(raw, &CategoryInteractionController::valueChanged, this, [this, raw](const QString&) {
        for (int s = 0; s < categories_.size(); ++s) {
            for (int r = 0; r < categories_.at(s).size(); ++r) {
                if (categories_.at(s).at(r).get() == raw) {
                    const QModelIndex changed = index(r, 0, index(s, 0));
                    emit dataChanged(changed, changed);
                }
            }
        }
    });
}

CategoryOutlineModel::SectionPtr CategoryOutlineModel::sectionAt(int row) const {
    return row >= 0 && row < sections_.size() ? sections_.at(row) : nullptr;
}

CategoryOutlineModel::CategoryPtr CategoryOutlineModel::categoryAt(const QModelIndex& index) const {
    if (!index.isValid() || index.internalId() == kSectionId) {
        return nullptr;
    }
    // Undoes the plus one of index(): internal id 3 means the category list of section row 2.
    const auto& list = categories_.at(int(index.internalId() - 1));
    return index.row() < list.size() ? list.at(index.row()) : nullptr;
}

CategoryOutlineModel::SectionPtr CategoryOutlineModel::sectionOf(const QModelIndex& index) const {
    if (!index.isValid()) {
        return nullptr;
    }
    return sectionAt(index.internalId() == kSectionId ? index.row() : int(index.internalId() - 1));
}

// Finds the category to select and settles for the section's first one when the id is empty or
// unknown. The result is invalid only if no section with that key has categories.
QModelIndex CategoryOutlineModel::indexOfCategory(const QString& sectionKey, const QString& categoryId) const {
    for (int s = 0; s < sections_.size(); ++s) {
        // Skipping empty sections guarantees that row 0 exists for the fallback below.
        if (sections_.at(s)->sectionKey() != sectionKey || categories_.at(s).isEmpty()) {
            continue;
        }
        const QModelIndex section = index(s, 0);
        for (int r = 0; r < categories_.at(s).size() && !categoryId.isEmpty(); ++r) {
            if (categories_.at(s).at(r)->catID().value_or(QString()) == categoryId) {
                return index(r, 0, section);
            }
        }
        return index(0, 0, section);
    }
    return {};
}

// Here `to` is the row the category has after the move. Rows out of range and a move onto itself
// are refused before the views hear of anything. The change is made in this model's list alone.
bool CategoryOutlineModel::moveCategory(int sectionRow, int from, int to) {
    if (sectionRow < 0 || sectionRow >= categories_.size()) {
        return false;
    }
    QList<CategoryPtr>& list = categories_[sectionRow];
    if (from < 0 || to < 0 || from >= list.size() || to >= list.size() || from == to) {
        return false;
    }
    const QModelIndex section = index(sectionRow, 0);
    // Qt counts the destination before the move: moving down lands before the row after `to`.
    if (!beginMoveRows(section, from, from, section, to > from ? to + 1 : to)) {
        return false;
    }
    // Moving 1 to 3 announces destination 4 to Qt, while QList::move takes the final position 3.
    // Internal ids name the section and not the row, so they stay right.
    list.move(from, to);
    endMoveRows();
    return true;
}

QModelIndex CategoryOutlineModel::index(int row, int column, const QModelIndex& parent) const {
    if (column != 0 || row < 0) {
        return {};
    }
    if (!parent.isValid()) {
        return row < sections_.size() ? createIndex(row, 0, kSectionId) : QModelIndex();
    }
    // Only a section can be a parent; asking for a child of a category gives an invalid index.
    if (parent.internalId() != kSectionId || parent.row() >= categories_.size() ||
        row >= categories_.at(parent.row()).size()) {
        return {};
    }
    // The plus one keeps the first section's categories, id 1, apart from section rows, id 0.
    return createIndex(row, 0, quintptr(parent.row() + 1));
}

// Computed from the id alone: a category with id 3 belongs to the section at row 2.
QModelIndex CategoryOutlineModel::parent(const QModelIndex& child) const {
    if (!child.isValid() || child.internalId() == kSectionId) {
        return {};
    }
    return createIndex(int(child.internalId() - 1), 0, kSectionId);
}

int CategoryOutlineModel::rowCount(const QModelIndex& parent) const {
    if (!parent.isValid()) {
        return int(sections_.size());
    }
    if (parent.column() != 0 || parent.internalId() != kSectionId) {
        return 0;
    }
    return int(categories_.at(parent.row()).size());
}

int CategoryOutlineModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() && parent.internalId() != kSectionId ? 0 : 1;
}

QVariant CategoryOutlineModel::data(const QModelIndex& index, int role) const {
    // checkIndex also tests that the index belongs to this model and lies within its rows, so the
    // unchecked at() calls below stay in range.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid)) {
        return {};
    }
    if (index.internalId() == kSectionId) {
        const SectionPtr& section = sections_.at(index.row());
        switch (role) {
        case Qt::DisplayRole:
            return section->title().toUpper();
        case IsSectionRole:
            return true;
        case SectionKeyRole:
            return section->sectionKey();
        case TitleWithIconRole:
            return section->titleWithIcon().toUpper();
        case ActivityCouldBeShownRole:
            return !section->isSmartView();
        default:
            return {};
        }
    }
    const CategoryPtr category = categoryAt(index);
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return category->localizedName().value_or(QString());
    case Qt::ToolTipRole:
    case DetailRole:
        return category->localizedDescription();
    case CategoryRole:
        return QVariant::fromValue(category);
    case SectionKeyRole:
        return sections_.at(int(index.internalId() - 1))->sectionKey();
    case IsSectionRole:
        return false;
    case BadgeTextRole:
        // A missing count becomes "-", for which CategoryCellView::badgeFor draws no badge.
        return category->itemCountDescription().value_or(QStringLiteral("-"));
    case SharedAcrossDevicesRole:
        return category->isShareAccrossMultipleDevice();
    case SyncImageRole:
        return category->syncImage();
    case Qt::DecorationRole:
        return category->iconImage();
    default:
        return {};
    }
}

// Section rows are enabled but cannot be selected. A category can be renamed only if it has a
// stored record, is no smart view and allows updates; setData relies on this same flag.
Qt::ItemFlags CategoryOutlineModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) {
        return Qt::NoItemFlags;
    }
    if (index.internalId() == kSectionId) {
        return Qt::ItemIsEnabled;
    }
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    const CategoryPtr category = categoryAt(index);
    if (category && category->coreDataCategory() && !category->isSmartView() && category->canBeUpdated()) {
        flags |= Qt::ItemIsEditable;
    }
    return flags;
}

bool CategoryOutlineModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::EditRole || !(flags(index) & Qt::ItemIsEditable)) {
        return false;
    }
    const CategoryPtr category = categoryAt(index);
    const QString name = value.toString().trimmed();
    // An empty name, or one equal to the current name after trimming, is refused before anything
    // is saved.
    if (name.isEmpty() || name == category->localizedName().value_or(QString())) {
        return false;
    }
    category->setName(name);
    // The return value reports this step only; dataChanged is sent whatever the result.
    const bool written = category->saveCatFile();
    (void)category->commitChangesWithChangeNotification(false);
    emit dataChanged(index, index);
    return written;
}
