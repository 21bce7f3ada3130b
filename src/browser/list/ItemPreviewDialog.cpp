/*
 * Shows a list of items one at a time in a modeless dialog, with a picture, a title and a position
 * counter. setItems starts at the first item and every move goes through showIndex, which sets the
 * position, fetches the image and updates labels and buttons together. refreshPicture alone turns
 * the held image into what the label shows, so a resize redraws from the full-size image without
 * fetching it again. Hiding the dialog runs the same path with an empty list, which clears the
 * image and the texts.
 */
#include "browser/list/ItemPreviewDialog.h"

#include "model/items/ItemInterationController.h"
#include "store/resources/LocaleManager.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

ItemPreviewDialog::ItemPreviewDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("itemPreview"));
    setWindowTitle(LocaleManager::translate(QStringLiteral("Preview")));
    setModal(false);
    title_ = new QLabel(this);
    title_->setObjectName(QStringLiteral("previewTitle"));
    title_->setTextFormat(Qt::PlainText);
    title_->setAlignment(Qt::AlignCenter);
    QFont bold = title_->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() + 2);
    title_->setFont(bold);
    picture_ = new QLabel(this);
    picture_->setObjectName(QStringLiteral("previewPicture"));
    picture_->setAlignment(Qt::AlignCenter);
    picture_->setTextFormat(Qt::PlainText);
    picture_->setMinimumSize(320, 220);
    // Ignored keeps the pixmap's size from driving the layout; otherwise a large picture could
    // push the dialog wider or stop it from shrinking again.
    picture_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    picture_->setStyleSheet(QStringLiteral("QLabel#previewPicture { background: #3a3d42; color: #d8dade; }"));
    counter_ = new QLabel(this);
    counter_->setObjectName(QStringLiteral("previewCounter"));
    counter_->setTextFormat(Qt::PlainText);
    previous_ = new QPushButton(LocaleManager::translate(QStringLiteral("Previous")), this);
    previous_->setObjectName(QStringLiteral("previewPrevious"));
    next_ = new QPushButton(LocaleManager::translate(QStringLiteral("Next")), this);
    next_->setObjectName(QStringLiteral("previewNext"));
    auto* close = new QPushButton(LocaleManager::translate(QStringLiteral("Close")), this);
    close->setObjectName(QStringLiteral("previewClose"));
    close->setDefault(true);
    connect(previous_, &QPushButton::clicked, this, &ItemPreviewDialog::showPrevious);
    connect(next_, &QPushButton::clicked, this, &ItemPreviewDialog::showNext);
    connect(close, &QPushButton::clicked, this, &QDialog::close);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(previous_);
    buttons->addWidget(next_);
    buttons->addStretch();
    buttons->addWidget(counter_);
    buttons->addStretch();
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(10);
    layout->addWidget(title_);
    layout->addWidget(picture_, 1);
    layout->addLayout(buttons);
    resize(640, 520);
}

// Tries the sources in order and returns the first image that is not null, so a broken first
// picture gives way to the second. The card is drawn anew only when the cache holds none, and this
// last result can itself be null.
QImage ItemPreviewDialog::previewImageForItem(const ItemPtr& item) {
    if (!item)
        return {};
    const QList<QImage> pictures = item->exportImages();
    for (const QImage& picture : pictures) {
        if (!picture.isNull())
            return picture;
    }
    if (item->hasFileDocument()) {
        const QImage preview = item->getDocumentPreview();
        if (!preview.isNull())
            return preview;
    }
    const QImage card = item->getCacheFullSizeCard();
    return card.isNull() ? item->generateCardFullSize() : card;
}

void ItemPreviewDialog::setItems(const QList<ItemPtr>& items) {
    items_ = items;
    current_ = -1;
    showIndex(0);
}

// Out-of-range indexes are clamped: with 3 items, 7 shows the last one and -2 the first. The
// entries must not be null, since the title is read straight from the item.
void ItemPreviewDialog::showIndex(int index) {
    if (items_.isEmpty()) {
        // -1 means there is no item; refreshPicture then shows no text instead of the
        // missing-preview message.
        current_ = -1;
        image_ = QImage();
        title_->clear();
        counter_->clear();
        refreshPicture();
        previous_->setEnabled(false);
        next_->setEnabled(false);
        return;
    }
    current_ = qBound(0, index, int(items_.size()) - 1);
    const ItemPtr& item = items_.at(current_);
    image_ = previewImageForItem(item);
    const QString title = item->title().value_or(QString());
    title_->setText(title.isEmpty() ? LocaleManager::translate(QStringLiteral("Untitled")) : title);
    counter_->setText(LocaleManager::translate(QStringLiteral("%1 of %2"))
                          .arg(QString::number(current_ + 1), QString::number(items_.size())));
    counter_->setVisible(items_.size() > 1);
    previous_->setVisible(items_.size() > 1);
    next_->setVisible(items_.size() > 1);
    previous_->setEnabled(current_ > 0);
    next_->setEnabled(current_ + 1 < items_.size());
    refreshPicture();
}

void ItemPreviewDialog::showNext() {
    if (current_ + 1 < items_.size())
        showIndex(current_ + 1);
}

void ItemPreviewDialog::showPrevious() {
    if (current_ > 0)
        showIndex(current_ - 1);
}

void ItemPreviewDialog::refreshPicture() {
    if (image_.isNull()) {
        picture_->setPixmap(QPixmap());
        picture_->setText(current_ < 0 ? QString() : LocaleManager::translate(QStringLiteral("No preview available")));
        return;
    }
    // 8 pixels stay free on each side. A label of 336 by 236 leaves 320 by 220, so a 640 by 400
    // picture is drawn at 320 by 200.
    const QSize room = picture_->size() - QSize(16, 16);
    QImage shown = image_;
    // Never enlarged: a small picture keeps its own size.
    if (shown.width() > room.width() || shown.height() > room.height())
        shown = shown.scaled(room, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    picture_->setPixmap(QPixmap::fromImage(shown));
}

void ItemPreviewDialog::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    refreshPicture();
}

// Done on hide rather than on close, so each way of hiding the dialog clears it; setItems also
// empties the labels, which hold copies of their own.
void ItemPreviewDialog::hideEvent(QHideEvent* event) {
    QDialog::hideEvent(event);
    setItems({});
}

// Only keys the focused child left unhandled arrive here. The rest go on to QDialog, which closes
// on Escape.
void ItemPreviewDialog::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Space:
        close();
        return;
    case Qt::Key_Right:
    case Qt::Key_Down:
        showNext();
        return;
    case Qt::Key_Left:
    case Qt::Key_Up:
        showPrevious();
        return;
    default:
        QDialog::keyPressEvent(event);
    }
}
