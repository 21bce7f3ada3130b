/*
 * Makes, checks and formats access keys as text, never as numbers, so "004217" keeps its zeros.
 */
#include "sharing/SharingAccessKey.h"

#include <QRandomGenerator>
#include <QRegularExpression>

namespace SharingAccessKey {

QString generate() {
    QString key;
    for (int i = 0; i < 6; ++i)
        key += QChar(u'0' + char16_t(QRandomGenerator::system()->bounded(10u)));
    return key;
}

bool isValid(const QString& key) {
    // `\z` is strict where `$` would also accept a line break after the sixth digit.
    static const QRegularExpression form(QStringLiteral("\\A[0-9]{6}\\z"));
    return form.match(key).hasMatch();
}

QString display(const QString& key) {
    return key.size() == 6 ? key.left(3) + QLatin1Char(' ') + key.mid(3) : key;
}

} // namespace SharingAccessKey
