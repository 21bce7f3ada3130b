/*
 * Lists the passcode kinds and turns a chosen row into the next stage. loadStage fills the list,
 * and each item carries the kind's identifier, so the translated name is never used to tell kinds
 * apart. A click or activation goes to rowChosen, which reads the identifier, resets the list and
 * branches on isInCheckMode_: to the entry of a new passcode, or to the check of another device's.
 * The mode must be set before loadStage, because it also decides which kinds are listed.
 */
#include "shell/workflows/CPWFChoosePasswordType.h"

#include "shell/workflows/CPWFCheckiCloudPassword.h"
#include "shell/workflows/CPWFSetNewPasswordFirstTime.h"
#include "shell/workflows/ChangePasswordWorkFlow.h"

#include "store/passcodes/PasswordClass.h"
#include "store/resources/BundleResources.h"
#include "store/resources/LocaleManager.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

namespace {
// Kept above Qt::UserRole, clear of the roles Qt uses itself.
constexpr int kActionRole = Qt::UserRole + 1;
constexpr int kDetailRole = Qt::UserRole + 2;

// A list view given the keyboard focus makes its first row current, and a focused view draws its current row: the
// first kind would look chosen before any choice, and the first Down would skip it. This list keeps no current row
// until the user moves in it; the first arrow key then starts at the first kind.
class KindList : public QListWidget {
public:
    using QListWidget::QListWidget;

protected:
    void focusInEvent(QFocusEvent* event) override {
        // Read before the base class runs, since that call may set a current row. A row the user
        // had already moved to is kept when the focus returns.
        const bool hadCurrent = currentIndex().isValid();
        QListWidget::focusInEvent(event);
        if (!hadCurrent)
            selectionModel()->clearCurrentIndex();
    }
};
} // namespace

CPWFChoosePasswordType::CPWFChoosePasswordType(QWidget* parent) : WorkflowStageView(parent) {
    setObjectName(QStringLiteral("CPWFChoosePasswordType"));
    list_ = new KindList(this);
    list_->setObjectName(QStringLiteral("passwordTypeList"));
    list_->setGeometry(30, 80, 340, 290);
    list_->setIconSize(QSize(40, 40));
    list_->setSpacing(2);
    list_->setFrameShape(QFrame::NoFrame);
    list_->setStyleSheet(QStringLiteral("QListWidget { background: transparent; }"));
    // A mouse click comes through itemClicked and the keyboard through itemActivated. One gesture,
    // such as a double click, can raise both, so rowChosen has to cope with being called twice.
    connect(list_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) { rowChosen(list_->row(item)); });
    connect(list_, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) { rowChosen(list_->row(item)); });
}

void CPWFChoosePasswordType::setCanGoBack(bool canGoBack) {
    canGoBack_ = canGoBack;
    // canGoBack() reports this value, so the window is told to read it again.
    stageStateChanged();
}

void CPWFChoosePasswordType::loadStage() {
    titleLabel()->setText(text(QStringLiteral("Select the passcode type")));
    const ChangePasswordWorkFlow* flow = workflow();
    if (isInCheckMode_ && flow) {
        subTitleLabel()->setText(text(QStringLiteral("Please choose the quiVern passcode type you used on %1"))
                                     .arg(flow->keyInfo().value(QStringLiteral("device_description")).toString()));
        // Starts 20 lower to make room for the subtitle, which the other branch hides.
        list_->setGeometry(30, 100, 340, 280);
    } else {
        subTitleLabel()->hide();
    }
    // Check mode offers the full list, because the other device may use a kind that is not offered
    // for a new passcode.
    const QList<QVariantMap> rows = isInCheckMode_ ? PasswordClass::availablePasswordType()
                                                   : PasswordClass::availablePasswordTypeWithoutCombinationWheel();
    // More than four rows are packed closer: five rows of 54 take 270 and fit the check-mode
    // height of 280.
    if (rows.size() > 4)
        list_->setSpacing(0);
    for (const QVariantMap& row : rows) {
        const QString description = row.value(QStringLiteral("description")).toString();
        const QString detail = text(row.value(QStringLiteral("detailDescription")).toString());
        // The WexDot name is a brand and stays as it is.
        const QString name = row.value(QStringLiteral("action")).toString() == PasswordClass::WexDot
                                 ? description
                                 : LocaleManager::translate(description);
        auto* item = new QListWidgetItem(list_);
        item->setData(kActionRole, row.value(QStringLiteral("action")));
        item->setData(kDetailRole, detail);
        // The list does not size an item from its widget, so the height is given here.
        item->setSizeHint(QSize(330, rows.size() > 4 ? 54 : 58));
        list_->setItemWidget(item, makeRow(name, detail, row.value(QStringLiteral("icon")).toString()));
    }
}

// Builds the widget without a parent; setItemWidget in loadStage hands it over to the list, which
// then owns it.
QWidget* CPWFChoosePasswordType::makeRow(const QString& name, const QString& detail, const QString& iconName) {
    auto* row = new QWidget;
    auto* icon = new QLabel(row);
    // The fixed size keeps the names aligned even when no image is found and the label stays
    // empty.
    icon->setFixedSize(44, 44);
    const QString iconPath = BundleResources::pathForImageNamed(iconName);
    if (!iconPath.isEmpty())
        icon->setPixmap(QIcon(iconPath).pixmap(40, 40));
    icon->setAlignment(Qt::AlignCenter);
    auto* title = new QLabel(name, row);
    title->setObjectName(QStringLiteral("kindName"));
    title->setTextFormat(Qt::PlainText);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    auto* line = new QLabel(detail, row);
    line->setObjectName(QStringLiteral("kindDetail"));
    line->setTextFormat(Qt::PlainText);
    line->setForegroundRole(QPalette::PlaceholderText);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    // Equal stretches above and below keep the two lines centred in the row.
    texts->addStretch(1);
    texts->addWidget(title);
    texts->addWidget(line);
    texts->addStretch(1);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(6, 4, 6, 4);
    layout->setSpacing(10);
    layout->addWidget(icon);
    layout->addLayout(texts, 1);
    return row;
}

void CPWFChoosePasswordType::didRevertToPreviousStage() {
    if (setupWindow())
        setupWindow()->removeViewController(this);
}

void CPWFChoosePasswordType::rowChosen(int row) {
    // item() gives null for a row out of range, such as -1.
    QListWidgetItem* item = list_->item(row);
    if (!item)
        return;
    const QString type = item->data(kActionRole).toString();
    list_->clearSelection();
    // Clearing the selection leaves the current row set; without this, KindList would see a
    // current row when the focus returns and keep it.
    list_->setCurrentRow(-1);
    if (type.isEmpty())
        return;
    if (isInCheckMode_)
        checkPasswordForType(type);
    else
        setupNewPasswordForType(type);
}

void CPWFChoosePasswordType::setupNewPasswordForType(const QString& type) {
    // A choice made while the window is between stages is dropped, so a repeated signal during the
    // move does not insert a second entry stage.
    if (!setupWindow() || setupWindow()->isMoving())
        return;
    // Works on a copy and adds the kind to it, so whatever earlier stages handed over, such as the
    // previous passcode, goes along to the entry stage.
    QVariantMap data = representedObject();
    data.insert(ChangePasswordWorkFlow::NewPasswordTypeKey, type);
    auto* entry = new CPWFSetNewPasswordFirstTime();
    entry->setRepresentedObject(data);
    setupWindow()->addNextViewController(entry);
    setupWindow()->progressToNextStage();
}

void CPWFChoosePasswordType::checkPasswordForType(const QString& type) {
    if (!setupWindow() || setupWindow()->isMoving())
        return;
    // The kind goes in through the constructor, as it decides the keypad; the represented object
    // is passed on unchanged.
    auto* entry = new CPWFCheckiCloudPassword(type);
    entry->setRepresentedObject(representedObject());
    setupWindow()->addNextViewController(entry);
    setupWindow()->progressToNextStage();
}
