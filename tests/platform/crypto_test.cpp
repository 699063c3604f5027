#include "platform/crypto/crypto.h"

#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <gtest/gtest.h>

namespace {

QByteArray hex(const char* h) { return QByteArray::fromHex(h); }

struct DigestCase {
    const char* name;
    QByteArray (*fn)(const QByteArray&);
    QByteArray input;
    const char* expected;
};

}  // namespace

TEST(Crypto, DigestsMatchPublishedVectors) {
    const QByteArray longMsg = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
    const DigestCase cases[] = {
        {"sha256 empty", crypto::sha256, "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"sha256 abc", crypto::sha256, "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"sha256 448 bits", crypto::sha256, longMsg,
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"sha1 empty", crypto::sha1, "", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {"sha1 abc", crypto::sha1, "abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"sha1 448 bits", crypto::sha1, longMsg, "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
        {"md5 empty", crypto::md5, "", "d41d8cd98f00b204e9800998ecf8427e"},
        {"md5 abc", crypto::md5, "abc", "900150983cd24fb0d6963f7d28e17f72"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.fn(c.input).toHex(), QByteArray(c.expected)) << c.name;
    // A million 'a's crosses many blocks.
    EXPECT_EQ(crypto::sha256(QByteArray(1'000'000, 'a')).toHex(),
              QByteArray("cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"));
}

TEST(Crypto, HmacSha256MatchesRfc4231) {
    struct Case {
        QByteArray key, data;
        const char* expected;
    } cases[] = {
        {QByteArray(20, '\x0b'), "Hi There", "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
        {"Jefe", "what do ya want for nothing?", "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
        {QByteArray(20, '\xaa'), QByteArray(50, '\xdd'),
         "773ea91e36800e46854db8ebd09181a72959098b3ef8c122d9635514ced565fe"},
        // a key longer than the block is hashed first
        {QByteArray(131, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First",
         "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
    };
    for (const auto& c : cases) EXPECT_EQ(crypto::hmacSha256(c.key, c.data).toHex(), QByteArray(c.expected));
    EXPECT_EQ(crypto::hmacSha256({}, {}).size(), 32);
}

TEST(Crypto, Aes256CbcMatchesSp800_38aAndRoundTrips) {
    const QByteArray key = hex("603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4");
    const QByteArray iv = hex("000102030405060708090a0b0c0d0e0f");
    const QByteArray plain = hex(
        "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
        "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710");
    const QByteArray expected = hex(
        "f58c4c04d6e5f1ba779eabfb5f7bfbd69cfc4e967edb808d679f777bc6702c7d"
        "39f23369a9d9bacfa530e26304231461b2eb05e2c39be9fcda6c19078c6a9d1b");
    const auto cipher = crypto::aes256CbcEncrypt(key, iv, plain);
    ASSERT_TRUE(cipher);
    // a whole number of blocks gains one full block of padding
    ASSERT_EQ(cipher->size(), 80);
    EXPECT_EQ(cipher->left(64).toHex(), expected.toHex());
    EXPECT_EQ(crypto::aes256CbcDecrypt(key, iv, *cipher).value_or("?"), plain);

    for (int n : {0, 1, 15, 16, 17, 31, 1000}) {
        const QByteArray p(n, 'x');
        const auto c = crypto::aes256CbcEncrypt(key, iv, p);
        ASSERT_TRUE(c) << n;
        EXPECT_EQ(c->size(), (n / 16 + 1) * 16) << n;
        EXPECT_EQ(crypto::aes256CbcDecrypt(key, iv, *c).value_or("?"), p) << n;
    }
}

TEST(Crypto, Aes256CbcDecryptRefusesBadPaddingAndSizes) {
    const QByteArray key(32, 'k');
    const QByteArray iv(16, 'i');
    // Encrypting one chosen block and keeping only the first cipher block gives a cipher
    // text that decrypts to exactly that block, so its last bytes are the padding read.
    auto oneBlock = [&](const QByteArray& block) { return crypto::aes256CbcEncrypt(key, iv, block)->left(16); };
    const QByteArray body(12, 'A');
    EXPECT_EQ(crypto::aes256CbcDecrypt(key, iv, oneBlock(body + hex("04040404"))).value_or("?"), body);
    EXPECT_FALSE(crypto::aes256CbcDecrypt(key, iv, oneBlock(body + hex("03040404")))) << "inconsistent pad";
    EXPECT_FALSE(crypto::aes256CbcDecrypt(key, iv, oneBlock(body + hex("04040400")))) << "pad of zero";
    EXPECT_FALSE(crypto::aes256CbcDecrypt(key, iv, oneBlock(body + hex("04040411")))) << "pad over a block";

    const QByteArray good = *crypto::aes256CbcEncrypt(key, iv, "secret text");
    EXPECT_FALSE(crypto::aes256CbcDecrypt(key, iv, good.left(15))) << "not whole blocks";
    EXPECT_FALSE(crypto::aes256CbcDecrypt(key, iv, {})) << "empty";
    for (int size : {0, 16, 31, 33}) {
        EXPECT_FALSE(crypto::aes256CbcEncrypt(QByteArray(size, 'k'), iv, "x")) << size;
        EXPECT_FALSE(crypto::aes256CbcDecrypt(QByteArray(size, 'k'), iv, good)) << size;
    }
    for (int size : {0, 8, 15, 17, 32}) {
        EXPECT_FALSE(crypto::aes256CbcEncrypt(key, QByteArray(size, 'i'), "x")) << size;
        EXPECT_FALSE(crypto::aes256CbcDecrypt(key, QByteArray(size, 'i'), good)) << size;
    }
}

TEST(Crypto, Pbkdf2Sha256MatchesKnownVectors) {
    EXPECT_EQ(crypto::pbkdf2Sha256("password", "salt", 1, 32).toHex(),
              QByteArray("120fb6cffcf8b32c43e7225256c4f837a86548c92ccc35480805987cb70be17b"));
    EXPECT_EQ(crypto::pbkdf2Sha256("password", "salt", 2, 32).toHex(),
              QByteArray("ae4d0c95af6b46d32d0adff928f06dd02a303f8ef3c251dfd6e2d85a95474c43"));
    EXPECT_EQ(crypto::pbkdf2Sha256("password", "salt", 4096, 32).toHex(),
              QByteArray("c5e478d59288c841aa530db6845c4c8d962893a001ce4e11a4963873aa98134a"));
    EXPECT_EQ(crypto::pbkdf2Sha256("password", "salt", 1, 64).left(32),
              crypto::pbkdf2Sha256("password", "salt", 1, 32));
    EXPECT_TRUE(crypto::pbkdf2Sha256("password", "salt", 0, 32).isEmpty());
}

TEST(Crypto, RandomBytesAndUuids) {
    EXPECT_EQ(crypto::randomBytes(0).size(), 0);
    EXPECT_EQ(crypto::randomBytes(64).size(), 64);
    EXPECT_NE(crypto::randomBytes(32), crypto::randomBytes(32));

    const QRegularExpression form(QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));
    QSet<QString> seen;
    for (int i = 0; i < 200; ++i) {
        const QString id = crypto::uuidV4();
        EXPECT_TRUE(form.match(id).hasMatch()) << id.toStdString();
        seen.insert(id);
    }
    EXPECT_EQ(seen.size(), 200);
}

TEST(Crypto, ConstantTimeCompare) {
    EXPECT_TRUE(crypto::equalConstantTime("", ""));
    EXPECT_TRUE(crypto::equalConstantTime("abc", "abc"));
    EXPECT_FALSE(crypto::equalConstantTime("abc", "abd"));
    EXPECT_FALSE(crypto::equalConstantTime("abc", "ab"));
    EXPECT_FALSE(crypto::equalConstantTime("", "a"));
    EXPECT_FALSE(crypto::equalConstantTime(QByteArray("a\0b", 3), QByteArray("a\0c", 3)));
}

TEST(Crypto, AgreesWithTheOpensslCommand) {
    const QString openssl = QStandardPaths::findExecutable(QStringLiteral("openssl"));
    if (openssl.isEmpty()) GTEST_SKIP() << "no openssl command";
    auto run = [&](const QStringList& args, const QByteArray& input) {
        QProcess p;
        p.start(openssl, args);
        p.write(input);
        p.closeWriteChannel();
        p.waitForFinished(10000);
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        return p.readAllStandardOutput();
    };
    const QByteArray key = crypto::randomBytes(32);
    const QByteArray iv = crypto::randomBytes(16);
    const QByteArray plain = crypto::randomBytes(77) + "tail";
    const QByteArray cli = run({QStringLiteral("enc"), QStringLiteral("-aes-256-cbc"), QStringLiteral("-K"),
                                QString::fromLatin1(key.toHex()), QStringLiteral("-iv"), QString::fromLatin1(iv.toHex())},
                               plain);
    EXPECT_EQ(crypto::aes256CbcEncrypt(key, iv, plain).value_or("?").toHex(), cli.toHex());
    EXPECT_EQ(crypto::aes256CbcDecrypt(key, iv, cli).value_or("?"), plain);

    const QByteArray macKey = "a text key";
    const QByteArray out = run({QStringLiteral("dgst"), QStringLiteral("-sha256"), QStringLiteral("-hmac"),
                                QString::fromLatin1(macKey), QStringLiteral("-r")},
                               plain);
    EXPECT_EQ(out.split(' ').value(0).trimmed(), crypto::hmacSha256(macKey, plain).toHex());
}
