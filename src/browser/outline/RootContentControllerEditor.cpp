// The flows of the category editor: new category, edit (with a move to another store), new saved search, edit or
// look at a smart view.

#include "browser/outline/CategoryDetailWindowController.h"
#include "browser/outline/CategoryPasscodeGate.h"
#include "browser/outline/OutlineBatch.h"
#include "browser/outline/RootContentController.h"
#include "model/categories/CategoryInteractionController.h"
#include "model/categories/CurrentCategoryManager.h"
#include "model/outline/SectionCategoryInteractionController.h"
#include "platform/UserDefaults.h"
#include "shell/logic/WindowManager.h"
#include "store/resources/LocaleManager.h"
#include "store/stores/ContextManagement.h"
#include "store/stores/ContextObject.h"
#include "store/stores/ContextObjectFactory.h"

#include <QPointer>

#include <QTreeView>
#include <algorithm>

namespace {

using CategoryPtr = RootContentController::CategoryPtr;
using Section = SectionCategoryInteractionController;

// Holds the name() of the store that last received a category, whether newly created or moved
// there. The new-category editor starts on that store.
const QString kDefaultLocation = QStringLiteral("defaultSynchronizationLocation");

QString tr_(const char* key) {
    return LocaleManager::translate(QString::fromUtf8(key));
}

// "%@" formats of the string tables, filled in one pass so that a "%1" inside user text stays as it is.
QString fill(const QString& format, const QStringList& values) {
    // The search for the next placeholder runs over the format only, so inserted text is never
    // scanned. With the values a%@b and Work, the format Search for "%@" in "%@" gives Search for
    // "a%@b" in "Work": the first placeholder is found at 12 and the search resumes at 14.
    QString result;
    qsizetype from = 0;
    for (const QString& value : values) {
        const qsizetype at = format.indexOf(QStringLiteral("%@"), from);
        // Surplus values are dropped here. Surplus placeholders stay visible, because the rest of
        // the format is appended unchanged.
        if (at < 0) {
            break;
        }
        result += format.mid(from, at - from) + value;
        from = at + 2;
    }
    return result + format.mid(from);
}

// Finds an available store in two passes, so a match on name() anywhere in the list wins over a
// matching display name on an earlier store. An empty argument switches its pass off, which lets
// callers search by name alone. Gives null when neither pass matches.
ContextObjectPtr userStore(const QString& name, const QString& displayName) {
    const QList<ContextObjectPtr> stores = ContextManagement::sharedInstance().userAvailableFileContext();
    for (const ContextObjectPtr& store : stores) {
        if (store && !name.isEmpty() && store->name() == name) {
            return store;
        }
    }
    for (const ContextObjectPtr& store : stores) {
        if (store && !displayName.isEmpty() && store->displayName() == displayName) {
            return store;
        }
    }
    return nullptr;
}

// Judged by the store's name(), not by the display name the user sees. A null store counts as not
// being a cloud store.
bool isCloudStore(const ContextObjectPtr& store) {
    return store &&
           (ContextObjectFactory::isDropboxName(store->name()) || ContextObjectFactory::isICloudName(store->name()));
}

} // namespace

// Null both when no sheet is open and when the open sheet is of another kind, so callers have to
// test the result.
CategoryDetailWindowController* RootContentController::categoryEditor() const {
    return qobject_cast<CategoryDetailWindowController*>(WindowManager::sharedInstance().sheet());
}

// Takes over the editor: it is deleted either after it finishes or right here when it cannot be
// shown, so callers must not touch the pointer afterwards. They fill in its fields and doneBlock
// beforehand, since windowDidLoad() runs here.
void RootContentController::presentEditor(CategoryDetailWindowController* editor) {
    WindowManager& manager = WindowManager::sharedInstance();
    manager.closeIndependantWindowSheet();
    editor->windowDidLoad();
    // Deletion is deferred because finished is emitted by the dialog itself, whose own code is
    // still running at that moment.
    connect(editor, &QDialog::finished, editor, &QObject::deleteLater);
    if (!manager.displaySheet(editor)) {
        delete editor;
    }
}

void RootContentController::newCategoryLocal() {
    createNewCategoryForSectionName(Section::CatSectionLocalName);
}

// Saved searches open for editing and ordinary categories go to editCategoryIC(). Other smart
// views are ignored here; getInfo() takes exactly those and shows them locked.
void RootContentController::editCategory(const CategoryPtr& category) {
    if (!category) {
        return;
    }
    if (category->smartViewType() == CategoryInteractionController::SavedSearch) {
        editSmartView(category, false);
    } else if (!category->isSmartView()) {
        editCategoryIC(category);
    }
}

void RootContentController::getInfo(const CategoryPtr& category) {
    if (category && category->isSmartView() &&
        category->smartViewType() != CategoryInteractionController::SavedSearch) {
        editSmartView(category, true);
    }
}

// ---- New category ----------------------------------------------------------------------------------------------

void RootContentController::createNewCategoryForSectionName(const QString& sectionKey) {
    // The sheet only collects values. No category exists until doneBlock runs, so a sheet that
    // ends without it leaves nothing to undo.
    auto* editor = new CategoryDetailWindowController(window());
    editor->catTitle = tr_("New Category");
    editor->catIconFile = QStringLiteral("IconCategory_Box.png");
    editor->isForCategory = true;
    // The remembered store may have become unavailable since it was noted, or none may have been
    // noted yet. In both cases the default store is tried, and if that is missing too the editor
    // starts with an empty store name.
    const QString remembered = UserDefaults::sharedInstance().stringForKey(kDefaultLocation);
    ContextObjectPtr store = userStore(remembered, QString());
    if (!store) {
        store = userStore(ContextObjectFactory::defaultName(), QString());
    }
    editor->catContext = store ? store->displayName() : QString();
    // The block runs after this method has returned, when the controller may be gone. QPointer
    // then reads as null instead of dangling.
    QPointer<RootContentController> self(this);
    editor->doneBlock = [self, sectionKey](CategoryDetailWindowController* done) {
        // The store is looked up again from what the editor holds now, because the choice and the
        // available stores can both have changed while the sheet was open. contextID is tried
        // first, then the display name.
        const ContextObjectPtr target = userStore(done->contextID, done->catContext);
        if (!self || !target || !target->moc()) {
            WindowManager::sharedInstance().displayWarningWithMessage(
                tr_("The category could not be created: its store is not open."));
            return;
        }
        // Last of the list: after the category with the largest order, whatever gaps the orders have.
        const CategoryPtr category = CategoryInteractionController::CatICNewinMoc(
            target->moc(), CategoryInteractionController::maxCategoryOrder() + 1.0);
        if (!category) {
            return;
        }
        category->setName(done->catTitle);
        category->setDescription(done->catDetail);
        category->setIcon(done->catIconFile);
        category->setDoubleProtected(done->catDoubleProtection);
        // The category file is written only after a successful commit, and a failure of either
        // step leads to the same single warning.
        const bool committed = category->commitChangesWithChangeNotification(false);
        if (!committed || !category->saveCatFile()) {
            WindowManager::sharedInstance().displayWarningWithMessage(tr_("The category could not be saved."));
        }
        (void)UserDefaults::sharedInstance().setValue(kDefaultLocation, target->name());
        // sectionKey decides only the section in which the new category becomes current. The store
        // it lives in comes from the editor.
        CurrentCategoryManager::setCurrentCategoryICInSectionIC(
            category, Section::SectionCategoryInteractionControllerWithSectionKey(sectionKey));
        self->refreshData();
    };
    presentEditor(editor);
}

// ---- Edit a category
// -------------------------------------------------------------------------------------------------

void RootContentController::editCategoryIC(const CategoryPtr& category) {
    if (!category || category->isSmartView()) {
        return;
    }
    QPointer<RootContentController> self(this);
    // A category locked behind its own passcode is opened in the editor only once that passcode was typed.
    (void)CategoryPasscodeGate::ask(category, outlineView(), [self, category] {
        // The controller can disappear while the passcode is being asked for, and then no editor
        // is opened.
        if (!self) {
            return;
        }
        auto* editor = new CategoryDetailWindowController(self->window());
        editor->catIC = category;
        editor->isForCategory = true;
        // Switching the protection off takes the passcode of the category edited, not of the current one.
        editor->passwordToCheck =
            category->isDoubleProtected() ? CategoryPasscodeGate::passwordDigest(category) : QString();
        // The type is passed for unprotected categories as well; for those the digest above is
        // empty.
        editor->passwordTypeToCheck = CategoryPasscodeGate::passwordType(category);
        editor->doneBlock = [self](CategoryDetailWindowController* done) {
            const CategoryPtr edited = done->catIC;
            // The edits are applied and committed before a move is considered. createCategory()
            // therefore receives the record after these changes, and the failure branch of the
            // move does not take them back.
            edited->setName(done->catTitle);
            edited->setDescription(done->catDetail);
            edited->setIcon(done->catIconFile);
            edited->setDoubleProtected(done->catDoubleProtection);
            (void)edited->commitChangesWithChangeNotification(false);
            const ContextObjectPtr source = edited->context();
            const ContextObjectPtr target = userStore(done->contextID, done->catContext);
            // No move: the same store, or the pop-up showed the local store for a cloud store out of
            // synchronisation (the user chose nothing).
            const bool sameStore = !target || !source || target->name() == source->name();
            // Example: a category in an unsynchronised Dropbox store whose editor returns the
            // default store is saved where it is. If that Dropbox store is in synch, the same
            // answer counts as a real choice and starts the move.
            const bool unchosen = target && source && target->name() == ContextObjectFactory::defaultName() &&
                                  isCloudStore(source) && !source->isInSynch();
            if (sameStore || unchosen) {
                (void)edited->saveCatFile();
                // Saving does not depend on the controller; only the refresh of its list does.
                if (self) {
                    self->refreshData();
                }
                return;
            }
            // A move to another store: the items follow and the category leaves its store once all arrived.
            OutlineBatch::start(
                self ? self->window() : nullptr, 0, [self, edited, source, target](OutlineBatch* batch) {
                    // What is switched off from here on is restored only in the completion
                    // callback below. Any new way out of this block has to restore it too, or both
                    // stores stay without list refresh.
                    source->setIsCategoryListRefreshAllowed(false);
                    target->setIsCategoryListRefreshAllowed(false);
                    // Read before unregistering, since the state is lost afterwards. A target that
                    // had no presenter before the move does not gain one through it.
                    const bool watched = target->isFilePresenterRegistered();
                    target->unregisterFilePresenter();
                    ContextManagement::sharedInstance().createCategory(
                        edited->coreDataCategory(), 0, 0, target,
                        [self, edited, source, target, batch, watched](const ManagedObjectPtr& created, bool ok) {
                            // Whatever the result, the stores watch and refresh again and the waiting sheet goes.
                            source->setIsCategoryListRefreshAllowed(true);
                            target->setIsCategoryListRefreshAllowed(true);
                            if (watched) {
                                target->registerFilePresenter();
                            }
                            // The batch ends before the result is examined, so a warning never
                            // appears while it is still running.
                            batch->finish();
                            // A success flag without a record counts as a failure too, because
                            // there would be nothing to select.
                            if (!ok || !created) {
                                if (self) {
                                    self->refreshData();
                                }
                                WindowManager::sharedInstance().displayWarningWithMessage(
                                    tr_("The category could not be moved. It stays where it was, with all its cards."));
                                return;
                            }
                            (void)UserDefaults::sharedInstance().setValue(kDefaultLocation, target->name());
                            // The selection wraps the created record, which belongs to the target
                            // store; edited still stands for the record the move started from.
                            CurrentCategoryManager::setCurrentCategoryICInSectionIC(
                                CategoryInteractionController::CategoryInteractionControllerWithCat(created),
                                Section::SectionCategoryInteractionControllerWithSectionKey(
                                    Section::CatSectionLocalName));
                            if (self) {
                                self->refreshData();
                            }
                        });
                });
        };
        self->presentEditor(editor);
    });
}

// ---- Saved searches
// ----------------------------------------------------------------------------------------------------

void RootContentController::createNewSmartView(bool limitedToCurrentCategory) {
    // Category and search text are read once, when the sheet opens. Later changes of the selection
    // do not alter which category the new search is bound to.
    const CurrentCategoryManager& manager = CurrentCategoryManager::sharedInstance();
    const CategoryPtr current = manager.currentCategoryIC();
    const QString text = manager.currentSearchingCriteria();
    auto* editor = new CategoryDetailWindowController(window());
    editor->isForCategory = false;
    editor->smartViewSearchText = text;
    // A limit needs an ordinary category. With no current category, or with a smart view as the
    // current one, the request turns into an unlimited search.
    const bool limited = limitedToCurrentCategory && current && !current->isSmartView();
    // With the text tax and the category Home, the untranslated title is Search for "tax" in
    // "Home", or Search for "tax" without a limit.
    editor->catTitle =
        limited ? fill(tr_("Search for \"%@\" in \"%@\""), {text, current->localizedName().value_or(QString())})
                : fill(tr_("Search for \"%@\""), {text});
    editor->catIconFile = QStringLiteral("IconCategory_Folder-66.png");
    const QString boundId = limited ? current->catID().value_or(QString()) : QString();
    QPointer<RootContentController> self(this);
    editor->doneBlock = [self, boundId](CategoryDetailWindowController* done) {
        // Saved searches go into the one store for smart views, so the editor's store choice plays
        // no part here.
        const ContextObjectPtr store = ContextObjectFactory::fileContextSmartViews();
        const auto moc = store ? ContextManagement::sharedInstance().managedObjectContextForType(store, true) : nullptr;
        if (!moc) {
            WindowManager::sharedInstance().displayWarningWithMessage(tr_("The saved search could not be created."));
            return;
        }
        // Places the new search last: existing orders 1 and 2.5 give 3.5, and an empty list gives
        // 1.
        double order = 0.0;
        for (const ManagedObjectPtr& view : ContextManagement::sharedInstance().getAllSmartViews()) {
            order = std::max(order, view->doubleValue(QStringLiteral("ORDER")));
        }
        const CategoryPtr view = CategoryInteractionController::CatICNewinMoc(moc, order + 1.0);
        if (!view) {
            return;
        }
        view->setName(done->catTitle);
        view->setDescription(QString());
        // The smart view fields are written straight to the record. The type set here is what
        // later makes editCategory() open this entry as a saved search.
        const ManagedObjectPtr& record = view->coreDataCategory();
        (void)record->setValue(QStringLiteral("is_smartview"), true);
        (void)record->setValue(QStringLiteral("smartview_type"), int(CategoryInteractionController::SavedSearch));
        (void)record->setValue(QStringLiteral("search_text"), done->smartViewSearchText);
        // The key is left unset for an unlimited search instead of being stored as an empty
        // string.
        if (!boundId.isEmpty()) {
            (void)record->setValue(QStringLiteral("catID_search"), boundId);
        }
        view->setIcon(done->catIconFile);
        (void)view->commitChangesWithChangeNotification(false);
        (void)view->saveCatFile();
        // view was created before the record received its smart view fields, so the record is
        // wrapped again for the selection. view stands in if that gives nothing.
        const CategoryPtr saved = CategoryInteractionController::CategoryInteractionControllerWithCat(record);
        CurrentCategoryManager::setCurrentCategoryICInSectionIC(
            saved ? saved : view,
            Section::SectionCategoryInteractionControllerWithSectionKey(Section::CatSectionSearchViews));
        if (self) {
            self->refreshData();
        }
    };
    presentEditor(editor);
}

// Serves both editing and looking. The locked flag travels with the editor, and doneBlock reads it
// there to decide whether anything is written.
void RootContentController::editSmartView(const CategoryPtr& smartView, bool locked) {
    if (!smartView) {
        return;
    }
    auto* editor = new CategoryDetailWindowController(window());
    editor->catIC = smartView;
    editor->isForCategory = false;
    editor->locked = locked;
    QPointer<RootContentController> self(this);
    editor->doneBlock = [self](CategoryDetailWindowController* done) {
        const CategoryPtr view = done->catIC;
        if (done->locked) {
            // Looked at only: nothing to write.
            return;
        }
        view->setName(done->catTitle);
        // Without a record only the search text is skipped; title and icon are still applied.
        if (const ManagedObjectPtr& record = view->coreDataCategory()) {
            (void)record->setValue(QStringLiteral("search_text"), done->smartViewSearchText);
        }
        view->setIcon(done->catIconFile);
        // The search text went directly into the record, not through a setter of view, so the
        // content change is announced here, ahead of the commit and the file.
        view->changesOccuredImpactingCatContent(false);
        (void)view->commitChangesWithChangeNotification(false);
        (void)view->saveCatFile();
        if (self) {
            self->refreshData();
        }
    };
    presentEditor(editor);
}
