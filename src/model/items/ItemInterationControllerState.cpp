/*
 * Answers questions about a single item from its stored values, its context and its category, and
 * turns the answers into texts, badges, errors and search counts. Most readers of stored values
 * first ask informationIsNotAvailable() and return an empty or false result when it says so, since
 * item_ is dereferenced right after. Dates pass through periodOf to pick a text, and
 * synchronisation states pass through one badge table. Search splits a query into tokens and
 * counts matches per token. The main-information strip hands out identifiers which the caller
 * passes back to fetch a title, image, tooltip or action.
 */
#include "model/categories/CategoryInteractionController.h"
#include "model/items/ItemInterationController.h"
#include "model/pictures/ItemStatusManager.h"
#include "model/text/StringUtil.h"
#include "model/text/iconFont.h"
#include "platform/NotificationCenter.h"
#include "platform/Notifications.h"
#include "store/crypto/CryptoHelper.h"
#include "store/errors/EncryptionError.h"
#include "store/services/ShellServices.h"
#include "store/stores/SearchIndex.h"

#include "platform/Log.h"
#include "store/files/EncFileManagement.h"
#include "store/files/FileInformation.h"
#include "store/files/iOSMacImage.h"
#include "store/resources/LocaleManager.h"
#include "store/services/SyncServices.h"
#include "store/stores/ContextObject.h"

#include <QDate>
#include <QFileInfo>

#include <algorithm>

// What an item tells about its state: favourite mark, orders and re-ordering, category, dates and sizes as texts,
// synchronisation badge and the matching of search queries.

namespace {

const QString kFavorite = QStringLiteral("IS_FAVORITE");

QString localized(const QString& text) {
    return LocaleManager::translate(text);
}

// The period a date falls in, relative to today: 0 today, 1 yesterday, 2 this week, 3 this month, 4 this year,
// 5 earlier (or later than today).
int periodOf(const QDateTime& when) {
    // Days are compared in local time, so an instant stored as 23:30 UTC on 1 May counts as 2 May
    // for a user at UTC+2.
    const QDate date = when.toLocalTime().date();
    const QDate today = QDate::currentDate();
    if (date == today)
        return 0;
    if (date == today.addDays(-1))
        return 1;
    // weekNumber() gives the ISO week and the year that week belongs to, which can differ from the
    // calendar year. With today on Wednesday 1 January 2025, Monday 30 December 2024 is also in
    // week 1 of 2025 and gives 2. Comparing date.year() here would lose that case.
    int week = 0, year = 0, todayYear = 0;
    week = date.weekNumber(&year);
    // The call that fills todayYear stands left of the comparison that reads it, and && keeps that
    // order.
    if (date < today && week == today.weekNumber(&todayYear) && year == todayYear)
        return 2;
    // The tests run from narrow to wide, so a date reaches this one only when it lies outside the
    // current week; swapping them would hide the narrower periods.
    if (date < today && date.year() == today.year() && date.month() == today.month())
        return 3;
    if (date < today && date.year() == today.year())
        return 4;
    return 5;
}

// The pattern is translated first and the number put in afterwards, so a translation can move the
// unit but has to keep "%1.1f" literally. A value of 5 becomes "5.0 MB" when the pattern is left
// untranslated.
QString megabytes(double value) {
    return localized(QStringLiteral("%1.1f MB")).replace(QStringLiteral("%1.1f"), QString::number(value, 'f', 1));
}

// The text of a token after every occurrence of the prefix was removed.
QString rest(QString token, const QString& prefix) {
    return token.remove(prefix);
}

} // namespace

// ---- Favourite and category ------------------------------------------------------------------------------------

bool ItemInterationController::isFavorite() const {
    // Only the exact text "Y" counts; a missing value or any other text means not a favourite.
    return !informationIsNotAvailable() && item_->stringValue(kFavorite) == QLatin1String("Y");
}

// The mark needs an available encryption key and is refused in a double-protected category. An
// item without a category may have it.
bool ItemInterationController::isFavoriteOptionAvailable() {
    if (!isEncryptionKeyAvailable())
        return false;
    const CatICPtr category = categoryIC();
    return !category || !category->isDoubleProtected();
}

// Returns true only when the stored mark really changed, so asking for the state the item already
// has neither writes nor signals a change. Nothing is committed here; setIsFavoriteOnTheFly does
// that.
bool ItemInterationController::setFavorite(bool favorite) {
    if (informationIsNotAvailable() || !isFavoriteOptionAvailable() || isFavorite() == favorite)
        return false;
    (void)item_->setValue(kFavorite, favorite ? QStringLiteral("Y") : QStringLiteral("N"));
    changeOccuredAndIsVisibleInThumbnail(false, true, true);
    return true;
}

// Sets the mark and commits at once. The commit runs even if setFavorite refused or had nothing to
// change.
void ItemInterationController::setIsFavoriteOnTheFly(bool favorite) {
    if (informationIsNotAvailable())
        return;
    (void)setFavorite(favorite);
    (void)commitChangesWithChangeNotification(true);
}

// CAT_NAME is compared and filled with the category's id. Setting the same id again returns early,
// so no change is signalled.
void ItemInterationController::setCategoryID(const QString& categoryId) {
    if (informationIsNotAvailable() || item_->stringValue(QStringLiteral("CAT_NAME")) == categoryId)
        return;
    (void)item_->setValue(QStringLiteral("CAT_NAME"), categoryId);
    changeOccuredAndIsVisibleInThumbnail(false, true);
}

// Callers have to expect null, which is the answer when the item's information is unavailable.
CatICPtr ItemInterationController::categoryIC() const {
    if (informationIsNotAvailable())
        return nullptr;
    return CategoryInteractionController::CategoryInteractionControllerWithCat(
        EncFileManagement::sharedInstance().getCatForItem(item_));
}

// Places the item halfway between its new neighbours, so no other item needs a new number. Between
// 4 and 5 it gets 4.5; in front of a first item at 1 it gets 0.5. A null previous or next means
// the item was dropped at that end of the list. Returns false, with nothing changed, for an
// unsuitable category.
bool ItemInterationController::reorderWithPreviousItemIC(const ItemICPtr& previous, const ItemICPtr& next,
                                                         const CatICPtr& category) {
    if (informationIsNotAvailable() || !category)
        return false;
    // The order a list sorts by is the one a drop changes; lists that rank by anything else keep their order.
    const int type = category->smartViewType();
    if (type != CategoryInteractionController::Ordinary && type != CategoryInteractionController::AllItems &&
        type != CategoryInteractionController::Favorites)
        return false;
    // The category's sort key decides which of the three order values is both read and written;
    // any key other than FAV_ORDER and ALL_ORDER means the plain order. Reading, maximum and
    // writing must use the same choice, or the midpoint would come from another list's numbers.
    const QString key = category->sortDescriptor().keyPath;
    const auto orderOf = [&key](const ItemICPtr& item) {
        return key == QLatin1String("FAV_ORDER")   ? item->favoriteOrder()
               : key == QLatin1String("ALL_ORDER") ? item->allOrder()
                                                   : item->order();
    };
    // Without a previous item the lower bound is 0, so a drop at the top halves the first item's
    // order.
    const double before = previous ? orderOf(previous) : 0.0;
    double after = 0.0;
    if (next) {
        after = orderOf(next);
    } else {
        // At the end of the list the upper bound is one above the category's maximum: with a
        // previous item at 7 and a maximum of 7, the bounds are 7 and 8 and the item gets 7.5.
        const qint64 max = key == QLatin1String("FAV_ORDER")   ? category->maxFavoriteOrder()
                           : key == QLatin1String("ALL_ORDER") ? category->maxAllOrder()
                                                               : category->maxOrder();
        after = static_cast<double>(max) + 1.0;
    }
    const double middle = before + (after - before) * 0.5;
    if (key == QLatin1String("FAV_ORDER"))
        setFavoriteOrder(middle);
    else if (key == QLatin1String("ALL_ORDER"))
        setAllOrder(middle);
    else
        setOrder(middle);
    return true;
}

// ---- Documents -------------------------------------------------------------------------------------------------

bool ItemInterationController::hasIconFile() const {
    // Relies on the stored flag alone; no file is looked up.
    return !informationIsNotAvailable() && item_->boolValue(QStringLiteral("HAS_CUSTOM_BACKGROUND"), false);
}

bool ItemInterationController::hasFileDocument2() {
    return docType() == 3;
}

bool ItemInterationController::hasInfoFile() const {
    return !informationIsNotAvailable() && !item_->stringValue(QStringLiteral("DESCRIPTION")).isEmpty();
}

// True when the context is synchronised but the item's key is not available. errorMissingKey uses
// the same context test to choose its authentication error.
bool ItemInterationController::needUserToAuthenticate() const {
    return context_ && context_->synchronized() && !isEncryptionKeyAvailable();
}

// A missing or empty password leaves the pasteboard as it was instead of clearing it.
void ItemInterationController::copyPassword() {
    if (const std::optional<QString> password = mainPassword(); password && !password->isEmpty())
        ShellServices::instance()->setContentIntoPasteBoard(*password);
}

void ItemInterationController::copyLogin() {
    if (const std::optional<QString> login = mainLogin(); login && !login->isEmpty())
        ShellServices::instance()->setContentIntoPasteBoard(*login);
}

// A missing URL is treated as empty text, and nothing is opened when the usable form comes back
// empty.
void ItemInterationController::urlClicked() {
    const QString address = StringUtil::makeUsableUrl(mainURL().value_or(QString()));
    if (!address.isEmpty())
        ShellServices::instance()->openURL(address, QString(), QString());
}

// Fills in why the key is missing, and does not overwrite an error that is already set. The result
// tells whether such an error was there before the call: it is false after a new error has been
// stored, and also for a null pointer.
bool ItemInterationController::errorMissingKey(Error* error) {
    if (!error)
        return false;
    if (!error->isNull())
        return true;
    // The order sets the advice: an item from this device asks for a restart, even in a
    // synchronised context; an item from another device asks for authentication if the context is
    // synchronised, and otherwise the error names the device and creation date.
    const QString device = deviceID();
    if (device == CryptoHelper::getDeviceID())
        *error = EncryptionError::errorNoEncryptionKeyAvailableNeedRestart();
    else if (context_ && context_->synchronized())
        *error = EncryptionError::errorUserNeedToAuthenticate();
    else
        *error = EncryptionError::errorNoEncryptionKeyAvailableForDevice(device, creationDate());
    return false;
}

// Tells whether the item can be opened and, where a reason is known, stores it in error, which may
// be null. For statuses that end in the default branch the result is false and error stays
// untouched, so callers cannot rely on a message for each refusal.
bool ItemInterationController::canItemBeOpen(Error* error) {
    // A stored STATUS of 0 settles the answer before status() is asked and before any earlier
    // error is considered. The -1 keeps an absent value from looking like 0.
    if (!informationIsNotAvailable() && item_->integerValue(QStringLiteral("STATUS"), -1) == 0)
        return true;
    // An error the caller already holds is kept and means no, without asking for the status.
    if (error && !error->isNull())
        return false;
    switch (status()) {
    case ItemStatusManager::OK:
        return true;
    case ItemStatusManager::UnknownAsNotAuthenticated:
        if (error)
            *error = EncryptionError::errorNotAuthenticatedNeedRestart();
        return false;
    case ItemStatusManager::MissingKey: {
        // The local error is empty, so errorMissingKey always takes its filling path here and its
        // false result carries no news.
        Error missing;
        (void)errorMissingKey(&missing);
        if (error)
            *error = missing;
        return false;
    }
    default:
        return false;
    }
}

// Deletion is refused only while the thumbnail is being generated.
bool ItemInterationController::canItemBeDeleted() {
    return !thumbnailNeedActivityInProgress();
}

bool ItemInterationController::thumbnailNeedActivityInProgress() {
    return status() == ItemStatusManager::CacheThumbnailGenerating;
}

// ---- Dates and sizes -------------------------------------------------------------------------------------------

QDateTime ItemInterationController::creationDate() const {
    return informationIsNotAvailable() ? QDateTime() : item_->dateValue(QStringLiteral("CREATED_DATE"));
}

// An item that has no valid modification date reports its creation date, so the result is invalid
// only if both are missing.
QDateTime ItemInterationController::lastModifDate() const {
    if (informationIsNotAvailable())
        return {};
    const QDateTime modified = item_->dateValue(QStringLiteral("MODIFIED_DATE"));
    return modified.isValid() ? modified : creationDate();
}

QString ItemInterationController::shortDateFormat(const QDateTime& date) {
    return date.isValid() ? QLocale().toString(date.toLocalTime().date(), QLocale::ShortFormat) : QString();
}

// Long date and short time in the default locale and local time zone; an invalid date gives an
// empty text.
QString ItemInterationController::dateFormat(const QDateTime& date) {
    if (!date.isValid())
        return {};
    const QDateTime local = date.toLocalTime();
    // The two-argument arg() fills both places in one pass, so a percent sign in the first text is
    // not taken for a place marker.
    return QStringLiteral("%1 %2").arg(QLocale().toString(local.date(), QLocale::LongFormat),
                                       QLocale().toString(local.time(), QLocale::ShortFormat));
}

// No value means the item's information is unavailable. An item that is available but has no valid
// date still gets the label, followed by nothing.
std::optional<QString> ItemInterationController::creationDateLocalized() const {
    if (informationIsNotAvailable())
        return std::nullopt;
    return QStringLiteral("%1: %2").arg(localized(QStringLiteral("Created on")), dateFormat(creationDate()));
}

std::optional<QString> ItemInterationController::modifiedDateLocalized() const {
    if (informationIsNotAvailable())
        return std::nullopt;
    return QStringLiteral("%1: %2").arg(localized(QStringLiteral("Modified")), dateFormat(lastModifDate()));
}

QString ItemInterationController::lastModificationDate() const {
    const QDateTime date = lastModifDate();
    if (!date.isValid())
        return QStringLiteral("");
    static const char* const texts[] = {"Modified today", "Modified yesteday", "Modified this week",
                                        "Modified this month"};
    // The table has four texts for periods 0 to 3. The test below both keeps the index in range
    // and sends older dates to the short date format.
    const int period = periodOf(date);
    if (period < 4)
        return localized(QLatin1String(texts[period]));
    return lastModificationDateShortFormat();
}

QString ItemInterationController::lastGroupedModificationDate() const {
    const QDateTime date = lastModifDate();
    if (!date.isValid())
        return QStringLiteral("");
    // One text for each result of periodOf, in the same order; a new period there needs a new
    // entry here and in lastGroupedCreationDate. Unlike lastModificationDate, this never shows an
    // actual date, so items of one period share one text.
    static const char* const texts[] = {"Modified today",      "Modified yesteday",  "Modified this week",
                                        "Modified this month", "Modified this year", "Modified more than a year ago"};
    return localized(QLatin1String(texts[periodOf(date)]));
}

QString ItemInterationController::lastGroupedCreationDate() const {
    const QDateTime date = creationDate();
    if (!date.isValid())
        return QStringLiteral("");
    static const char* const texts[] = {"Created today",      "Created yesteday",  "Created this week",
                                        "Created this month", "Created this year", "Created more than a year ago"};
    return localized(QLatin1String(texts[periodOf(date)]));
}

QString ItemInterationController::itemSize() {
    return FileInformation::formatSize(fileSize());
}

QString ItemInterationController::groupedItemSize() {
    return groupedSizeText(fileSize());
}

QString ItemInterationController::groupedSizeText(qint64 bytes) {
    const auto size = static_cast<float>(bytes);
    // Each value replaces the first "%@" still left in the translated text, so the values appear
    // in the order given. If a translation has fewer markers, the remaining values are dropped.
    const auto fill = [](const QString& format, const QStringList& values) {
        QString text = localized(format);
        for (const QString& value : values) {
            const qsizetype at = text.indexOf(QStringLiteral("%@"));
            if (at < 0)
                break;
            text.replace(at, 2, value);
        }
        return text;
    };
    if (size < 1048576.0F)
        return fill(QStringLiteral("Less than %@"), {megabytes(1.0)});
    if (size < 5242880.0F)
        return fill(QStringLiteral("Between %@ and %@"), {megabytes(1.0), megabytes(5.0)});
    if (size < 20971520.0F)
        return fill(QStringLiteral("Between %@ and %@"), {megabytes(5.0), megabytes(20.0)});
    return fill(QStringLiteral("More than %@"), {megabytes(20.0)});
}

// ---- Synchronisation badge -------------------------------------------------------------------------------------

int ItemInterationController::iCloudStatus() const {
    if (!context_ || !item_)
        return SyncServices::StatusUpToDate;
    const QString itemId = item_->stringValue(QStringLiteral("ITEM_ID"));
    if (context_->name().startsWith(QLatin1String("FileContextiCloud")))
        return SyncServices::instance()->iCloudStatusForItem(itemId);
    if (!context_->isInSynch())
        return SyncServices::StatusUpToDate;
    return SyncServices::instance()->dropboxStatusForItem(itemId);
}

namespace {

// What shows an item's synchronisation state: the badge image, its glyph and the card picture.
struct StatusBadge {
    int status;
    const char* image;
    const char* glyph;
    const char* card;
};
// The single place that ties a status number to its pictures. A status without a row, such as one
// for an item with nothing to report, simply has no badge.
const StatusBadge kStatusBadges[] = {
    {31, "NeedDownload", "icon-refresh", "CardStatusFileiCloudNeedToBeDownloaded"},
    {32, "Downloading", "icon-arrow-down", "CardStatusiCloudFileDownloading"},
    {33, "NeedUpload", "icon-refresh", "CardStatusFileiCloudNeedToBeUploaded"},
    {34, "Uploading", "icon-arrow-up", "CardStatusiCloudFileUploading"},
    {40, "Conflict", "icon-warning-sign", "CardStatusiCloudFileInConflict"},
};

// The result points into the constant table, so it stays valid for the whole run and must not be
// freed. It is null for a status without a row, which the callers turn into an empty text.
const StatusBadge* badgeFor(int status) {
    for (const StatusBadge& badge : kStatusBadges)
        if (badge.status == status)
            return &badge;
    return nullptr;
}

} // namespace

QString ItemInterationController::icloudStatusIconImageNameWithStatus(int status) {
    const StatusBadge* badge = badgeFor(status);
    return badge ? QLatin1String(badge->image) : QString();
}

QString ItemInterationController::iCloudStatusIconStringWithStatus(int status) {
    const StatusBadge* badge = badgeFor(status);
    return badge ? iconFont::stringForIconName(QLatin1String(badge->glyph)) : QString();
}

// A status without a badge passes an empty name on to imageNamed.
QImage ItemInterationController::iCloudStatusIcon() const {
    return iOSMacImage::imageNamed(icloudStatusIconImageNameWithStatus(iCloudStatus()));
}

QString ItemInterationController::icloudStatusImageNameWithStatus(int status) {
    const StatusBadge* badge = badgeFor(status);
    return badge ? QLatin1String(badge->card) : QString();
}

// ---- Search matching -------------------------------------------------------------------------------------------

bool ItemInterationController::isMatchingFileType(const QString& kind) {
    const QString lowered = kind.toLower();
    const int type = docType();
    if (lowered == QLatin1String("scancard"))
        return type == 2 || type == 3;
    if (lowered == QLatin1String("image") || lowered == QLatin1String("picture") || lowered == QLatin1String("photo"))
        return type == 1;
    if (lowered == QLatin1String("video"))
        return type == 5;
    return StringUtil::contain(QFileInfo(fileName().value_or(QString())).suffix().toLower(), lowered);
}

// Searching reads the stored values only: a field without a value record gets none made for it.
bool ItemInterationController::contains(const QString& text) {
    if (StringUtil::contain(title().value_or(QString()), text))
        return true;
    for (const FieldICPtr& field : FieldInteractionControllers())
        if (StringUtil::contain(field->storedValue().value_or(QString()), text))
            return true;
    return false;
}

// Adds up the hits in the title and in all fields, again from stored values only.
int ItemInterationController::nbOccurrencesOfString(const QString& text) {
    int count = StringUtil::numberOfOccurrencesOfString(title().value_or(QString()), text);
    for (const FieldICPtr& field : FieldInteractionControllers())
        count += StringUtil::numberOfOccurrencesOfString(field->storedValue().value_or(QString()), text);
    return count;
}

// Joins the folded title and field values into one text for searching. The separator after each
// part keeps the end of one value from running into the start of the next and forming a match that
// neither contains. An empty field still adds its separator.
std::optional<QString> ItemInterationController::foldedSearchText() {
    if (informationIsNotAvailable())
        return std::nullopt;
    QString text = StringUtil::foldForSearch(title().value_or(QString()));
    text += SearchIndex::kSeparator;
    for (const FieldICPtr& field : FieldInteractionControllers()) {
        text += StringUtil::foldForSearch(field->storedValue().value_or(QString()));
        text += SearchIndex::kSeparator;
    }
    return text;
}

// Returns each matching token, trimmed and in lower case, with its count. Tokens without a match
// are left out, and one failing token does not stop the others, so a caller that wants all words
// to match has to check for them itself. For a favourite PDF, "kind:pdf favorite:yes" gives both
// tokens with count 1.
QMap<QString, int> ItemInterationController::fullTextSearchWithString(const QString& query) {
    QMap<QString, int> found;
    if (informationIsNotAvailable())
        return found;
    const QStringList pieces = query.split(QLatin1Char(' '));
    for (const QString& piece : pieces) {
        const QString token = piece.trimmed().toLower();
        // Repeated spaces yield empty pieces, which are skipped here, as is a token that already
        // has its count.
        if (token.isEmpty() || found.contains(token))
            continue;
        int count = 0;
        // The length test asks for at least one character after the prefix: "kind:" has 5, so 6
        // are needed. A bare "kind:" falls through and is searched as ordinary text; the other
        // prefixes work the same way.
        if (token.startsWith(QLatin1String("kind:")) && token.size() >= 6) {
            count = isMatchingFileType(rest(token, QStringLiteral("kind:"))) ? 1 : 0;
        } else if (token.startsWith(QLatin1String("favorite:")) && token.size() >= 10) {
            const QString wanted = rest(token, QStringLiteral("favorite:"));
            // Values other than "yes" and "no" match nothing.
            count = (wanted == QLatin1String("yes") && isFavorite()) || (wanted == QLatin1String("no") && !isFavorite())
                        ? 1
                        : 0;
        } else if (token == QLatin1String("*")) {
            count = 1;
        } else if (token.startsWith(QLatin1String("cat:")) && token.size() >= 5) {
            const CatICPtr category = categoryIC();
            // The query is split at spaces, so a category name can only be typed without them.
            // "Credit Cards" becomes "creditcards" and is found by "cat:creditcards". An item
            // without a category is compared as an empty name.
            const QString name = (category ? category->localizedName().value_or(QString()) : QString())
                                     .remove(QLatin1Char(' '))
                                     .toLower();
            QV_LOG(QStringLiteral("Current cat name: %1").arg(name));
            count = StringUtil::contain(name, rest(token, QStringLiteral("cat:"))) ? 1 : 0;
        } else if (pieces.size() == 1) {
            // With a single piece there is nothing to weigh against other words, so the quicker
            // test is enough and the count is 1 however often the text occurs. The raw pieces are
            // counted: "bank " with a trailing space has two and takes the counting branch.
            count = contains(token) ? 1 : 0;
        } else {
            count = nbOccurrencesOfString(token);
        }
        if (count >= 1)
            found.insert(token, count);
    }
    return found;
}

// ---- Main-information strip ------------------------------------------------------------------------------------

namespace {
// The only identifier that the strip offers for an item with a file document; it belongs to no
// field.
const QString kOpenFile = QStringLiteral("openFile");
} // namespace

// Leads from a strip identifier back to its field through the field name contained in it. The
// callers check for null.
FieldICPtr ItemInterationController::mainInformationField(const QString& identifier) {
    return getFieldInteractionControllerForFieldName(FieldInteractionController::fieldNameFromIdentifier(identifier));
}

// Stable sorting keeps fields with an equal mainOrder in their original sequence, so the strip
// does not shuffle between calls.
QList<FieldICPtr> ItemInterationController::mainInformationItemFields() {
    QList<FieldICPtr> fields;
    for (const FieldICPtr& field : FieldInteractionControllers())
        if (field->isMainInformation())
            fields.append(field);
    std::stable_sort(fields.begin(), fields.end(),
                     [](const FieldICPtr& a, const FieldICPtr& b) { return a->mainOrder() < b->mainOrder(); });
    return fields;
}

// A file document replaces the fields' entries altogether. Otherwise the identifiers follow the
// order of the sorted fields, and one field may add several.
QStringList ItemInterationController::mainInformationToolBarIdentifiers() {
    if (hasFileDocument())
        return {kOpenFile};
    QStringList identifiers;
    for (const FieldICPtr& field : mainInformationItemFields())
        identifiers += field->mainIdentifiers();
    return identifiers;
}

// For a file document the identifier is not examined, so this is true even for one that
// mainInformationExecuteActionForIdentifier would ignore.
bool ItemInterationController::mainInformationHasActionForIdentifier(const QString& identifier) {
    if (hasFileDocument())
        return true;
    const FieldICPtr field = mainInformationField(identifier);
    return field && field->hasActionForIndentifier(identifier);
}

void ItemInterationController::mainInformationExecuteActionForIdentifier(const QString& identifier) {
    if (hasFileDocument()) {
        // The viewer is requested by a notification that carries only its name, so it does not say
        // which item is meant. Other identifiers do nothing, and the return below keeps them from
        // reaching a field.
        if (identifier == kOpenFile)
            NotificationCenter::defaultCenter().post(Notifications::openQuickLook);
        return;
    }
    if (const FieldICPtr field = mainInformationField(identifier))
        field->executeActionForIndentifier(identifier);
}

// An invalid QVariant stands for no image, both for file documents and for an identifier without a
// field.
QVariant ItemInterationController::mainInformationImageForIdentifier(const QString& identifier) {
    if (hasFileDocument())
        return {};
    const FieldICPtr field = mainInformationField(identifier);
    return field ? field->mainInformationImageForIdentifier(identifier) : QVariant();
}

QVariant ItemInterationController::mainInformationTitleForIdentifier(const QString& identifier) {
    // Both places are filled in one pass, so a file name such as "a%2.pdf" comes through
    // unchanged; chained arg() calls would replace its "%2".
    if (hasFileDocument())
        return QStringLiteral("%1 %2").arg(fileName().value_or(QString()),
                                           iconFont::stringForIconName(QStringLiteral("icon-eye-open")));
    const FieldICPtr field = mainInformationField(identifier);
    return field ? field->mainInformationForIndentifier(identifier) : QVariant();
}

QVariant ItemInterationController::mainInformationTooltipForIdentifier(const QString& identifier) {
    // The file name goes in after translation, so the lookup uses the fixed text "Open %@" and not
    // a different one for each file.
    if (hasFileDocument())
        return localized(QStringLiteral("Open %@")).replace(QStringLiteral("%@"), fileName().value_or(QString()));
    const FieldICPtr field = mainInformationField(identifier);
    return field ? field->mainInformationTooltipForIndentifier(identifier) : QVariant();
}
