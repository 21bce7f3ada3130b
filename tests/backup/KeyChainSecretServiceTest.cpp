#include "backup/keychain/KeyChainModel.h"
#include "backup/keychain/LibsecretSource.h"
#include "model/ModelFixture.h"

#include "backup/KeyringSession.h"

#include <gtest/gtest.h>

namespace {

class KeyChainSecretServiceTest : public ModelFixture {};

// A private session bus with its own keyring, seeded with the command-line tool, read through the desktop's
// Secret Service: the import offers the web and FTP passwords and the Wi-Fi network, and makes their items.
TEST_F(KeyChainSecretServiceTest, ImportsSeededKeyring) {
    if (const QString missing = KeyringSession::missingTool(); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString() << " is not installed (scripts/setup.sh installs it)";
    KeyringSession keyring;
    const QString failure = keyring.start();
    ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();
    {
        KeyChainModel model(std::make_shared<LibsecretSource>());
        QStringList offered;
        for (const KeyChainTypePtr& group : model.types())
            for (const KeyChainObjectPtr& object : group->keyChainObjects()) {
                offered.append(group->uniqueID() + QLatin1Char(':') + object->cellTitle() + QLatin1Char(':') +
                               object->protocolCode());
                object->setSelected(true);
            }
        EXPECT_EQ(offered, (QStringList{QStringLiteral("1-web:Example:https"), QStringLiteral("2-FTP:Files:ftp"),
                                        QStringLiteral("5-WIFI:Home Net:")}));
        model.retrieveAllPassword();
        const CatICPtr category = model.saveSelectedKeyChain();
        ASSERT_TRUE(category);
        QHash<QString, ItemICPtr> byTitle;
        for (const ItemICPtr& item : category->itemICInCategory())
            byTitle.insert(item->title().value_or(QString()), item);
        ASSERT_EQ(byTitle.size(), 3);
        const auto value = [&](const char* title, const char* field) {
            const ItemICPtr item = byTitle.value(QString::fromUtf8(title));
            return item ? item->getValueForFieldName(QString::fromUtf8(field)).value_or(QString()) : QString();
        };
        EXPECT_EQ(value("Example", "Password"), QStringLiteral("s3cret;\"x\""));
        EXPECT_EQ(value("Example", "Url"), QStringLiteral("https://example.com/login"));
        EXPECT_EQ(value("Files", "Password"), QStringLiteral("files"));
        EXPECT_EQ(value("Home Net", "Network Name"), QStringLiteral("Home Net"));
        EXPECT_EQ(value("Home Net", "Password"), QStringLiteral("wireless"));
    }
    EXPECT_TRUE(keyring.stop());
}

// Secrets are read byte for byte, whatever their content type: one holding a NUL comes in whole; one that is not
// text makes no item and is listed with its reason. (The seeding tool stores at most 8 KB, so the size cap is
// tested with the fake source.)
TEST_F(KeyChainSecretServiceTest, SecretsThatAreNotPlainTextComeInExactOrAreLeftOut) {
    if (const QString missing = KeyringSession::missingTool(); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString() << " is not installed (scripts/setup.sh installs it)";
    KeyringSession keyring;
    const QString failure = keyring.start();
    ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();
    const QByteArray withNul("ab\0cd", 5);
    const struct {
        const char* label;
        QByteArray secret;
    } seeded[] = {
        {"Nul", withNul},
        {"Binary", QByteArray("\xFF\xFE\x00x", 4)},
    };
    for (const auto& entry : seeded)
        ASSERT_TRUE(keyring.storeNetworkPassword(QString::fromUtf8(entry.label), QStringLiteral("carol"),
                                                 QString::fromUtf8(entry.label).toLower() + QStringLiteral(".test"),
                                                 QStringLiteral("https"), entry.secret));
    {
        KeyChainModel model(std::make_shared<LibsecretSource>());
        for (const KeyChainTypePtr& group : model.types())
            for (const KeyChainObjectPtr& object : group->keyChainObjects())
                object->setSelected(object->accountName() == QLatin1String("carol"));
        ASSERT_EQ(model.selectedKeyChainObjects().size(), 2);
        model.retrieveAllPassword();
        QString error;
        const CatICPtr category = model.saveSelectedKeyChain(&error);
        ASSERT_TRUE(category) << error.toStdString();
        const QList<ItemICPtr> items = category->itemICInCategory();
        ASSERT_EQ(items.size(), 1);
        EXPECT_EQ(items.first()->title(), QStringLiteral("Nul"));
        EXPECT_EQ(items.first()->getValueForFieldName(QStringLiteral("Password")).value_or(QString()).toUtf8(),
                  withNul);
        const QList<KeyChainObjectPtr> left = model.notImportableObjects();
        ASSERT_EQ(left.size(), 1);
        EXPECT_EQ(left.first()->notImportableDescription(),
                  QStringLiteral("Binary (carol): its password holds bytes that are not text"));
    }
    EXPECT_TRUE(keyring.stop());
}

} // namespace
