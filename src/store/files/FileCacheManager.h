#pragma once

#include <QImage>
#include <QString>

#include <functional>

// Pictures the application draws itself, drawn once per installation: each is handed out from memory, else from
// its PNG file in the image cache folder, else drawn by the caller's handler and kept in both. A file that no
// longer decodes is drawn and written again; a handler that draws nothing leaves nothing cached. Names that are
// not a plain file name are drawn and kept in memory only. Safe to call from any thread.
class FileCacheManager {
public:
    using Drawer = std::function<QImage(const QString& resourceName)>;

    [[nodiscard]] static QImage imageForResourceName(const QString& resourceName, const Drawer& draw);
    // Forgets the pictures in memory (the files stay).
    static void forgetMemoryCache();
    // Forgets the pictures in memory and removes the cache folder with its files.
    static void resetCache();
};
