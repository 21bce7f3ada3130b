/*
 * Shows one settings row per cloud provider and turns button presses into calls on the activation
 * flow, after which the state is read again and the rows repainted. The constructor wires the
 * flow's ports to this pane, builds the widgets once and then fills them; later refreshes replace
 * only the provider list, texts and enabled flags. Rows and providers are paired by index, while
 * the press handlers look providers up by store name. When the flow offers a move, the pane
 * gathers categories from the open stores and hands them, with the move callbacks, to a sheet.
 * Without a facade there is no flow, and the handlers return early.
 */
#include "sync/ui/SynchronizationViewController.h"

#include "sync/ui/FirstCategoryMoveToCloudWindowController.h"
#include "sync/ui/SyncTroubleshootingPopover.h"
#include "sync/ui/WhenMaskIsGone.h"

#include "sync/SyncActivationFlow.h"
#include "sync/SyncContext.h"
#include "sync/SyncFacade.h"
#include "sync/dropbox/DropboxLinkingUtil.h"
#include "sync/icloud/IcloudSettingManager.h"
#include "sync/icloud/iCloudKeyManagement.h"
#include "sync/icloud/iCloudLocalSynchronizationManager.h"
#include "sync/icloud/iCloudServices.h"

#include "model/categories/CategoryInteractionController.h"
#include "platform/OperationQueue.h"
#include "platform/UserDefaults.h"
#include "shell/logic/WindowManager.h"
#include "shell/preferences/PreferencesWindowController.h"
#include "store/resources/BundleResources.h"
#include "store/services/SyncBridge.h"
#include "store/stores/ContextManagement.h"
#include "store/stores/ContextObject.h"
#include "store/stores/ContextObjectFactory.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QSysInfo>
#include <QVBoxLayout>

namespace {

// The lookup context is the fixed word "Synchronization", not the class name, so translation
// entries must be filed under it. A text without an entry comes back unchanged.
QString translated(const char* text) {
    return QCoreApplication::translate("Synchronization", text);
}

// Returned by reference so that setFolderPicker can assign to it. The one static is shared by all
// panes, and an empty function means that the file dialog is used.
SynchronizationViewController::FolderPicker& folderPicker() {
    static SynchronizationViewController::FolderPicker picker;
    return picker;
}

// Returns at once; the choice arrives later through `answer`, as an empty string when the dialog
// is cancelled.
void chooseFolderWithDialog(QWidget* parent, const QString& title, const std::function<void(const QString&)>& answer) {
    auto* dialog = new QFileDialog(parent, title);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly);
    // Qt's own panel, not the desktop's: a lock can then cancel it like the other sheets.
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    // The dialog frees itself once closed. That deletion is deferred, so the finished handler
    // below can still read the selection from it.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, answer](int result) {
        // The result is tested before the selection because a cancelled directory dialog can still
        // report the folder it was showing.
        answer(result == QDialog::Accepted && !dialog->selectedFiles().isEmpty() ? dialog->selectedFiles().constFirst()
                                                                                 : QString());
    });
    dialog->open();
}

} // namespace

// The pane's factory asks for the bridge each time a pane is made, but the deletion question is
// tied to the bridge installed at this moment, so synchronisation has to be set up first. A bridge
// that is not a SyncFacade casts to null, which both uses accept.
void SynchronizationViewController::registerInPreferences() {
    PreferencesWindowController::registerPane(Identifier, Order, [] {
        return static_cast<PreferencesViewController*>(
            new SynchronizationViewController(std::dynamic_pointer_cast<SyncFacade>(SyncBridge::instance())));
    });
    installDeletionQuestion(std::dynamic_pointer_cast<SyncFacade>(SyncBridge::instance()));
}

void SynchronizationViewController::installDeletionQuestion(const std::shared_ptr<SyncFacade>& facade) {
    if (!facade)
        return;
    // The report is stored in an object reached through the facade, so a strong pointer here could
    // keep the facade alive through its own callback.
    const std::weak_ptr<SyncFacade> weak = facade;
    // The engine reports from its own thread; the question is asked on the main one.
    facade->context().deletionBrake().setReport([weak](const DeletionBrake::Pause& pause) {
        // The pause is copied into the queued call, because the engine's reference need not
        // outlive the report.
        MainQueue::async([weak, pause] {
            if (!weak.lock())
                return;
            // With 90 deletions among 100 known files the text begins "90 of the 100 files": the
            // first arg fills %1 and the second %2, so their order matters.
            WindowManager::sharedInstance().displayInformation(
                translated("Synchronization paused"),
                translated("%1 of the %2 files of this safe are gone from the cloud folder. Delete them on this "
                           "computer too? Until you choose Delete, nothing is deleted here.")
                    .arg(pause.deletions)
                    .arg(pause.known),
                AlertButton{translated("Delete"),
                            [weak] {
                                // Locked again at the press, since the facade can go away while
                                // the question is open. Keep Everything carries an empty action,
                                // so that answer confirms nothing.
                                if (const std::shared_ptr<SyncFacade> facade = weak.lock())
                                    DropboxLinkingUtil::confirmPausedDeletions(facade->context());
                            }},
                AlertButton{translated("Keep Everything"), {}}, WindowManager::Warning, nullptr, true);
        });
    });
}

// Also reaches panes that already exist, because they look the picker up at each request and not
// when they are constructed.
void SynchronizationViewController::setFolderPicker(FolderPicker picker) {
    folderPicker() = std::move(picker);
}

// The order matters: the ports must be complete before they are moved into the flow, and the row
// widgets must exist before the first refresh writes to them.
SynchronizationViewController::SynchronizationViewController(std::shared_ptr<SyncFacade> facade, QWidget* parent)
    : PreferencesViewController(parent), facade_(std::move(facade)) {
    setObjectName(QStringLiteral("SynchronizationViewController"));
    if (facade_) {
        SyncActivationFlow::Ports ports;
        // The port callbacks can run after an asynchronous answer, when the pane may be closed.
        // The QPointer turns null then, where a plain `this` would dangle.
        QPointer<SynchronizationViewController> self(this);
        // Makes a folder request with a fixed title. If the pane is gone, the request still
        // answers with an empty string, the same as a cancel, so the flow is not left waiting. An
        // installed picker receives no title.
        const auto chooser = [self](const QString& title) {
            return [self, title](std::function<void(const QString&)> answer) {
                if (!self)
                    return answer(QString());
                if (folderPicker())
                    folderPicker()(self->window(), std::move(answer));
                else
                    chooseFolderWithDialog(self->window(), title, answer);
            };
        };
        ports.chooseFolder = chooser(translated("Choose the cloud folder to synchronise with"));
        ports.chooseContainerFolder = chooser(translated("Choose the folder that holds your iCloud container"));
        ports.warn = [](const QString& title, const QString& message) {
            WindowManager::sharedInstance().displayWarningWithTitle(title, message);
        };
        ports.tellUser = [](const QString& message) {
            WindowManager::sharedInstance().displayWarningWithTitle(translated("This folder cannot be used"), message);
        };
        ports.offerMove = [self](const QString& cloudName, bool keep) {
            if (self)
                self->presentFirstCategoryMoveWindowForCloudName(cloudName, keep);
        };
        // The flag is ignored: the refresh reads the whole state again, so the rows cannot drift
        // from what the settings say.
        ports.linkedStateChanged = [self](bool) {
            if (self)
                self->refreshStorageProviders();
        };
        // facade_ is declared before flow_, so on destruction the flow goes first, before the pane
        // lets go of the facade whose context it was given.
        flow_ = std::make_unique<SyncActivationFlow>(facade_->context(), std::move(ports), &facade_->iCloud());
    }
    build();
    refreshStorageProviders();
}

// Defined here and not in the header, where SyncActivationFlow is only forward declared: the
// unique_ptr needs the full type to delete it.
SynchronizationViewController::~SynchronizationViewController() = default;

QIcon SynchronizationViewController::toolbarItemImage() const {
    return iconNamed(QStringLiteral("MacSettings_Sync"), {QStringLiteral("MacSettings_Backup")});
}

QString SynchronizationViewController::toolbarItemLabel() const {
    return translated("Synchronization");
}

// Takes a fresh snapshot for the provider factory; without a facade it is the default state. For a
// linked user ID of 42 the list of stores in synch gains "FileContextDropbox42", whether or not
// such a store is open.
RemoteStorageState SynchronizationViewController::currentState() const {
    RemoteStorageState state;
    if (!facade_)
        return state;
    state.iCloudSettingActivated = facade_->iCloud().setting().iCloudSettingActivated();
    state.linkedDropboxUserID = DropboxLinkingUtil::linkedUserID(facade_->context());
    for (const auto& store : ContextManagement::sharedInstance().userAvailableFileContext()) {
        if (store && store->isInSynch())
            state.storesInSynch << store->name();
    }
    // The store of a linked account counts as on even before the store layer has opened it.
    if (!state.linkedDropboxUserID.isEmpty())
        state.storesInSynch << QStringLiteral("FileContextDropbox") + state.linkedDropboxUserID;
    return state;
}

// Runs once, from the constructor. Row 0 is iCloud and row 1 Dropbox, and this order must match
// the order of the provider list, because texts, enabled flags and clicks all reach a provider by
// the row's index.
void SynchronizationViewController::build() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 20);
    layout->setSpacing(12);
    auto* intro = new QLabel(translated("Keep your categories on several computers by linking a cloud storage."), this);
    intro->setWordWrap(true);
    layout->addWidget(intro);

    const QStringList titles = {QStringLiteral("iCloud"), QStringLiteral("Dropbox")};
    const QStringList pictures = {QStringLiteral("ExternalAccount_iCloud"), QStringLiteral("ExternalAccount_DropBox")};
    for (int row = 0; row < titles.size(); ++row) {
        auto* frame = new QFrame(this);
        // Yields providerRow0 and providerRow1. The child names below repeat in both rows, so a
        // lookup by name has to start from the row's frame.
        frame->setObjectName(QStringLiteral("providerRow%1").arg(row));
        frame->setFrameShape(QFrame::StyledPanel);
        auto* grid = new QGridLayout(frame);
        grid->setContentsMargins(12, 10, 12, 10);
        grid->setHorizontalSpacing(12);
        RowWidgets widgets;
        widgets.picture = new QLabel(frame);
        widgets.picture->setFixedSize(40, 40);
        widgets.picture->setPixmap(QIcon(BundleResources::pathForImageNamed(pictures.at(row))).pixmap(40, 40));
        auto* title = new QLabel(QStringLiteral("<b>%1</b>").arg(titles.at(row)), frame);
        widgets.state = new QLabel(frame);
        widgets.state->setObjectName(QStringLiteral("state"));
        widgets.state->setWordWrap(true);
        widgets.state->setTextInteractionFlags(Qt::TextSelectableByMouse);
        // Has no text yet: the caption depends on whether the provider is on, and updateRows sets
        // it.
        widgets.activation = new QPushButton(frame);
        widgets.activation->setObjectName(QStringLiteral("activation"));
        widgets.troubleshooting = new QPushButton(translated("Troubleshooting…"), frame);
        widgets.troubleshooting->setObjectName(QStringLiteral("troubleshooting"));
        grid->addWidget(widgets.picture, 0, 0, 2, 1, Qt::AlignTop);
        grid->addWidget(title, 0, 1);
        grid->addWidget(widgets.state, 1, 1);
        grid->addWidget(widgets.activation, 0, 2);
        grid->addWidget(widgets.troubleshooting, 1, 2);
        // The text column takes the spare width, which keeps the buttons of both rows at the right
        // edge.
        grid->setColumnStretch(1, 1);
        layout->addWidget(frame);

        // The provider is looked up at the press, since the list is still empty while the rows are
        // built and is replaced by each refresh. value() returns a default provider for a row past
        // the end instead of failing.
        connect(widgets.activation, &QPushButton::clicked, this,
                [this, row] { activationButtonPressed(providers_.value(row).matchingContextName); });
        connect(widgets.troubleshooting, &QPushButton::clicked, this,
                [this, row, frame] { troubleshootingButtonPressed(frame, providers_.value(row).matchingContextName); });
        rows_.append(widgets);
    }
    layout->addStretch(1);
}

// Assigns a whole new list, so references and iterators into providers_ must not be used after
// this call.
void SynchronizationViewController::refreshStorageProviders() {
    providers_ = RemoteStorageProviderFactory::allAvailableRemoteStorageProviders(currentState());
    updateRows();
}

// Whatever is not Dropbox gets the iCloud texts. A linked Dropbox without a known user name falls
// back to a sentence that leaves the name out.
QString SynchronizationViewController::stateText(const RemoteStorageProvider& provider) const {
    if (provider.isDropbox()) {
        if (!provider.alreadyActivated)
            return translated("Not linked. Choose the folder your cloud storage keeps in step on this computer.");
        const QString name = facade_ ? DropboxLinkingUtil::linkedUserName(facade_->context()) : QString();
        return name.isEmpty() ? translated("Linked. Your categories in this storage are kept in step.")
                              : translated("Linked to %1. Your categories in this storage are kept in step.").arg(name);
    }
    return provider.alreadyActivated
               ? translated("On. Your categories in iCloud are kept in step.")
               : translated("Off. Activate asks for the folder that holds your iCloud container.");
}

// Stops at the shorter of the two lists, so a row without a provider keeps its earlier content and
// is not read out of range.
void SynchronizationViewController::updateRows() {
    for (int row = 0; row < rows_.size() && row < providers_.size(); ++row) {
        const RemoteStorageProvider& provider = providers_.at(row);
        rows_[row].activation->setText(provider.activationButtonName);
        rows_[row].activation->setEnabled(facade_ != nullptr);
        // Troubleshooting acts on a store in use, so it needs an activated provider, while
        // activation needs just the facade.
        rows_[row].troubleshooting->setEnabled(facade_ != nullptr && provider.alreadyActivated);
        rows_[row].state->setText(stateText(provider));
    }
}

// One button serves both directions: alreadyActivated, as of the last refresh, decides between
// asking to unlink and starting activation. The completion refreshes the rows on success and
// failure alike. Since that refresh replaces providers_, `found` must not be touched once the flow
// has been started.
void SynchronizationViewController::activationButtonPressed(const QString& contextName) {
    const auto found = std::find_if(providers_.cbegin(), providers_.cend(), [&](const RemoteStorageProvider& p) {
        return p.matchingContextName == contextName;
    });
    if (found == providers_.cend() || !flow_)
        return;
    if (found->isDropbox()) {
        if (found->alreadyActivated)
            askUnlink(QStringLiteral("Dropbox"));
        else
            flow_->activateDropbox([this](bool) { refreshStorageProviders(); });
    } else if (found->isICloud()) {
        if (found->alreadyActivated)
            askUnlink(QStringLiteral("iCloud"));
        else
            flow_->activateICloud([this](bool) { refreshStorageProviders(); });
    }
}

// Turns nothing off by itself: each of the three answers, Cancel included, is passed to the flow
// as a choice. flow_ is used unchecked because the caller has already returned when it is null.
void SynchronizationViewController::askUnlink(const QString& providerName) {
    QPointer<SynchronizationViewController> self(this);
    const auto answer = [self, providerName](SyncActivationFlow::UnlinkChoice choice) {
        if (!self)
            return;
        // Compares with the untranslated literal, and any other name goes to iCloud, so callers
        // must pass exactly "Dropbox" for the cloud folder.
        if (providerName == QLatin1String("Dropbox"))
            self->flow_->deactivateDropbox(choice);
        else
            self->flow_->deactivateICloud(choice);
        self->refreshStorageProviders();
    };
    WindowManager::sharedInstance().displayInformation(
        SyncActivationFlow::unlinkTitle(), SyncActivationFlow::unlinkMessage(providerName),
        AlertButton{translated("Keep categories"),
                    [answer] { answer(SyncActivationFlow::UnlinkChoice::KeepCategories); }},
        AlertButton{translated("Cancel"), [answer] { answer(SyncActivationFlow::UnlinkChoice::Cancel); }},
        AlertButton{translated("Remove categories"),
                    [answer] { answer(SyncActivationFlow::UnlinkChoice::RemoveCategories); }},
        WindowManager::Warning, window(), false);
}

// Matches by prefix because a store name can carry an account suffix, as in FileContextDropbox42.
// A name with neither prefix opens nothing.
void SynchronizationViewController::troubleshootingButtonPressed(QWidget* anchor, const QString& contextName) {
    if (!facade_)
        return;
    QWidget* content = nullptr;
    if (contextName.startsWith(QLatin1String("FileContextiCloud")))
        content = new iCloudPreferenceViewController(facade_);
    else if (contextName.startsWith(QLatin1String("FileContextDropbox")))
        content = new DropboxSettingViewController(facade_);
    if (content)
        WindowManager::sharedInstance().showPopoverWithController(content, anchor, true);
}

namespace {

// One row per category of the store, in the store's order.
CategoryToMoveList rowsOfStore(const std::shared_ptr<ContextObject>& store, bool selectable, bool selected) {
    CategoryToMoveList rows;
    if (!store)
        return rows;
    // A store whose categories cannot be read gives no value, which is treated below as an empty
    // list.
    const auto categories = ContextManagement::sharedInstance().categoryInContextFile(store);
    for (const ManagedObjectPtr& category : categories.value_or(QList<ManagedObjectPtr>())) {
        auto row = std::make_shared<CategoryToMoveObject>(
            CategoryInteractionController::CategoryInteractionControllerWithCat(category));
        // Smart views are left out of the lists, as are records without a controller. A store with
        // three categories, one of them a smart view, gives two rows.
        if (!row->catIC() || row->catIC()->isSmartView())
            continue;
        row->setIsSelectable(selectable);
        row->setIsSelected(selected);
        // Set last, so that building the list announces nothing.
        row->setSendNotificationOnUpdate(selectable);
        rows << row;
    }
    return rows;
}

} // namespace

// Builds the sheet only when there is something to move and somewhere to put it; otherwise it
// returns without telling the user.
void SynchronizationViewController::presentFirstCategoryMoveWindowForCloudName(const QString& cloudName, bool keep) {
    if (!facade_)
        return;
    ContextManagement& registry = ContextManagement::sharedInstance();
    // Counts categories in stores shown under another name. For "Dropbox", a store of that name
    // with 5 categories adds nothing and a second store with 3 makes the count 3; at zero no sheet
    // appears.
    int outside = 0;
    for (const auto& store : registry.userAvailableFileContext()) {
        if (store && store->displayName() != cloudName)
            outside += int(registry.categoryInContextFile(store).value_or(QList<ManagedObjectPtr>()).size());
    }
    if (outside == 0)
        return;
    const bool toDropbox = cloudName == QLatin1String("Dropbox");
    std::shared_ptr<ContextObject> linkedICloud;
    // With iCloud off linkedICloud stays null, which gives an empty iCloud list and, for a move to
    // iCloud, ends the method at the target check.
    if (facade_->iCloud().setting().iCloudSettingActivated()) {
        linkedICloud = ContextObjectFactory::currentlyLinkediCloudContext();
        // A store made just now is still opening: it is the one new categories go to.
        const QString location = facade_->context().settings().stringForKey(SyncActivationFlow::DefaultLocationKey);
        if (!linkedICloud && ContextObjectFactory::isICloudName(location))
            linkedICloud = registry.fileContextWithName(location);
    }
    const std::shared_ptr<ContextObject> linkedDropbox = facade_->context().linkedDropboxStore();
    const std::shared_ptr<ContextObject> target = toDropbox ? linkedDropbox : linkedICloud;
    if (!target)
        return;

    FirstCategoryMoveToCloudWindowController::Lists lists;
    lists.computerName = QSysInfo::machineHostName();
    // Rows under this computer can be ticked and start unticked, so nothing moves unless the user
    // picks it.
    lists.local = rowsOfStore(ContextObjectFactory::fileContextDefault(), true, false);
    for (const auto& store : ContextObjectFactory::allDropboxFileContexts()) {
        // Stores that are not kept in step count as local too. The linked store is excluded by
        // identity, since it has its own list below and its categories would otherwise show twice.
        if (store != linkedDropbox && !store->isInSynch())
            lists.local += rowsOfStore(store, true, false);
    }
    for (const auto& store : ContextObjectFactory::alliCloudFileContexts()) {
        if (!store->isInSynch())
            lists.local += rowsOfStore(store, true, false);
    }
    // Cloud rows cannot be changed. They show as ticked only in the column of the target, where
    // those categories already are.
    lists.iCloud = rowsOfStore(linkedICloud, false, !toDropbox);
    lists.dropbox = rowsOfStore(linkedDropbox, false, toDropbox);

    CategoryMoveWorker::Ports ports;
    // The captured shared pointer keeps the target store alive for as long as the worker holds
    // this port. Only the success flag is passed on; the created record is ignored.
    ports.moveCategory = [target](const CategoryMoveWorker::CatICPtr& category, std::function<void(bool)> done) {
        ContextManagement::sharedInstance().createCategory(category->coreDataCategory(), 0, 0, target,
                                                           [done](const ManagedObjectPtr&, bool ok) { done(ok); });
    };
    // A call with false takes the target's file presenter away along with list refreshes, so a
    // matching call with true is needed to bring both back.
    ports.setRefreshAllowed = [target](bool allowed) {
        if (const auto local = ContextObjectFactory::fileContextDefault())
            local->setIsCategoryListRefreshAllowed(allowed);
        target->setIsCategoryListRefreshAllowed(allowed);
        if (allowed)
            target->registerFilePresenter();
        else
            target->unregisterFilePresenter();
    };
    // Each busy call with true adds a disabling view and one with false removes it, so the calls
    // must come in pairs.
    ports.setBusy = [](bool busy) {
        WindowManager& manager = WindowManager::sharedInstance();
        if (busy)
            manager.addDisableView();
        else
            manager.removeDisableView();
        manager.setIsAppInBatch(busy);
    };
    // Stays 0 when `keep` is set, and the cloud folder is then not counted at all.
    qint64 remoteItems = 0;
    if (!keep)
        remoteItems =
            toDropbox
                ? DropboxLinkingUtil::numberOfDropboxItemsInFolder(facade_->context(), "/")
                : iCloudLocalSynchronizationManager::numberOfItemFileInICloudURL(facade_->iCloud().keys().iCloudPath());
    // Guarded because the sheet may be destroyed while it waits for its turn; the owner window is
    // guarded for the same reason.
    QPointer<FirstCategoryMoveToCloudWindowController> sheet = new FirstCategoryMoveToCloudWindowController(
        cloudName, keep, remoteItems, std::move(lists), std::move(ports), window());
    QPointer<QWidget> owner = window();
    const auto show = [sheet, owner] {
        if (!sheet)
            return;
        WindowManager& manager = WindowManager::sharedInstance();
        // An earlier sheet is closed first to make room. If the new one is still refused, nobody
        // would show it later, so it is deleted.
        manager.closeSheet();
        if (!manager.displaySheet(sheet, owner))
            sheet->deleteLater();
    };
    // The offer can arrive while an alert is still closing, so showing may be put off. The pane is
    // the context object: if it is destroyed during the wait, the sheet is not shown.
    whenMaskIsGone(this, show);
}
