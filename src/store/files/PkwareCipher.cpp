/*
 * Encrypts and decrypts zip entry data byte by byte from three 32-bit keys that the password sets
 * up. Each byte is combined with a stream byte taken from the keys, then the plain byte is mixed
 * into them, so the header must be processed before the data and the chunks in order.
 */
#include "store/files/PkwareCipher.h"

#include <QRandomGenerator>

#include <zlib.h>

namespace {

std::uint32_t crcStep(std::uint32_t crc, std::uint8_t byte) {
    static const z_crc_t* table = get_crc_table();
    return table[(crc ^ byte) & 0xffu] ^ (crc >> 8);
}

} // namespace

PkwareCipher::PkwareCipher(const QByteArray& password) : keys_{0x12345678u, 0x23456789u, 0x34567890u} {
    for (char c : password)
        updateKeys(static_cast<std::uint8_t>(c));
}

void PkwareCipher::updateKeys(std::uint8_t plain) {
    keys_[0] = crcStep(keys_[0], plain);
    // Each key is built from the one just updated, so the order of these three lines is part of
    // the format; the arithmetic wraps at 32 bits.
    keys_[1] = (keys_[1] + (keys_[0] & 0xffu)) * 134775813u + 1u;
    keys_[2] = crcStep(keys_[2], static_cast<std::uint8_t>(keys_[1] >> 24));
}

std::uint8_t PkwareCipher::streamByte() const {
    // With the start value 0x34567890 this gives 0x7892, and (0x7892 * 0x7893) >> 8 ends in 0xAB,
    // the stream byte.
    const std::uint32_t temp = (keys_[2] | 2u) & 0xffffu;
    return static_cast<std::uint8_t>((temp * (temp ^ 1u)) >> 8);
}

void PkwareCipher::encrypt(char* data, qsizetype size) {
    for (qsizetype i = 0; i < size; ++i) {
        const auto plain = static_cast<std::uint8_t>(data[i]);
        data[i] = static_cast<char>(plain ^ streamByte());
        updateKeys(plain);
    }
}

void PkwareCipher::decrypt(char* data, qsizetype size) {
    for (qsizetype i = 0; i < size; ++i) {
        const auto plain = static_cast<std::uint8_t>(static_cast<std::uint8_t>(data[i]) ^ streamByte());
        data[i] = static_cast<char>(plain);
        // Both directions feed the plain byte, not the encrypted one; otherwise their keys would
        // drift apart after one byte.
        updateKeys(plain);
    }
}

QByteArray PkwareCipher::encryptedHeader(std::uint8_t checkByte) {
    quint32 random[headerSize / 4];
    QRandomGenerator::system()->fillRange(random);
    QByteArray header(reinterpret_cast<const char*>(random), headerSize);
    header[headerSize - 1] = static_cast<char>(checkByte);
    encrypt(header.data(), header.size());
    return header;
}

bool PkwareCipher::checkHeader(const QByteArray& header, std::uint8_t checkByte) {
    // A header of the wrong length is turned down before the keys move.
    if (header.size() != headerSize)
        return false;
    QByteArray plain = header;
    decrypt(plain.data(), plain.size());
    return static_cast<std::uint8_t>(plain[headerSize - 1]) == checkByte;
}

std::uint8_t PkwareCipher::checkByte(std::uint32_t crc, std::uint32_t dosDateTime, bool dataDescriptor) {
    return dataDescriptor ? static_cast<std::uint8_t>((dosDateTime >> 8) & 0xffu)
                          : static_cast<std::uint8_t>(crc >> 24);
}
