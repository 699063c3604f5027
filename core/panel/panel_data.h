#pragma once
// The panel's answer for this device (lists, messages, login options, quality tags, home
// channels), what it decides, its error codes, and the featured titles. Every reader is
// lenient: a missing or mistyped value reads as empty, a malformed element is skipped.
#include "platform/json/json.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

// How the device's list reached the panel.
enum class LoginSource { mac, partner };
QString loginSourceName(LoginSource s);

struct PanelList {
    QString id;
    QString url;
    QString name;

    static std::optional<PanelList> fromJson(const Json& v);
    Json toJson() const;
    bool operator==(const PanelList&) const = default;
};

struct PanelMessage {
    QString id;
    QString title;
    QString body;
    QString titleEn;
    QString bodyEn;
    bool warning = false;
    bool once = false;
    std::optional<QDateTime> until;

    static std::optional<PanelMessage> fromJson(const Json& v);
    QString titleFor(const QString& lang) const;
    QString bodyFor(const QString& lang) const;

    static QString _cut(const Json& v, int n);
    static QString _body(const Json& v);
    static QString _lines(QString text);
};

struct LoginOptions {
    bool mac = true;
    bool partner = false;

    static LoginOptions fromJson(const Json& v);
    bool operator==(const LoginOptions&) const = default;
    QString toString() const;
};

enum class PanelOutcome { pending, approved, noList };
QString panelOutcomeName(PanelOutcome o);  // "PanelOutcome.approved"

struct PanelDecision {
    PanelOutcome outcome = PanelOutcome::pending;
    std::optional<PanelList> list;
};

struct PanelData {
    QString deviceKey;
    bool hasOwnPlaylist = false;
    std::vector<PanelList> lists;
    LoginOptions loginOptions;
    QString siteUrl;
    LoginSource loginSource = LoginSource::mac;
    QString partnerName;
    QStringList qualityTags;
    std::vector<PanelMessage> messages;
    QStringList homeLiveChannels;

    static PanelData fromJson(const Json& data);
    PanelDecision decide(const QString& rememberedId, const QDateTime& now) const;

    static bool isAccessData(const Json* data);
    static bool isAccessData(const std::optional<Json>& data) { return isAccessData(data ? &*data : nullptr); }
    // The access error code of an answer body ("generic" for an unknown one), or none.
    static std::optional<QString> accessError(const Json* body);
    static std::optional<QString> accessError(const std::optional<Json>& body) {
        return accessError(body ? &*body : nullptr);
    }
    // The error code of a removal or sign-out answer, or none.
    static std::optional<QString> errorCode(const Json* body);
    static std::optional<QString> errorCode(const std::optional<Json>& body) { return errorCode(body ? &*body : nullptr); }
    // The text key for a list-removal error code.
    static QString removeErrKey(const QString& code);
    // The codes accessError knows.
    static const QStringList& knownCodes();

    static QStringList _homeLive(const Json* v);
};

// The text key the session shows for an access error code.
QString loginErrKey(const QString& code);

struct TmdbPick {
    qint64 id = 0;
    QString title;
    QString originalTitle;
    qint64 year = 0;

    static std::optional<TmdbPick> fromJson(const Json& v);
    Json toJson() const;
    bool operator==(const TmdbPick&) const = default;
};

struct TmdbFeatured {
    std::vector<TmdbPick> movies;
    std::vector<TmdbPick> series;

    static TmdbFeatured fromJson(const Json& v);
    Json toJson() const;
    bool isEmpty() const { return movies.empty() && series.empty(); }
};
