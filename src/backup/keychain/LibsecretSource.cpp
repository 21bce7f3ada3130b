#include "backup/keychain/LibsecretSource.h"

#include "platform/Log.h"

#include <QByteArray>
#include <QPair>

#include <algorithm>
#include <functional>

// glib names a structure member "signals", which Qt defines as a keyword.
#undef signals
#include <libsecret/secret.h>
#define signals Q_SIGNALS

namespace {

using Pairs = QList<QPair<QByteArray, QByteArray>>;

QString takeText(gchar* text) {
    QString result = QString::fromUtf8(text);
    g_free(text);
    return result;
}

QString attribute(GHashTable* attributes, const char* name) {
    return QString::fromUtf8(static_cast<const char*>(g_hash_table_lookup(attributes, name)));
}

void logError(const char* what, GError* error) {
    QV_LOG(
        QStringLiteral("%1: %2").arg(QString::fromUtf8(what), error ? QString::fromUtf8(error->message) : QString()));
    g_clear_error(&error);
}

QString objectPath(SecretItem* item) {
    return QString::fromUtf8(g_dbus_proxy_get_object_path(G_DBUS_PROXY(item)));
}

} // namespace

struct LibsecretSource::Private {
    SecretService* service = nullptr;

    // The service, connected on first need; nothing when there is no Secret Service on the session bus.
    SecretService* connect() {
        if (!service) {
            GError* error = nullptr;
            // A connection of its own rather than the process-wide one, which stays tied to the bus it first met.
            service =
                secret_service_open_sync(SECRET_TYPE_SERVICE, nullptr, SECRET_SERVICE_OPEN_SESSION, nullptr, &error);
            if (!service) {
                logError("no Secret Service", error);
                return nullptr;
            }
            // A session bus that goes away must end the import, not the application.
            g_dbus_connection_set_exit_on_close(g_dbus_proxy_get_connection(G_DBUS_PROXY(service)), FALSE);
        }
        return service;
    }

    // Visits every item whose attributes hold these pairs, locked or not; false when the search failed.
    bool search(const Pairs& pairs, const std::function<void(SecretItem*, GHashTable*)>& visit) {
        SecretService* secrets = connect();
        if (!secrets)
            return false;
        GHashTable* query = g_hash_table_new(g_str_hash, g_str_equal);
        for (const auto& pair : pairs)
            g_hash_table_insert(query, const_cast<char*>(pair.first.constData()),
                                const_cast<char*>(pair.second.constData()));
        GError* error = nullptr;
        GList* items = secret_service_search_sync(secrets, nullptr, query, SECRET_SEARCH_ALL, nullptr, &error);
        g_hash_table_unref(query);
        if (error) {
            logError("search failed", error);
            return false;
        }
        for (GList* node = items; node; node = node->next) {
            auto* item = static_cast<SecretItem*>(node->data);
            GHashTable* attributes = secret_item_get_attributes(item);
            visit(item, attributes);
            g_hash_table_unref(attributes);
        }
        g_list_free_full(items, g_object_unref);
        return true;
    }

    std::optional<QList<Entry>> list(const Pairs& pairs, const std::function<Entry(SecretItem*, GHashTable*)>& make) {
        QList<Entry> entries;
        const bool searched = search(pairs, [&](SecretItem* item, GHashTable* attributes) {
            Entry entry = make(item, attributes);
            entry.reference = objectPath(item);
            entry.modified = QDateTime::fromSecsSinceEpoch(static_cast<qint64>(secret_item_get_modified(item)));
            entry.locked = secret_item_get_locked(item) != FALSE;
            entries.append(entry);
        });
        return searched ? std::optional(entries) : std::nullopt;
    }
};

namespace {

Pairs networkQuery() {
    return {{"xdg:schema", LibsecretSource::kNetworkSchema.toUtf8()}};
}

Pairs wirelessQuery() {
    return {{"xdg:schema", LibsecretSource::kConnectionSchema.toUtf8()},
            {"setting-name", LibsecretSource::kWirelessSetting.toUtf8()}};
}

} // namespace

LibsecretSource::LibsecretSource() : d_(std::make_unique<Private>()) {}

LibsecretSource::~LibsecretSource() {
    if (d_->service)
        g_object_unref(d_->service);
}

std::optional<QList<SecretSource::Entry>> LibsecretSource::internetPasswords() {
    return d_->list(networkQuery(), [](SecretItem* item, GHashTable* attributes) {
        Entry entry;
        entry.label = takeText(secret_item_get_label(item));
        entry.account = attribute(attributes, "user");
        entry.server = attribute(attributes, "server");
        entry.path = attribute(attributes, "object");
        entry.protocol = attribute(attributes, "protocol").toLower();
        entry.securityDomain = attribute(attributes, "domain");
        return entry;
    });
}

std::optional<QList<SecretSource::Entry>> LibsecretSource::wifiPasswords() {
    return d_->list(wirelessQuery(), [](SecretItem* item, GHashTable*) {
        Entry entry;
        // The stored label is a technical text; the network's name titles the entry.
        entry.account = networkNameFromLabel(takeText(secret_item_get_label(item)));
        entry.label = entry.account;
        return entry;
    });
}

std::optional<QByteArray> LibsecretSource::secretFor(const Entry& entry) {
    if (entry.reference.isEmpty())
        return std::nullopt;
    Pairs query = entry.protocol.isEmpty() ? wirelessQuery() : networkQuery();
    if (!entry.protocol.isEmpty())
        query += Pairs{{"user", entry.account.toUtf8()}, {"server", entry.server.toUtf8()}};
    std::optional<QByteArray> secret;
    (void)d_->search(query, [&](SecretItem* item, GHashTable*) {
        if (secret || objectPath(item) != entry.reference)
            return;
        // A locked item stays locked: its secret counts as refused.
        GError* error = nullptr;
        if (secret_item_get_locked(item)) {
            QV_LOG(QStringLiteral("the item is locked"));
        } else if (!secret_item_load_secret_sync(item, nullptr, &error)) {
            logError("secret refused", error);
        } else if (SecretValue* value = secret_item_get_secret(item)) {
            // The bytes with their length, whatever the content type says: a NUL or a byte that is not UTF-8 must
            // reach the import as it is, which decides what it can keep. One byte past the cap tells it is longer.
            gsize length = 0;
            const gchar* bytes = secret_value_get(value, &length);
            secret = QByteArray(bytes, static_cast<qsizetype>(std::min<gsize>(length, kMaxSecretBytes + 1)));
            secret_value_unref(value);
        }
    });
    return secret;
}

QString LibsecretSource::networkNameFromLabel(const QString& label) {
    static const QString prefix = QStringLiteral("Network secret for ");
    if (!label.startsWith(prefix))
        return label;
    QString rest = label.mid(prefix.size());
    // The last two components are the setting and the key; the name may itself hold "/".
    for (int i = 0; i < 2; ++i) {
        const qsizetype slash = rest.lastIndexOf(QLatin1Char('/'));
        if (slash < 0)
            return label;
        rest.truncate(slash);
    }
    return rest;
}
