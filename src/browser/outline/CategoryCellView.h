#pragma once

#include <QStyledItemDelegate>

// Draws the outline's rows: a section header (26 px, upper-case title) or a category (32 px: icon, name as plain
// text and its badge: the item count, a padlock for a category with its own passcode, nothing when empty).
class CategoryCellView : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int SectionHeight = 26;
    static constexpr int CategoryHeight = 32;

    enum class Badge { None, Count, Lock };
    // What the badge shows for the model's badge text.
    [[nodiscard]] static Badge badgeFor(const QString& badgeText);

    explicit CategoryCellView(QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    [[nodiscard]] QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    static void drawBadge(QPainter* painter, const QRect& row, const QString& text, bool selected);
};
