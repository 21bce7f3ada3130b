/*
 * Takes the user through importing a share on three pages of one stack: loading, entering the key,
 * choosing a category. SharingImportSession does the work and owns the current step; the widgets
 * are redrawn from it in refresh, after each changed signal and after input in the key field.
 * Buttons call the session and its answers return as signals: a wrong key leaves the sheet open,
 * while failed closes it at once and saved closes it after a message. The sheet keeps two flags of
 * its own, one for the app-wide busy flag it has raised and one that lets the session be cancelled
 * only once.
 */
#include "sharing/ui/SharingItemsImportWindowController.h"

#include "backup/ui/BackupSheetKit.h"
#include "shell/logic/WindowManager.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

using BackupSheetKit::translated;

namespace {

// Reduces Qt's key codes to the kinds the key entry knows. Both Return keys count as one, and so
// do Backspace and Delete. Digits come out as Other, so eventFilter passes the typed text along
// with the kind.
SharingKeyEntry::Key entryKey(int key) {
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return SharingKeyEntry::Key::Return;
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
        return SharingKeyEntry::Key::Delete;
    case Qt::Key_Right:
        return SharingKeyEntry::Key::Right;
    case Qt::Key_Left:
        return SharingKeyEntry::Key::Left;
    default:
        return SharingKeyEntry::Key::Other;
    }
}

} // namespace

SharingItemsImportWindowController::SharingItemsImportWindowController(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("SharingItemsImportWindowController"));
    setWindowTitle(translated("Import Shared Items"));
    steps_ = new QStackedWidget(this);
    // The order matters: refresh selects the pages by index, 0 for loading, 1 for the key and 2
    // for the category.
    steps_->addWidget(buildLoadingStep());
    steps_->addWidget(buildKeyStep());
    steps_->addWidget(buildCategoryStep());
    BackupSheetKit::sheetLayout(this)->addWidget(steps_);
    setFixedWidth(480);

    connect(&session_, &SharingImportSession::changed, this, &SharingItemsImportWindowController::refresh);
    connect(&session_, &SharingImportSession::progressChanged, this,
            [this](double value) { BackupSheetKit::setProgress(progress_, value); });
    // When the message is closed the focus goes back to the input field; without it the next
    // digits typed would go nowhere.
    connect(&session_, &SharingImportSession::wrongKey, this, [this](const QString& message) {
        BackupSheetKit::tell(translated("Notice"), message, this, [this] { password_->setFocus(); });
    });
    // This signal closes the sheet without a message from here. A failed download that can be
    // retried is a step of the session instead, which refresh shows on the loading page.
    connect(&session_, &SharingImportSession::failed, this, &SharingItemsImportWindowController::endSheet);
    connect(&session_, &SharingImportSession::saved, this, [this] {
        BackupSheetKit::inform(translated("Notice"), translated("Your collection of items has been restored"), this,
                               [this] { endSheet(); });
    });
    // However the sheet ends, the pending share ends with it.
    connect(this, &QDialog::finished, this, [this] {
        // endSheet sets ended_ before it closes the sheet, so this cancels the session only when
        // the dialog ends by another way.
        if (!ended_) {
            ended_ = true;
            session_.cancel();
        }
    });
    // Touches widgets of all three pages, so it can run only after they are built. The session has
    // not been started yet; showSheet does that.
    refresh();
}

SharingItemsImportWindowController::~SharingItemsImportWindowController() {
    // Closed from outside while busy (the computer going to sleep): the work ends on its own, the flag goes now.
    holdBusyFlag(false);
}

// One page serves both waiting and failure: refresh shows either the retrieving text or the error
// text. Retry simply starts the session again.
QWidget* SharingItemsImportWindowController::buildLoadingStep() {
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("loadingView"));
    retrieving_ = BackupSheetKit::textLabel(translated("Retrieving the shared information…"),
                                            QStringLiteral("retrievingInfoLabel"), page);
    errorLabel_ = BackupSheetKit::textLabel(QString(), QStringLiteral("errorLabel"), page);
    retry_ = BackupSheetKit::button(translated("Retry"), QStringLiteral("retryButton"), page);
    loadingCancel_ = BackupSheetKit::button(translated("Cancel"), QStringLiteral("cancel"), page);
    connect(retry_, &QPushButton::clicked, &session_, &SharingImportSession::start);
    connect(loadingCancel_, &QPushButton::clicked, this, &SharingItemsImportWindowController::cancelClicked);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    layout->addWidget(BackupSheetKit::titleLabel(translated("Import Shared Items"), page));
    layout->addWidget(retrieving_);
    layout->addWidget(errorLabel_);
    layout->addStretch(1);
    layout->addLayout(BackupSheetKit::buttonRow(loadingCancel_, retry_));
    return page;
}

// Builds the key page. The six labels only display what the session's key entry holds; the input
// goes to a separate line edit, whose text changes are handled here and whose key events go
// through eventFilter.
QWidget* SharingItemsImportWindowController::buildKeyStep() {
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("enterKeyView"));
    title_ = BackupSheetKit::textLabel(QString(), QStringLiteral("title"), page);
    QFont bold = title_->font();
    bold.setBold(true);
    title_->setFont(bold);
    security_ = BackupSheetKit::textLabel(QString(), QStringLiteral("securityMessage"), page);
    auto* accessKey =
        BackupSheetKit::textLabel(translated("Access key") + QLatin1Char(':'), QStringLiteral("accessKey"), page);
    // The input field holds the focus and receives what is typed or pasted, but shows none of it.
    password_ = new QLineEdit(page);
    password_->setObjectName(QStringLiteral("password"));
    password_->setEchoMode(QLineEdit::NoEcho);
    // One pixel and not hidden, because a hidden widget cannot hold the keyboard focus.
    password_->setFixedSize(1, 1);
    password_->installEventFilter(this);
    connect(password_, &QLineEdit::textChanged, this, [this](const QString& text) {
        // clear() below fires this signal again with an empty text; stopping here keeps that
        // second call from reaching the key entry.
        if (text.isEmpty())
            return;
        // The field is only a passage: each text is handed on whole, so a pasted key arrives in
        // one piece, and the field is emptied for the next input.
        session_.keyEntry().textChanged(text);
        password_->clear();
        refresh();
    });
    auto* digitsRow = new QHBoxLayout;
    digitsRow->setSpacing(8);
    digitsRow->addStretch(1);
    // The labels are named password1 to password6 but stored at 0 to 5, the numbering refresh uses
    // for the fields of the key entry. The space after index 2 splits them into two groups of
    // three.
    for (int i = 0; i < 6; ++i) {
        auto* digit = new QLabel(page);
        digit->setObjectName(QStringLiteral("password%1").arg(i + 1));
        digit->setAlignment(Qt::AlignCenter);
        digit->setFixedSize(40, 48);
        QFont big = digit->font();
        big.setPointSizeF(big.pointSizeF() + 10);
        big.setBold(true);
        digit->setFont(big);
        digitsRow->addWidget(digit);
        digits_.at(size_t(i)) = digit;
        if (i == 2)
            digitsRow->addSpacing(10);
    }
    digitsRow->addWidget(password_);
    digitsRow->addStretch(1);
    tries_ = BackupSheetKit::textLabel(QString(), QStringLiteral("triesLeft"), page);
    progress_ = BackupSheetKit::progressBar(QStringLiteral("currentProgressBar"), page);
    keyCancel_ = BackupSheetKit::button(translated("Cancel"), QStringLiteral("cancel"), page);
    import_ = BackupSheetKit::button(translated("Import"), QStringLiteral("import"), page);
    import_->setDefault(true);
    connect(keyCancel_, &QPushButton::clicked, this, &SharingItemsImportWindowController::cancelClicked);
    connect(import_, &QPushButton::clicked, this, &SharingItemsImportWindowController::importClicked);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    layout->addWidget(title_);
    layout->addWidget(security_);
    layout->addWidget(accessKey);
    layout->addLayout(digitsRow);
    layout->addWidget(tries_);
    layout->addWidget(progress_);
    layout->addStretch(1);
    layout->addLayout(BackupSheetKit::buttonRow(keyCancel_, import_));
    return page;
}

// Builds the category page. This happens in the constructor, so the list holds the categories the
// session knows before anything is fetched.
QWidget* SharingItemsImportWindowController::buildCategoryStep() {
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("chooseCategoryView"));
    auto* explanation = BackupSheetKit::textLabel(translated("Choose the category that receives the shared items."),
                                                  QStringLiteral("chooseCategoryLabel"), page);
    categories_ = new QComboBox(page);
    categories_->setObjectName(QStringLiteral("categoriesPopupButton"));
    // The position in the box is what save receives as the category's index, so no category may be
    // left out here; one without a name gets an empty text.
    for (const CatICPtr& category : session_.categories())
        categories_->addItem(QIcon(QPixmap::fromImage(category->iconImage())),
                             category->localizedName().value_or(QString()));
    // With an index of -1 nothing is selected, and refresh then keeps Save disabled.
    categories_->setCurrentIndex(session_.defaultCategoryIndex());
    // activated reports only the user's own choice, so the preselection above is not sent back to
    // the session.
    connect(categories_, &QComboBox::activated, &session_, &SharingImportSession::categorySelected);
    categoryCancel_ = BackupSheetKit::button(translated("Cancel"), QStringLiteral("cancel"), page);
    save_ = BackupSheetKit::button(translated("Save"), QStringLiteral("save"), page);
    save_->setDefault(true);
    connect(categoryCancel_, &QPushButton::clicked, this, &SharingItemsImportWindowController::cancelClicked);
    connect(save_, &QPushButton::clicked, this, &SharingItemsImportWindowController::saveClicked);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    layout->addWidget(BackupSheetKit::titleLabel(translated("Import Shared Items"), page));
    layout->addWidget(explanation);
    layout->addWidget(categories_);
    layout->addStretch(1);
    layout->addLayout(BackupSheetKit::buttonRow(categoryCancel_, save_));
    return page;
}

// Returns null when the window manager refuses the sheet. The session starts only after the sheet
// has been accepted, so a refused one downloads nothing.
SharingItemsImportWindowController* SharingItemsImportWindowController::showSheet() {
    auto* sheet = new SharingItemsImportWindowController();
    if (!BackupSheetKit::showSheet(sheet))
        return nullptr;
    sheet->session().start();
    return sheet;
}

// Passes on changes only. The destructor and endSheet can therefore always ask for false: if this
// sheet does not hold the flag, one raised by other work stays up.
void SharingItemsImportWindowController::holdBusyFlag(bool busy) {
    // The flag keeps other sheets and the lock away while the share is downloaded and opened and while its items
    // are saved; never while the sheet waits for the user, so that an idle lock still comes and ends the import.
    if (busy == holdsBusyFlag_)
        return;
    holdsBusyFlag_ = busy;
    WindowManager::sharedInstance().setIsAppInBatch(busy);
}

// Redraws the whole sheet from the session and can be called at any time; no widget state has to
// be carried over from the previous step.
void SharingItemsImportWindowController::refresh() {
    using Step = SharingImportSession::Step;
    const Step step = session_.step();
    holdBusyFlag(session_.isBusy());
    const bool key = step == Step::EnterKey || step == Step::Importing;
    // EnterKey and Importing show page 1, ChooseCategory and Saving page 2. Everything else,
    // including FetchFailed and Gone, falls to the loading page 0.
    steps_->setCurrentIndex(step == Step::ChooseCategory || step == Step::Saving ? 2 : key ? 1 : 0);
    const bool failed = step == Step::FetchFailed || step == Step::Gone;
    retrieving_->setVisible(!failed);
    errorLabel_->setVisible(failed);
    errorLabel_->setText(session_.errorText());
    // Gone shows its error text without Retry; only a failed fetch can be tried again.
    retry_->setVisible(step == Step::FetchFailed);
    title_->setText(session_.titleText());
    security_->setText(session_.securityText());
    security_->setVisible(!session_.securityText().isEmpty());
    tries_->setText(session_.wrongKeyText());
    tries_->setVisible(!session_.wrongKeyText().isEmpty());
    SharingKeyEntry& entry = session_.keyEntry();
    for (int i = 0; i < 6; ++i) {
        // Only the field that takes the next input is coloured; an empty style sheet gives the
        // others back their normal look.
        digit(i)->setText(entry.field(i));
        digit(i)->setStyleSheet(i == entry.index() ? QStringLiteral("color: #0067dd;") : QString());
    }
    const bool busy = session_.isBusy();
    // importClicked tests the step and the key again, because Return and the timer below do not go
    // through this button.
    import_->setEnabled(!busy && step == Step::EnterKey && entry.canImport());
    keyCancel_->setEnabled(!busy);
    password_->setEnabled(!busy);
    save_->setEnabled(!busy && categories_->currentIndex() >= 0);
    categories_->setEnabled(!busy);
    categoryCancel_->setEnabled(!busy);
    if (!busy)
        progress_->setVisible(false);
    // The input field is disabled while the session is busy and loses the focus then, so it gets
    // it back whenever the key step is drawn.
    if (step == Step::EnterKey)
        password_->setFocus();
    adjustSize();
    // Every refresh in this state sets another timer, so both conditions are tested again when one
    // fires: an earlier timer may have begun the import by then. With the sheet as context, the
    // timer is dropped if the sheet is deleted first.
    if (step == Step::EnterKey && session_.keyFromLink()) {
        // A key carried by the link starts the import on its own, once the user has seen the filled fields.
        QTimer::singleShot(500, this, [this] {
            if (session_.step() == SharingImportSession::Step::EnterKey && session_.keyFromLink())
                importClicked();
        });
    }
}

// Watches the hidden input field. Releases other than Return go to the key entry unless the
// session is busy, and the field still receives them afterwards.
bool SharingItemsImportWindowController::eventFilter(QObject* watched, QEvent* event) {
    if (watched == password_ && event->type() == QEvent::KeyRelease && !session_.isBusy()) {
        auto* key = static_cast<QKeyEvent*>(event);
        const SharingKeyEntry::Key kind = entryKey(key->key());
        if (kind != SharingKeyEntry::Key::Return) {
            session_.keyEntry().keyUp(kind, key->text());
            refresh();
        }
    }
    if (watched == password_ && event->type() == QEvent::KeyPress) {
        // Return imports; the other keys are read on release, as the key entry expects.
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            importClicked();
            // Return is consumed even when the key is incomplete; passed on, it would reach the
            // dialog and press the default button as well.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Reached from the button, from Return and from the timer for a key in the link, so it checks for
// itself that the key step is current and the key complete.
void SharingItemsImportWindowController::importClicked() {
    if (session_.step() != SharingImportSession::Step::EnterKey || !session_.keyEntry().canImport())
        return;
    // Takes the focus from the input field before the work begins; refresh returns it when the key
    // step is drawn again.
    if (focusWidget())
        focusWidget()->clearFocus();
    session_.import();
}

// refresh disables the Cancel buttons of the key and category pages during work; the one on the
// loading page relies on this test.
void SharingItemsImportWindowController::cancelClicked() {
    if (session_.isBusy())
        return;
    endSheet();
}

// The index in the box is the index in the session's category list. The sheet closes later, once
// the saved signal has come and its message is closed.
void SharingItemsImportWindowController::saveClicked() {
    session_.save(categories_->currentIndex());
}

// Lowers the flag and cancels the session before the sheet is closed. It also runs after a
// successful save, so the session gets its cancel call then too.
void SharingItemsImportWindowController::endSheet() {
    holdBusyFlag(false);
    if (!ended_) {
        // Set first, so that the finished signal sent on closing finds the work done and does not
        // cancel a second time.
        ended_ = true;
        session_.cancel();
    }
    WindowManager::sharedInstance().closeSheet();
}
