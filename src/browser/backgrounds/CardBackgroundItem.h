#pragma once

#include <QImage>
#include <QVariantMap>
#include <QWidget>

// One background of the chooser drawn as a miniature card with rounded corners; a selected one carries a ring.
class CardBackgroundItem : public QWidget {
    Q_OBJECT
public:
    static constexpr QSize kMiniatureSize{128, 81};

    explicit CardBackgroundItem(const QVariantMap& entry, QWidget* parent = nullptr);
    ~CardBackgroundItem() override;

    [[nodiscard]] const QVariantMap& representedObject() const { return entry_; }
    [[nodiscard]] QString fileName() const { return entry_.value(QStringLiteral("fileName")).toString(); }
    // The application picture named by the entry's "miniature".
    [[nodiscard]] QImage image() const;
    [[nodiscard]] bool isSelected() const { return isSelected_; }
    void setSelected(bool selected);

    // The size of every item, its ring included.
    [[nodiscard]] static QSize itemSize();
    [[nodiscard]] QSize sizeHint() const override { return itemSize(); }

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QVariantMap entry_;
    QImage miniature_;
    bool isSelected_ = false;
};
