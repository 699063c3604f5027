#pragma once
// Digests, MAC, cipher and randomness over OpenSSL 3 EVP; Base64 and percent-encoding
// come from Qt (QByteArray::toBase64, QUrl::toPercentEncoding).
#include <QByteArray>
#include <QString>
#include <optional>

namespace crypto {

QByteArray sha1(const QByteArray& data);
QByteArray sha256(const QByteArray& data);
QByteArray md5(const QByteArray& data);
QByteArray hmacSha256(const QByteArray& key, const QByteArray& data);

// AES-256-CBC with PKCS#7 padding. key is 32 bytes, iv 16; a wrong size fails.
std::optional<QByteArray> aes256CbcEncrypt(const QByteArray& key, const QByteArray& iv, const QByteArray& plain);
// Fails (none) on a wrong key or iv size, a length that is not a whole number of blocks,
// or bad padding.
std::optional<QByteArray> aes256CbcDecrypt(const QByteArray& key, const QByteArray& iv, const QByteArray& cipher);

// PBKDF2-HMAC-SHA256.
QByteArray pbkdf2Sha256(const QByteArray& password, const QByteArray& salt, int iterations, int length);

// Bytes from the operating system's secure random source.
QByteArray randomBytes(int count);
// A version-4 UUID in lower-case 8-4-4-4-12 form.
QString uuidV4();

// Compares two byte strings in time independent of where they differ.
bool equalConstantTime(const QByteArray& a, const QByteArray& b);

}  // namespace crypto
