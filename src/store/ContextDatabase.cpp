/*
 * Makes a context for a data model and marks it open once its file could be opened for reading and
 * writing. save answers with that open flag, so addPersistentStore has to succeed first.
 */
#include "store/ContextDatabase.h"

#include <QFile>
#include <QFileInfo>

// Stand-in until the record store lands: a context that only checks it can create its database file.
class RecordStore {
public:
    QString model;
    QString path;
    bool open = false;
};

namespace ContextDatabase {

std::shared_ptr<RecordStore> makeContext(const QString& modelName) {
    auto context = std::make_shared<RecordStore>();
    context->model = modelName;
    return context;
}

bool addPersistentStore(RecordStore& context, const QString& path, QString* error) {
    QFile file(path);
    // ReadWrite creates a missing file. The QFile closes it on return, so only the path and the
    // flag stay in the context.
    if (QFileInfo(path).isDir() || !file.open(QIODevice::ReadWrite)) {
        if (error)
            *error = QStringLiteral("The database %1 cannot be opened.").arg(path);
        return false;
    }
    context.path = path;
    context.open = true;
    return true;
}

bool save(RecordStore& context, QString* error) {
    // The text is written only on failure and only if the caller passed a pointer.
    if (!context.open && error)
        *error = QStringLiteral("The database is not open.");
    return context.open;
}

bool hasChanges(const RecordStore&) {
    return false;
}

qint64 itemCount(RecordStore&) {
    return 0;
}

} // namespace ContextDatabase
