#pragma once

#include <QColor>
#include <QPointF>
#include <QWidget>

// The plain background of the windows: a colour (a brush with a texture tiles it), a linear or a radial gradient.
// With user interaction disabled it swallows every click, key press and context menu that falls on it, so nothing
// beneath (nor its own children) receives them: door panels, the dimming mask, backdrops.
class TextureView : public QWidget {
    Q_OBJECT
public:
    enum BackgroundType { Plain = 0, LinearGradient = 1, RadialGradient = 2 };

    explicit TextureView(QWidget* parent = nullptr);

    // A different colour switches to the plain background and repaints; the same colour changes nothing.
    void setBackground(const QColor& color);
    void setBackgroundBrush(const QBrush& texture);
    // Both gradients take effect at the next repaint.
    void setGradientWithStartingColor(const QColor& start, const QColor& end, double angleDegrees);
    void setRadialGradientWithStartingColor(const QColor& start, const QColor& end, const QPointF& relativeCenter);

    [[nodiscard]] int backgroundType() const { return backgroundType_; }
    void setBackgroundType(int type) { backgroundType_ = type; }
    [[nodiscard]] QBrush backgroundBrush() const { return background_; }
    [[nodiscard]] bool isTransparent() const { return isTransparent_; }
    void setIsTransparent(bool transparent) { isTransparent_ = transparent; }
    [[nodiscard]] bool disableUserInteraction() const { return disableUserInteraction_; }
    void setDisableUserInteraction(bool disable);

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void childEvent(QChildEvent* event) override;

private:
    [[nodiscard]] static bool isUserInput(const QEvent* event);
    void filterChildren(QObject* object, bool install);

    int backgroundType_ = Plain;
    QBrush background_ = Qt::NoBrush;
    bool isTransparent_ = false;
    QColor gradientStart_;
    QColor gradientEnd_;
    double gradientAngle_ = 0.0;
    QPointF gradientCenter_;
    bool disableUserInteraction_ = false;
};
