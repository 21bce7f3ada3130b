/*
 * Reaches the clipboard through one helper that gives null without a GUI application; reading then
 * yields an empty text, and writing and clearing do nothing.
 */
#include "shell/logic/SystemPasteboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

const QString SystemPasteboard::kSecretHintType = QStringLiteral("x-kde-passwordManagerHint");

namespace {

QClipboard* clipboard() {
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::clipboard() : nullptr;
}

} // namespace

SystemPasteboard::SystemPasteboard() {
    if (QClipboard* board = clipboard()) {
        // Connected only here, so the object must be created after the application for changes to
        // be counted.
        connect(board, &QClipboard::dataChanged, this, [this] { ++changes_; });
    }
}

QString SystemPasteboard::text() const {
    QClipboard* board = clipboard();
    return board ? board->text(QClipboard::Clipboard) : QString();
}

void SystemPasteboard::setText(const QString& text, bool secret) {
    QClipboard* board = clipboard();
    if (!board)
        return;
    auto* data = new QMimeData;
    data->setText(text);
    if (secret)
        data->setData(kSecretHintType, QByteArrayLiteral("secret"));
    // The clipboard takes ownership of the data.
    board->setMimeData(data, QClipboard::Clipboard);
}

void SystemPasteboard::clear() {
    if (QClipboard* board = clipboard())
        board->clear(QClipboard::Clipboard);
}
