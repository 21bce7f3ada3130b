/*
 * Shows a section title as rich text beside a small wheel that turns while its timer runs.
 * setTitle turns the styled text into HTML spans, one for each stretch of equal font. Network
 * notifications reach the wheel through showIndicator and hideIndicator, which do nothing until
 * activityCouldBeShown_ has been set.
 */
#include "shell/toolkit/NSTableCellViewHeader.h"

#include "model/text/AttributedText.h"
#include "platform/Notifications.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QTimer>

namespace {

// A small spinning wheel of twelve spokes, the one nearest the turn darkest.
class SectionActivityWheel : public QWidget {
public:
    explicit SectionActivityWheel(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("activityView"));
        setFixedSize(16, 16);
        timer_.setInterval(80);
        // One step every 80 ms over twelve spokes makes a full turn in 960 ms.
        QObject::connect(&timer_, &QTimer::timeout, this, [this] {
            step_ = (step_ + 1) % kSpokes;
            update();
        });
    }
    void start() { timer_.start(); }
    void stop() { timer_.stop(); }
    [[nodiscard]] bool isAnimating() const { return timer_.isActive(); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.translate(width() / 2.0, height() / 2.0);
        for (int i = 0; i < kSpokes; ++i) {
            QColor ink(90, 98, 110);
            // Opacity climbs from 0.2 at spoke step_ to 1.0 at the spoke just before it. With
            // step_ at 3, spoke 3 gives 0/11 and so 0.2, while spoke 2 gives 11/11 and so 1.0.
            // Adding kSpokes keeps the left side of the remainder from going negative.
            ink.setAlphaF(0.2 + 0.8 * double((i - step_ + kSpokes) % kSpokes) / (kSpokes - 1));
            painter.setPen(QPen(ink, 1.6, Qt::SolidLine, Qt::RoundCap));
            painter.drawLine(QPointF(0, -3.5), QPointF(0, -7));
            painter.rotate(360.0 / kSpokes);
        }
    }

private:
    static constexpr int kSpokes = 12;
    QTimer timer_;
    int step_ = 0;
};

// The header's row is 26 pixels high: the styled sizes are scaled down to sit in it.
constexpr double kTitleScale = 0.72;

// The title's runs of one format as styled HTML; the text is escaped and its blanks kept.
QString htmlOf(const AttributedText& title) {
    QString html;
    const QString& text = title.text();
    for (int start = 0; start < text.size();) {
        // Runs are split by font alone, so a change of colour does not start a new one; the colour
        // comes from the label's palette.
        const QFont font = title.formatAt(start).font();
        int end = start + 1;
        while (end < text.size() && title.formatAt(end).font() == font)
            ++end;
        QString run = text.mid(start, end - start).toHtmlEscaped();
        // Rich text folds neighbouring blanks into one. The replacement has to follow the
        // escaping, or the ampersand of each entity would itself be escaped.
        run.replace(QLatin1Char(' '), QStringLiteral("&nbsp;"));
        // A font without a point size counts as 13 pt, which the scale turns into 9.36 pt. The run
        // is filled in last, so a percent sign with a digit in the title is not taken for a
        // placeholder.
        html += QStringLiteral("<span style=\"font-family:'%1'; font-size:%2pt; font-weight:%3\">%4</span>")
                    .arg(font.family())
                    .arg((font.pointSizeF() > 0 ? font.pointSizeF() : 13) * kTitleScale)
                    .arg(font.bold() || font.weight() >= QFont::DemiBold ? 600 : 400)
                    .arg(run);
        start = end;
    }
    return html;
}

} // namespace

NSTableCellViewHeader::NSTableCellViewHeader(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("HeaderCell"));
    titleWithIcon_ = new QLabel(this);
    titleWithIcon_->setObjectName(QStringLiteral("titleWithIcon"));
    titleWithIcon_->setTextFormat(Qt::RichText);
    titleWithIcon_->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
    QPalette palette = titleWithIcon_->palette();
    palette.setColor(QPalette::WindowText, QColor(110, 118, 130));
    titleWithIcon_->setPalette(palette);
    auto* wheel = new SectionActivityWheel(this);
    wheel->hide();
    activityView_ = wheel;
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 0, 10, 2);
    layout->setSpacing(6);
    layout->addWidget(titleWithIcon_, 1);
    layout->addWidget(activityView_, 0, Qt::AlignBottom);
}

NSTableCellViewHeader::~NSTableCellViewHeader() = default;

void NSTableCellViewHeader::setTitle(const AttributedText& title) {
    titleWithIcon_->setText(htmlOf(title));
    // The plain words, for assistive tools and for those who read the header back.
    titleWithIcon_->setAccessibleName(title.text());
}

bool NSTableCellViewHeader::isActivityAnimating() const {
    // The cast holds because the constructor stores a SectionActivityWheel in activityView_. The
    // answer comes from the timer, not from visibility.
    return static_cast<const SectionActivityWheel*>(activityView_)->isAnimating();
}

// The flag starts as false, so it must be set before a call here has an effect.
void NSTableCellViewHeader::showIndicator() {
    if (!activityCouldBeShown_)
        return;
    activityView_->show();
    static_cast<SectionActivityWheel*>(activityView_)->start();
}

void NSTableCellViewHeader::hideIndicator() {
    if (!activityCouldBeShown_)
        return;
    activityView_->hide();
    static_cast<SectionActivityWheel*>(activityView_)->stop();
}

void NSTableCellViewHeader::observeNetworkIndicator() {
    NotificationCenter& center = NotificationCenter::defaultCenter();
    // The handlers go through the guarded methods, so the flag is read when a notification
    // arrives, not at registration.
    showObserver_ = center.addObserver(
        Notifications::NotificationShowMacNetworkIndicator, [this](const Notification&) { showIndicator(); }, {}, this);
    hideObserver_ = center.addObserver(
        Notifications::NotificationHideMacNetworkIndicator, [this](const Notification&) { hideIndicator(); }, {}, this);
}
