/*
 * Makes records from the client's answer for a path and gives cloud paths the letter case of the
 * store's tree. formatPath() folds the path first, then restores capitals by fixed rules:
 * contextKeys and synchInfo paths each have a rule of their own and return early, and other paths
 * go through the general one.
 */
#include "sync/dropbox/DbxFileInfo.h"

#include "sync/cloud/CloudFileSystem.h"

#include "platform/Log.h"

std::shared_ptr<DbxFileInfo> DbxFileInfo::make(CloudFileSystem& fileSystem, const QString& path) {
    CloudError error;
    std::optional<CloudEntryInfo> entry = fileSystem.fileInfo(path, &error);
    if (!entry) {
        QV_LOG(QStringLiteral("Error while opening %1 in DbxFileInfo : %2").arg(path, error.message));
        return nullptr;
    }
    return std::make_shared<DbxFileInfo>(std::move(*entry));
}

QString DbxFileInfo::path() const {
    return entry_.path.isEmpty() ? QStringLiteral("/") : formatPath(entry_.path);
}

QString DbxFileInfo::formatPath(const QString& path) {
    QString text = CloudPath::folded(path);
    if (text.contains(QLatin1String("contextkeys"))) {
        text.replace(QLatin1String("contextkeys"), QLatin1String("contextKeys"));
        // "/contextKeys/" has 13 characters, so from 14 on a name follows; without this test the
        // folder's own name would be raised. "/contextkeys/ab1.key" becomes
        // "/contextKeys/AB1.key".
        if (text.size() >= 14) {
            // Key files are named after a device id: its name in upper case, the extension as it is.
            const qsizetype nameStart = text.lastIndexOf(QLatin1Char('/')) + 1;
            const qsizetype dot = text.lastIndexOf(QLatin1Char('.'));
            // A dot ends the name only after its first character: ".key" is raised as a whole.
            const qsizetype nameEnd = dot > nameStart ? dot : text.size();
            text.replace(nameStart, nameEnd - nameStart, text.mid(nameStart, nameEnd - nameStart).toUpper());
        }
        return text;
    }
    // The first 11 characters, "/synchInfo/", and the last 11 stay as they are. Of 30 characters,
    // those at 11 to 18 are raised; of exactly 22, none.
    if (text.contains(QLatin1String("synchinfo"))) {
        text.replace(QLatin1String("synchinfo"), QLatin1String("synchInfo"));
        // Shorter paths keep only the folder's own name.
        if (text.size() >= 22)
            text.replace(11, text.size() - 22, text.mid(11, text.size() - 22).toUpper());
        return text;
    }
    text.replace(QLatin1String("rootuserdocument"), QLatin1String("RootUserDocument"));
    text.replace(QLatin1String("categoryicon"), QLatin1String("categoryIcon"));
    // "/", one character, "_" and the identifier that follows: the identifier in upper case.
    for (qsizetype at = text.indexOf(QLatin1Char('/')); at >= 0 && at + 2 < text.size();
         at = text.indexOf(QLatin1Char('/'), at + 1)) {
        // "/c_ab-12.txt" becomes "/c_AB-12.txt": raising stops at the dot, which is no letter,
        // digit or hyphen.
        if (text.at(at + 2) != QLatin1Char('_'))
            continue;
        for (qsizetype i = at + 3; i < text.size(); ++i) {
            const QChar c = text.at(i);
            if (!((c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
                  (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('-')))
                break;
            text[i] = c.toUpper();
        }
    }
    return text;
}
