// The envelope checked against the openssl command line (an independent AES-256-CBC and
// HMAC-SHA256), and its refusals.
#include "core/panel/panel_envelope.h"
#include "platform/clock/clock.h"

#include <QProcess>
#include <gtest/gtest.h>

namespace {

const QString kCipher = QStringLiteral("test_cipher_phrase_0123456789_abcdefghijklmnopqrstuvwxyz_ABCDEFGHIJK");
const QString kSign = QStringLiteral("test_sign_phrase_9876543210_zyxwvutsrqponmlkjihgfedcba_KJIHGFEDCBAZ");

// Runs openssl with the input on standard input; the standard output.
QByteArray openssl(const QStringList& args, const QByteArray& input) {
    QProcess p;
    p.start(QStringLiteral("openssl"), args);
    if (!p.waitForStarted()) return "openssl-missing";
    p.write(input);
    p.closeWriteChannel();
    p.waitForFinished();
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return p.readAllStandardOutput();
}

QByteArray opensslSha256(const QByteArray& data) {
    const QByteArray out = openssl({"dgst", "-sha256", "-binary"}, data);
    return out;
}

QString opensslHmacHex(const QByteArray& key, const QByteArray& data) {
    const QByteArray out =
        openssl({"dgst", "-sha256", "-mac", "HMAC", "-macopt", "hexkey:" + QString::fromLatin1(key.toHex())}, data);
    // "HMAC-SHA2-256(stdin)= <hex>" or "(stdin)= <hex>"
    return QString::fromLatin1(out).trimmed().section(QLatin1Char(' '), -1);
}

QByteArray opensslAes(bool encrypt, const QByteArray& key, const QByteArray& iv, const QByteArray& data) {
    return openssl({"enc", encrypt ? "-e" : "-d", "-aes-256-cbc", "-K", QString::fromLatin1(key.toHex()), "-iv",
                    QString::fromLatin1(iv.toHex())},
                   data);
}

Json sample() {
    Json o = Json::object();
    o["data"] = Json::object();
    o["data"]["mac_address"] = "02:11:22:33:44:55";
    o["data"]["lang"] = "pt";
    o["data"]["name"] = "Ação — 東京";
    return o;
}

// An envelope made with openssl alone.
Json opensslEnvelope(const PanelEnvelope& env, const Json& object, const QString& t, const QByteArray& iv) {
    const QByteArray d = opensslAes(true, env.cipherKey(), iv, json::dump(object));
    const QString ivText = QString::fromLatin1(iv.toBase64());
    const QString dText = QString::fromLatin1(d.toBase64());
    const QString s = opensslHmacHex(env.signKey(), ("ac-r0|" + t + "|" + ivText + "|" + dText).toUtf8());
    Json e = Json::object();
    e["k"] = "ac-r0";
    e["t"] = t.toLongLong();
    e["iv"] = ivText.toStdString();
    e["d"] = dText.toStdString();
    e["s"] = s.toStdString();
    return e;
}

QByteArray text(const Json& v) { return json::dump(v); }

}  // namespace

TEST(PanelEnvelope, SealsExactlyAsOpensslComputes) {
    PanelEnvelope env(kCipher, kSign);
    ASSERT_EQ(env.cipherKey(), opensslSha256(kCipher.toUtf8()));
    ASSERT_EQ(env.signKey(), opensslSha256(kSign.toUtf8()));

    ManualClockScope clock(1'765'000'000'500);
    env.offset = 42;
    const Json e = env.encrypt(sample());
    ASSERT_TRUE(e.is_object());
    std::vector<std::string> keys;
    for (auto it = e.begin(); it != e.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"k", "t", "iv", "d", "s"}));
    EXPECT_EQ(e["k"], "ac-r0");
    EXPECT_TRUE(e["t"].is_number_integer());
    EXPECT_EQ(e["t"].get<qint64>(), 1'765'000'000 + 42);

    const QByteArray iv = QByteArray::fromBase64(QByteArray::fromStdString(e["iv"].get<std::string>()));
    const QByteArray d = QByteArray::fromBase64(QByteArray::fromStdString(e["d"].get<std::string>()));
    EXPECT_EQ(iv.size(), 16);
    EXPECT_EQ(d.size() % 16, 0);
    EXPECT_EQ(opensslAes(false, env.cipherKey(), iv, d), json::dump(sample()));

    const QString signed_ = QStringLiteral("ac-r0|") + QString::number(e["t"].get<qint64>()) + "|" +
                            QString::fromStdString(e["iv"].get<std::string>()) + "|" +
                            QString::fromStdString(e["d"].get<std::string>());
    EXPECT_EQ(QString::fromStdString(e["s"].get<std::string>()), opensslHmacHex(env.signKey(), signed_.toUtf8()));
}

TEST(PanelEnvelope, OpensWhatOpensslSealed) {
    PanelEnvelope env(kCipher, kSign);
    const QByteArray iv = QByteArray::fromHex("00112233445566778899aabbccddeeff");
    Json answer = Json::object();
    answer["status"] = "ok";
    answer["data"] = Json::object({{"device_key", "K1"}, {"n", 2.0}});
    const Json e = opensslEnvelope(env, answer, QStringLiteral("1765000000"), iv);
    const auto opened = env.decrypt(text(e));
    ASSERT_TRUE(opened && opened->data);
    EXPECT_FALSE(opened->serverTime);
    EXPECT_EQ(*opened->data, answer);
    EXPECT_TRUE((*opened->data)["data"]["n"].is_number_float());
}

TEST(PanelEnvelope, TwoEnvelopesOfOneObjectDiffer) {
    PanelEnvelope env(kCipher, kSign);
    const Json a = env.encrypt(sample());
    const Json b = env.encrypt(sample());
    EXPECT_NE(a["iv"], b["iv"]);
    EXPECT_NE(a["d"], b["d"]);
    EXPECT_NE(a["s"], b["s"]);
    EXPECT_EQ(env.decrypt(text(a))->data, env.decrypt(text(b))->data);
}

TEST(PanelEnvelope, SignatureRules) {
    PanelEnvelope env(kCipher, kSign);
    const Json good = env.encrypt(sample());
    const std::string s = good["s"].get<std::string>();

    struct Case {
        const char* name;
        std::string s;
        bool accepted;
    };
    std::string flipped = s;
    flipped[10] = flipped[10] == 'a' ? 'b' : 'a';
    std::string upper = s;
    for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
    const std::vector<Case> cases = {
        {"as sent", s, true},
        {"upper-case hex", upper, true},
        {"one digit differs", flipped, false},
        {"one digit longer", s + "0", false},
        {"one digit shorter", s.substr(0, s.size() - 1), false},
        {"empty", "", false},
    };
    for (const auto& c : cases) {
        Json e = good;
        e["s"] = c.s;
        EXPECT_EQ(env.decrypt(text(e)).has_value(), c.accepted) << c.name;
    }
    // Another key pair's envelope does not open.
    PanelEnvelope other(kSign, kCipher);
    EXPECT_FALSE(other.decrypt(text(good)));
}

TEST(PanelEnvelope, NumericTextTimeIsVerifiedWithThatText) {
    PanelEnvelope env(kCipher, kSign);
    const QByteArray iv = QByteArray::fromHex("0f0e0d0c0b0a09080706050403020100");
    Json e = opensslEnvelope(env, Json::object({{"status", "ok"}}), QStringLiteral("1765000123"), iv);
    ASSERT_TRUE(env.decrypt(text(e)));
    e["t"] = "1765000123";  // the same number as text: signed over the same text
    EXPECT_TRUE(env.decrypt(text(e)));
    e["t"] = "01765000123";  // another text of the same number: the signature differs
    EXPECT_FALSE(env.decrypt(text(e)));
}

TEST(PanelEnvelope, Refusals) {
    PanelEnvelope env(kCipher, kSign);
    const Json good = env.encrypt(Json::object({{"status", "ok"}}));
    ASSERT_TRUE(env.decrypt(text(good)));

    auto without = [&](const char* key) {
        Json e = good;
        e.erase(key);
        return text(e);
    };
    auto with = [&](const char* key, Json v) {
        Json e = good;
        e[key] = std::move(v);
        return text(e);
    };
    // A genuine envelope of a list: the signature holds but the content is no object.
    const QByteArray iv = QByteArray::fromHex("00000000000000000000000000000001");
    const Json listEnvelope = opensslEnvelope(env, Json::array({1, 2}), QStringLiteral("5"), iv);

    const std::vector<std::pair<const char*, QByteArray>> cases = {
        {"not JSON", "{oops"},
        {"a list", "[1,2]"},
        {"missing k", without("k")},
        {"missing t", without("t")},
        {"missing iv", without("iv")},
        {"missing d", without("d")},
        {"missing s", without("s")},
        {"k not text", with("k", 1)},
        {"s not text", with("s", 5)},
        {"list content", text(listEnvelope)},
        {"empty", ""},
    };
    for (const auto& [name, body] : cases) EXPECT_FALSE(env.decrypt(body)) << name;

    // A signed envelope with bad Base64, bad padding or bad UTF-8 inside.
    auto signedWith = [&](const QByteArray& ivBytes, const QByteArray& cipher, const QString& ivText = QString()) {
        Json e = Json::object();
        const QString ivT = ivText.isEmpty() ? QString::fromLatin1(ivBytes.toBase64()) : ivText;
        const QString dT = QString::fromLatin1(cipher.toBase64());
        e["k"] = "ac-r0";
        e["t"] = 1;
        e["iv"] = ivT.toStdString();
        e["d"] = dT.toStdString();
        e["s"] = env._sign(QStringLiteral("ac-r0"), QStringLiteral("1"), ivT, dT).toStdString();
        return text(e);
    };
    EXPECT_FALSE(env.decrypt(signedWith(iv, opensslAes(true, env.cipherKey(), iv, "{}"), QStringLiteral("@@@"))))
        << "bad base64";
    EXPECT_FALSE(env.decrypt(signedWith(iv, QByteArray(16, 'x')))) << "bad padding";
    EXPECT_FALSE(env.decrypt(signedWith(iv, opensslAes(true, env.cipherKey(), iv, "{\"a\":\"\xff\xfe\"}"))))
        << "bad utf-8";
    EXPECT_TRUE(env.decrypt(signedWith(iv, opensslAes(true, env.cipherKey(), iv, "{\"a\":1}")))) << "control";
}

TEST(PanelEnvelope, ClockSkewNotice) {
    PanelEnvelope env(kCipher, kSign);
    const std::vector<std::pair<QByteArray, std::optional<double>>> cases = {
        {R"({"status":"error","code":"clock_skew","server_time":1765000000})", 1765000000.0},
        {R"({"status":"error","code":"clock_skew","server_time":"1765000000.6"})", 1765000000.6},
        {R"({"status":"error","code":"clock_skew"})", std::nullopt},
        {R"({"status":"error","code":"clock_skew","server_time":"soon"})", std::nullopt},
        {R"({"status":"error","code":"clock_skew","server_time":"inf"})", std::nullopt},
        {R"({"status":"error","code":"clock_skew","server_time":null})", std::nullopt},
    };
    for (const auto& [body, expected] : cases) {
        const auto opened = env.decrypt(body);
        if (!expected) {
            EXPECT_FALSE(opened) << body.toStdString();
            continue;
        }
        ASSERT_TRUE(opened && opened->serverTime) << body.toStdString();
        EXPECT_FALSE(opened->data);
        EXPECT_DOUBLE_EQ(*opened->serverTime, *expected);
    }
}

TEST(PanelEnvelope, SameComparesEveryUnit) {
    EXPECT_TRUE(PanelEnvelope::_same(QStringLiteral("abc"), QStringLiteral("abc")));
    EXPECT_TRUE(PanelEnvelope::_same(QString(), QString()));
    EXPECT_FALSE(PanelEnvelope::_same(QStringLiteral("abc"), QStringLiteral("abd")));
    EXPECT_FALSE(PanelEnvelope::_same(QStringLiteral("abc"), QStringLiteral("abc\u0000")));
    EXPECT_FALSE(PanelEnvelope::_same(QStringLiteral("abc"), QStringLiteral("ab")));
}

TEST(PanelEnvelope, AnswersMustBeFreshOwnAndOpenedOnce) {
    ManualClockScope clock(1'765'000'000'000);
    PanelEnvelope panel(kCipher, kSign);
    auto sealedAt = [&](qint64 shift) {
        panel.offset = shift;
        return text(panel.encrypt(Json::object({{"status", "ok"}})));
    };
    // Shift: the answer's time against the local clock; offset: the device's clock offset.
    struct Case {
        const char* name;
        qint64 shift;
        qint64 offset;
        bool accepted;
    };
    const std::vector<Case> cases = {
        {"on time", 0, 0, true},
        {"300 s old", -300, 0, true},
        {"300 s ahead", 300, 0, true},
        {"301 s old", -301, 0, false},
        {"301 s ahead", 301, 0, false},
        {"panel 2 h ahead, offset known", 7200, 7200, true},
        {"panel 2 h ahead, offset not known", 7200, 0, false},
        {"panel on time, offset 2 h", 0, 7200, false},
        {"panel 1 h behind, offset known, 301 s old", -3600 - 301, -3600, false},
    };
    for (const Case& c : cases) {
        PanelEnvelope device(kCipher, kSign);
        device.offset = c.offset;
        const QByteArray answer = sealedAt(c.shift);
        EXPECT_EQ(device.openAnswer(answer).has_value(), c.accepted) << c.name;
        EXPECT_TRUE(device.decrypt(answer)) << c.name << ": the seal itself holds";
    }

    PanelEnvelope device(kCipher, kSign);
    // Signed as well as the panel would, but not under the key id the device sends, or with a
    // time that is no number.
    auto resigned = [&](const char* k, const Json& t) {
        Json e = json::parse(sealedAt(0)).value();
        e["k"] = k;
        e["t"] = t;
        e["s"] = panel._sign(QString::fromLatin1(k), json::text(t), json::text(e, "iv"), json::text(e, "d")).toStdString();
        return text(e);
    };
    const qint64 now = PanelEnvelope::nowSeconds();
    for (const QByteArray& refused : {resigned("ac-r1", now), resigned("AC-R0", now), resigned("", now),
                                      resigned("ac-r0", "soon")}) {
        EXPECT_TRUE(device.decrypt(refused)) << refused.toStdString();
        EXPECT_FALSE(device.openAnswer(refused)) << refused.toStdString();
    }
    EXPECT_TRUE(device.openAnswer(resigned("ac-r0", now))) << "the control";
    EXPECT_TRUE(device.openAnswer(resigned("ac-r0", QString::number(now).toStdString()))) << "numeric text";

    // Opened once only, whatever case the signature is written in; another envelope of the
    // same answer opens.
    const QByteArray once = sealedAt(0);
    ASSERT_TRUE(device.openAnswer(once));
    EXPECT_FALSE(device.openAnswer(once));
    Json upper = json::parse(once).value();
    upper["s"] = QString::fromStdString(upper["s"].get<std::string>()).toUpper().toStdString();
    EXPECT_FALSE(device.openAnswer(text(upper)));
    EXPECT_TRUE(device.openAnswer(sealedAt(0)));
    EXPECT_TRUE(device.decrypt(once)) << "the panel's side opens what it is sent as often as it comes";
    // Ten minutes on, the first answer is stale as well.
    clock.clock.advance(std::chrono::minutes(10));
    EXPECT_FALSE(device.openAnswer(once));

    // A clock-skew notice is no sealed answer: it is read every time.
    const QByteArray notice = R"({"status":"error","code":"clock_skew","server_time":1765000000})";
    for (int i = 0; i < 2; ++i) {
        const auto opened = device.openAnswer(notice);
        ASSERT_TRUE(opened && opened->serverTime);
        EXPECT_DOUBLE_EQ(*opened->serverTime, 1765000000.0);
    }
}
