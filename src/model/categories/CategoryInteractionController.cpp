/*
 * Wraps one category record, ordinary or smart view, and answers for its texts, passcode state,
 * items and orders. The stored smart view type steers nearly everything: it picks the texts, the
 * stores to search, the item predicate and the sort attribute, which the list, count and maximum
 * methods then combine. Setters write to the record at once and raise two shared flags; a later
 * commit saves the context, notifies and clears them. Creating a controller on a record first
 * upgrades its old data, so the other methods meet the current layout where the upgrade could be
 * done.
 */
#include "model/categories/CategoryInteractionController.h"

#include "model/text/iconFont.h"
#include "platform/Log.h"
#include "platform/Notifications.h"
#include "store/crypto/CryptoHelper.h"
#include "store/crypto/DataKeyFactory.h"
#include "store/files/EncFileManagement.h"
#include "store/files/FileStructure.h"
#include "store/passcodes/AuthenticationManagement.h"
#include "store/records/FileRepresentation.h"
#include "store/records/ManagedObjectContext.h"
#include "store/resources/BundleResources.h"
#include "store/resources/LocaleManager.h"
#include "store/services/ModelServices.h"
#include "store/stores/ContextManagement.h"
#include "store/stores/ContextObjectFactory.h"

#include <QCryptographicHash>

#include <algorithm>
#include <cmath>

namespace {
const QString kCategoryId = QStringLiteral("categoryId");
const QString kProtected = QStringLiteral("IS_MASTER_CODE_PROTECTED");
// On an item this attribute holds the identifier of its category, not a display name; the upgrade
// and the predicates below both depend on that.
const QString kCatName = QStringLiteral("CAT_NAME");
const QString kCategoriesTable = QStringLiteral("categories");
// Everything that belongs to a category's passcode and is stored encrypted. Clearing the
// protection and moving to a new key both walk this list, so an encrypted passcode attribute left
// out of it would be neither erased nor re-encrypted.
const QStringList kPasscodeAttributes = {QStringLiteral("ENC_PASSWORD"),       QStringLiteral("ENC_PASSWORD_TYPE"),
                                         QStringLiteral("ENC_SEC_ANSWER_1"),   QStringLiteral("ENC_SEC_ANSWER_2"),
                                         QStringLiteral("ENC_SEC_QUESTION_1"), QStringLiteral("ENC_SEC_QUESTION_2")};

// The store's categories in category order (ORDER, then identifier).
QList<ManagedObjectPtr> categoriesOf(const ContextObjectPtr& store) {
    // A null store and a failed lookup both come back as an empty list, so callers can loop
    // without checking.
    return store ? ContextManagement::sharedInstance().categoryInContextFile(store).value_or(QList<ManagedObjectPtr>())
                 : QList<ManagedObjectPtr>();
}

// Predicate::in is given its values as variants, while the identifier helpers collect strings.
QVariantList toVariantList(const QStringList& texts) {
    QVariantList list;
    for (const QString& text : texts)
        list.append(text);
    return list;
}

// Compares two digests without stopping at the first difference.
bool sameDigest(const QString& a, const QString& b) {
    const QByteArray x = a.toUtf8();
    const QByteArray y = b.toUtf8();
    if (x.size() != y.size())
        return false;
    // Differences are gathered with OR over the full length: "ab" against "ac" gives 0 for the
    // first byte and 0x62 ^ 0x63 = 1 for the second, so diff ends as 1 and the digests differ. A
    // later equal byte cannot reset it.
    unsigned char diff = 0;
    for (qsizetype i = 0; i < x.size(); ++i)
        diff |= static_cast<unsigned char>(x[i] ^ y[i]);
    return diff == 0;
}
} // namespace

// ---- Construction ----------------------------------------------------------------------------------------------

CatICPtr CategoryInteractionController::CategoryInteractionControllerWithCat(const ManagedObjectPtr& category) {
    return category ? std::make_shared<CategoryInteractionController>(category) : nullptr;
}

CatICPtr CategoryInteractionController::CategoryInteractionControllerSmartView(int type) {
    return std::make_shared<CategoryInteractionController>(nullptr, type);
}

// A record takes precedence and catID is then ignored. Without one, catID is looked up among the
// fixed smart view names, and an unknown text gives type 0.
CatICPtr CategoryInteractionController::CategoryInteractionControllerWithCat(const ManagedObjectPtr& category,
                                                                             const QString& catID) {
    if (category)
        return CategoryInteractionControllerWithCat(category);
    return CategoryInteractionControllerSmartView(smartViewFromDescription(catID));
}

// Gives null when there is no context or the insertion fails. The new record is filled but not
// saved here: the setters only raise the change flags, so the caller has to commit the returned
// controller.
CatICPtr CategoryInteractionController::CatICNewinMoc(const std::shared_ptr<ManagedObjectContext>& moc, double order) {
    if (!moc)
        return nullptr;
    const ManagedObjectPtr record = moc->insertNewObject(QStringLiteral("CATEGORY"));
    if (!record)
        return nullptr;
    (void)record->setValue(kCategoryId, CryptoHelper::getUUID());
    // The identifier must be in the record before this line. The constructor runs the upgrade,
    // which would otherwise assign an identifier itself, announce an updated category and save the
    // context while the record is still half filled.
    const CatICPtr category = CategoryInteractionControllerWithCat(record);
    (void)record->setValue(QStringLiteral("CUSTOM_STANDARD"), QStringLiteral("C"));
    category->setIcon(QStringLiteral("IconCategory_Box.png"));
    category->setDoubleProtected(false);
    category->setName(LocaleManager::translate(QStringLiteral("New Category")));
    category->setBackgroundForiPad(QStringLiteral("Home_BK_Landscape_ItemsBg.png"));
    category->setBackgroundForiPhone(QStringLiteral("iPhone"));
    category->setLongDescription(QString());
    category->setDescription(QString());
    // Written even for order 0, because a record without an ORDER value does not take the
    // unchanged-value shortcut in setCatOrder().
    category->setCatOrder(order);
    return category;
}

// The type is chosen by testing the member cat_, since the parameter has been moved from by then.
// This needs cat_ to be declared before smartViewType_ in the class, as members are initialised in
// declaration order.
CategoryInteractionController::CategoryInteractionController(ManagedObjectPtr category, int smartViewType)
    : cat_(std::move(category)), smartViewType_(cat_ ? 0 : smartViewType) {
    if (cat_)
        checkPossibleUpgrade();
    // A change on an item may alter the count of this category, and the notification is not
    // narrowed down here, so the three count-related keys are announced for each one. Listeners
    // then ask again, which runs the query anew.
    itemObserver_ = NotificationCenter::defaultCenter().addObserver(
        Notifications::changeOnItem,
        [this](const Notification&) {
            emit valueChanged(QStringLiteral("itemCountDescription"));
            emit valueChanged(QStringLiteral("itemCount"));
            emit valueChanged(QStringLiteral("isCategoryEmpty"));
        },
        {}, this);
}

CategoryInteractionController::~CategoryInteractionController() = default;

// ---- Identity and type -----------------------------------------------------------------------------------------

int CategoryInteractionController::smartViewType() const {
    return cat_ ? int(cat_->integerValue(QStringLiteral("smartview_type"), 0)) : 0;
}

// Read from its own stored flag, separate from smartview_type. The switches go by the type,
// whereas the choice of stores and the refusal to create items go by this flag, so a smart view
// record needs both set consistently.
bool CategoryInteractionController::isSmartView() const {
    return cat_ && cat_->boolValue(QStringLiteral("is_smartview"), false);
}

// Built-in smart views answer with their fixed name even though they have a record, while ordinary
// categories and saved searches answer with the stored identifier. The result is empty when no
// identifier is stored.
std::optional<QString> CategoryInteractionController::catID() const {
    const int type = smartViewType();
    if (type != Ordinary && type != SavedSearch)
        return smartViewDescription();
    return cat_ && cat_->hasValue(kCategoryId) ? std::optional<QString>(cat_->stringValue(kCategoryId)) : std::nullopt;
}

// These names are the identifiers of the built-in views and are read back by
// smartViewFromDescription(), so a name changed in one place must be changed in the other.
QString CategoryInteractionController::smartViewDescription() const {
    switch (smartViewType()) {
    case Ordinary:
    case SavedSearch:
        return QString();
    case AllItems:
        return QStringLiteral("ALLCARDS");
    case Favorites:
        return QStringLiteral("FAVORITECAT");
    case Conflicts:
        return QStringLiteral("CONFLICTCAT");
    case NothingSelected:
        return QStringLiteral("NOCATSELECTED");
    default:
        return QStringLiteral("ALLCAT");
    }
}

int CategoryInteractionController::smartViewFromDescription(const QString& description) {
    // The position in this list is the type number less one: "FAVORITECAT" stands at index 2 and
    // gives 3. Inserting or reordering names would therefore shift the types.
    static const QStringList names = {QStringLiteral("ALLCAT"), QStringLiteral("ALLCARDS"),
                                      QStringLiteral("FAVORITECAT"), QStringLiteral("CONFLICTCAT"),
                                      QStringLiteral("NOCATSELECTED")};
    return int(names.indexOf(description)) + 1; // -1 + 1: an ordinary category
}

QString CategoryInteractionController::description() const {
    return QStringLiteral("CatIC : %1 %2").arg(localizedName().value_or(QString()), catID().value_or(QString()));
}

std::optional<QVariantMap> CategoryInteractionController::catInfo() const {
    return cat_ ? FileRepresentation::toDictionary(cat_) : std::nullopt;
}

// Built-in smart views are equal as soon as their types match, whichever records they hold.
// Ordinary categories and saved searches must share the same record, so two controllers without a
// record are not equal.
bool CategoryInteractionController::isEqual(const CategoryInteractionController* other) const {
    if (!other || other->smartViewType() != smartViewType())
        return false;
    const int type = smartViewType();
    if (type == Ordinary || type == SavedSearch)
        return cat_ && other->cat_ == cat_;
    return true;
}

// ---- Store -----------------------------------------------------------------------------------------------------

std::shared_ptr<ContextObject> CategoryInteractionController::context() const {
    if (!cat_)
        return ContextObjectFactory::fileContextError();
    // The store is found from the record's managed object context at each call and is not
    // remembered by the controller.
    return ContextManagement::sharedInstance().contextForManagedObjectContext(
        ItemInterationController::contextOfRecord(cat_));
}

// A smart view spans all the stores open to the user, any other category just its own. The item
// queries loop over this list and build their predicate once per store, because category
// identifiers are gathered store by store.
QList<std::shared_ptr<ContextObject>> CategoryInteractionController::listOfContext() const {
    if (isSmartView())
        return ContextManagement::sharedInstance().userAvailableFileContext();
    return {context()};
}

bool CategoryInteractionController::isConfigCategory() const {
    return context()->name() == ContextObjectFactory::configName();
}

// True once the record has been deleted or has lost its context. A controller with no record at
// all gives false, which is why the queries test cat_ as well.
bool CategoryInteractionController::informationIsNotAvailable() const {
    return cat_ && (!cat_->managedObjectContext() || cat_->isDeleted());
}

bool CategoryInteractionController::isShareAccrossMultipleDevice() const {
    return context()->shareAcrossMultipleDevice();
}

QString CategoryInteractionController::syncImage() const {
    return context()->syncTagName();
}

// ---- Texts -----------------------------------------------------------------------------------------------------

QString CategoryInteractionController::recordText(const QString& attribute) const {
    return cat_ ? cat_->stringValue(attribute) : QString();
}

// Names of built-in views are translated at each call and so follow the current language; the name
// of an ordinary category or saved search is shown as stored. An absent name gives an empty
// optional, not an empty string.
std::optional<QString> CategoryInteractionController::localizedName() const {
    switch (smartViewType()) {
    case Ordinary:
    case SavedSearch:
        return cat_ && cat_->hasValue(QStringLiteral("NAME"))
                   ? std::optional<QString>(recordText(QStringLiteral("NAME")))
                   : std::nullopt;
    case Search:
        return LocaleManager::translate(QStringLiteral("Search"));
    case AllItems:
        return LocaleManager::translate(QStringLiteral("All"));
    case Favorites:
        return LocaleManager::translate(QStringLiteral("Favorites"));
    case Conflicts:
        return LocaleManager::translate(QStringLiteral("Conflicts"));
    case NothingSelected:
        return LocaleManager::translate(QStringLiteral("No Category Selected"));
    default:
        return std::nullopt;
    }
}

QString CategoryInteractionController::localizedDescription() const {
    return recordText(QStringLiteral("DESC"));
}

QString CategoryInteractionController::longDescription() const {
    switch (smartViewType()) {
    case Ordinary: {
        // The stored help text doubles as a translation key in the categories table. When it is
        // empty, a general sentence takes its place, so an ordinary category is not left without a
        // description.
        const QString help = recordText(QStringLiteral("HELP_TEXT"));
        return help.isEmpty() ? LocaleManager::translate(QStringLiteral("This is my custom category"))
                              : LocaleManager::translate(help, kCategoriesTable);
    }
    case Search:
        return LocaleManager::translate(QStringLiteral("Here you can search for your items in quiVern. Begin typing "
                                                       "the name of your item in the 'Search' box above."),
                                        kCategoriesTable);
    case AllItems:
        return LocaleManager::translate(QStringLiteral("Here you can view all the items you have in quiVern."),
                                        kCategoriesTable);
    case Favorites:
        return LocaleManager::translate(
            QStringLiteral("This view will let you see at a glance all your favorites item. To add an item to the "
                           "favorite list, open an item, edit it and touch the favorite icon."),
            kCategoriesTable);
    case Conflicts:
        return LocaleManager::translate(
            QStringLiteral("This view is showing you items belonging to an invalid category caused by an unresolved "
                           "iCloud merge.\n Please move the cards to the proper category."));
    case NothingSelected:
        return LocaleManager::translate(QStringLiteral("No Category is selected."));
    case SavedSearch: {
        const QString text = recordText(QStringLiteral("search_text"));
        const QString bound = recordText(QStringLiteral("catID_search"));
        // A search that is not bound to a category has one placeholder to fill. The bound case
        // below has two, and a plain replace would put the same text in both.
        if (bound.isEmpty())
            return LocaleManager::translate(QStringLiteral("This is a smart view for the search criteria: \"%@\""))
                .replace(QStringLiteral("%@"), text);
        const ManagedObjectPtr category = ContextManagement::sharedInstance().catWithID(bound);
        // If the bound category can no longer be found, the sentence is still built, with an empty
        // name between the quotes.
        const QString name = category ? category->stringValue(QStringLiteral("NAME")) : QString();
        QString format = LocaleManager::translate(
            QStringLiteral("This is a smart view for the search criteria: \"%@\", in the category \"%@\""));
        const qsizetype first = format.indexOf(QStringLiteral("%@"));
        if (first >= 0)
            format.replace(first, 2, text);
        // The search for the second placeholder resumes behind the inserted text, so a "%@" typed
        // by the user is not mistaken for it. In the untranslated sentence the first placeholder
        // is at 47; with the text "bank" the search goes on at 51. If there was no first
        // placeholder, it starts at 0.
        const qsizetype second = format.indexOf(QStringLiteral("%@"), first >= 0 ? first + text.size() : 0);
        if (second >= 0)
            format.replace(second, 2, name);
        return format;
    }
    default:
        return QString();
    }
}

std::optional<QString> CategoryInteractionController::iconName() const {
    switch (smartViewType()) {
    case Ordinary:
    case SavedSearch:
        return cat_ && cat_->hasValue(QStringLiteral("ICON"))
                   ? std::optional<QString>(recordText(QStringLiteral("ICON")))
                   : std::nullopt;
    case Search:
        return QStringLiteral("IconCategory_Search.png");
    case AllItems:
        return QStringLiteral("IconCategory_Box.png");
    case Favorites:
        return QStringLiteral("IconCategory_Favorites.png");
    case Conflicts:
        return QStringLiteral("IconCategory_Construction.png");
    default:
        return std::nullopt;
    }
}

QString CategoryInteractionController::searchingPlaceholderText() const {
    return isSmartView() ? LocaleManager::translate(QStringLiteral("Search"))
                         : LocaleManager::translate(QStringLiteral("Search in \"All\" category"));
}

// The picture is asked for as a .jpg even though names are stored with .png:
// "Home_BK_Landscape_ItemsBg.png" is returned as "Home_BK_Landscape_ItemsBg.jpg". Smart views
// share one fixed background and ignore the stored one.
QString CategoryInteractionController::backgroundForiPad() const {
    if (isSmartView())
        return QStringLiteral("All_WT_Landscape_ItemsBg.png");
    return recordText(QStringLiteral("BACKGROUND")).replace(QStringLiteral(".png"), QStringLiteral(".jpg"));
}

QString CategoryInteractionController::backgroundForiPhone() const {
    return recordText(QStringLiteral("IPHONE_BACKGROUND"));
}

// An ordinary category takes its page icon from its store. Conflicts and saved searches have no
// icon of their own and fall through to the dot.
QString CategoryInteractionController::pageControllerImage() const {
    switch (smartViewType()) {
    case Ordinary:
        return context()->pageControllerIconName();
    case Search:
        return QStringLiteral("PageControlSearch");
    case AllItems:
        return QStringLiteral("PageControlAll");
    case Favorites:
        return QStringLiteral("PageControlFavorites");
    case NothingSelected:
        return QString();
    default:
        return QStringLiteral("PageControlDot");
    }
}

QString CategoryInteractionController::categoryBadgeIconMoon() {
    // An empty category shows no count and no lock, even when protected. A protected one with
    // items shows the lock in place of the number, so the badge does not reveal how many there
    // are.
    const qint64 count = itemCount();
    QString badge;
    if (count == 0)
        badge = QString();
    else if (isDoubleProtected())
        badge = iconFont::stringForIconName(QStringLiteral("icon-lock"));
    else
        badge = QString::number(count);
    // The cloud is added behind a space whatever came before: 12 items in a shared store give
    // "12", a space and the cloud, and an empty category gives just the space and the cloud.
    if (isShareAccrossMultipleDevice())
        badge += QLatin1Char(' ') + iconFont::stringForIconName(QStringLiteral("icon-cloud"));
    return badge;
}

QImage CategoryInteractionController::iconImage() const {
    // A picture already held by the controller wins over both sources below. What those load is
    // returned without being stored here, so without a held picture each call reads the file
    // again.
    if (!iconImage_.isNull())
        return iconImage_;
    if (isIconFile()) {
        // A picture of the category's own: its saved "categoryIcon" file.
        const std::shared_ptr<ContextObject> store = context();
        const QString file = iconURL();
        if (!store || file.isEmpty())
            return {};
        // Both branches open the file with the configuration device's key; they differ in the
        // reader used for a store that is synchronized.
        return store->synchronized()
                   ? FileStructure::coordonateImageEncryptedWithDeviceID(file, DataKeyFactory::ConfigurationDeviceID)
                   : FileStructure::imageEncryptedWithDeviceID(file, DataKeyFactory::ConfigurationDeviceID);
    }
    const QString path = BundleResources::pathForImageNamed(iconName().value_or(QString()));
    return path.isEmpty() ? QImage() : QImage(path);
}

// ---- Setters ---------------------------------------------------------------------------------------------------

bool CategoryInteractionController::setRecordText(const QString& attribute, const QString& value,
                                                  const QString& current) {
    // The caller supplies the current value, which for some attributes is the shown text and not
    // the raw one. An equal value leaves the record and the change flags alone, so setting the
    // same name twice does not cause another save.
    if (!cat_ || value == current)
        return false;
    (void)cat_->setValue(attribute, value);
    changesOccuredImpactingCatContent(false);
    return true;
}

void CategoryInteractionController::setName(const QString& name) {
    (void)setRecordText(QStringLiteral("NAME"), name, localizedName().value_or(QString()));
}

void CategoryInteractionController::setDescription(const QString& description) {
    (void)setRecordText(QStringLiteral("DESC"), description, localizedDescription());
}

// The comparison is made with the description as shown. For an ordinary category without help text
// that is the general sentence, so handing this same sentence back stores nothing.
void CategoryInteractionController::setLongDescription(const QString& description) {
    (void)setRecordText(QStringLiteral("HELP_TEXT"), description, longDescription());
}

void CategoryInteractionController::setIcon(const QString& icon) {
    (void)setRecordText(QStringLiteral("ICON"), icon, iconName().value_or(QString()));
}

void CategoryInteractionController::setBackgroundForiPad(const QString& name) {
    (void)setRecordText(QStringLiteral("BACKGROUND"), name, backgroundForiPad());
}

void CategoryInteractionController::setBackgroundForiPhone(const QString& name) {
    (void)setRecordText(QStringLiteral("IPHONE_BACKGROUND"), name, backgroundForiPhone());
}

void CategoryInteractionController::setDoubleProtected(bool on) {
    if (!cat_ || on == isDoubleProtected())
        return;
    (void)cat_->setValue(kProtected, on);
    // Switching protection off also erases the passcode, the questions and answers and the date of
    // the last change. If protection is switched on later, the category starts without a passcode
    // instead of with the old one.
    if (!on) {
        for (const QString& attribute : kPasscodeAttributes)
            (void)cat_->setValue(attribute, QVariant());
        (void)cat_->setValue(QStringLiteral("PASSWORD_LAST_CHANGED_DATE"), QVariant());
    }
    // Protection decides whether smart views list the items of this category, so this counts as a
    // content change and the next commit also posts CategoryHasBeenUpdated.
    changesOccuredImpactingCatContent(true);
}

// Renames and stores in one call, unlike setName(), which waits for a commit. The category file is
// written and the signal sent even if the name did not change; only the commit is then skipped.
// The returned value speaks for the category file alone.
bool CategoryInteractionController::setCategoryNameOnTheFly(const QString& name) {
    setName(name);
    const bool written = saveCatFile();
    (void)commitChangesWithChangeNotification(true);
    emit valueChanged(QStringLiteral("localizedName"));
    return written;
}

// ---- Change tracking and commit --------------------------------------------------------------------------------

void CategoryInteractionController::changesOccuredImpactingCatContent(bool impacting) {
    catHasBeenUpdated_ = true;
    // Once raised, the content flag stays up until the commit: true followed by false still leaves
    // it true, so a later rename cannot hide an earlier change of protection.
    catContentHasBeenUpdated_ = catContentHasBeenUpdated_ || impacting;
}

// Does nothing unless a setter has raised the flag, so it may be called freely after each edit.
// The result is true on both paths, and the outcome of the save is not passed on.
bool CategoryInteractionController::commitChangesWithChangeNotification(bool notify) {
    if (!catHasBeenUpdated_)
        return true;
    (void)EncFileManagement::sharedInstance().saveDBInContext(ItemInterationController::contextOfRecord(cat_));
    // The save above takes place in any case, but listeners are told only when asked for and while
    // the user is authenticated. Any change refreshes the root controller; the category
    // notification is kept for content changes.
    if (notify && AuthenticationManagement::isAuthenticated()) {
        NotificationCenter& center = NotificationCenter::defaultCenter();
        center.post(Notifications::RootControllerRefreshData);
        if (catContentHasBeenUpdated_)
            center.post(Notifications::CategoryHasBeenUpdated, {},
                        {{QStringLiteral("CATEGORY"), catID().value_or(QString())}});
    }
    // Both flags are cleared together, also when no notification was posted. A change committed
    // silently is therefore not announced by the next commit.
    catHasBeenUpdated_ = catContentHasBeenUpdated_ = false;
    return true;
}

bool CategoryInteractionController::saveCatFile() {
    return cat_ && ModelServices::instance()->saveCatFile(context(), cat_);
}

// ---- Passcode --------------------------------------------------------------------------------------------------

bool CategoryInteractionController::isDoubleProtected() const {
    return cat_ && cat_->boolValue(kProtected, false);
}

std::optional<QString> CategoryInteractionController::getPasswordImageWithKey(const QString& deviceRef) const {
    if (!cat_)
        return std::nullopt;
    return EncFileManagement::sharedInstance().decryptData(cat_->bytesValue(QStringLiteral("ENC_PASSWORD")), deviceRef);
}

std::optional<QString> CategoryInteractionController::getSecondSecurityQuestionWithKey(const QString& deviceRef) const {
    if (!cat_)
        return std::nullopt;
    return EncFileManagement::sharedInstance().decryptData(cat_->bytesValue(QStringLiteral("ENC_SEC_QUESTION_2")),
                                                           deviceRef);
}

bool CategoryInteractionController::isPasswordSetup() const {
    // A passcode that cannot be decrypted and one that is empty are both reported as not set up.
    return !getPasswordImageWithKey(DataKeyFactory::ConfigurationDeviceID).value_or(QString()).isEmpty();
}

// The record holds the encrypted MD5 digest of the passcode, so the entry is hashed before it is
// compared. Without an authenticated user, a stored passcode or a readable one the answer is
// false; an empty stored text never counts as a match.
bool CategoryInteractionController::isPasswordGood(const QString& password) {
    if (!AuthenticationManagement::isAuthenticated())
        return false;
    const std::optional<QString> stored = getPasswordImageWithKey(DataKeyFactory::ConfigurationDeviceID);
    return stored && !stored->isEmpty() && sameDigest(*stored, CryptoHelper::md5(password));
}

bool CategoryInteractionController::authenticatePassword(const QString& password) {
    // The outcome replaces the earlier one, so a wrong entry closes a category that was open. It
    // is held in this controller and not in the record, so another controller on the same category
    // starts from its own state.
    internalIsLoggued_ = isPasswordGood(password);
    // These three answers depend on the passcode state, so they are announced together, even when
    // the outcome is the same as before.
    emit valueChanged(QStringLiteral("isUserLoggued"));
    emit valueChanged(QStringLiteral("isItemCreationNotPossible"));
    emit valueChanged(QStringLiteral("isItemActionNotPossible"));
    return internalIsLoggued_;
}

// A category without protection counts as open. Switching protection off therefore opens it
// whatever the last passcode check said.
bool CategoryInteractionController::isUserLoggued() const {
    return !isDoubleProtected() || internalIsLoggued_;
}

bool CategoryInteractionController::isItemActionNotPossible() const {
    return !AuthenticationManagement::isAuthenticated() || !isUserLoggued();
}

bool CategoryInteractionController::isItemCreationNotPossible() const {
    // Stricter than isItemActionNotPossible() by one condition: a smart view refuses new items
    // even when its existing items can be acted on.
    return !AuthenticationManagement::isAuthenticated() || isSmartView() || !isUserLoggued();
}

std::optional<QString> CategoryInteractionController::decryptedAttribute(const QString& attribute) const {
    return cat_ ? cat_->decryptedText(attribute) : std::nullopt;
}

void CategoryInteractionController::setEncryptedAttribute(const QString& attribute, const QString& text) {
    // The change is recorded only if the text was really encrypted and stored; after a failure
    // there is nothing new to commit.
    if (cat_ && cat_->setEncryptedText(attribute, text))
        changesOccuredImpactingCatContent(false);
}

void CategoryInteractionController::setPasswordLastChangedDate(const QDateTime& date) {
    if (!cat_)
        return;
    (void)cat_->setValue(QStringLiteral("PASSWORD_LAST_CHANGED_DATE"), date);
    changesOccuredImpactingCatContent(false);
}

QDateTime CategoryInteractionController::passwordLastChangedDate() const {
    return cat_ ? cat_->dateValue(QStringLiteral("PASSWORD_LAST_CHANGED_DATE")) : QDateTime();
}

// ---- Upgrade ---------------------------------------------------------------------------------------------------

void CategoryInteractionController::checkPossibleUpgrade() {
    // The context is saved only when the upgrade changed something. As this runs for each
    // controller created on a record, a save without need would be repeated constantly.
    if (upgradeCat())
        (void)EncFileManagement::sharedInstance().saveDBInContext(ItemInterationController::contextOfRecord(cat_));
}

// Brings an old record up to date in three steps: give it an identifier, turn linked items into
// items that name this identifier, and move the passcode to the current key. Each completed step
// removes its own trigger, so a later controller finds nothing left to do. Returns true if
// anything changed.
bool CategoryInteractionController::upgradeCat() {
    if (!cat_ || informationIsNotAvailable())
        return false;
    bool changed = false;
    // This has to come first, because the next step copies the identifier into each linked item.
    if (cat_->stringValue(kCategoryId).isEmpty()) {
        (void)cat_->setValue(kCategoryId, CryptoHelper::getUUID());
        changed = true;
    }
    const QList<ManagedObjectPtr> members = cat_->objects(QStringLiteral("ITEMS"));
    // The loop walks a list taken beforehand, since each pass removes an item from the very
    // relation it came from. Afterwards the item is tied to the category only through CAT_NAME,
    // which is what the predicates query.
    for (const ManagedObjectPtr& item : members) {
        (void)item->setObject(QStringLiteral("CATEGORY"), nullptr);
        (void)item->setValue(kCatName, cat_->stringValue(kCategoryId));
        changed = true;
    }
    const QString oldDevice = cat_->stringValue(QStringLiteral("ENCRYPT_DEVICE"));
    // A device name here means the passcode is still encrypted under that device. For an
    // unprotected category no texts are collected, both flags stay true and the name is simply
    // removed.
    if (!oldDevice.isEmpty()) {
        bool readable = true;
        QList<QPair<QString, QString>> texts;
        if (isDoubleProtected()) {
            // Every passcode attribute must open under the old device before any is re-encrypted; otherwise
            // (its key not loaded yet) all stay as they are and the next controller tries again.
            for (const QString& attribute : kPasscodeAttributes) {
                const QByteArray bytes = cat_->bytesValue(attribute);
                // An attribute that was never filled in, such as an unused second question, has
                // nothing to decrypt and must not count as unreadable.
                if (bytes.isEmpty())
                    continue;
                const std::optional<QString> text = EncFileManagement::sharedInstance().decryptData(bytes, oldDevice);
                if (!text) {
                    readable = false;
                    break;
                }
                texts.append({attribute, *text});
            }
        }
        if (readable) {
            bool written = true;
            // setEncryptedText() stands before && so that it runs for each attribute; the other
            // way round, one failure would skip the rest.
            for (const auto& [attribute, text] : texts)
                written = cat_->setEncryptedText(attribute, text) && written;
            if (written) {
                (void)cat_->setValue(QStringLiteral("ENCRYPT_DEVICE"), QVariant());
                changed = true;
            }
        } else {
            QV_LOG(QStringLiteral("Category %1: passcode kept under its device until its key is loaded")
                       .arg(cat_->stringValue(kCategoryId)));
        }
    }
    if (!changed)
        return false;
    // Posted only after a change, and before checkPossibleUpgrade() saves the context.
    NotificationCenter::defaultCenter().post(Notifications::CategoryHasBeenUpdated, {},
                                             {{QStringLiteral("CATEGORY"), catID().value_or(QString())}});
    return true;
}

// ---- Item queries ----------------------------------------------------------------------------------------------

QStringList CategoryInteractionController::categoryIdsInContext(const std::shared_ptr<ContextObject>& store) {
    QStringList ids;
    for (const ManagedObjectPtr& category : categoriesOf(store))
        ids.append(category->stringValue(kCategoryId));
    return ids;
}

// Supplies the categories for the search, all-items and favorites views. It goes by the stored
// protection alone, so a protected category stays out of those views even while it is open.
QStringList CategoryInteractionController::notDoubleProtectedCategoryIds(const std::shared_ptr<ContextObject>& store) {
    QStringList ids;
    for (const ManagedObjectPtr& category : categoriesOf(store)) {
        if (!category->boolValue(kProtected, false))
            ids.append(category->stringValue(kCategoryId));
    }
    return ids;
}

QStringList CategoryInteractionController::lockedProtectedCategoryIds(const std::shared_ptr<ContextObject>& store) {
    // At most one protected category is treated as open: the current one, once its passcode was
    // accepted. With A and B protected and A current and open, the result is B; with nothing open
    // it is both.
    QString open;
    if (const auto current =
            std::dynamic_pointer_cast<CategoryInteractionController>(CategoryPasswordController::currentCategory());
        current && current->isDoubleProtected() && current->isUserLoggued())
        open = current->catID().value_or(QString());
    QStringList ids;
    for (const ManagedObjectPtr& category : categoriesOf(store)) {
        const QString id = category->stringValue(kCategoryId);
        if (category->boolValue(kProtected, false) && id != open)
            ids.append(id);
    }
    return ids;
}

// Builds the condition that decides which items belong to this category in one store. An empty
// result means no restriction, and the callers replace it with a default Predicate.
std::optional<Predicate>
CategoryInteractionController::queryPredicateInContext(const std::shared_ptr<ContextObject>& store) const {
    switch (smartViewType()) {
    case Ordinary:
        return Predicate::equal(kCatName, catID().value_or(QString()));
    case Search:
    case AllItems:
        // Naming the permitted categories also leaves out items whose category is unknown to this
        // store; those turn up under conflicts instead.
        return Predicate::in(kCatName, toVariantList(notDoubleProtectedCategoryIds(store)));
    case Favorites:
        return Predicate::in(kCatName, toVariantList(notDoubleProtectedCategoryIds(store))) &&
               Predicate::equal(QStringLiteral("IS_FAVORITE"), QStringLiteral("Y"));
    case Conflicts:
        // An item is in conflict when its category is not among those of its store. The null test
        // is written out so that items without a category are included however "not in" treats
        // null.
        return !Predicate::in(kCatName, toVariantList(categoryIdsInContext(store))) || Predicate::isNull(kCatName);
    case NothingSelected:
        return Predicate::equal(kCatName, QString(""));
    case SavedSearch: {
        const QString bound = recordText(QStringLiteral("catID_search"));
        std::optional<Predicate> predicate;
        // A bound search starts from its one category, an unbound one from no condition at all.
        // The search text plays no part here; itemICInCategory() applies it to the records found.
        if (!bound.isEmpty())
            predicate = Predicate::equal(kCatName, bound);
        // A saved search never opens a protected category: its items show only while that category is open.
        const QStringList locked = lockedProtectedCategoryIds(store);
        if (!locked.isEmpty()) {
            const Predicate outside = !Predicate::in(kCatName, toVariantList(locked)) || Predicate::isNull(kCatName);
            // If the bound category is itself locked, the two conditions contradict each other:
            // CAT_NAME would have to be X and not be X. The search then finds nothing until X is
            // opened. Unbound and with nothing locked, the predicate stays empty.
            predicate = predicate ? (*predicate && outside) : outside;
        }
        return predicate;
    }
    default:
        return std::nullopt;
    }
}

// Favorites and all-items keep positions in attributes of their own, so arranging items there does
// not disturb the order inside their categories.
SortDescriptor CategoryInteractionController::sortDescriptor() const {
    switch (smartViewType()) {
    case Favorites:
        return {QStringLiteral("FAV_ORDER"), true};
    case AllItems:
        return {QStringLiteral("ALL_ORDER"), true};
    default:
        return {QStringLiteral("ORDER"), true};
    }
}

QList<ManagedObjectPtr> CategoryInteractionController::itemInCategory() const {
    if (!cat_ || informationIsNotAvailable())
        return {};
    QList<ManagedObjectPtr> items;
    const SortDescriptor sort = sortDescriptor();
    ContextManagement& registry = ContextManagement::sharedInstance();
    // Sorting is done by each store for its own items. With several stores the lists follow one
    // another in store order and are not merged into a single sequence.
    for (const ContextObjectPtr& store : listOfContext()) {
        QList<ManagedObjectPtr> found =
            registry.itemListInContext(store, queryPredicateInContext(store).value_or(Predicate()), {sort})
                .value_or(QList<ManagedObjectPtr>());
        if (items.isEmpty())
            items = std::move(found); // the usual single store: its list is taken as it is
        else
            items += found;
    }
    return items;
}

QList<ItemICPtr> CategoryInteractionController::itemICInCategory() const {
    QList<ManagedObjectPtr> records = itemInCategory();
    const QString text = recordText(QStringLiteral("search_text"));
    // The text is matched against records already loaded, after the predicate has removed those of
    // locked categories. An empty text leaves the list as it is.
    if (smartViewType() == SavedSearch && !text.isEmpty())
        records = ContextManagement::itemsMatchingSearchString(text, records);
    QList<ItemICPtr> items;
    for (const ManagedObjectPtr& record : records)
        items.append(ItemInterationController::ItemInterationControllerWithItem(record));
    return items;
}

namespace {

// Smart views refuse; otherwise the walk over the category's items stops at the first refusal.
bool everyItemAllows(const CategoryInteractionController& category,
                     const std::function<bool(ItemInterationController&)>& allows) {
    if (category.isSmartView())
        return false;
    // An ordinary category without items passes, as no item refuses. An item for which no
    // controller can be made counts as a refusal.
    for (const ManagedObjectPtr& record : category.itemInCategory()) {
        const ItemICPtr item = ItemInterationController::ItemInterationControllerWithItem(record);
        if (!item || !allows(*item))
            return false;
    }
    return true;
}

} // namespace

bool CategoryInteractionController::canBeDeleted() const {
    return everyItemAllows(*this, [](ItemInterationController& item) { return item.canItemBeDeleted(); });
}

bool CategoryInteractionController::canBeUpdated() const {
    // The item is not looked at, because the check is a static one and gives a general answer.
    // Going through the walk still adds the refusal for smart views and the consent for an empty
    // category.
    return everyItemAllows(*this,
                           [](ItemInterationController&) { return ItemInterationController::canItemBeUpdated(); });
}

bool CategoryInteractionController::canBeMoved() const {
    return everyItemAllows(*this, [](ItemInterationController&) { return ItemInterationController::canItemBeMoved(); });
}

qint64 CategoryInteractionController::itemCount() const {
    // The search view reports 0 although it has a predicate of its own, and no query is run for
    // it.
    if (!cat_ || informationIsNotAvailable() || smartViewType() == Search)
        return 0;
    // The text of a saved search is not part of the predicate, so a count made by the store would
    // be too high. The matching list has to be built and measured instead; the other types let the
    // store count.
    if (smartViewType() == SavedSearch && !recordText(QStringLiteral("search_text")).isEmpty())
        return itemICInCategory().size();
    qint64 count = 0;
    for (const ContextObjectPtr& store : listOfContext())
        count += ContextManagement::sharedInstance().itemCountInContext(
            store, queryPredicateInContext(store).value_or(Predicate()));
    return count;
}

std::optional<QString> CategoryInteractionController::itemCountDescription() const {
    if (informationIsNotAvailable())
        return std::nullopt;
    // Protection is tested before counting, so the number stays hidden even while the category is
    // open. Otherwise 0 is shown as "-" and 12 as "12"; a record that is gone gives no text at
    // all.
    if (isDoubleProtected())
        return QStringLiteral("--");
    const qint64 count = itemCount();
    return count == 0 ? QStringLiteral("-") : QString::number(count);
}

qint64 CategoryInteractionController::maxOf(const QString& attribute) const {
    // Items without the value count as 0, so nothing lower than 0 comes back.
    qint64 highest = 0;
    if (!cat_ || informationIsNotAvailable())
        return highest;
    ContextManagement& registry = ContextManagement::sharedInstance();
    for (const ContextObjectPtr& store : listOfContext()) {
        const std::optional<QVariant> top =
            registry.maxItemValueInContext(store, attribute, queryPredicateInContext(store).value_or(Predicate()));
        // Rounded down, so fractional orders left by a move give a whole number: 7.5 becomes 7.
        // The next whole number, 8, still lies above the item it was taken from.
        if (top && top->isValid())
            highest = std::max(highest, qint64(std::floor(top->toDouble())));
    }
    return highest;
}

qint64 CategoryInteractionController::maxOrder() const {
    return maxOf(QStringLiteral("ORDER"));
}

qint64 CategoryInteractionController::maxFavoriteOrder() const {
    return maxOf(QStringLiteral("FAV_ORDER"));
}

qint64 CategoryInteractionController::maxAllOrder() const {
    return maxOf(QStringLiteral("ALL_ORDER"));
}

// Looks at the categories of all the user's stores and keeps fractions, unlike the item maximum.
// Without categories, or with only negative orders, it returns 0.
double CategoryInteractionController::maxCategoryOrder() {
    double highest = 0.0;
    for (const ContextObjectPtr& store : ContextManagement::sharedInstance().userAvailableFileContext()) {
        for (const ManagedObjectPtr& category : categoriesOf(store))
            highest = std::max(highest, category->doubleValue(QStringLiteral("ORDER")));
    }
    return highest;
}

ManagedObjectPtr CategoryInteractionController::itemForObject(const ItemICPtr& itemIC) {
    return itemIC ? itemIC->dbItem() : nullptr;
}

bool CategoryInteractionController::isItemICInSameSectionIC(const ItemICPtr& itemIC) const {
    const ManagedObjectPtr item = itemForObject(itemIC);
    // A section here means the managed object context, so items of another category in the same
    // store also qualify. A missing context is ruled out first, as two null contexts would
    // otherwise compare as equal.
    return item && cat_ && item->managedObjectContext() && item->managedObjectContext() == cat_->managedObjectContext();
}

int CategoryInteractionController::indexForSmallestOrderItem(const QList<ItemICPtr>& items) {
    int index = -1;
    double smallest = 0.0;
    for (int i = 0; i < items.size(); ++i) {
        const ManagedObjectPtr item = itemForObject(items[i]);
        const double order = item ? item->doubleValue(QStringLiteral("ORDER")) : 0.0;
        // The first item is taken unconditionally, and among equal orders the last one wins:
        // orders 3, 1, 1 give index 2. An entry without a record counts as order 0, and an empty
        // list leaves -1.
        if (index < 0 || order <= smallest) {
            index = i;
            smallest = order;
        }
    }
    return index;
}

// ---- Orders ----------------------------------------------------------------------------------------------------

double CategoryInteractionController::catOrder() const {
    return cat_ ? cat_->doubleValue(QStringLiteral("ORDER")) : 0.0;
}

void CategoryInteractionController::setCatOrder(double order) {
    // The stored value is checked for first, so that a record without an order has one written
    // even if catOrder() already reads as the requested number.
    if (!cat_ || (cat_->hasValue(QStringLiteral("ORDER")) && catOrder() == order))
        return;
    (void)cat_->setValue(QStringLiteral("ORDER"), order);
    changesOccuredImpactingCatContent(false);
}

// Places this category halfway between its new neighbours, so no other category needs renumbering:
// between 2 and 3 it gets 2.5. Without a previous one the lower bound is 0. Without a next one the
// upper bound is the highest order plus 1, so behind a last order of 4 it gets 4.5. The caller
// still has to commit.
void CategoryInteractionController::reorderWithPreviousItemIC(const CatICPtr& previous, const CatICPtr& next) {
    const double p = previous ? previous->catOrder() : 0.0;
    const double n = next ? next->catOrder() : maxCategoryOrder() + 1.0;
    setCatOrder(p + (n - p) / 2.0);
}

void CategoryInteractionController::moveItemICs(const QList<ItemICPtr>& items, int position) {
    const QList<ItemICPtr> list = itemICInCategory();
    // A position below 0 means the start and one beyond the list means the end, so both scans
    // below stay within range.
    const qsizetype at = std::clamp<qsizetype>(position, 0, list.size());
    // The position counts the shown list, moved items included; a moved item is never its own neighbour, so
    // the neighbours are the nearest items on each side that stay where they are.
    const auto isMoved = [&items](const ItemICPtr& candidate) {
        // Entries are matched with isEqual() because the list was made by this call and its
        // controllers need not be the ones passed in. Null entries are passed over.
        return std::any_of(items.cbegin(), items.cend(),
                           [&candidate](const ItemICPtr& moved) { return moved && moved->isEqual(candidate.get()); });
    };
    // With A, B, C, D and B moved to position 3, the backward scan finds C and the forward scan
    // finds D, giving A, C, B, D. With B and C moved to position 2, both are skipped and the
    // neighbours are A and D. At either end of the list a neighbour may stay null.
    ItemICPtr previous;
    for (qsizetype i = at - 1; i >= 0 && !previous; --i)
        if (!isMoved(list.at(i)))
            previous = list.at(i);
    ItemICPtr next;
    for (qsizetype i = at; i < list.size() && !next; ++i)
        if (!isMoved(list.at(i)))
            next = list.at(i);
    // Requires the controller to be owned by a shared pointer, as it is when it comes from the
    // factory methods; otherwise this call throws.
    const CatICPtr self = shared_from_this();
    for (const ItemICPtr& item : items) {
        if (!item)
            continue;
        (void)item->reorderWithPreviousItemIC(previous, next, self);
        (void)item->commitChangesWithChangeNotification(false);
        // The commit is made without notifications, so the new order is announced for this item
        // alone.
        item->triggerChangeValueForKey(QStringLiteral("order"));
        // Each placed item becomes the lower neighbour of the following one while the upper
        // neighbour stays fixed, so the moved items keep the order in which they were passed.
        previous = item;
    }
}

// Numbers the items by their place in the list, starting at 0, and commits each with notification.
// A null entry is skipped but still uses up its number: A, null, B are stored as 0 and 2, which
// leaves the sequence intact.
void CategoryInteractionController::saveOrdersFromArrayController(const QList<ItemICPtr>& arrangedItems) {
    for (qsizetype i = 0; i < arrangedItems.size(); ++i) {
        const ItemICPtr& item = arrangedItems.at(i);
        if (!item)
            continue;
        item->setOrder(static_cast<double>(i));
        (void)item->commitChangesWithChangeNotification(true);
    }
}
