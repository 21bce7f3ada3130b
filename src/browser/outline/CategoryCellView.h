#pragma once

#include <QColor>
#include <QStyledItemDelegate>

// Draws the outline's category rows (32 px): the icon, then either the name alone in the row's middle, or, for
// a category of a store shared across devices, the name over a line with the store's synchronisation picture and
// the description; at the right the badge: the item count, a padlock glyph for a category with its own passcode,
// nothing when empty. A section row (26 px) is drawn by its header view.
class CategoryCellView : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int SectionHeight = 26;
    static constexpr int CategoryHeight = 32;

    enum class Badge { None, Count, Lock };
    // What the badge shows for the model's badge text.
    [[nodiscard]] static Badge badgeFor(const QString& badgeText);

    // What a category row shows: the name either as `largeMainText` (alone, in the row's middle) or as `mainText`
    // over a line with the synchronisation picture and the description (`detail`; the store's name when the
    // category has none), by whether the category's store is shared across devices.
    struct RowContent {
        bool shared = false;
        QString mainText;
        QString largeMainText;
        QString detail;
        QString syncImage; // the picture's name for the row's background
    };
    [[nodiscard]] static RowContent contentFor(const QModelIndex& index, bool selectedRow);

    struct BadgeInk {
        QColor fill;
        QColor text;
    };
    // The badge's colours on a plain or a selected row, from the toolkit's badge table.
    [[nodiscard]] static BadgeInk badgeInk(bool selectedRow);

    explicit CategoryCellView(QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    [[nodiscard]] QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    // The width the badge takes at the row's right (0 without a badge).
    static int drawBadge(QPainter* painter, const QRect& row, const QString& text, bool selected);
};
