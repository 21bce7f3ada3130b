#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstddef>
#include <map>
#include <memory>

// Key material: a fixed buffer that is never shared and is wiped when it goes away. It moves but does not copy;
// a second copy is made only on purpose with clone(). Never hand its bytes to a QByteArray that outlives the call.
class SecureBytes {
public:
    SecureBytes() = default;
    explicit SecureBytes(std::size_t size); // zero-filled
    SecureBytes(const void* data, std::size_t size);
    explicit SecureBytes(QByteArrayView bytes);
    // The UTF-8 form of a text (keys that are texts: data keys, legacy keys).
    [[nodiscard]] static SecureBytes fromUtf8(const QString& text);
    ~SecureBytes();

    SecureBytes(SecureBytes&& other) noexcept;
    SecureBytes& operator=(SecureBytes&& other) noexcept;
    SecureBytes(const SecureBytes&) = delete;
    SecureBytes& operator=(const SecureBytes&) = delete;

    [[nodiscard]] SecureBytes clone() const;

    [[nodiscard]] std::size_t size() const { return size_; }
    [[nodiscard]] bool isEmpty() const { return size_ == 0; }
    [[nodiscard]] unsigned char* data() { return data_.get(); }
    [[nodiscard]] const unsigned char* data() const { return data_.get(); }
    [[nodiscard]] QByteArrayView view() const {
        return {reinterpret_cast<const char*>(data_.get()), static_cast<qsizetype>(size_)};
    }

    // Shortens the buffer; the bytes cut off are wiped.
    void truncate(std::size_t size);
    // Overwrites every byte with zero and empties the buffer.
    void wipe();

    // Constant-time comparison of content.
    [[nodiscard]] bool operator==(const SecureBytes& other) const;
    [[nodiscard]] bool equals(QByteArrayView other) const;

private:
    std::unique_ptr<unsigned char[]> data_;
    std::size_t size_ = 0;
};

// Device identifier -> data key.
using DataKeyTable = std::map<QString, SecureBytes>;

[[nodiscard]] DataKeyTable cloneTable(const DataKeyTable& table);
