#pragma once
// Follows every event stream of a player and keeps what arrived, for the media tests.
#include "platform/media/media_player.h"
#include "platform/media/mpv_backend.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

namespace player_probe {

using namespace std::chrono_literals;

struct Probe {
    explicit Probe(PlayerEvents& e) {
        subs.push_back(e.playing.listen([this](bool v) { playing.push_back(v); }));
        subs.push_back(e.completed.listen([this](bool v) { completed.push_back(v); }));
        subs.push_back(e.position.listen([this](std::chrono::milliseconds v) { position.push_back(v); }));
        subs.push_back(e.duration.listen([this](std::chrono::milliseconds v) { duration.push_back(v); }));
        subs.push_back(e.buffering.listen([this](bool v) { buffering.push_back(v); }));
        subs.push_back(e.tracks.listen([this](const TrackList& v) { tracks.push_back(v); }));
        subs.push_back(e.track.listen([this](const TrackSelection& v) { track.push_back(v); }));
        subs.push_back(e.error.listen([this](const QString& v) { errors.push_back(v); }));
        subs.push_back(e.subtitle.listen([this](const QString& v) { subtitles.push_back(v); }));
    }
    void clear() {
        playing.clear();
        completed.clear();
        position.clear();
        duration.clear();
        buffering.clear();
        tracks.clear();
        track.clear();
        errors.clear();
        subtitles.clear();
    }
    std::chrono::milliseconds lastPosition() const { return position.empty() ? -1ms : position.back(); }
    std::chrono::milliseconds lastDuration() const { return duration.empty() ? -1ms : duration.back(); }
    bool lastCompleted() const { return !completed.empty() && completed.back(); }

    std::vector<bool> playing, completed, buffering;
    std::vector<std::chrono::milliseconds> position, duration;
    std::vector<TrackList> tracks;
    std::vector<TrackSelection> track;
    std::vector<QString> errors, subtitles;
    std::vector<media::Subscription> subs;
};

// A libmpv player with audio off (no sound device in tests).
inline std::shared_ptr<MediaPlayer> quietPlayer() {
    auto player = std::make_shared<MediaPlayer>();
    testing_support::await(player->mpv()->setMpvProperty(QStringLiteral("ao"), QStringLiteral("null")));
    return player;
}

// Runs a task to its end and gives the text of its failure (none when it succeeded).
// (QCoro::waitFor never returns for a task that throws, so failing tasks go through here.)
template <typename T>
std::optional<QString> failureOf(QCoro::Task<T>&& task) {
    auto wrapped = [](QCoro::Task<T> t) -> QCoro::Task<std::optional<QString>> {
        try {
            co_await std::move(t);
        } catch (const PlayerError& e) {
            co_return e.text();
        } catch (const std::exception& e) {
            co_return QString::fromUtf8(e.what());
        } catch (...) {
            co_return QStringLiteral("unknown failure");
        }
        co_return std::nullopt;
    };
    return testing_support::await(wrapped(std::move(task)));
}

// Runs a task to its end like testing_support::await, but a failing task fails the test
// instead of never returning.
template <typename T>
T await(QCoro::Task<T>&& task) {
    using Result = std::pair<std::optional<T>, QString>;
    auto wrapped = [](QCoro::Task<T> t) -> QCoro::Task<Result> {
        Result result;
        try {
            T v = co_await std::move(t);
            result.first = std::move(v);
        } catch (const PlayerError& e) {
            result.second = e.text();
        } catch (const std::exception& e) {
            result.second = QString::fromUtf8(e.what());
        }
        co_return result;
    };
    auto [value, failure] = testing_support::await(wrapped(std::move(task)));
    if (!value) {
        ADD_FAILURE() << "task failed: " << failure.toStdString();
        return T{};
    }
    return std::move(*value);
}
inline void await(QCoro::Task<void>&& task) {
    if (auto failure = failureOf(std::move(task))) ADD_FAILURE() << "task failed: " << failure->toStdString();
}

inline bool waitFor(const std::function<bool()>& pred, std::chrono::milliseconds limit = 15s) {
    return testing_support::pumpUntil(pred, limit);
}

}  // namespace player_probe
