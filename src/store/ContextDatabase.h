#pragma once

#include <QString>

#include <memory>

class RecordStore;

// The few things the registry does with a store's database: make its context for a data model, add the database
// file (safe to call on a background thread), save it and count its items.
namespace ContextDatabase {
[[nodiscard]] std::shared_ptr<RecordStore> makeContext(const QString& modelName);
[[nodiscard]] bool addPersistentStore(RecordStore& context, const QString& path, QString* error);
[[nodiscard]] bool save(RecordStore& context, QString* error);
[[nodiscard]] bool hasChanges(const RecordStore& context);
[[nodiscard]] qint64 itemCount(RecordStore& context);
} // namespace ContextDatabase
