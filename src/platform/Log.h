#pragma once

#include <QString>

// Every diagnostic line starts with the full name of the operation that logs and its source line:
// "<function> [Line <n>] <message>". Lines go through Qt's message handler; nothing reads them back.
// Never pass a secret (passcode, key, decrypted value) to these macros.
namespace qvlog {
void write(const char* function, int line, const QString& message);
void warn(const char* function, int line, const QString& message);
// Installs the application's message handler (one line per message on stderr, with a time stamp).
void installMessageHandler();
} // namespace qvlog

#define QV_LOG(message) ::qvlog::write(__PRETTY_FUNCTION__, __LINE__, (message))
#define QV_WARN(message) ::qvlog::warn(__PRETTY_FUNCTION__, __LINE__, (message))
