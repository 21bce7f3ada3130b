#pragma once

#include <QWidget>

// A row of dots that shows how many symbols of a fixed-length entry are in, without showing them.
class EntryDots : public QWidget {
    Q_OBJECT
public:
    explicit EntryDots(int length, QWidget* parent = nullptr);

    void setFilled(int count);
    [[nodiscard]] int filled() const { return filled_; }
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int length_;
    int filled_ = 0;
};
