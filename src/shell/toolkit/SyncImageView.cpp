/*
 * Keeps a picture name and a background style, and on a change of either loads the matching
 * variant and scales it to the size the label has at that moment.
 */
#include "shell/toolkit/SyncImageView.h"

#include "store/files/iOSMacImage.h"

#include <QPixmap>

SyncImageView::SyncImageView(QWidget* parent) : QLabel(parent) {
    setAlignment(Qt::AlignCenter);
}

QString SyncImageView::imageNameFor(const QString& contextImage, BackgroundStyle style) {
    if (contextImage.isEmpty()) {
        return {};
    }
    const bool selected = style == BackgroundStyle::Dark || style == BackgroundStyle::Lowered;
    return selected ? contextImage + QStringLiteral("-selected") : contextImage;
}

void SyncImageView::setObjectValue(const QVariant& value) {
    // A null or invalid value ends up as an empty name. A number, for example, leaves the name
    // alone, yet the picture is still loaded again.
    if (!value.isValid() || value.isNull() || value.typeId() == QMetaType::QString) {
        contextImage_ = value.toString();
    }
    chooseImage();
}

void SyncImageView::setBackgroundStyle(BackgroundStyle style) {
    backgroundStyle_ = style;
    chooseImage();
    update();
}

void SyncImageView::chooseImage() {
    const QImage image = iOSMacImage::imageNamed(shownImageName());
    if (image.isNull()) {
        clear();
        return;
    }
    // With an empty label the picture keeps its own size; a 40 x 20 image in a 20 x 20 label
    // becomes 20 x 10.
    const QSize room = size().isEmpty() ? image.size() : size();
    setPixmap(QPixmap::fromImage(image.scaled(room, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}
