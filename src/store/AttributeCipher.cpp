/*
 * Keeps one process-wide cipher pointer, null until set and exchanged atomically; setCurrent does
 * not delete the cipher it replaces.
 */
#include "store/AttributeCipher.h"

#include <atomic>

namespace {
std::atomic<AttributeCipher*> g_cipher{nullptr};
}

AttributeCipher* AttributeCipher::current() {
    return g_cipher.load();
}

void AttributeCipher::setCurrent(AttributeCipher* cipher) {
    g_cipher.store(cipher);
}

QString AttributeCipher::builtInDeviceReference() {
    return QStringLiteral("TYYU-JWB");
}
