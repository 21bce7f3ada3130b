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

} // namespace
