#include "BackendProcess.h"
#include "CannedHttpServer.h"
#include "SharingTestDoubles.h"

#include "common/TestSupport.h"
#include "sharing/BackendClient.h"

#include <QJsonArray>
#include <QUuid>

#include <gtest/gtest.h>

using testsupport::waitUntil;

namespace {

// Calls of the backend client, waited for.
class Calls {
public:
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
    std::pair<QJsonObject, QString> fetch(const QString& id, const QString& mail, const QString& proof = {}) {
        return wait([&](const BackendClient::ObjectAnswer& done) {
            client_.fetchRecord(QStringLiteral("SenderRequest"), id, mail, done, proof);
        });
    }
    // The function's result (or the error object) and the error text.
    std::pair<QJsonValue, QString> answer(const QString& name, const QJsonObject& params, const QString& token = {},
                                          const QString& proof = {}) {
        const auto [object, error] = wait([&](const BackendClient::ObjectAnswer& done) {
            client_.callFunction(
                name, params,
                [done](const QJsonValue& v, const QString& e) {
                    done({{QStringLiteral("v"), v}}, e);
                },
                token, proof);
        });
        return {object.value(QStringLiteral("v")), error};
    }
    QString call(const QString& name, const QJsonObject& params, const QString& token = {}, const QString& proof = {}) {
        return answer(name, params, token, proof).second;
    }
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

BackendClient::Config at(const QUrl& address, const QString& appId = {}, const QString& key = {}) {
    BackendClient::Config config;
    config.baseUrl = address;
    config.applicationId = appId;
    config.clientKey = key;
    return config;
}

const QString kSalt = QStringLiteral("5F1C3E2A-9B7D-4C1E-8A2F-0D6B3E9C7A41");
const QString kKey = QStringLiteral("246810");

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

TEST(BackendRules, ApplicationIdentityIsRequiredWhenConfigured) {
    BackendProcess backend(
        {QStringLiteral("--app-id"), QStringLiteral("app-1"), QStringLiteral("--client-key"), QStringLiteral("key-1")});
    ASSERT_TRUE(backend.isRunning()) << backend.errorOutput().toStdString();
    Calls anonymous(at(backend.address()));
    EXPECT_EQ(anonymous.upload("x").second, QStringLiteral("Unknown application."));
    Calls identified(at(backend.address(), QStringLiteral("app-1"), QStringLiteral("key-1")));
    EXPECT_TRUE(identified.upload("x").second.isEmpty());
}

TEST(BackendRules, RecordsAreCheckedAndOnlyReceiversAndTheSenderAreServed) {
    BackendProcess backend({QStringLiteral("--downloads-per-hour"), QStringLiteral("2")});
    ASSERT_TRUE(backend.isRunning()) << backend.errorOutput().toStdString();
    Calls calls(at(backend.address()));
    const auto [file, uploadError] = calls.upload("package bytes");
    ASSERT_TRUE(uploadError.isEmpty()) << uploadError.toStdString();

    // Fields the server refuses.
    const struct {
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
        QJsonObject fields = shareFields(file);
        fields.insert(QString::fromLatin1(r.key), r.value);
        EXPECT_TRUE(calls.save(fields).second.startsWith(QStringLiteral("The share record is not valid"))) << r.key;
    }

    const auto [created, saveError] = calls.save(shareFields(file));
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
    EXPECT_EQ(calls.fetch(id, eve).second, notReceiver);
    EXPECT_EQ(calls.fetch(QStringLiteral("Zz9Zz9Zz9Z"), ann).second, notReceiver);
    // Without the key's proof a link holder learns the salt and that the package is there, nothing more.
    const auto [bare, bareError] = calls.fetch(id, ann);
    ASSERT_TRUE(bareError.isEmpty());
    EXPECT_EQ(bare.value(QStringLiteral("salt")).toString(), kSalt);
    EXPECT_EQ(bare.value(QStringLiteral("qvis")).toObject().value(QStringLiteral("__type")), QStringLiteral("File"));
    EXPECT_FALSE(bare.value(QStringLiteral("qvis")).toObject().contains(QStringLiteral("id")));
    EXPECT_FALSE(bare.contains(QStringLiteral("senderName")));
    const auto [record, fetchError] = calls.fetch(id, ann, proof);
    ASSERT_TRUE(fetchError.isEmpty());
    EXPECT_EQ(record.value(QStringLiteral("senderName")), QStringLiteral("Bob"));
    EXPECT_FALSE(record.contains(QStringLiteral("receiversMails"))) << "receivers do not see each other";
    EXPECT_FALSE(record.contains(QStringLiteral("senderMessage")));

    const QString sendMail = QStringLiteral("sendMailsToReceivers");
    EXPECT_EQ(calls.call(sendMail, {{QStringLiteral("mail"), ann}, {QStringLiteral("objectID"), id}}),
              QStringLiteral("Only the sender of a share may have it announced."));
    EXPECT_EQ(calls.call(sendMail, {{QStringLiteral("mail"), eve}, {QStringLiteral("objectID"), id}}, token),
              notReceiver)
        << "no mail to an address outside the share";
    EXPECT_TRUE(
        calls.call(sendMail, {{QStringLiteral("mail"), ann}, {QStringLiteral("objectID"), id}}, token).isEmpty());
    EXPECT_EQ(calls.call(sendMail, {{QStringLiteral("mail"), ann}, {QStringLiteral("objectID"), id}}, token),
              QStringLiteral("A mail has already been sent to this address for this share."));
    ASSERT_EQ(backend.mails().size(), 1);
    const OutboxMail mail = OutboxMail::read(backend.mails().first());
    EXPECT_EQ(mail.subject, QStringLiteral("Bob shares\r\nBcc: eve@example.org")) << "kept inside one encoded header";
    EXPECT_EQ(mail.html, QStringLiteral("<p>hello</p>"));

    const QJsonObject served = record.value(QStringLiteral("qvis")).toObject();
    EXPECT_EQ(calls.download(served, id, eve, proof), notReceiver);
    EXPECT_EQ(calls.download(served, id, ann, {}), QStringLiteral("The access key of the share is needed."));
    QByteArray bytes;
    EXPECT_TRUE(calls.download(served, id, ann, proof, &bytes).isEmpty());
    EXPECT_EQ(bytes, QByteArray("package bytes"));
    EXPECT_TRUE(calls.download(served, id, ann, proof).isEmpty());
    EXPECT_EQ(calls.download(served, id, ann, proof), QStringLiteral("Too many requests. Please try again later."));
}

TEST(BackendRules, AClientGivesUpOnASilentBackend) {
    CannedHttpServer silent([](const QString&) { return CannedHttpServer::Page{200, "{}", "application/json", 5000}; });
    BackendClient::Config config = at(silent.address());
    config.timeoutMs = 200;
    Calls calls(config);
    EXPECT_EQ(calls.call(QStringLiteral("isReceiverValid"), {{QStringLiteral("objectID"), QStringLiteral("x")}}),
              QStringLiteral("The sharing service did not answer in time."));
}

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
