/*
 * Paints a card as two layers, a picture with its shadow and a clipped face above it, with an
 * optional spinner as a child widget. One layout pass places the placeholder, applies the style
 * again for the current width and centres the spinner. It runs at construction and on resize, and
 * ensureLayout repeats it when the size has changed since the last pass. The drawing itself is a
 * static function without widget state, so a grid delegate can paint the same card without
 * creating a view.
 */
#include "browser/cards/MacCardView.h"

#include "platform/Log.h"
#include "platform/Motion.h"

#include <QPainter>
#include <QPainterPath>
#include <QTimer>

namespace {

// A small spinning wheel: twelve spokes, the brightest one turning.
class CardSpinner : public QWidget {
public:
    explicit CardSpinner(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("cardActivity"));
        // Presses on the wheel go through to the card below.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // Twelve steps of 80 ms make one turn in just under a second.
        timer_.setInterval(80);
        QObject::connect(&timer_, &QTimer::timeout, this, [this] {
            step_ = (step_ + 1) % 12;
            update();
        });
        // With animations off (tests, pictures of windows) the wheel stands still.
        if (Motion::enabled()) {
            timer_.start();
        }
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.translate(width() / 2.0, height() / 2.0);
        const double outer = qMin(width(), height()) / 2.0;
        for (int i = 0; i < 12; ++i) {
            // Age counts how many steps ago a spoke was the brightest; adding 12 keeps it from
            // going negative. At step 3, spoke 3 has age 0 and alpha 255, spoke 2 has age 1 and
            // alpha 237, and spoke 4 has age 11 and alpha 57.
            const int age = (step_ - i + 12) % 12;
            painter.setPen(QPen(QColor(90, 90, 90, 255 - age * 18), qMax(1.5, outer / 4), Qt::SolidLine, Qt::RoundCap));
            painter.drawLine(QPointF(0, -outer * 0.5), QPointF(0, -outer * 0.9));
            painter.rotate(30);
        }
    }

private:
    QTimer timer_;
    int step_ = 0;
};

} // namespace

MacCardView::MacCardView(QWidget* parent) : QWidget(parent) {
    // Virtual calls made from a constructor reach this class's own versions, so a subclass's style
    // and layout hooks first run in a later pass.
    layoutCard();
}

MacCardView::~MacCardView() = default;

QRectF MacCardView::placeholderRectFor(const QRectF& bounds) {
    // The width alone sets the inset on all four sides: a card 270 wide has ratio 0.5 and an inset
    // of 4.
    const double inset = 8 * ratioForWidth(bounds.width());
    return bounds.adjusted(inset, inset, -inset, -inset);
}

std::optional<double> MacCardView::cornerRadiusFor(int style, double ratio) {
    switch (style) {
    case RectStyle:
    case NoStyle:
        return 0.0;
    case CornerRadiusStyle:
        return 20 * ratio;
    default:
        return std::nullopt;
    }
}

void MacCardView::setBackgroundImage(const QImage& image) {
    if (image.isNull()) {
        QV_LOG(QStringLiteral("NO IMAGE"));
    }
    backgroundImage_ = image;
    update();
}

void MacCardView::setBackgroundImageWithShadow(const QImage& image) {
    if (image.isNull()) {
        QV_LOG(QStringLiteral("NO IMAGE"));
    }
    backgroundImageWithShadow_ = image;
    update();
}

void MacCardView::setCardStyle(int style) {
    style_ = style;
    switch (style) {
    case RectStyle:
        applyRectStyle();
        break;
    case CornerRadiusStyle:
        applyCornerRadiusStyle();
        break;
    case NoStyle:
        applyNoStyle();
        break;
    default:
        return; // kept; the decoration already applied stays
    }
    update();
}

void MacCardView::applyRectStyle() {
    cornerRadius_ = 0;
}

void MacCardView::applyCornerRadiusStyle() {
    // cornerRadiusFor has a value for this style at any ratio, so the optional is read without a
    // check. A width of 270 gives a radius of 10.
    cornerRadius_ = *cornerRadiusFor(CornerRadiusStyle, imageRatio());
}

void MacCardView::applyNoStyle() {
    cornerRadius_ = 0;
}

void MacCardView::setViewLayout() {
    imagePlaceHolder_ = placeholderRectFor(QRectF(rect()));
}

void MacCardView::ensureLayout() const {
    if (laidOutSize_ != size()) {
        // The getters are const but must not answer with stale geometry, hence the cast.
        const_cast<MacCardView*>(this)->layoutCard();
    }
}

void MacCardView::layoutCard() {
    // Recorded before the hooks run, so a hook that calls one of the getters does not start
    // another layout pass.
    laidOutSize_ = size();
    setViewLayout();
    // The style is applied again at every layout, so its decoration follows the width.
    setCardStyle(style_);
    centreSpinner();
}

void MacCardView::setActivity(bool on) {
    // Deleting the old wheel also clears the QPointer, so switching on twice replaces the wheel
    // and switching off leaves null.
    delete indicatorActivity_;
    if (!on) {
        return;
    }
    indicatorActivity_ = new CardSpinner(this);
    indicatorActivity_->resize(kSpinnerSize, kSpinnerSize);
    centreSpinner();
    // A child added to a parent that is already visible stays hidden until it is shown.
    indicatorActivity_->show();
}

void MacCardView::centreSpinner() {
    if (indicatorActivity_) {
        indicatorActivity_->move((width() - kSpinnerSize) / 2, (height() - kSpinnerSize) / 2);
    }
}

void MacCardView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutCard();
}

QRectF MacCardView::paintCard(QPainter& painter, const QRectF& bounds, const QImage& withShadow, const QImage& face,
                              double cornerRadius) {
    // Without the save and restore, the face's clip would cut off whatever the caller paints next.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QRectF drawn = bounds;
    if (!withShadow.isNull()) {
        // The picture keeps its proportions and is centred: a square one in bounds of 200 by 126
        // becomes 126 by 126, with 37 free on either side.
        const QSizeF fitted = QSizeF(withShadow.size()).scaled(bounds.size(), Qt::KeepAspectRatio);
        drawn = QRectF(bounds.center().x() - fitted.width() / 2, bounds.center().y() - fitted.height() / 2,
                       fitted.width(), fitted.height());
        painter.drawImage(drawn, withShadow);
    }
    if (!face.isNull()) {
        QPainterPath clip;
        clip.addRoundedRect(placeholderRectFor(bounds), cornerRadius, cornerRadius);
        painter.setClipPath(clip);
        // The face is fitted to the whole bounds, not to the placeholder, so the clip trims its
        // edges instead of shrinking it.
        const QSizeF fitted = QSizeF(face.size()).scaled(bounds.size(), Qt::KeepAspectRatio);
        painter.drawImage(QRectF(bounds.center().x() - fitted.width() / 2, bounds.center().y() - fitted.height() / 2,
                                 fitted.width(), fitted.height()),
                          face);
    }
    painter.restore();
    return drawn;
}

void MacCardView::paintEvent(QPaintEvent*) {
    ensureLayout();
    QPainter painter(this);
    (void)paintCard(painter, QRectF(rect()), backgroundImageWithShadow_, backgroundImage_, cornerRadius_);
}
