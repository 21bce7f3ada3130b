#pragma once

#include <QString>

// Why an operation of the cloud-folder client failed. Callers tell apart only the first four conditions; every
// other failure is "other" and carries its text for the log.
struct CloudError {
    enum Code { None = 0, NotExist, AlreadyOpen, SpaceFull, Unavailable, TooLarge, Other };

    Code code = None;
    QString message;

    [[nodiscard]] bool isSet() const { return code != None; }
    // Fills `error` when given; always answers false so that failures read `return CloudError::fail(...)`.
    static bool fail(CloudError* error, Code code, const QString& message) {
        if (error) {
            error->code = code;
            error->message = message;
        }
        return false;
    }
};
