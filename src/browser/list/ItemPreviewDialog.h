#pragma once

#include <QDialog>
#include <QImage>
#include <QList>

#include <memory>

class ItemInterationController;
class QLabel;
class QPushButton;

// The in-app preview of the selected items, one at a time with previous and next: a picture item's picture, a
// document's preview page, or the item's card. Everything is decrypted in memory; nothing clear is written to
// disk for it. It closes when the safe locks.
class ItemPreviewDialog : public QDialog {
    Q_OBJECT
public:
    using ItemPtr = std::shared_ptr<ItemInterationController>;

    explicit ItemPreviewDialog(QWidget* parent = nullptr);

    void setItems(const QList<ItemPtr>& items);
    [[nodiscard]] const QList<ItemPtr>& items() const { return items_; }
    [[nodiscard]] int currentIndex() const { return current_; }
    void showIndex(int index);
    void showNext();
    void showPrevious();

    // What is shown for an item, decrypted in memory: its picture, its document's preview, else its card; a null
    // image when none can be read.
    [[nodiscard]] static QImage previewImageForItem(const ItemPtr& item);
    [[nodiscard]] QLabel* pictureLabel() const { return picture_; }
    [[nodiscard]] QLabel* titleLabel() const { return title_; }
    [[nodiscard]] QLabel* counterLabel() const { return counter_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    // Closed, it keeps neither the items nor their decrypted pictures.
    void hideEvent(QHideEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void refreshPicture();

    QList<ItemPtr> items_;
    int current_ = -1;
    QImage image_;
    QLabel* title_ = nullptr;
    QLabel* picture_ = nullptr;
    QLabel* counter_ = nullptr;
    QPushButton* previous_ = nullptr;
    QPushButton* next_ = nullptr;
};
