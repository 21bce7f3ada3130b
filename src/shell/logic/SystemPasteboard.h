#pragma once

#include "shell/logic/PasteboardPort.h"

#include <QObject>

// The desktop's clipboard (the CLIPBOARD selection only; secrets never go to the primary selection).
class SystemPasteboard final : public QObject, public PasteboardPort {
    Q_OBJECT
public:
    // The type that tells clipboard managers to keep no copy of the content.
    static const QString kSecretHintType;

    SystemPasteboard();

    [[nodiscard]] QString text() const override;
    void setText(const QString& text, bool secret) override;
    void clear() override;
    [[nodiscard]] qint64 changeCount() const override { return changes_; }

private:
    qint64 changes_ = 0;
};
