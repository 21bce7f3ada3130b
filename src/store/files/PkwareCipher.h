#pragma once

#include <QByteArray>

#include <cstdint>

// The traditional zip password cipher (a stream cipher keyed by the password, with a 12-byte header whose last
// byte checks the password). Weak by today's standards; kept because archives exchanged with other programs use
// it. One object encrypts or decrypts one entry, in order, in chunks of any size.
class PkwareCipher {
public:
    static constexpr int headerSize = 12;

    explicit PkwareCipher(const QByteArray& password);

    // A fresh random header whose last byte is `checkByte` (encrypted, ready to precede the entry's data).
    [[nodiscard]] QByteArray encryptedHeader(std::uint8_t checkByte);
    // Decrypts a header and tells whether its last byte equals `checkByte` (a wrong password, 255 times in 256).
    [[nodiscard]] bool checkHeader(const QByteArray& header, std::uint8_t checkByte);

    void encrypt(char* data, qsizetype size);
    void decrypt(char* data, qsizetype size);

    // The byte an entry's header must end with: the CRC's high byte, or, for entries whose sizes and CRC follow
    // the data (flag bit 3), the high byte of the DOS modification time.
    [[nodiscard]] static std::uint8_t checkByte(std::uint32_t crc, std::uint32_t dosDateTime, bool dataDescriptor);

private:
    void updateKeys(std::uint8_t plain);
    [[nodiscard]] std::uint8_t streamByte() const;

    std::uint32_t keys_[3];
};
