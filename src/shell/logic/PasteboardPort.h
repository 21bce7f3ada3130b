#pragma once

#include <QString>

// The system clipboard as the clipboard guard sees it. The application writes through SystemPasteboard; tests
// give the guard a fake and play the part of other applications on it.
class PasteboardPort {
public:
    virtual ~PasteboardPort() = default;

    // The plain text on the clipboard; empty when it holds none.
    [[nodiscard]] virtual QString text() const = 0;
    // Replaces the content by `text`. A secret is marked for clipboard managers so that they keep no history of it.
    virtual void setText(const QString& text, bool secret) = 0;
    virtual void clear() = 0;
    // Grows by one at every change of the clipboard this process sees.
    [[nodiscard]] virtual qint64 changeCount() const = 0;
};
