/*
 * Turns a password into a level by an entropy estimate, then turns that level into a label, a
 * gauge picture or an icon name. The methods keep no state of their own: a caller takes the level
 * from the rating and passes it to the others. The pictures go through the file cache under a name
 * made from the level, with the drawing code as the fallback that fills it.
 */
#include "store/passcodes/PasswordCheckerManager.h"

#include "store/files/FileCacheManager.h"
#include "store/files/iOSMacImage.h"
#include "store/passcodes/PasswordGeneratorManager.h"
#include "store/resources/LocaleManager.h"

#include <QColor>
#include <QHash>
#include <QMutex>
#include <QPainter>

#include <array>
#include <cmath>

namespace {

// The index is the level, so this needs maximumLevel + 1 entries in rising order.
constexpr std::array<const char*, 6> kLevelLabels = {"No Password", "Weak", "Fair", "Good", "Excellent", "Fantastic"};
constexpr int kGaugeWidth = 51;
constexpr int kGaugeHeight = 16;
constexpr int kWarningLevel = 3;
constexpr int kCriticalLevel = 1;

// A continuous-capacity level indicator: a rounded frame filled up to the level, red up to the critical value,
// orange up to the warning value, green above.
QImage drawGauge(int level) {
    return iOSMacImage::captureView(QSize(kGaugeWidth, kGaugeHeight), [level](QPainter& painter) {
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF frame(0.5, 0.5, kGaugeWidth - 1.0, kGaugeHeight - 1.0);
        painter.setPen(QColor(120, 120, 120));
        painter.setBrush(QColor(235, 235, 235));
        painter.drawRoundedRect(frame, 3, 3);
        if (level <= 0)
            return;
        // Level 1 is red, 2 and 3 are orange, 4 and 5 green.
        QColor fill = QColor(60, 180, 75);
        if (level <= kCriticalLevel)
            fill = QColor(220, 50, 40);
        else if (level <= kWarningLevel)
            fill = QColor(240, 170, 30);
        // The 3.0 keeps the bar inside the frame and makes the division floating: level 3 gives 48
        // x 3 / 5 = 28.8.
        const double width = (kGaugeWidth - 3.0) * level / PasswordCheckerManager::maximumLevel;
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(QRectF(1.5, 1.5, width, kGaugeHeight - 3.0), 2, 2);
    });
}

} // namespace

int PasswordCheckerManager::securityLevelForPassword(const QString& password) {
    if (password.isEmpty())
        return 0;
    const qsizetype alphabetSize = PasswordGeneratorManager::deriveAlphabetFromPassword(password).size();
    // The logarithm of 0 is minus infinity, which has no valid integer conversion, so this case
    // leaves first.
    if (alphabetSize == 0)
        return 1;
    // The cast drops the fraction: 10 characters from an alphabet of 26 give 47.004, so 47 bits
    // and level 2; 11 give 51 and level 3.
    const auto bits = static_cast<long long>(std::log(static_cast<double>(alphabetSize)) *
                                             static_cast<double>(password.size()) / 0.6931471805599453);
    if (bits > 96)
        return 5;
    if (bits > 64)
        return 4;
    if (bits > 48)
        return 3;
    if (bits > 32)
        return 2;
    return 1;
}

QString PasswordCheckerManager::securityLevelDescription(int level) {
    if (level < 0 || level > maximumLevel)
        return {};
    return LocaleManager::translate(QString::fromLatin1(kLevelLabels[static_cast<size_t>(level)]));
}

QImage PasswordCheckerManager::securityLevelImage(int level) {
    return FileCacheManager::imageForResourceName(QStringLiteral("securityLevel_%1").arg(level),
                                                  [level](const QString&) { return drawGauge(level); });
}

QString PasswordCheckerManager::getSecurityIconForSecurityLevel(int level) {
    return QStringLiteral("GaugeSafe_%1.png").arg(level);
}

QString PasswordCheckerManager::sliderImageForSecurityLevel(int level) {
    return QStringLiteral("Slider_GaugeSafe_%1.png").arg(level);
}
