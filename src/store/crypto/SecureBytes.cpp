/*
 * Owns key bytes in one heap buffer and zeroes them on destruction, on move assignment and, for
 * the part cut off, on shortening. OPENSSL_cleanse does this because a compiler may drop a plain
 * memset on memory about to be freed. A move leaves the source with size 0, so its destructor has
 * nothing to wipe.
 */
#include "store/crypto/SecureBytes.h"

#include <openssl/crypto.h>

#include <cstring>

// The trailing parentheses zero-fill the array. Size 0 allocates nothing, so data() is then null.
SecureBytes::SecureBytes(std::size_t size) : data_(size ? new unsigned char[size]() : nullptr), size_(size) {}

SecureBytes::SecureBytes(const void* data, std::size_t size) : SecureBytes(size) {
    if (size)
        std::memcpy(data_.get(), data, size);
}

SecureBytes::SecureBytes(QByteArrayView bytes) : SecureBytes(bytes.data(), static_cast<std::size_t>(bytes.size())) {}

SecureBytes SecureBytes::fromUtf8(const QString& text) {
    // The conversion's own buffer is wiped before it is released.
    QByteArray utf8 = text.toUtf8();
    SecureBytes result(utf8);
    OPENSSL_cleanse(utf8.data(), static_cast<std::size_t>(utf8.size()));
    return result;
}

SecureBytes::~SecureBytes() {
    wipe();
}

SecureBytes::SecureBytes(SecureBytes&& other) noexcept : data_(std::move(other.data_)), size_(other.size_) {
    other.size_ = 0;
}

SecureBytes& SecureBytes::operator=(SecureBytes&& other) noexcept {
    // Without this check a self-move would wipe the key before moving it.
    if (this != &other) {
        wipe();
        data_ = std::move(other.data_);
        size_ = other.size_;
        other.size_ = 0;
    }
    return *this;
}

SecureBytes SecureBytes::clone() const {
    return SecureBytes(data_.get(), size_);
}

void SecureBytes::truncate(std::size_t size) {
    if (size >= size_)
        return;
    // wipe() clears only the first size_ bytes, so the tail must be zeroed before the size
    // shrinks: going from 48 to 32 clears bytes 32 to 47 here.
    OPENSSL_cleanse(data_.get() + size, size_ - size);
    size_ = size;
}

void SecureBytes::wipe() {
    if (data_ && size_)
        OPENSSL_cleanse(data_.get(), size_);
    data_.reset();
    size_ = 0;
}

bool SecureBytes::operator==(const SecureBytes& other) const {
    return equals(other.view());
}

bool SecureBytes::equals(QByteArrayView other) const {
    // CRYPTO_memcmp takes a single length for both sides, so unequal sizes must be ruled out
    // first.
    if (static_cast<std::size_t>(other.size()) != size_)
        return false;
    return size_ == 0 || CRYPTO_memcmp(data_.get(), other.data(), size_) == 0;
}

DataKeyTable cloneTable(const DataKeyTable& table) {
    DataKeyTable copy;
    for (const auto& [device, key] : table)
        copy.emplace(device, key.clone());
    return copy;
}
