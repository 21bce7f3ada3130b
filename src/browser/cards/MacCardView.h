#pragma once

#include <QImage>
#include <QPointer>
#include <QRectF>
#include <QWidget>

#include <optional>

class QPainter;

// The base of every card picture: a picture that already shows the card with its shadow, and over it the card's
// face (a background or a document preview) inside a placeholder inset from the edges. Decoration is given for a
// card 540 wide and scaled by width / 540, so a card looks the same at every size. Three styles: 0 square corners,
// 1 rounded corners, 2 no decoration; any other value is kept and changes nothing. A spinner shows while the
// picture is still being made.
class MacCardView : public QWidget {
    Q_OBJECT
public:
    static constexpr double kReferenceWidth = 540.0;
    enum Style { RectStyle = 0, CornerRadiusStyle = 1, NoStyle = 2 };
    static constexpr int kSpinnerSize = 17;

    explicit MacCardView(QWidget* parent = nullptr);
    ~MacCardView() override;

    [[nodiscard]] double imageRatio() const { return ratioForWidth(width()); }
    [[nodiscard]] static double ratioForWidth(double width) { return width / kReferenceWidth; }
    // The face area of a card drawn in `bounds`: inset by 8 at the reference width.
    [[nodiscard]] static QRectF placeholderRectFor(const QRectF& bounds);
    // The corner radius a style gives at that ratio; nothing for a style without rule.
    [[nodiscard]] static std::optional<double> cornerRadiusFor(int style, double ratio);

    // A null picture empties its layer (and is logged).
    void setBackgroundImage(const QImage& image);
    void setBackgroundImageWithShadow(const QImage& image);
    [[nodiscard]] const QImage& backgroundImage() const { return backgroundImage_; }
    [[nodiscard]] const QImage& backgroundImageWithShadow() const { return backgroundImageWithShadow_; }

    void setCardStyle(int style);
    [[nodiscard]] int style() const { return style_; }

    // Shows a spinner in the middle of the card, or takes it away; never more than one.
    void setActivity(bool on);
    [[nodiscard]] QWidget* indicatorActivity() const {
        ensureLayout();
        return indicatorActivity_;
    }

    // The placeholder's frame and corner radius after the last layout pass.
    // (A hidden card gets no resize event: the layout catches up with its size when asked.)
    [[nodiscard]] const QRectF& imagePlaceHolderFrame() const {
        ensureLayout();
        return imagePlaceHolder_;
    }
    [[nodiscard]] double placeHolderCornerRadius() const {
        ensureLayout();
        return cornerRadius_;
    }

    // Draws a card into `bounds` as this view does: the shadow picture fitted into the bounds, then the face over
    // the whole card clipped to the placeholder's rounded rectangle. Answers where the shadow picture went (the
    // bounds when there is none).
    static QRectF paintCard(QPainter& painter, const QRectF& bounds, const QImage& withShadow, const QImage& face,
                            double cornerRadius);

protected:
    virtual void applyRectStyle();
    virtual void applyCornerRadiusStyle();
    virtual void applyNoStyle();
    // Places the placeholder for the current width.
    virtual void setViewLayout();
    void setPlaceHolderCornerRadius(double radius) { cornerRadius_ = radius; }

    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void layoutCard();
    void ensureLayout() const;
    void centreSpinner();

    int style_ = NoStyle;
    QImage backgroundImage_;
    QImage backgroundImageWithShadow_;
    QRectF imagePlaceHolder_;
    double cornerRadius_ = 0;
    QPointer<QWidget> indicatorActivity_;
    QSize laidOutSize_;
};
