#pragma once
// The playback vocabulary: tracks, what a player opens, its state snapshot and the settings a
// player and its video output are made with. Plain values, shared by the media engine wrapper,
// the player factory and tuning, and the playback screens.
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <chrono>
#include <optional>
#include <vector>

// One media track. id "auto" is the automatic choice and "no" the off entry; every other id
// is the engine's own track id.
struct TrackInfo {
    QString id;
    std::optional<QString> title;
    std::optional<QString> language;
    std::optional<QString> codec;
    std::optional<int> channels;  // audio: channel count
    std::optional<int> height;    // video
    std::optional<int> bitrate;   // video

    static TrackInfo autoTrack() { return TrackInfo{QStringLiteral("auto"), {}, {}, {}, {}, {}, {}}; }
    static TrackInfo noTrack() { return TrackInfo{QStringLiteral("no"), {}, {}, {}, {}, {}, {}}; }
    bool isAuto() const { return id == QLatin1String("auto"); }
    bool isNo() const { return id == QLatin1String("no"); }

    bool operator==(const TrackInfo&) const = default;
};

// The selected video, audio and subtitle track.
struct TrackSelection {
    TrackInfo video = TrackInfo::autoTrack();
    TrackInfo audio = TrackInfo::autoTrack();
    TrackInfo subtitle = TrackInfo::autoTrack();

    bool operator==(const TrackSelection&) const = default;
};

// The tracks a player offers; each list begins with the "auto" and "no" entries.
struct TrackList {
    std::vector<TrackInfo> video{TrackInfo::autoTrack(), TrackInfo::noTrack()};
    std::vector<TrackInfo> audio{TrackInfo::autoTrack(), TrackInfo::noTrack()};
    std::vector<TrackInfo> subtitle{TrackInfo::autoTrack(), TrackInfo::noTrack()};

    bool operator==(const TrackList&) const = default;
};

// What a player opens: the address, caller extras (the live screen's "hls" flag) and an
// optional start position. No HTTP headers are ever set.
struct MediaSource {
    QString url;
    QVariantMap extras;
    std::optional<std::chrono::milliseconds> start;
};

// A back end's current state, read synchronously. The position comes from the event stream.
struct PlayerSnapshot {
    bool playing = false;
    bool completed = false;
    std::chrono::milliseconds position{0};
    std::chrono::milliseconds duration{0};
    bool buffering = false;
    TrackSelection track;
    TrackList tracks;
    QString subtitleText;  // the current subtitle line ("sub-text"), drawn by the video view
};

// The engine settings every player is made with. One default value serves every player.
struct PlayerConfig {
    QString vo = QStringLiteral("null");          // video output driver until a video output attaches
    QString logLevel = QStringLiteral("error");   // engine log level
    qint64 cacheSize = 33554432;                  // bytes (32 MiB): demuxer forward and back cache
    // The protocols a demuxer may open for what a stream names (segments, keys, nested
    // playlists). "file" is not among them: no stream address is a local file, so a remote
    // playlist can reach no local file, whatever its extension.
    QStringList protocols{QStringLiteral("udp"),  QStringLiteral("rtp"),   QStringLiteral("tcp"),
                          QStringLiteral("tls"),  QStringLiteral("data"),  QStringLiteral("http"),
                          QStringLiteral("https"), QStringLiteral("crypto")};
    // The certificate authorities a https stream's certificate must chain to: "" takes the
    // system's bundle. Certificates are always verified; one that fails is refused before
    // the address (and the credentials in its path) is sent.
    QString tlsCaFile;
};

// How a player's video output is made (see VideoOutput). An unset driver keeps the render
// output; unset hardware decoding is automatic while hardware acceleration is on (the
// copy-back form the software renderer can draw) and off without it.
struct VideoOutputConfig {
    std::optional<QString> vo;     // video output driver
    std::optional<QString> hwdec;  // hardware decoding
    double scale = 1.0;
    bool hardwareAcceleration = true;
};
