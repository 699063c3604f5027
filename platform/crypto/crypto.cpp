#include "platform/crypto/crypto.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <memory>

namespace crypto {

namespace {

struct CipherCtxFree {
    void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};
struct MdCtxFree {
    void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};

const unsigned char* bytes(const QByteArray& b) { return reinterpret_cast<const unsigned char*>(b.constData()); }
unsigned char* bytes(QByteArray& b) { return reinterpret_cast<unsigned char*>(b.data()); }

QByteArray digest(const EVP_MD* md, const QByteArray& data) {
    std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
    QByteArray out(EVP_MAX_MD_SIZE, '\0');
    unsigned int len = 0;
    if (!ctx || EVP_DigestInit_ex(ctx.get(), md, nullptr) != 1 ||
        EVP_DigestUpdate(ctx.get(), data.constData(), size_t(data.size())) != 1 ||
        EVP_DigestFinal_ex(ctx.get(), bytes(out), &len) != 1) {
        return {};
    }
    out.resize(int(len));
    return out;
}

constexpr int kKeySize = 32;
constexpr int kBlock = 16;

// One pass of AES-256-CBC; OpenSSL adds the PKCS#7 padding on encryption and checks it on
// decryption (EVP_DecryptFinal_ex fails on a bad pad).
std::optional<QByteArray> cbc(bool encrypt, const QByteArray& key, const QByteArray& iv, const QByteArray& in) {
    if (key.size() != kKeySize || iv.size() != kBlock) return std::nullopt;
    if (!encrypt && (in.isEmpty() || in.size() % kBlock != 0)) return std::nullopt;
    std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree> ctx(EVP_CIPHER_CTX_new());
    if (!ctx) return std::nullopt;
    if (EVP_CipherInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr, bytes(key), bytes(iv), encrypt ? 1 : 0) != 1)
        return std::nullopt;
    QByteArray out(in.size() + kBlock, '\0');
    int len = 0;
    int total = 0;
    if (EVP_CipherUpdate(ctx.get(), bytes(out), &len, bytes(in), int(in.size())) != 1) return std::nullopt;
    total = len;
    if (EVP_CipherFinal_ex(ctx.get(), bytes(out) + total, &len) != 1) return std::nullopt;
    total += len;
    out.resize(total);
    return out;
}

}  // namespace

QByteArray sha1(const QByteArray& data) { return digest(EVP_sha1(), data); }
QByteArray sha256(const QByteArray& data) { return digest(EVP_sha256(), data); }
QByteArray md5(const QByteArray& data) { return digest(EVP_md5(), data); }

QByteArray hmacSha256(const QByteArray& key, const QByteArray& data) {
    QByteArray out(EVP_MAX_MD_SIZE, '\0');
    unsigned int len = 0;
    // An empty key still needs a valid pointer.
    static const unsigned char empty = 0;
    const unsigned char* k = key.isEmpty() ? &empty : bytes(key);
    if (!HMAC(EVP_sha256(), k, int(key.size()), bytes(data), size_t(data.size()), bytes(out), &len)) return {};
    out.resize(int(len));
    return out;
}

std::optional<QByteArray> aes256CbcEncrypt(const QByteArray& key, const QByteArray& iv, const QByteArray& plain) {
    return cbc(true, key, iv, plain);
}

std::optional<QByteArray> aes256CbcDecrypt(const QByteArray& key, const QByteArray& iv, const QByteArray& cipher) {
    return cbc(false, key, iv, cipher);
}

QByteArray pbkdf2Sha256(const QByteArray& password, const QByteArray& salt, int iterations, int length) {
    if (iterations < 1 || length < 1) return {};
    QByteArray out(length, '\0');
    if (PKCS5_PBKDF2_HMAC(password.constData(), int(password.size()), bytes(salt), int(salt.size()), iterations,
                          EVP_sha256(), length, bytes(out)) != 1) {
        return {};
    }
    return out;
}

QByteArray randomBytes(int count) {
    if (count <= 0) return {};
    QByteArray out(count, '\0');
    if (RAND_bytes(bytes(out), count) != 1) return {};
    return out;
}

QString uuidV4() {
    QByteArray b = randomBytes(16);
    if (b.size() != 16) return {};
    b[6] = char((uchar(b[6]) & 0x0f) | 0x40);  // version 4
    b[8] = char((uchar(b[8]) & 0x3f) | 0x80);  // RFC 4122 variant
    const QByteArray hex = b.toHex();
    return QString::fromLatin1(hex.left(8) + '-' + hex.mid(8, 4) + '-' + hex.mid(12, 4) + '-' + hex.mid(16, 4) + '-' +
                               hex.mid(20));
}

bool equalConstantTime(const QByteArray& a, const QByteArray& b) {
    // The length is not secret; the contents are compared without an early exit.
    if (a.size() != b.size()) return false;
    if (a.isEmpty()) return true;
    return CRYPTO_memcmp(a.constData(), b.constData(), size_t(a.size())) == 0;
}

}  // namespace crypto
