#pragma once

#include "shell/toolkit/BackgroundStyle.h"

#include <QLabel>
#include <QVariant>

// Row picture (e.g. a store's sync mark) that swaps to its "-selected" variant while the row is highlighted, so it
// stays readable on the selection colour.
class SyncImageView : public QLabel {
    Q_OBJECT
public:
    explicit SyncImageView(QWidget* parent = nullptr);

    // A string (or nothing) names the picture; a value of any other kind keeps the name shown.
    void setObjectValue(const QVariant& value);
    void setBackgroundStyle(BackgroundStyle style);
    [[nodiscard]] BackgroundStyle backgroundStyle() const { return backgroundStyle_; }
    [[nodiscard]] const QString& contextImage() const { return contextImage_; }
    // The name of the picture shown now (empty without a name).
    [[nodiscard]] QString shownImageName() const { return imageNameFor(contextImage_, backgroundStyle_); }

    [[nodiscard]] static QString imageNameFor(const QString& contextImage, BackgroundStyle style);

private:
    void chooseImage();

    QString contextImage_;
    BackgroundStyle backgroundStyle_ = BackgroundStyle::Light;
};
