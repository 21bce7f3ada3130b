#pragma once

#include <QLabel>
#include <QRect>

// A label that draws its text centred vertically: always when asked to, and also, unasked, when it shows a
// single line that is clipped or cut (a wrapping label keeps its text at the top).
class CenteredTextLabel : public QLabel {
    Q_OBJECT
public:
    explicit CenteredTextLabel(QWidget* parent = nullptr);

    [[nodiscard]] bool needVerticalCenter() const { return needVerticalCenter_; }
    void setNeedVerticalCenter(bool centre);
    // Use this rather than setWordWrap, so the alignment follows.
    void setWrapping(bool wrap);
    [[nodiscard]] bool centresText() const { return needVerticalCenter_ || !wordWrap(); }

    // The rectangle of the text within `bounds`: centred on the text's natural height, x, width and height kept.
    [[nodiscard]] static QRect centredTitleRect(const QRect& bounds, const QRect& titleRect, int naturalHeight);

protected:
    void changeEvent(QEvent* event) override;

private:
    void applyAlignment();

    bool needVerticalCenter_ = false;
};
