#pragma once
// The one replaceable clock. Production runs on Qt timers (RealClock); tests install a
// ManualClock and advance virtual time, so a 40 s cap or a 6 h refresh runs in microseconds.
#include <QDateTime>
#include <chrono>
#include <coroutine>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class Clock {
public:
    using TimerId = quint64;
    Clock();
    virtual ~Clock();
    Clock(const Clock&) = delete;
    Clock& operator=(const Clock&) = delete;
    // Whether a clock still exists: a Timer may outlive the manual clock it was armed on.
    static bool alive(const Clock* clock);

    // Wall-clock time in milliseconds since the epoch.
    virtual qint64 nowMs() const = 0;
    QDateTime now() const { return QDateTime::fromMSecsSinceEpoch(nowMs()); }
    // Monotonic time since an arbitrary origin; never goes back.
    virtual std::chrono::milliseconds monotonic() const = 0;

    // Runs fn once after the delay (on the thread that owns the clock: the UI thread).
    virtual TimerId schedule(std::chrono::milliseconds delay, std::function<void()> fn) = 0;
    // Cancels a scheduled call; unknown or already run ids are ignored.
    virtual void cancel(TimerId id) = 0;

    // The clock in force. Until one is installed this is the real clock.
    static Clock& current();
    // Installs a clock (nullptr restores the real one). The caller keeps ownership.
    static void install(Clock* clock);

    struct DelayAwaiter {
        std::chrono::milliseconds delay;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> h) const;
        void await_resume() const noexcept {}
    };
    // co_await Clock::delay(500ms): resumes after the delay on the current clock.
    static DelayAwaiter delay(std::chrono::milliseconds d) { return DelayAwaiter{d}; }
};

// A timer owned by one field: starting it replaces what it ran before, destroying or
// cancelling it stops it. Callbacks may cancel, restart or destroy the timer itself.
class Timer {
public:
    Timer() = default;
    ~Timer();
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;
    Timer(Timer&& other) noexcept;
    Timer& operator=(Timer&& other) noexcept;

    void start(std::chrono::milliseconds delay, std::function<void()> fn);
    void startPeriodic(std::chrono::milliseconds period, std::function<void()> fn);
    void cancel();
    bool active() const;

private:
    struct State;
    static void arm(const std::shared_ptr<State>& state, std::chrono::milliseconds delay);
    std::shared_ptr<State> _state;
};

// Qt timers and the system's clocks.
class RealClock final : public Clock {
public:
    RealClock();
    ~RealClock() override;
    qint64 nowMs() const override;
    std::chrono::milliseconds monotonic() const override;
    TimerId schedule(std::chrono::milliseconds delay, std::function<void()> fn) override;
    void cancel(TimerId id) override;

private:
    struct Impl;
    std::unique_ptr<Impl> _impl;
};

// Virtual time for tests: nothing runs until advance() moves time forward, then every due
// call runs in time order (ties in the order they were scheduled), each at its own time.
class ManualClock final : public Clock {
public:
    explicit ManualClock(qint64 wallStartMs = 1'700'000'000'000);
    ~ManualClock() override;

    qint64 nowMs() const override { return _wallMs; }
    std::chrono::milliseconds monotonic() const override { return _mono; }
    TimerId schedule(std::chrono::milliseconds delay, std::function<void()> fn) override;
    void cancel(TimerId id) override;

    // Moves time forward by d, running every call that falls due on the way. Posted Qt
    // events are processed after each call so queued work (worker results) lands too.
    void advance(std::chrono::milliseconds d);
    // Runs what is due now, without moving time.
    void runDue() { advance(std::chrono::milliseconds(0)); }
    // Sets the wall clock alone (a user changing the system time); monotonic time stays.
    void setWallMs(qint64 ms) { _wallMs = ms; }
    std::size_t pending() const { return _queue.size(); }
    // Time until the next scheduled call, or -1 ms when none is scheduled.
    std::chrono::milliseconds untilNext() const;
    // The monotonic times at which the scheduled calls are due, soonest first.
    std::vector<std::chrono::milliseconds> dueTimes() const;

private:
    struct Key {
        std::chrono::milliseconds due;
        TimerId seq;
        bool operator<(const Key& o) const { return due != o.due ? due < o.due : seq < o.seq; }
    };
    qint64 _wallMs;
    std::chrono::milliseconds _mono{0};
    TimerId _next = 1;
    std::map<Key, std::function<void()>> _queue;
    std::map<TimerId, Key> _byId;
};

// Installs a manual clock for the scope's life (tests).
class ManualClockScope {
public:
    explicit ManualClockScope(qint64 wallStartMs = 1'700'000'000'000) : clock(wallStartMs) { Clock::install(&clock); }
    ~ManualClockScope() { Clock::install(nullptr); }
    ManualClock clock;
};
