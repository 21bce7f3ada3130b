/*
 * Reads the key file of another device and shows the outcome as a busy bar, a device picture with
 * its description, or a warning. loadStage starts with the busy bar and asks the context for the
 * file; the callback then refreshes the display and keeps the key information. The refresh also
 * decides whether Continue is available. Continue hands the kept information to the workflow and
 * adds the choice of the passcode kind.
 */
#include "shell/workflows/CPWFiCloudAuthentication.h"

#include "shell/workflows/CPWFChoosePasswordType.h"
#include "shell/workflows/ChangePasswordWorkFlow.h"

#include "store/resources/BundleResources.h"
#include "store/resources/LocaleManager.h"
#include "store/stores/ContextObject.h"

#include <QIcon>
#include <QLabel>
#include <QPixmap>
#include <QPointer>
#include <QProgressBar>

namespace {
constexpr int kIconTop = 130;
constexpr int kIconSize = 96;
// Smaller than the tile of 96, so a square picture keeps a dark rim of (96 - 84) / 2 = 6 on each
// side.
constexpr int kDevicePictureSize = 84;
} // namespace

CPWFiCloudAuthentication::CPWFiCloudAuthentication(std::shared_ptr<ContextObject> context, QString deviceId,
                                                   QWidget* parent)
    : WorkflowStageView(parent), context_(std::move(context)), deviceId_(std::move(deviceId)) {
    setObjectName(QStringLiteral("CPWFiCloudAuthentication"));
    progressBarIndicator_ = new QProgressBar(this);
    progressBarIndicator_->setObjectName(QStringLiteral("progressBarIndicator"));
    // With minimum and maximum both 0, Qt draws a moving busy bar, as the length of the wait is
    // unknown.
    progressBarIndicator_->setRange(0, 0);
    progressBarIndicator_->setTextVisible(false);
    progressBarIndicator_->setGeometry(120, 190, 160, 16);
    deviceIconImage_ = new QLabel(this);
    deviceIconImage_->setObjectName(QStringLiteral("deviceIconImage"));
    deviceIconImage_->setAlignment(Qt::AlignCenter);
    deviceIconImage_->setGeometry((JWSetupWindow::kStageWidth - kIconSize) / 2, kIconTop, kIconSize, kIconSize);
    // This text stands until a description or the error text replaces it.
    deviceNameLabel_ = makeLabel(text(QStringLiteral("Another device")), QStringLiteral("deviceNameLabel"), 2, true);
    deviceNameLabel_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    deviceNameLabel_->setGeometry(30, 245, 340, 80);
}

void CPWFiCloudAuthentication::loadStage() {
    titleLabel()->setText(text(QStringLiteral("Keys from another device")));
    subTitleLabel()->setText(
        text(QStringLiteral("Some items were encrypted on another of your devices. Enter the passcode you use "
                            "there to read them here.")));
    refreshInfoWithKeyInfo({}, false);
    // Without a context there is nothing to read, so the warning replaces the busy bar at once.
    if (!context_) {
        refreshInfoWithKeyInfo({}, true);
        return;
    }
    // An answer that arrives after this stage has been deleted finds the pointer null and is
    // dropped.
    QPointer<CPWFiCloudAuthentication> guarded(this);
    context_->openEncryptedKeyFileForDeviceID(deviceId_, [guarded](bool found, const QVariantMap& keyInfo) {
        if (!guarded)
            return;
        // A file that was found but holds nothing counts as an error; empty information without an
        // error would mean waiting, and the busy bar would never end.
        guarded->refreshInfoWithKeyInfo(keyInfo, !found || keyInfo.isEmpty());
        guarded->keyInfo_ = keyInfo;
    });
}

// An error wins over any information given with it. Picture, style and position are reset first,
// because an earlier state may have left a dark tile or the picture moved from 130 down to 155.
void CPWFiCloudAuthentication::refreshInfoWithKeyInfo(const QVariantMap& keyInfo, bool withError) {
    const bool waiting = !withError && keyInfo.isEmpty();
    progressBarIndicator_->setVisible(waiting);
    deviceIconImage_->setVisible(!waiting);
    deviceNameLabel_->setVisible(!waiting);
    deviceIconImage_->clear();
    deviceIconImage_->setStyleSheet(QString());
    deviceIconImage_->move(deviceIconImage_->x(), kIconTop);
    if (withError) {
        const QString path = BundleResources::pathForImageNamed(QStringLiteral("Warning"));
        if (!path.isEmpty())
            deviceIconImage_->setPixmap(QIcon(path).pixmap(64, 64));
        // The warning sits a little lower than a device picture.
        deviceIconImage_->move(deviceIconImage_->x(), kIconTop + 25);
        // The sentence is translated with its placeholder still in it, since the lookup goes by
        // the fixed text; the name is filled in afterwards.
        deviceNameLabel_->setText(
            LocaleManager::translate(QStringLiteral("The encryption key can't be accessed from %1. Check your "
                                                    "network connection and try again"))
                .arg(context_ ? context_->displayName() : QString()));
        QFont font = deviceNameLabel_->font();
        font.setBold(false);
        deviceNameLabel_->setFont(font);
        canContinue_ = false;
    } else if (!waiting) {
        const QString description = keyInfo.value(QStringLiteral("device_description")).toString();
        if (!description.isEmpty())
            deviceNameLabel_->setText(description);
        // The picture is decoration: without a name or an image file the place stays empty, and
        // Continue is still offered below.
        if (const QString name = ContextObject::deviceImageForKeyInfo(keyInfo); !name.isEmpty()) {
            const QString path = BundleResources::pathForImageNamed(name);
            if (!path.isEmpty()) {
                // The device pictures are drawn light, for a dark ground: they sit on a dark tile.
                deviceIconImage_->setPixmap(QPixmap(path).scaled(kDevicePictureSize, kDevicePictureSize,
                                                                 Qt::KeepAspectRatio, Qt::SmoothTransformation));
                // Whole-number division gives a corner radius of 96 / 5 = 19 pixels.
                deviceIconImage_->setStyleSheet(
                    QStringLiteral("background-color: #46505c; border-radius: %1px;").arg(kIconSize / 5));
            }
        }
        canContinue_ = true;
    } else {
        canContinue_ = false;
    }
    // Comes last, when canContinue_ has its new value in each of the three states.
    stageStateChanged();
}

void CPWFiCloudAuthentication::willProgressToNextStage() {
    ChangePasswordWorkFlow* flow = workflow();
    if (!flow)
        return;
    flow->setKeyInfo(keyInfo_);
    auto* choice = new CPWFChoosePasswordType();
    // In check mode the user names the kind of a passcode that already exists on the other device,
    // not of a new one.
    choice->setInCheckMode(true);
    choice->setCanGoBack(true);
    flow->addNextViewController(choice);
}
