/*
 * Measures a passcode check against a saved keys file, and encryption of a buffer in memory. The
 * first needs a temporary home holding one random data key saved under the key derived from the
 * passcode; the second needs only a random key.
 */
#include "platform/Paths.h"
#include "platform/UserDefaults.h"
#include "store/crypto/Crypto.h"
#include "store/crypto/DataKeyFactory.h"
#include "store/files/EncFileManagement.h"
#include "store/crypto/MasterKeyManagement.h"
#include "store/crypto/PasswordUtility.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

// One passcode check: PBKDF2 with 10,000 iterations and one read of a small keys file.
static void BM_PasscodeCheck(benchmark::State& state) {
    QTemporaryDir home;
    Paths::setHome(home.path());
    UserDefaults::resetSharedInstance();
    const QString kind = QStringLiteral("LongPasswordController");
    const SecureBytes master = *MasterKeyManagement::generateKeyDataWithPassword(QStringLiteral("passcode"), kind);
    DataKeyTable keys;
    keys.emplace(QStringLiteral("5B1C0E9A-3D2F-4A61-9E7B-8C4D2F1A6E30"), DataKeyFactory::generateRandomKey());
    // The keys path is asked for after the home was set, so the file belongs to the temporary
    // home. The check below uses the same passcode and kind as the derivation above.
    if (!DataKeyFactory::sharedInstance().saveDataKeys(keys, master.view(), EncFileManagement::fileAppKeys()))
        state.SkipWithError("keys file not written");
    for (auto _ : state)
        benchmark::DoNotOptimize(PasswordUtility::isPasswordGood(QStringLiteral("passcode"), kind));
    UserDefaults::resetSharedInstance();
    Paths::setHome(QString());
}
BENCHMARK(BM_PasscodeCheck)->Unit(benchmark::kMillisecond);

// Encrypting 1 MiB in place (four chunks of 256 KiB).
static void BM_Encrypt1MiB(benchmark::State& state) {
    const QByteArray key = DataKeyFactory::generateRandomKey().view().toByteArray();
    const QByteArray plain(1 << 20, 'x');
    for (auto _ : state) {
        QByteArray data = plain;
        // QByteArray shares its buffer on copy. Detaching gives this pass its own 1 MiB and leaves
        // the plain text intact for the next; that copy is part of the measured time.
        data.detach();
        benchmark::DoNotOptimize(Crypto::encryptWithBinaryKey(data, key));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * plain.size());
}
BENCHMARK(BM_Encrypt1MiB)->Unit(benchmark::kMicrosecond);
