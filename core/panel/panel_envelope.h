#pragma once
// The sealed form of panel requests and answers: the payload encrypted with AES-256-CBC and
// signed with HMAC-SHA256, both keys the SHA-256 of a pass phrase shared with the panel.
#include "platform/json/json.h"

#include <QByteArray>
#include <QString>
#include <map>
#include <optional>

// What an answer opened to: exactly one member is present.
struct PanelOpened {
    std::optional<Json> data;          // the decrypted answer object
    std::optional<double> serverTime;  // the panel's time from a clock-skew notice
};

class PanelEnvelope {
public:
    // Keys from the configured pass phrases (config::cipherPhrase, config::signPhrase).
    PanelEnvelope();
    // Keys from the given pass phrases.
    PanelEnvelope(const QString& cipherPhrase, const QString& signPhrase);

    static inline const QString keyId = QStringLiteral("ac-r0");

    // The envelope {"k", "t", "iv", "d", "s"} of a JSON object.
    Json encrypt(const Json& object) const;
    // The opened answer, or none when the text is neither a valid clock-skew notice nor a
    // genuine, readable envelope. Never throws.
    std::optional<PanelOpened> decrypt(const QByteArray& text) const;
    std::optional<PanelOpened> decrypt(const QString& text) const { return decrypt(text.toUtf8()); }

    // An answer opened as the device must take it. The pass phrases are in every copy of the
    // program, so a valid seal proves little on its own; on top of decrypt's checks a sealed
    // answer must carry this envelope's key id (the one every request is sent with), a time
    // within answerWindow of the device's clock with the offset applied, and must not have
    // been opened here before. A clock-skew notice is read as decrypt reads it.
    std::optional<PanelOpened> openAnswer(const QByteArray& text);
    std::optional<PanelOpened> openAnswer(const QString& text) { return openAnswer(text.toUtf8()); }
    static constexpr qint64 answerWindow = 300;  // seconds either side

    // The local clock in whole seconds since the epoch, rounded down.
    static qint64 nowSeconds();

    // The panel's clock minus the local clock, in seconds; set by the panel client.
    qint64 offset = 0;

    const QByteArray& cipherKey() const { return _cipherKey; }
    const QByteArray& signKey() const { return _signKey; }

    // The signature: lower-case hex HMAC-SHA256 of k|t|iv|d.
    QString _sign(const QString& k, const QString& t, const QString& iv, const QString& d) const;
    // Equality in time that depends only on the lengths.
    static bool _same(const QString& a, const QString& b);

private:
    struct Seal {
        QString k;
        double t = 0;
        QString s;
    };
    std::optional<PanelOpened> _open(const QByteArray& text, Seal* seal) const;

    QByteArray _cipherKey;
    QByteArray _signKey;
    // The signatures of the answers opened within the window, with their times: an answer
    // older than the window is refused as stale anyway, so the memory stays that short.
    std::map<QString, double> _opened;
};
