#include "core/panel/panel_envelope.h"

#include "platform/clock/clock.h"
#include "platform/config/config.h"
#include "platform/crypto/crypto.h"

#include <QStringDecoder>
#include <cmath>
#include <exception>

PanelEnvelope::PanelEnvelope() : PanelEnvelope(config::cipherPhrase(), config::signPhrase()) {}

PanelEnvelope::PanelEnvelope(const QString& cipherPhrase, const QString& signPhrase)
    : _cipherKey(crypto::sha256(cipherPhrase.toUtf8())), _signKey(crypto::sha256(signPhrase.toUtf8())) {}

qint64 PanelEnvelope::nowSeconds() {
    const qint64 ms = Clock::current().nowMs();
    return ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
}

QString PanelEnvelope::_sign(const QString& k, const QString& t, const QString& iv, const QString& d) const {
    const QString text = k + QLatin1Char('|') + t + QLatin1Char('|') + iv + QLatin1Char('|') + d;
    return QString::fromLatin1(crypto::hmacSha256(_signKey, text.toUtf8()).toHex());
}

bool PanelEnvelope::_same(const QString& a, const QString& b) {
    const qsizetype n = std::max(a.size(), b.size());
    unsigned diff = static_cast<unsigned>(a.size() ^ b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const unsigned x = i < a.size() ? a.at(i).unicode() : 0u;
        const unsigned y = i < b.size() ? b.at(i).unicode() : 0u;
        diff |= x ^ y;
    }
    return diff == 0;
}

Json PanelEnvelope::encrypt(const Json& object) const {
    const QByteArray iv = crypto::randomBytes(16);
    const qint64 t = nowSeconds() + offset;
    const QByteArray plain = json::dump(object);
    const QByteArray cipher = crypto::aes256CbcEncrypt(_cipherKey, iv, plain).value_or(QByteArray());
    const QString ivText = QString::fromLatin1(iv.toBase64());
    const QString dText = QString::fromLatin1(cipher.toBase64());
    const QString s = _sign(keyId, QString::number(t), ivText, dText);
    Json env = Json::object();
    env["k"] = keyId.toStdString();
    env["t"] = t;
    env["iv"] = ivText.toStdString();
    env["d"] = dText.toStdString();
    env["s"] = s.toStdString();
    return env;
}

namespace {
std::optional<QByteArray> strictBase64(const QString& text) {
    auto r = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!r) return std::nullopt;
    return std::move(r.decoded);
}
}  // namespace

std::optional<PanelOpened> PanelEnvelope::decrypt(const QByteArray& text) const { return _open(text, nullptr); }

std::optional<PanelOpened> PanelEnvelope::openAnswer(const QByteArray& text) {
    Seal seal;
    auto opened = _open(text, &seal);
    if (!opened || opened->serverTime) return opened;
    if (seal.k != keyId) return std::nullopt;
    const double now = double(nowSeconds() + offset);
    if (!std::isfinite(seal.t) || std::abs(seal.t - now) > double(answerWindow)) return std::nullopt;
    std::erase_if(_opened, [now](const auto& e) { return std::abs(e.second - now) > double(answerWindow); });
    if (!_opened.emplace(seal.s, seal.t).second) return std::nullopt;
    return opened;
}

std::optional<PanelOpened> PanelEnvelope::_open(const QByteArray& text, Seal* seal) const {
    try {
        const auto parsed = json::parse(text);
        if (!parsed || !parsed->is_object()) return std::nullopt;
        const Json& v = *parsed;

        if (json::text(v, "status") == QLatin1String("error") && json::text(v, "code") == QLatin1String("clock_skew")) {
            const Json* st = json::member(v, "server_time");
            if (!st) return std::nullopt;
            const double n = json::number(*st, std::nan(""));
            if (!std::isfinite(n)) return std::nullopt;
            PanelOpened o;
            o.serverTime = n;
            return o;
        }

        const Json* k = json::member(v, "k");
        const Json* t = json::member(v, "t");
        const Json* iv = json::member(v, "iv");
        const Json* d = json::member(v, "d");
        const Json* s = json::member(v, "s");
        if (!k || !t || !iv || !d || !s) return std::nullopt;
        if (!k->is_string() || !iv->is_string() || !d->is_string() || !s->is_string()) return std::nullopt;

        const QString ivText = json::text(*iv);
        const QString dText = json::text(*d);
        const QString expected = _sign(json::text(*k), json::text(*t), ivText, dText);
        const QString signature = json::text(*s).toLower();
        if (!_same(expected, signature)) return std::nullopt;

        const auto ivBytes = strictBase64(ivText);
        const auto dBytes = strictBase64(dText);
        if (!ivBytes || !dBytes) return std::nullopt;
        const auto plain = crypto::aes256CbcDecrypt(_cipherKey, *ivBytes, *dBytes);
        if (!plain) return std::nullopt;

        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        (void)utf8.decode(*plain);
        if (utf8.hasError()) return std::nullopt;
        auto inner = json::parse(*plain);
        if (!inner || !inner->is_object()) return std::nullopt;
        if (seal) *seal = Seal{json::text(*k), json::number(*t, std::nan("")), signature};
        PanelOpened o;
        o.data = std::move(*inner);
        return o;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}
