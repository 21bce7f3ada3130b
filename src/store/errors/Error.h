#pragma once

#include <QString>
#include <QVariantMap>

// A failure handed back to a caller: a domain, a code and a dictionary of details. The null error (no domain)
// means "no error".
class Error {
public:
    static inline const QString DescriptionKey = QStringLiteral("description");
    static inline const QString FailureReasonKey = QStringLiteral("failureReason");
    static inline const QString PathKey = QStringLiteral("path");

    Error() = default;
    Error(QString domain, int code, QVariantMap userInfo = {});
    // A file-system failure: domain "FileErrorDomain", the message as description and the path.
    [[nodiscard]] static Error fileError(int code, const QString& message, const QString& path);

    [[nodiscard]] bool isNull() const { return domain_.isEmpty(); }
    [[nodiscard]] const QString& domain() const { return domain_; }
    [[nodiscard]] int code() const { return code_; }
    [[nodiscard]] const QVariantMap& userInfo() const { return userInfo_; }

    // The text meant for people: the description, else "errorMessage", else a generic sentence.
    [[nodiscard]] QString localizedDescription() const;
    [[nodiscard]] QString localizedFailureReason() const;
    // "{key = value; ...}", keys in order.
    [[nodiscard]] QString userInfoDescription() const;
    // Everything: domain, code and the details.
    [[nodiscard]] QString description() const;

private:
    QString domain_;
    int code_ = 0;
    QVariantMap userInfo_;
};
