/*
 * Runs the parts of the file service that work on records against temporary stores: saves, value
 * encryption, attribute lists, category copies and picture sizes. The save tests start from a
 * fresh store, insert a CATEGORY and then look at three things: what the save answered, whether
 * the context still has changes, and what a reopened store holds. Two entry points to the same
 * save are put behind one table, so both face identical cases. The service is a single shared
 * instance, so a test that installs something in it has to take it out again.
 */
#include "RecordStoreTestSupport.h"

#include "common/TestSupport.h"
#include "store/crypto/CryptoHelper.h"
#include "store/crypto/DataKeyFactory.h"
#include "store/files/EncFileManagement.h"
#include "store/stores/ContextManagement.h"

#include <QDir>
#include <QImage>

#include <sqlite3.h>

#include <functional>
#include <string>
#include <thread>

using namespace storetest;

namespace {

EncFileManagement& files() {
    return EncFileManagement::sharedInstance();
}

// Callers compare this number before and after a save, so reports left by earlier cases do not
// disturb the result.
int reportCount() {
    return static_cast<int>(QDir(EncFileManagement::dirLog()).entryList(QDir::Files).size());
}

// Adds a trigger through a second connection that aborts inserts into CATEGORY, so a save fails
// inside SQLite while the file is still in place. A failed ASSERT here leaves only this helper,
// not the test that called it.
void addRefusingTrigger(const QString& path) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db,
                           "CREATE TRIGGER refuse BEFORE INSERT ON CATEGORY BEGIN SELECT RAISE(ABORT, 'refused'); END;",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
}

const QString kDevice = DataKeyFactory::ConfigurationDeviceID;

} // namespace

namespace {

// The registry's save and the layout service's save are one path: both are checked through the same cases.
struct SaveEntry {
    const char* name;
    // True when the save answered that it failed.
    std::function<bool(const std::shared_ptr<ManagedObjectContext>&)> saveFailed;
};

// Brings two kinds of answer to one bool. The layout service returns a SaveResult of which only
// Failed counts as a failure, while the registry returns true on success and is therefore negated.
const SaveEntry kSaveEntries[] = {{"layout service",
                                   [](const std::shared_ptr<ManagedObjectContext>& context) {
                                       return files().saveDBInContext(context) ==
                                              ManagedObjectContext::SaveResult::Failed;
                                   }},
                                  {"registry", [](const std::shared_ptr<ManagedObjectContext>& context) {
                                       return !ContextManagement::saveDBForMOC(context);
                                   }}};

} // namespace

TEST(EncFileManagementDatabase, SavesRunOnTheMainThread) {
    testsupport::ScopedHome home;
    TempStore s;
    EXPECT_EQ(files().saveDBInContext(s.context), ManagedObjectContext::SaveResult::NoChanges);
    int expected = 0;
    for (const SaveEntry& entry : kSaveEntries) {
        SCOPED_TRACE(entry.name);
        s.context->insertNewObject(QStringLiteral("CATEGORY"));
        ++expected;
        // Starts as true, so the expectation below passes only if the worker really stored an
        // answer. After join() it can be read without a lock.
        bool failed = true;
        std::thread worker([&] { failed = entry.saveFailed(s.context); });
        // The main thread is blocked here and cannot carry out the save in the meantime, which
        // makes the hasChanges() check below certain rather than a matter of timing.
        worker.join();
        EXPECT_FALSE(failed);
        // Nothing was written on the worker: the save waits for the main thread.
        EXPECT_TRUE(s.context->hasChanges());
        EXPECT_TRUE(testsupport::waitUntil([&] { return !s.context->hasChanges(); }));
        // Counts in a reopened store instead of asking the saving context: 1 after the first
        // entry, 2 after the second.
        EXPECT_EQ(count(s.reopen(), QStringLiteral("CATEGORY")), expected);
    }

    // A temporary stack made on a worker saves there, at once.
    ManagedObjectContext::SaveResult asked = ManagedObjectContext::SaveResult::Failed;
    std::thread confined([&] {
        auto context = ManagedObjectContext::create(s.store, ManagedObjectContext::ConcurrencyType::Confinement);
        context->insertNewObject(QStringLiteral("CATEGORY"));
        asked = files().saveDBInContext(context);
    });
    confined.join();
    EXPECT_EQ(asked, ManagedObjectContext::SaveResult::Saved);
    // The loop left two categories, so the one saved on the worker makes three.
    EXPECT_EQ(count(s.reopen(), QStringLiteral("CATEGORY")), expected + 1);
}

TEST(EncFileManagementDatabase, AFailedSaveIsReportedOnlyWhileTheDatabaseFileExists) {
    testsupport::ScopedHome home;
    for (const SaveEntry& entry : kSaveEntries) {
        for (const bool removeFile : {false, true}) {
            SCOPED_TRACE(std::string(entry.name) + (removeFile ? ", file removed" : ", file present"));
            TempStore s;
            // Installed in both variants, so the presence of the file is the only thing that
            // differs between them.
            addRefusingTrigger(s.path);
            if (removeFile) {
                ASSERT_TRUE(QFile::remove(s.path));
            }
            const int before = reportCount();
            s.context->insertNewObject(QStringLiteral("CATEGORY"));
            EXPECT_TRUE(entry.saveFailed(s.context));
            EXPECT_TRUE(s.context->hasChanges()); // kept for the next save
            EXPECT_EQ(reportCount(), before + (removeFile ? 0 : 1));
        }
    }
    // A null context is answered with false, the registry's value for a save that did not succeed.
    EXPECT_FALSE(ContextManagement::saveDBForMOC(nullptr));
}

// Each case ends in one of three ways: encrypted bytes, plain UTF-8 bytes, or nothing at all.
// Where bytes come out, reading them back with the same device must return the original text.
TEST(EncFileManagementDatabase, ValueEncryptionTable) {
    testsupport::ScopedHome home;
    // Left default-constructed, so it is a null QString. The table uses it for a value without a
    // device, which is stored as plain text instead of being refused.
    const QString none;
    struct Case {
        const char* name;
        QString text;
        QString device;
        bool encrypted; // a value comes out, different from the plain bytes
        bool plain;     // the plain UTF-8 bytes come out
    };
    const Case cases[] = {
        {"built-in device", QStringLiteral("Pässword"), kDevice, true, false},
        {"no device reference", QStringLiteral("Pässword"), none, false, true},
        {"empty text", QString(), kDevice, false, false},
        {"empty device reference", QStringLiteral("x"), QStringLiteral(""), false, false},
        {"device without a loaded key", QStringLiteral("x"), QStringLiteral("11111111-2222-3333-4444-555555555555"),
         false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<QByteArray> bytes = files().encryptString(c.text, c.device);
        // A case with both flags false expects no value, so a missing key must never fall back to
        // plain bytes.
        EXPECT_EQ(bytes.has_value(), c.encrypted || c.plain);
        if (!bytes)
            continue;
        // Checks both directions at once. Without a device, "Pässword" must come out as exactly
        // its 9 UTF-8 bytes; with the built-in device, the bytes must differ from those.
        EXPECT_EQ(*bytes == c.text.toUtf8(), c.plain);
        EXPECT_EQ(files().decryptData(*bytes, c.device), c.text);
    }
    // Reading: nothing for empty bytes, a wrong key or bytes that are not text.
    const QByteArray encrypted = *files().encryptString(QStringLiteral("secret"), kDevice);
    EXPECT_EQ(files().decryptData(QByteArray(), kDevice), std::nullopt);
    EXPECT_EQ(files().decryptData(encrypted, QStringLiteral("")), std::nullopt);
    EXPECT_EQ(files().decryptData(QByteArray(16, '\x13'), kDevice), std::nullopt);
    // The bytes 0xff and 0xfe never occur in valid UTF-8, so reading them as plain text gives
    // nothing instead of replacement characters.
    EXPECT_EQ(files().decryptData(QByteArray("\xff\xfe", 2), none), std::nullopt);

    // Records go through the same service unless a test cipher is installed.
    TempStore s;
    ManagedObjectPtr category = s.context->insertNewObject(QStringLiteral("CATEGORY"));
    ASSERT_TRUE(category->setEncryptedText(QStringLiteral("ENC_SEC_ANSWER_1"), QStringLiteral("Paris")));
    // Reads the record's raw bytes through the service, which shows that setEncryptedText() used
    // the key of kDevice.
    EXPECT_EQ(files().decryptData(category->bytesValue(QStringLiteral("ENC_SEC_ANSWER_1")), kDevice),
              QStringLiteral("Paris"));
    EXPECT_EQ(category->decryptedText(QStringLiteral("ENC_SEC_ANSWER_1")), QStringLiteral("Paris"));
}

TEST(EncFileManagementDatabase, AttributeGroupsNameStoredAttributes) {
    struct Case {
        const char* entity;
        QStringList (*group)(const QString&);
        int encrypted;
        int all;
    };
    const Case cases[] = {{"CATEGORY", &EncFileManagement::getCategoryField, 6, 20},
                          {"ITEM", &EncFileManagement::getItemField, 2, 25},
                          {"FIELD_VALUE", &EncFileManagement::getFIELD_VALUE_Field, 3, 7}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entity);
        const EntityDescription* entity = ManagedObjectModel::userModel().entity(QString::fromLatin1(c.entity));
        ASSERT_TRUE(entity);
        const QStringList all = c.group(QStringLiteral("ALL"));
        EXPECT_EQ(all.size(), c.all);
        EXPECT_EQ(c.group(QStringLiteral("ENCRYPTED_ONLY")).size(), c.encrypted);
        // The unencrypted names must open the ALL list in the same order, so callers may treat
        // them as its prefix; mid() cuts out just that part.
        EXPECT_EQ(all.mid(0, c.group(QStringLiteral("NOT_ENCRYPTED_ONLY")).size()),
                  c.group(QStringLiteral("NOT_ENCRYPTED_ONLY")));
        for (const QString& name : all)
            EXPECT_TRUE(entity->attribute(name)) << name.toStdString();
    }
}

TEST(EncFileManagementDatabase, CategoryHelpers) {
    testsupport::ScopedHome home;
    TempStore s;
    ManagedObjectPtr model = s.context->insertNewObject(QStringLiteral("CATEGORY"));
    model->setValue(QStringLiteral("categoryId"), QStringLiteral("MODEL"));
    model->setValue(QStringLiteral("NAME"), QStringLiteral("Bank"));
    model->setValue(QStringLiteral("ENCRYPT_DEVICE"), kDevice);
    model->setValue(QStringLiteral("ENC_PASSWORD"), *files().encryptString(QStringLiteral("digest"), kDevice));
    ManagedObjectPtr item = s.context->insertNewObject(QStringLiteral("ITEM"));
    // An item points to its category by the categoryId text, not by NAME, which is "Bank" here.
    item->setValue(QStringLiteral("CAT_NAME"), QStringLiteral("MODEL"));

    QStringList keyRequests;
    files().setStoreKeyWriter(
        [&](const std::shared_ptr<ContextObject>&, const QString& device) { keyRequests << device; });
    ManagedObjectPtr copy = files().createCategoryIntoDBContext(s.context, nullptr, model);
    // The writer captures keyRequests by reference and the service outlives this test, so it has
    // to be removed before the list goes out of scope.
    files().setStoreKeyWriter(nullptr);
    ASSERT_TRUE(copy);
    EXPECT_TRUE(CryptoHelper::isUUIDString(copy->stringValue(QStringLiteral("categoryId"))));
    // The encrypted value is carried over byte for byte, which works because the copy keeps the
    // same device.
    EXPECT_EQ(copy->bytesValue(QStringLiteral("ENC_PASSWORD")), model->bytesValue(QStringLiteral("ENC_PASSWORD")));
    EXPECT_EQ(copy->stringValue(QStringLiteral("NAME")), QStringLiteral("Bank"));
    EXPECT_EQ(keyRequests, QStringList({kDevice}));

    EXPECT_EQ(files().getCatForItem(item), model);
    item->setValue(QStringLiteral("CAT_NAME"), QStringLiteral("NONE"));
    EXPECT_EQ(files().getCatForItem(item), nullptr);

    // Differences: the identifier, and no encrypted one (same texts); after an update, only the identifier.
    copy->setValue(QStringLiteral("NAME"), QStringLiteral("Other"));
    QStringList names;
    for (const auto& d : files().compareCat(copy, model))
        names << d.fieldName;
    EXPECT_EQ(names, QStringList({"NAME", "categoryId"}));
    files().updateCategory(copy, model);
    EXPECT_TRUE(files().compareCat(copy, model).isEmpty());
    // Every summary is followed by a line break, the last one included.
    EXPECT_EQ(EncFileManagement::summarizeConflict(
                  {QVariantMap{{"SUMMARY_ENGLISH", "a"}}, QVariantMap{{"SUMMARY_ENGLISH", "b"}}}),
              QStringLiteral("a\nb\n"));
}

TEST(EncFileManagementDatabase, PicturesTakeTheSizeOfTheirDocumentType) {
    const QImage picture(QSize(400, 300), QImage::Format_ARGB32);
    EXPECT_EQ(EncFileManagement::resizeImage(picture, 3).size(), picture.size());
    // The result has exactly the type's size, even though the shape differs: fitting 400x300 into
    // 200x126 with its proportions kept would give 168x126. Type 3 above has no size of its own,
    // so the picture keeps its dimensions.
    EXPECT_EQ(EncFileManagement::resizeImage(picture, 20).size(), QSize(200, 126));
    const QImage exact(QSize(200, 126), QImage::Format_ARGB32);
    // Equal cache keys mean the same image data came back, so a picture that already fits is not
    // redrawn.
    EXPECT_EQ(EncFileManagement::resizeImage(exact, 20).cacheKey(), exact.cacheKey());
}
