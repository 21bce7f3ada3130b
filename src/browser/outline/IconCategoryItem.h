#pragma once

#include <QImage>
#include <QString>
#include <QWidget>

// One icon of the category icon chooser, drawn on a small rounded card; the selected one carries a ring.
class IconCategoryItem : public QWidget {
    Q_OBJECT
public:
    static constexpr int kCardSide = 52;

    explicit IconCategoryItem(const QString& iconFileName, QWidget* parent = nullptr);
    ~IconCategoryItem() override;

    // The icon file name this item stands for.
    [[nodiscard]] const QString& representedObject() const { return fileName_; }
    // The application picture of that name.
    [[nodiscard]] QImage image() const;
    [[nodiscard]] bool isSelected() const { return isSelected_; }
    void setSelected(bool selected);

    [[nodiscard]] static QSize itemSize();
    [[nodiscard]] QSize sizeHint() const override { return itemSize(); }

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QString fileName_;
    QImage icon_;
    bool isSelected_ = false;
};
