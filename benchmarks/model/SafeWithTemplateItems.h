/*
 * Builds a throwaway safe whose items come from real templates, for benchmarks that need varied
 * items with filled fields. The constructor opens the configuration database and the user's store,
 * loads the templates, commits one category and then copies templates into it in rotation before a
 * single save. Success is carried by `category` alone: a setup step that is checked and fails
 * leaves it null, and `isOpen()` reports that. Services, locale, defaults and home are
 * process-wide, so two of these safes must not overlap.
 */
#pragma once

#include "model/categories/CategoryInteractionController.h"
#include "model/items/FieldInteractionController.h"
#include "model/items/ItemInterationController.h"
#include "model/services/ModelServicesProvider.h"
#include "platform/Paths.h"
#include "platform/UserDefaults.h"
#include "store/passcodes/AuthenticationManagement.h"
#include "store/passcodes/PasswordClass.h"
#include "store/passcodes/PasswordClassMain.h"
#include "store/records/ManagedObjectContext.h"
#include "store/resources/BundleResources.h"
#include "store/resources/LocaleManager.h"
#include "store/stores/ContextManagement.h"
#include "store/stores/ContextObjectFactory.h"

#include "common/Floors.h"

#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <ctime>
#include <functional>

// An open safe whose local store holds one category of items made from the shipped templates, in turn, each with
// a title and a value in every text field, saved once. The model's services are installed, as in the
// application.
struct SafeWithTemplateItems {
    static inline const QString kPasscode = QStringLiteral("bench passcode");

    // Outlives the destructor body and the members below it, so the store's directory is still
    // there during the teardown.
    QTemporaryDir dir;
    std::shared_ptr<ManagedObjectContext> context;
    CatICPtr category;
    QList<ItemICPtr> templates;

    explicit SafeWithTemplateItems(int items) {
        Paths::setHome(dir.path());
        UserDefaults::resetSharedInstance();
        LocaleManager::setSharedManager(std::make_unique<LocaleManager>(QStringLiteral("US"), QStringLiteral("en")));
        ModelServicesProvider::install();
        ContextManagement& registry = ContextManagement::sharedInstance();
        registry.setBundledConfigDatabase(BundleResources::pathForResource(QStringLiteral("QuiVernHD.sqlite")),
                                          QStringLiteral("bench"));
        context = registry.managedObjectContextForType(ContextObjectFactory::fileContextDefault(), true);
        // Returning here leaves `category` null, so `isOpen()` answers false. Past this point the
        // configuration context is known to exist, which `shippedTemplates()` relies on.
        if (!context || !registry.configManagedObjectContext() ||
            !PasswordClass::mainPassword()->setPasswordForTheFirstTime(kPasscode, PasswordClass::LongPassword, {}, {},
                                                                       {}, {}) ||
            !AuthenticationManagement::authenticateWithMainPassword(kPasscode))
            return;
        templates = shippedTemplates();
        category = CategoryInteractionController::CatICNewinMoc(context, 1.0);
        category->setName(QStringLiteral("Everything"));
        // An empty template list has to stop here, because `makeItem` takes `n` modulo the list's
        // size. The category itself is committed before any item is created in it.
        if (templates.isEmpty() || !category->commitChangesWithChangeNotification(false)) {
            category.reset();
            return;
        }
        // An item that could not be created is passed over, so a caller that needs the exact
        // number must count the category's items.
        for (int i = 0; i < items; ++i)
            (void)makeItem(i);
        // Only an outright failure closes the safe; any other save result counts as open.
        if (context->save() == ManagedObjectContext::SaveResult::Failed)
            category.reset();
    }

    ~SafeWithTemplateItems() {
        // Controllers, category and context are let go before the log-out and the registry reset,
        // and the services are uninstalled only after the registry is gone.
        templates.clear();
        category.reset();
        context.reset();
        (void)AuthenticationManagement::logOut();
        ContextManagement::resetSharedInstance();
        ModelServicesProvider::uninstall();
        LocaleManager::resetSharedManager();
        UserDefaults::resetSharedInstance();
        Paths::setHome(QString());
    }
    SafeWithTemplateItems(const SafeWithTemplateItems&) = delete;
    SafeWithTemplateItems& operator=(const SafeWithTemplateItems&) = delete;

    [[nodiscard]] bool isOpen() const { return category != nullptr; }

    // The templates the user picks from ("P"), in identifier order.
    static QList<ItemICPtr> shippedTemplates() {
        QList<ItemICPtr> found;
        const auto config = ContextManagement::sharedInstance().configManagedObjectContext();
        // Sorting by identifier keeps the match between item number and template the same from run
        // to run. A failed fetch gives an empty list, which the constructor treats like having no
        // templates.
        const auto records = config->executeFetchRequest(
            FetchRequest{QStringLiteral("ITEM"),
                         Predicate::equal(QStringLiteral("IS_DEFAULT"), QStringLiteral("P")),
                         {{QStringLiteral("ITEM_ID"), true}}});
        for (const ManagedObjectPtr& record : records.value_or(QList<ManagedObjectPtr>()))
            found.append(ItemInterationController::ItemInterationControllerWithItem(record));
        return found;
    }

    // The `n`-th item: from the template `n` modulo their number, with texts that vary with `n`.
    ItemICPtr makeItem(int n) {
        static const char* const words[] = {"Müller", "café", "Bank", "Paris", "Straße", "holiday", "Zoë", "office"};
        // Wraps around the eight words: 11 gives index 3, "Paris". The argument must not be
        // negative.
        const auto word = [](int k) { return QString::fromUtf8(words[k % std::size(words)]); };
        // `n` must be zero or more and `templates` not empty. With 3 templates, items 0, 3 and 6
        // share the first one.
        ItemICPtr item = ItemInterationController::createNewItemInterationControllerIntoCatIC(
            category, templates[n % templates.size()]);
        if (!item)
            return nullptr;
        (void)item->setTitle(QStringLiteral("%1 %2 %3").arg(word(n), word(n / 8)).arg(n));
        // `k` counts icon fields too, although they get no value, so the suffix is the field's
        // place in the whole list. For item 10 the title is "Bank café 10" and a text field in
        // first place gets "Paris 10-1".
        int k = 0;
        for (const FieldICPtr& field : item->FieldInteractionControllers()) {
            ++k;
            if (!field->isIconType())
                (void)field->setValue(QStringLiteral("%1 %2-%3").arg(word(n + k)).arg(n).arg(k));
        }
        item->setItemInNormalState();
        return item;
    }
};
