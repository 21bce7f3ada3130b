#pragma once

#include <QByteArray>

// The picture the announcement mail shows for a share: the same generic stack of cards for every share, so no
// value, title or scan of the shared items ever leaves the device in the clear.
namespace SharingPreview {

// A JPEG, Base64 without line breaks.
[[nodiscard]] QByteArray genericStackJpegBase64();

} // namespace SharingPreview
