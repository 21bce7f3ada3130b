#pragma once

#include <QStyledItemDelegate>

// The title cell of the two list modes: the item's small list picture, its title as plain text and, while it is
// not in step with the cloud, the glyph of its synchronisation state.
class ItemRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int RowHeight = 44;
    static constexpr QSize PictureSize{57, 36};
    static constexpr int SyncGlyphWidth = 16;

    explicit ItemRowDelegate(QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    [[nodiscard]] QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;
};
