/*
 * Holds a failure as domain, code and details and turns it into text. description() is the full
 * form and builds on localizedDescription() and userInfoDescription(); the former ends in a
 * generic sentence when no detail fits, so it is never empty.
 */
#include "store/errors/Error.h"

#include <QStringList>

Error::Error(QString domain, int code, QVariantMap userInfo)
    : domain_(std::move(domain)), code_(code), userInfo_(std::move(userInfo)) {}

Error Error::fileError(int code, const QString& message, const QString& path) {
    return Error(QStringLiteral("FileErrorDomain"), code, {{DescriptionKey, message}, {PathKey, path}});
}

QString Error::localizedDescription() const {
    const QString description = userInfo_.value(DescriptionKey).toString();
    if (!description.isEmpty())
        return description;
    // Errors from EncryptionError carry no description entry and get their text here.
    const QString message = userInfo_.value(QStringLiteral("errorMessage")).toString();
    if (!message.isEmpty())
        return message;
    return QStringLiteral("The operation couldn't be completed. (%1 error %2.)").arg(domain_).arg(code_);
}

QString Error::localizedFailureReason() const {
    return userInfo_.value(FailureReasonKey).toString();
}

QString Error::userInfoDescription() const {
    QStringList parts;
    // QVariantMap iterates in key order, so equal details give equal text.
    for (auto it = userInfo_.constBegin(); it != userInfo_.constEnd(); ++it)
        parts << QStringLiteral("%1 = \"%2\";").arg(it.key(), it.value().toString());
    return QStringLiteral("{%1}").arg(parts.join(QLatin1Char(' ')));
}

QString Error::description() const {
    // The last two texts are filled in one pass, so a "%4" inside the message is not replaced by
    // the details.
    return QStringLiteral("Error Domain=%1 Code=%2 \"%3\" UserInfo=%4")
        .arg(domain_)
        .arg(code_)
        .arg(localizedDescription(), userInfoDescription());
}
