#pragma once

#include "store/records/AttributeCipher.h"
#include "store/records/ManagedObjectContext.h"
#include "store/records/RecordStore.h"

#include <QFile>
#include <QMap>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace storetest {

// A store of the user model in its own temporary directory, with a main-queue context.
struct TempStore {
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("UserQuiVern.sqlite"));
    std::shared_ptr<RecordStore> store = std::make_shared<RecordStore>(ManagedObjectModel::userModel());
    std::shared_ptr<ManagedObjectContext> context;

    TempStore() {
        QString error;
        EXPECT_TRUE(store->open(path, &error)) << error.toStdString();
        context = ManagedObjectContext::create(store);
    }

    // A second, independent view of the same file (what another launch would read).
    std::shared_ptr<ManagedObjectContext> reopen() const {
        auto other = std::make_shared<RecordStore>(ManagedObjectModel::userModel());
        EXPECT_TRUE(other->open(path));
        return ManagedObjectContext::create(other);
    }

    QByteArray fileBytes() const {
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return f.readAll();
    }
};

// The item entity and its key, which most store tests make records of.
inline const QString kItem = QStringLiteral("ITEM");
inline const QString kId = QStringLiteral("ITEM_ID");

inline QList<ManagedObjectPtr> fetch(const std::shared_ptr<ManagedObjectContext>& context,
                                     const FetchRequest& request) {
    QString error;
    const auto result = context->executeFetchRequest(request, &error);
    EXPECT_TRUE(result.has_value()) << error.toStdString();
    return result.value_or(QList<ManagedObjectPtr>());
}

inline QList<ManagedObjectPtr> fetch(const std::shared_ptr<ManagedObjectContext>& context, const QString& entity,
                                     const Predicate& predicate = Predicate(), const QList<SortDescriptor>& sort = {}) {
    return fetch(context, FetchRequest{entity, predicate, sort});
}

inline qint64 count(const std::shared_ptr<ManagedObjectContext>& context, const QString& entity,
                    const Predicate& predicate = Predicate()) {
    QString error;
    const auto result = context->countForFetchRequest({entity, predicate, {}}, &error);
    EXPECT_TRUE(result.has_value()) << error.toStdString();
    return result.value_or(-1);
}

// A stand-in for the data-key cipher: reversible, keyed by the device reference, and with a set of devices
// whose key is "loaded".
class FakeCipher : public AttributeCipher {
public:
    QMap<QString, char> keys{{QStringLiteral("DEVICE-A"), 0x21}, {QStringLiteral("TYYU-JWB"), 0x42}};

    std::optional<QByteArray> encryptText(const QString& text, const QString& deviceRef) override {
        if (text.isEmpty())
            return std::nullopt;
        QByteArray bytes = text.toUtf8();
        if (deviceRef.isNull())
            return bytes;
        if (!keys.contains(deviceRef))
            return std::nullopt;
        for (char& c : bytes)
            c = static_cast<char>(c ^ keys.value(deviceRef));
        return bytes.prepend('#');
    }
    std::optional<QString> decryptText(const QByteArray& data, const QString& deviceRef) override {
        if (data.isEmpty())
            return std::nullopt;
        if (deviceRef.isNull())
            return QString::fromUtf8(data);
        if (!keys.contains(deviceRef) || !data.startsWith('#'))
            return std::nullopt;
        QByteArray bytes = data.mid(1);
        for (char& c : bytes)
            c = static_cast<char>(c ^ keys.value(deviceRef));
        return QString::fromUtf8(bytes);
    }
};

// Installs a cipher for the lifetime of a test.
struct ScopedCipher {
    explicit ScopedCipher(AttributeCipher* cipher) { AttributeCipher::setCurrent(cipher); }
    ~ScopedCipher() { AttributeCipher::setCurrent(nullptr); }
};

} // namespace storetest
