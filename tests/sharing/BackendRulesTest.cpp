/*
 * Starts backend servers and checks over HTTP which requests they accept, which they refuse and
 * with what error text. The longer tests follow one path: start a BackendProcess, wrap a
 * BackendClient in Calls, upload a package, save a share record that names it, then fetch, mail or
 * download with the share's id, a mail address and a proof of the key. Calls turns the client's
 * callbacks into return values, so the steps run strictly in order; this matters because limits,
 * wrong-key counts and the tie between package and share build up in the server. Some tests also
 * look past the answers, into the outbox, package folder and database.
 */
#include "BackendProcess.h"
#include "CannedHttpServer.h"
#include "SharingTestDoubles.h"

#include "common/TestSupport.h"
#include "sharing/BackendClient.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QUuid>

#include <gtest/gtest.h>

#include <sqlite3.h>

using testsupport::waitUntil;

namespace {

// Calls of the backend client, waited for.
class Calls {
public:
    // The configuration is fixed for the life of the object, so a test that plays two kinds of
    // client makes two of these, as the application identity test does.
    explicit Calls(BackendClient::Config config) : client_(std::move(config)) {}

    std::pair<QJsonObject, QString> upload(const QByteArray& bytes) {
        return wait([&](const BackendClient::ObjectAnswer& done) {
            client_.uploadFile(QStringLiteral("items.qvis"), bytes, {}, done);
        });
    }
    std::pair<QJsonObject, QString> save(const QJsonObject& fields) {
        return wait([&](const BackendClient::ObjectAnswer& done) {
            client_.saveRecord(QStringLiteral("SenderRequest"), fields, done);
        });
    }
    // An empty proof stands for a caller who holds the link but does not know the key; the tests
    // use that default to see what such a caller is told.
    std::pair<QJsonObject, QString> fetch(const QString& id, const QString& mail, const QString& proof = {}) {
        return wait([&](const BackendClient::ObjectAnswer& done) {
            client_.fetchRecord(QStringLiteral("SenderRequest"), id, mail, done, proof);
        });
    }
    // The function's result (or the error object) and the error text.
    std::pair<QJsonValue, QString> answer(const QString& name, const QJsonObject& params, const QString& token = {},
                                          const QString& proof = {}) {
        // wait() carries objects only, while a function may answer a plain value such as true. The
        // value therefore travels wrapped under "v" and is taken out again below.
        const auto [object, error] = wait([&](const BackendClient::ObjectAnswer& done) {
            client_.callFunction(
                name, params,
                [done](const QJsonValue& v, const QString& e) {
                    done({{QStringLiteral("v"), v}}, e);
                },
                token, proof);
        });
        // A refused call still hands over its value beside the error text; the wrong-key test
        // reads triesLeft from it.
        return {object.value(QStringLiteral("v")), error};
    }
    QString call(const QString& name, const QJsonObject& params, const QString& token = {}, const QString& proof = {}) {
        return answer(name, params, token, proof).second;
    }
    // Answers the error text alone, empty on success. The content goes to `bytes` when a caller
    // passes a buffer, and is written inside the callback, so it is there by the time this
    // returns.
    QString download(const QJsonObject& file, const QString& id, const QString& mail, const QString& proof,
                     QByteArray* bytes = nullptr) {
        return wait([&](const BackendClient::ObjectAnswer& done) {
                   client_.downloadFile(file, id, mail, proof, {},
                                        [done, bytes](const QByteArray& b, const QString& e) {
                                            if (bytes)
                                                *bytes = b;
                                            done({}, e);
                                        });
               })
            .second;
    }

private:
    // Runs `start` with a callback that stores the answer in this frame, then waits until it has
    // been called. If no answer comes within waitUntil's limit, the running test is marked failed
    // and an empty object with an empty error is returned. An empty error alone therefore means
    // success only while this expectation holds.
    std::pair<QJsonObject, QString> wait(const std::function<void(const BackendClient::ObjectAnswer&)>& start) {
        bool answered = false;
        std::pair<QJsonObject, QString> result;
        start([&](const QJsonObject& answer, const QString& error) {
            result = {answer, error};
            answered = true;
        });
        EXPECT_TRUE(waitUntil([&] { return answered; }));
        return result;
    }

    BackendClient client_;
};

// With the defaults the identity stays empty, which is the anonymous client of the first test and
// enough for a server started without an application id.
BackendClient::Config at(const QUrl& address, const QString& appId = {}, const QString& key = {}) {
    BackendClient::Config config;
    config.baseUrl = address;
    config.applicationId = appId;
    config.clientKey = key;
    return config;
}

const QString kSalt = QStringLiteral("5F1C3E2A-9B7D-4C1E-8A2F-0D6B3E9C7A41");
// Tests hand the server the proof derived from this key and kSalt. The key itself is sent in one
// place: the mail test's case where the mail has to carry it.
const QString kKey = QStringLiteral("246810");

// A record the server accepts, which tests then bend one field at a time with insert(), as that
// replaces a value already present. Two values are there to be neutralised: the subject holds a
// line break followed by what would be a second mail header, and the message holds markup. The
// verifier is the proof, not the key.
QJsonObject shareFields(const QJsonObject& file) {
    return {{QStringLiteral("receiversMails"), QJsonArray{QStringLiteral("ann@example.org")}},
            {QStringLiteral("salt"), kSalt},
            {QStringLiteral("verifier"), BackendClient::accessProof(kKey, kSalt)},
            {QStringLiteral("autoDestruct"), true},
            {QStringLiteral("qvis"), file},
            {QStringLiteral("senderName"), QStringLiteral("Bob")},
            {QStringLiteral("senderMessage"), QStringLiteral("<p>hello</p>")},
            {QStringLiteral("subject"), QStringLiteral("Bob shares\r\nBcc: eve@example.org")},
            {QStringLiteral("security"), 1},
            {QStringLiteral("timeToLive"), 60}};
}

// Both clients send the same upload to the same server and differ only in their configuration, so
// the identity alone explains the two outcomes.
TEST(BackendRules, ApplicationIdentityIsRequiredWhenConfigured) {
    BackendProcess backend(
        {QStringLiteral("--app-id"), QStringLiteral("app-1"), QStringLiteral("--client-key"), QStringLiteral("key-1")});
    ASSERT_TRUE(backend.isRunning()) << backend.errorOutput().toStdString();
    Calls anonymous(at(backend.address()));
    EXPECT_EQ(anonymous.upload("x").second, QStringLiteral("Unknown application."));
    Calls identified(at(backend.address(), QStringLiteral("app-1"), QStringLiteral("key-1")));
    EXPECT_TRUE(identified.upload("x").second.isEmpty());
}

// One share is taken through its whole life, and the order carries meaning: the refused records
// come before the valid one, the fetches before the mails, and the downloads last because they use
// up the small limit set here.
TEST(BackendRules, RecordsAreCheckedAndOnlyReceiversAndTheSenderAreServed) {
    BackendProcess backend({QStringLiteral("--downloads-per-hour"), QStringLiteral("2")});
    ASSERT_TRUE(backend.isRunning()) << backend.errorOutput().toStdString();
    Calls calls(at(backend.address()));
    const auto [file, uploadError] = calls.upload("package bytes");
    ASSERT_TRUE(uploadError.isEmpty()) << uploadError.toStdString();

    // Fields the server refuses.
    const struct {
        // One field to replace or add, and the value that must make the record fail. The language
        // entry adds a field that the base record does not have.
        const char* key;
        QJsonValue value;
    } refused[] = {{"receiversMails", QJsonArray{}},
                   {"receiversMails", QJsonArray{QStringLiteral("ann@example")}},
                   {"salt", QStringLiteral("../../etc")},
                   {"verifier", QStringLiteral("246810")},
                   {"timeToLive", 10081},
                   {"timeToLive", 0},
                   {"security", 2},
                   {"language", QStringLiteral("../x")},
                   {"qvis", QJsonObject{{QStringLiteral("__type"), QStringLiteral("File")},
                                        {QStringLiteral("id"), QStringLiteral("0123456789abcdef0123456789abcdef")}}}};
    for (const auto& r : refused) {
        // Starting from a fresh valid record leaves one thing wrong per round. The file is the
        // same real upload throughout, except where the qvis entry swaps in an id that was never
        // uploaded.
        QJsonObject fields = shareFields(file);
        fields.insert(QString::fromLatin1(r.key), r.value);
        EXPECT_TRUE(calls.save(fields).second.startsWith(QStringLiteral("The share record is not valid"))) << r.key;
    }

    const auto [created, saveError] = calls.save(shareFields(file));
    // This success is the counterpart of the loop above: the same file and the same other fields
    // pass, so the refusals came from the changed field and did not use up the package.
    ASSERT_TRUE(saveError.isEmpty()) << saveError.toStdString();
    const QString id = created.value(QStringLiteral("objectId")).toString();
    const QString token = created.value(QStringLiteral("senderToken")).toString();
    EXPECT_TRUE(calls.save(shareFields(file)).second.startsWith(QStringLiteral("The share record is not valid")))
        << "a package belongs to one share";

    const QString ann = QStringLiteral("ann@example.org");
    const QString eve = QStringLiteral("eve@example.org");
    const QString proof = BackendClient::accessProof(kKey, kSalt);
    // An unknown share and a stranger's address get the same answer: neither is told apart.
    const QString notReceiver = QStringLiteral("This share does not exist or is not addressed to you.");
    // The right id with a wrong address, then a wrong id with the right address: both have to give
    // the identical text, or the difference would reveal which shares exist.
    EXPECT_EQ(calls.fetch(id, eve).second, notReceiver);
    EXPECT_EQ(calls.fetch(QStringLiteral("Zz9Zz9Zz9Z"), ann).second, notReceiver);
    // Without the key's proof a link holder learns the salt, that the package is there and what the mail shows.
    const auto [bare, bareError] = calls.fetch(id, ann);
    ASSERT_TRUE(bareError.isEmpty());
    EXPECT_EQ(bare.value(QStringLiteral("salt")).toString(), kSalt);
    EXPECT_EQ(bare.value(QStringLiteral("senderName")), QStringLiteral("Bob"));
    EXPECT_EQ(bare.value(QStringLiteral("qvis")).toObject().value(QStringLiteral("__type")), QStringLiteral("File"));
    // The file is announced but its id is held back, and downloadFile is given that file object,
    // so this answer is not enough to ask for the package.
    EXPECT_FALSE(bare.value(QStringLiteral("qvis")).toObject().contains(QStringLiteral("id")));
    for (const char* hidden : {"subject", "senderMail", "alreadyImported", "autoDestruct"})
        EXPECT_FALSE(bare.contains(QString::fromLatin1(hidden))) << hidden;
    // The same call with the proof. Its record supplies the file object for the downloads further
    // down, yet it still leaves out the other receivers and the message.
    const auto [record, fetchError] = calls.fetch(id, ann, proof);
    ASSERT_TRUE(fetchError.isEmpty());
    EXPECT_EQ(record.value(QStringLiteral("senderName")), QStringLiteral("Bob"));
    EXPECT_FALSE(record.contains(QStringLiteral("receiversMails"))) << "receivers do not see each other";
    EXPECT_FALSE(record.contains(QStringLiteral("senderMessage")));

    const QString sendMail = QStringLiteral("sendMailsToReceivers");
    // Four attempts in a fixed order: ann without the sender's token, eve with it, ann with it,
    // and ann once more. Just the third may write a mail, which the outbox count below confirms.
    EXPECT_EQ(calls.call(sendMail, {{QStringLiteral("mail"), ann}, {QStringLiteral("objectID"), id}}),
              QStringLiteral("Only the sender of a share may have it announced."));
    EXPECT_EQ(calls.call(sendMail, {{QStringLiteral("mail"), eve}, {QStringLiteral("objectID"), id}}, token),
              notReceiver)
        << "no mail to an address outside the share";
    EXPECT_TRUE(
        calls.call(sendMail, {{QStringLiteral("mail"), ann}, {QStringLiteral("objectID"), id}}, token).isEmpty());
    EXPECT_EQ(calls.call(sendMail, {{QStringLiteral("mail"), ann}, {QStringLiteral("objectID"), id}}, token),
              QStringLiteral("A mail has already been sent to this address for this share."));
    // An assertion that ends the test, because first() on the next line needs a list that is not
    // empty.
    ASSERT_EQ(backend.mails().size(), 1);
    const OutboxMail mail = OutboxMail::read(backend.mails().first());
    // The carriage return and the line feed each turned into a space, hence the two spaces before
    // "Bcc", which is now ordinary subject text.
    EXPECT_EQ(mail.subject, QStringLiteral("Bob shares  Bcc: eve@example.org")) << "one line, in one header";
    EXPECT_TRUE(mail.html.contains(QStringLiteral("<p>&lt;p&gt;hello&lt;/p&gt;</p>"))) << "the message is text";

    const QJsonObject served = record.value(QStringLiteral("qvis")).toObject();
    // The limit of two downloads is spent by successes. Eve's attempt and the one without a proof
    // are refused for their own reasons first; had they counted, ann's first proper download would
    // already have been over the limit. Instead two go through and the third is turned away.
    EXPECT_EQ(calls.download(served, id, eve, proof), notReceiver);
    EXPECT_EQ(calls.download(served, id, ann, {}), QStringLiteral("The access key of the share is needed."));
    QByteArray bytes;
    EXPECT_TRUE(calls.download(served, id, ann, proof, &bytes).isEmpty());
    EXPECT_EQ(bytes, QByteArray("package bytes"));
    EXPECT_TRUE(calls.download(served, id, ann, proof).isEmpty());
    EXPECT_EQ(calls.download(served, id, ann, proof), QStringLiteral("Too many requests. Please try again later."));
}

// A share of ann@example.org made through `calls`; answers its id and the sender's token.
std::pair<QString, QString> makeShare(Calls& calls, qint64 timeToLive = 60) {
    // A package belongs to one share, so each call uploads its own. The checks here are EXPECT
    // because a googletest ASSERT needs a function returning void; after a failure the caller gets
    // empty strings.
    const auto [file, uploadError] = calls.upload("package bytes");
    EXPECT_TRUE(uploadError.isEmpty()) << uploadError.toStdString();
    QJsonObject fields = shareFields(file);
    fields.insert(QStringLiteral("timeToLive"), timeToLive);
    const auto [created, saveError] = calls.save(fields);
    EXPECT_TRUE(saveError.isEmpty()) << saveError.toStdString();
    return {created.value(QStringLiteral("objectId")).toString(),
            created.value(QStringLiteral("senderToken")).toString()};
}

// The share allows ten wrong proofs in total, whichever request carries them. Nine are spent in
// the loop, a right proof is slipped in, and the tenth, on a download, destroys the share.
TEST(BackendRules, WrongProofsOfTheKeyAreCountedAndTheTenthDestroysTheShare) {
    BackendProcess backend;
    ASSERT_TRUE(backend.isRunning()) << backend.errorOutput().toStdString();
    Calls calls(at(backend.address()));
    const auto [id, token] = makeShare(calls);
    const QString ann = QStringLiteral("ann@example.org");
    const QJsonObject params{{QStringLiteral("objectID"), id}, {QStringLiteral("mail"), ann}};
    const QString right = BackendClient::accessProof(kKey, kSalt);
    const QString wrong = BackendClient::accessProof(QStringLiteral("000000"), kSalt);
    // The file object is built up front with the right proof, since the id is not given out
    // without it. That fetch costs no try, as the loop's first answer still says nine are left.
    const QJsonObject file{
        {QStringLiteral("__type"), QStringLiteral("File")},
        {QStringLiteral("id"),
         calls.fetch(id, ann, right).first.value(QStringLiteral("qvis")).toObject().value(QStringLiteral("id"))}};

    // Holding the link is not enough: every road past the share's existence wants the proof.
    const QString needed = QStringLiteral("The access key of the share is needed.");
    // Leaving the proof out is not the same as giving a wrong one: these requests are answered
    // without lowering the count, which the loop would otherwise show as one less.
    EXPECT_EQ(calls.call(QStringLiteral("confirmImport"), params), needed);
    EXPECT_EQ(calls.download(file, id, ann, {}), needed);
    const auto [available, availableError] = calls.answer(QStringLiteral("isReceiverValid"), params);
    EXPECT_TRUE(availableError.isEmpty());
    EXPECT_EQ(available, QJsonValue(true)) << "without a proof, only whether the share may be read";

    // Wrong proofs on any road count for the share, and each answer tells the tries left.
    const std::function<std::pair<QJsonValue, QString>()> roads[] = {
        [&] { return calls.answer(QStringLiteral("isReceiverValid"), params, {}, wrong); },
        [&] { return calls.answer(QStringLiteral("confirmImport"), params, {}, wrong); },
        [&] {
            // fetch() yields an object while the other two roads yield a value, so the pair is
            // rebuilt to fit the common function type.
            const auto [answer, error] = calls.fetch(id, ann, wrong);
            return std::pair<QJsonValue, QString>(answer, error);
        },
    };
    for (int attempt = 1; attempt <= 9; ++attempt) {
        SCOPED_TRACE(attempt);
        // The remainder rotates the roads: attempt 1 is confirmImport, 2 is the fetch, 3 is
        // isReceiverValid, and so on, three times each. A count kept per road would say 9 again at
        // attempt 2, where 8 is expected.
        const auto [answer, error] = roads[attempt % 3]();
        // A missing triesLeft reads as -1, which matches none of the expected values 9 down to 1.
        EXPECT_EQ(answer.toObject().value(QStringLiteral("triesLeft")).toInt(-1), 10 - attempt);
        EXPECT_EQ(error, attempt == 9
                             ? QStringLiteral("The access key is wrong. 1 try is left.")
                             : QStringLiteral("The access key is wrong. %1 tries are left.").arg(10 - attempt));
    }
    // Done between the ninth and tenth wrong proof on purpose: a right proof must not set the
    // count back, or the download below would report tries left instead of destroying the share.
    EXPECT_TRUE(calls.call(QStringLiteral("isReceiverValid"), params, {}, right).isEmpty())
        << "the right key still opens the share";
    EXPECT_EQ(calls.download(file, id, ann, wrong),
              QStringLiteral("The share was destroyed after too many wrong access keys."));
    // The record outlives its package, so even the right key is told that the items are gone, not
    // that the share is unknown.
    EXPECT_EQ(calls.call(QStringLiteral("isReceiverValid"), params, {}, right),
              QStringLiteral("Items have already been downloaded or were destructed and are not available anymore."));
    EXPECT_TRUE(QDir(QDir(backend.dataDir()).filePath(QStringLiteral("files"))).isEmpty()) << "the package is gone";
}

// Three failed fetches spend the whole limit. The fourth request takes another road and another
// mail address and is still refused, so both roads share one count and changing the address does
// not start a new one.
TEST(BackendRules, LookupsAreLimitedPerClient) {
    BackendProcess backend({QStringLiteral("--lookups-per-hour"), QStringLiteral("3")});
    ASSERT_TRUE(backend.isRunning()) << backend.errorOutput().toStdString();
    Calls calls(at(backend.address()));
    const QString guess = QStringLiteral("Zz9Zz9Zz9Z");
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(calls.fetch(guess, QStringLiteral("ann@example.org")).second,
                  QStringLiteral("This share does not exist or is not addressed to you."));
    EXPECT_EQ(calls.call(QStringLiteral("isReceiverValid"),
                         {{QStringLiteral("objectID"), guess}, {QStringLiteral("mail"), QStringLiteral("a@b.org")}}),
              QStringLiteral("Too many requests. Please try again later."));
}

// The fields the server keeps for a share, read from its database.
QJsonObject storedFields(const QString& dataDir, const QString& id) {
    // Opened read-only because a server may be running on the same file. A database that cannot be
    // opened and an id without a row both give an empty object, which the housekeeping test uses
    // to see that a record is gone.
    sqlite3* db = nullptr;
    QJsonObject fields;
    if (sqlite3_open_v2(QDir(dataDir).filePath(QStringLiteral("backend.sqlite")).toUtf8().constData(), &db,
                        SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, "SELECT fields FROM shares WHERE id = ?", -1, &st, nullptr);
        const QByteArray key = id.toUtf8();
        // SQLITE_TRANSIENT has SQLite take its own copy of the id, so the binding does not depend
        // on the life of `key`.
        sqlite3_bind_text(st, 1, key.constData(), int(key.size()), SQLITE_TRANSIENT);
        if (sqlite3_step(st) == SQLITE_ROW)
            fields = QJsonDocument::fromJson(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))).object();
        // The text of the column lives no longer than the statement, so it has been parsed before
        // this. The statement in turn has to be finalized before the close, as sqlite3_close
        // refuses a connection that still has one.
        sqlite3_finalize(st);
    }
    // Outside the condition because sqlite3_open_v2 can leave a handle to release even when it
    // fails; closing a null handle does nothing.
    sqlite3_close(db);
    return fields;
}

// Three servers run one after another on the same folder, with the clock moved on between them by
// an option instead of by waiting. The folder belongs to the test, not to a BackendProcess, so it
// outlasts each server.
TEST(BackendRules, HousekeepingDeletesWhatNoLongerServesAndKeepsNoSecrets) {
    QTemporaryDir data;
    QString id;
    QString token;
    {
        BackendProcess backend({}, data.path());
        ASSERT_TRUE(backend.isRunning()) << backend.errorOutput().toStdString();
        Calls calls(at(backend.address()));
        // This upload stays without a share, so that the two-hour step has something to delete
        // while the shared package next to it must survive.
        ASSERT_TRUE(calls.upload("never shared").second.isEmpty());
        // std::tie fills the variables declared outside the block, since id and token are needed
        // after this server has stopped. The lifetime is longer than makeShare's default, as the
        // share has to be there still at the two-hour step.
        std::tie(id, token) = makeShare(calls, 1440);
        ASSERT_EQ(QDir(data.filePath(QStringLiteral("files"))).entryList(QDir::Files).size(), 2);
        EXPECT_TRUE(
            calls
                .call(QStringLiteral("sendMailsToReceivers"),
                      {{QStringLiteral("mail"), QStringLiteral("ann@example.org")}, {QStringLiteral("objectID"), id}},
                      token)
                .isEmpty());
        EXPECT_EQ(backend.mails().size(), 1);
        // Once every receiver has the mail, the message (which may carry the key) is not kept.
        const QJsonObject fields = storedFields(data.path(), id);
        // The salt is checked first because storedFields() answers an empty object when it finds
        // nothing, and the absence of the message would then prove nothing.
        EXPECT_TRUE(fields.contains(QStringLiteral("salt")));
        EXPECT_FALSE(fields.contains(QStringLiteral("senderMessage")));
    }
    // The pattern also takes in journal files that SQLite may keep beside the database, where a
    // value could linger. The server was stopped at the end of the block above, so nothing is
    // being written while these are read.
    for (const QString& name : QDir(data.path()).entryList({QStringLiteral("backend.sqlite*")})) {
        QFile file(QDir(data.path()).filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_FALSE(file.readAll().contains(token.toLatin1())) << "the sender's token is stored as a hash";
    }

    // Two hours on: the upload no share took is gone; the share, its package and its mail stay.
    {
        BackendProcess later({QStringLiteral("--clock-offset"), QStringLiteral("7200")}, data.path());
        ASSERT_TRUE(later.isRunning()) << later.errorOutput().toStdString();
        // Read right after the start with no further wait, so the housekeeping has to be finished
        // by the time isRunning() holds. Of the two files counted earlier, the shared package is
        // the one that remains.
        EXPECT_EQ(QDir(data.filePath(QStringLiteral("files"))).entryList(QDir::Files).size(), 1);
        EXPECT_EQ(later.mails().size(), 1);
        EXPECT_FALSE(storedFields(data.path(), id).isEmpty());
    }
    // Forty days on: the expired share's record, its rows and the old mail are gone too.
    BackendProcess muchLater({QStringLiteral("--clock-offset"), QString::number(40 * 24 * 3600)}, data.path());
    ASSERT_TRUE(muchLater.isRunning()) << muchLater.errorOutput().toStdString();
    // The offset counts from the real time, not from the previous server's: 40 * 24 * 3600 is
    // 3456000 seconds. By then the package, the mail and the database row have to be gone, which
    // are the three things checked here.
    EXPECT_TRUE(QDir(data.filePath(QStringLiteral("files"))).entryList(QDir::Files).isEmpty());
    EXPECT_TRUE(muchLater.mails().isEmpty());
    EXPECT_TRUE(storedFields(data.path(), id).isEmpty());
}

// Two shares are mailed, one through a template placed in the data folder and one through the
// built-in text, both with markup in the sender's fields. They also use up the receiver's two
// mails of the day, which the last part of the test relies on.
TEST(BackendRules, TheServerWritesTheMailFromItsTemplateWithTheSendersTextEscaped) {
    QTemporaryDir data;
    ASSERT_TRUE(QDir(data.path()).mkpath(QStringLiteral("templates")));
    QFile templateFile(data.filePath(QStringLiteral("templates/tmplFR0001.html")));
    ASSERT_TRUE(templateFile.open(QIODevice::WriteOnly));
    templateFile.write("<p>{{message}}</p><a href='{{link}}'>ouvrir</a> {{senderName}} {{lifetime}} [{{accessKey}}]");
    // Closing writes out what QFile still buffers, so the server started next finds the whole
    // template.
    templateFile.close();
    BackendProcess backend({QStringLiteral("--mails-per-receiver-per-day"), QStringLiteral("2")}, data.path());
    ASSERT_TRUE(backend.isRunning()) << backend.errorOutput().toStdString();
    Calls calls(at(backend.address()));
    const QString ann = QStringLiteral("ann@example.org");

    // `expected` holds %1 where the id of the share belongs, as that is known only after the save.
    // The first case keeps {{link}} from the message as plain text: placeholders are filled once,
    // and text put in by a sender is not searched again. The line break of the message comes out
    // as <br>, and with security 1 the key's place stays empty.
    struct Case {
        const char* name;
        QString language;
        int security;
        QString expected; // the whole body, or a part of the built-in one
    };
    const Case cases[] = {
        {"operator's template", QStringLiteral("tmplFR0001"), 1,
         QStringLiteral("<p>&lt;script&gt;x&lt;/script&gt;{{link}}<br>&lt;a href=&#39;http://evil&#39;&gt;</p>"
                        "<a href='quivern://sharing/import?objectId=%1&mail=ann%40example.org'>ouvrir</a> "
                        "&lt;b&gt;Bob&lt;/b&gt; 1 &lt;hour&gt; []")},
        {"built-in template, key in the mail", QStringLiteral("noTemplate"), 0,
         QStringLiteral("<a href='quivern://sharing/import?objectId=%1&mail=ann%40example.org&accessKey=246810'")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto [file, uploadError] = calls.upload("package bytes");
        QJsonObject fields = shareFields(file);
        fields.insert(QStringLiteral("senderMessage"),
                      QStringLiteral("<script>x</script>{{link}}\n<a href='http://evil'>"));
        fields.insert(QStringLiteral("senderName"), QStringLiteral("<b>Bob</b>"));
        fields.insert(QStringLiteral("displayLifetime"), QStringLiteral("1 <hour>"));
        fields.insert(QStringLiteral("language"), c.language);
        fields.insert(QStringLiteral("security"), c.security);
        // The key is sent along just for the case whose mail has to contain it; the other case's
        // template shows an empty pair of brackets in its place.
        if (c.security == 0)
            fields.insert(QStringLiteral("accessKey"), kKey);
        const auto [created, saveError] = calls.save(fields);
        ASSERT_TRUE(saveError.isEmpty()) << saveError.toStdString();
        const QString id = created.value(QStringLiteral("objectId")).toString();
        ASSERT_TRUE(calls
                        .call(QStringLiteral("sendMailsToReceivers"),
                              {{QStringLiteral("mail"), ann}, {QStringLiteral("objectID"), id}},
                              created.value(QStringLiteral("senderToken")).toString())
                        .isEmpty());
        QString html;
        // The outbox collects the mails of both rounds, and a mail's path contains the id of its
        // share, so the id picks this round's.
        for (const QString& path : backend.mails())
            if (path.contains(id))
                html = OutboxMail::read(path).html;
        // The expected link also contains %40, which QString::arg could take for a place marker.
        // It replaces the lowest numbered marker, here %1, and a single call therefore leaves %40
        // as it is.
        const QString expected = c.expected.arg(id);
        if (c.language == QLatin1String("tmplFR0001"))
            EXPECT_EQ(html, expected);
        else
            EXPECT_TRUE(html.contains(expected)) << html.toStdString();
        EXPECT_FALSE(storedFields(data.path(), id).contains(QStringLiteral("accessKey")))
            << "the key is not kept once the mail is written";
    }

    // A receiver gets at most the day's mails, whoever asks.
    const auto [file, uploadError] = calls.upload("package bytes");
    // A new share, so the rule of one mail per address and share cannot be what refuses it. The
    // two rounds above already gave ann her two mails of the day, and this is the third.
    const auto [created, saveError] = calls.save(shareFields(file));
    EXPECT_EQ(calls.call(QStringLiteral("sendMailsToReceivers"),
                         {{QStringLiteral("mail"), ann},
                          {QStringLiteral("objectID"), created.value(QStringLiteral("objectId")).toString()}},
                         created.value(QStringLiteral("senderToken")).toString()),
              QStringLiteral("Too many requests. Please try again later."));
}

// No backend runs here: a canned server holds its answer back for longer than the client's 200 ms.
// The client has to end the call by itself and report it through the usual callback, as an error
// text.
TEST(BackendRules, AClientGivesUpOnASilentBackend) {
    CannedHttpServer silent([](const QString&) { return CannedHttpServer::Page{200, "{}", "application/json", 5000}; });
    BackendClient::Config config = at(silent.address());
    config.timeoutMs = 200;
    Calls calls(config);
    EXPECT_EQ(calls.call(QStringLiteral("isReceiverValid"), {{QStringLiteral("objectID"), QStringLiteral("x")}}),
              QStringLiteral("The sharing service did not answer in time."));
}

// The first argument list lacks the data folder, the second has one but an address that cannot be
// used. QProcess is used directly because the exit code and the empty standard output are what is
// being tested.
TEST(BackendRules, RefusesToStartWithoutItsDataFolderOrAnAddress) {
    for (const QStringList& arguments : {QStringList{QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0")},
                                         QStringList{QStringLiteral("--listen"), QStringLiteral("nowhere"),
                                                     QStringLiteral("--data"), QStringLiteral("/tmp")}}) {
        QProcess process;
        process.start(BackendProcess::executable(), arguments);
        ASSERT_TRUE(process.waitForFinished(5000));
        EXPECT_EQ(process.exitCode(), 2);
        EXPECT_TRUE(process.readAllStandardOutput().isEmpty());
    }
}

} // namespace
