#include "platform/clock/clock.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <unordered_map>
#include <unordered_set>

namespace {
Clock* g_installed = nullptr;

std::unordered_set<const Clock*>& liveClocks() {
    static std::unordered_set<const Clock*> clocks;
    return clocks;
}

RealClock& realClock() {
    static RealClock clock;
    return clock;
}
}  // namespace

Clock::Clock() { liveClocks().insert(this); }

Clock::~Clock() {
    liveClocks().erase(this);
    if (g_installed == this) g_installed = nullptr;
}

bool Clock::alive(const Clock* clock) { return liveClocks().count(clock) > 0; }

Clock& Clock::current() { return g_installed ? *g_installed : realClock(); }

void Clock::install(Clock* clock) { g_installed = clock; }

void Clock::DelayAwaiter::await_suspend(std::coroutine_handle<> h) const {
    Clock::current().schedule(delay, [h] { h.resume(); });
}

// ---- Timer

struct Timer::State {
    Clock* clock = nullptr;
    Clock::TimerId id = 0;
    bool active = false;
    std::chrono::milliseconds period{-1};
    std::function<void()> fn;
};

Timer::~Timer() { cancel(); }

Timer::Timer(Timer&& other) noexcept : _state(std::move(other._state)) {}

Timer& Timer::operator=(Timer&& other) noexcept {
    if (this != &other) {
        cancel();
        _state = std::move(other._state);
    }
    return *this;
}

void Timer::arm(const std::shared_ptr<State>& state, std::chrono::milliseconds delay) {
    std::weak_ptr<State> weak = state;
    state->id = state->clock->schedule(delay, [weak] {
        auto s = weak.lock();
        if (!s || !s->active) return;
        auto fn = s->fn;  // the callback may restart or destroy the timer
        if (s->period.count() >= 0) {
            arm(s, s->period);
        } else {
            s->active = false;
        }
        fn();
    });
}

void Timer::start(std::chrono::milliseconds delay, std::function<void()> fn) {
    cancel();
    _state = std::make_shared<State>();
    _state->clock = &Clock::current();
    _state->active = true;
    _state->fn = std::move(fn);
    arm(_state, delay);
}

void Timer::startPeriodic(std::chrono::milliseconds period, std::function<void()> fn) {
    cancel();
    _state = std::make_shared<State>();
    _state->clock = &Clock::current();
    _state->active = true;
    _state->period = std::max(period, std::chrono::milliseconds(1));
    _state->fn = std::move(fn);
    arm(_state, _state->period);
}

void Timer::cancel() {
    if (!_state) return;
    if (_state->active && Clock::alive(_state->clock)) _state->clock->cancel(_state->id);
    _state->active = false;
    _state.reset();
}

bool Timer::active() const { return _state && _state->active; }

// ---- RealClock

struct RealClock::Impl {
    QElapsedTimer elapsed;
    TimerId next = 1;
    std::unordered_map<TimerId, QPointer<QTimer>> timers;
};

RealClock::RealClock() : _impl(std::make_unique<Impl>()) { _impl->elapsed.start(); }

RealClock::~RealClock() {
    for (auto& [id, t] : _impl->timers)
        if (t) delete t.data();
}

qint64 RealClock::nowMs() const { return QDateTime::currentMSecsSinceEpoch(); }

std::chrono::milliseconds RealClock::monotonic() const { return std::chrono::milliseconds(_impl->elapsed.elapsed()); }

Clock::TimerId RealClock::schedule(std::chrono::milliseconds delay, std::function<void()> fn) {
    const TimerId id = _impl->next++;
    auto* timer = new QTimer();
    timer->setSingleShot(true);
    timer->setTimerType(delay < std::chrono::seconds(2) ? Qt::PreciseTimer : Qt::CoarseTimer);
    QObject::connect(timer, &QTimer::timeout, timer, [this, id, timer, fn = std::move(fn)] {
        _impl->timers.erase(id);
        timer->deleteLater();
        fn();
    });
    _impl->timers.emplace(id, timer);
    timer->start(std::max<qint64>(0, delay.count()));
    return id;
}

void RealClock::cancel(TimerId id) {
    auto it = _impl->timers.find(id);
    if (it == _impl->timers.end()) return;
    if (it->second) {
        it->second->stop();
        it->second->deleteLater();
    }
    _impl->timers.erase(it);
}

// ---- ManualClock

ManualClock::ManualClock(qint64 wallStartMs) : _wallMs(wallStartMs) {}

ManualClock::~ManualClock() = default;

Clock::TimerId ManualClock::schedule(std::chrono::milliseconds delay, std::function<void()> fn) {
    const TimerId id = _next++;
    const Key key{_mono + std::max(delay, std::chrono::milliseconds(0)), id};
    _queue.emplace(key, std::move(fn));
    _byId.emplace(id, key);
    return id;
}

void ManualClock::cancel(TimerId id) {
    auto it = _byId.find(id);
    if (it == _byId.end()) return;
    _queue.erase(it->second);
    _byId.erase(it);
}

std::chrono::milliseconds ManualClock::untilNext() const {
    if (_queue.empty()) return std::chrono::milliseconds(-1);
    return std::max(std::chrono::milliseconds(0), _queue.begin()->first.due - _mono);
}

std::vector<std::chrono::milliseconds> ManualClock::dueTimes() const {
    std::vector<std::chrono::milliseconds> out;
    out.reserve(_queue.size());
    for (const auto& entry : _queue) out.push_back(entry.first.due);
    return out;
}

void ManualClock::advance(std::chrono::milliseconds d) {
    const auto target = _mono + std::max(d, std::chrono::milliseconds(0));
    if (QCoreApplication::instance()) QCoreApplication::sendPostedEvents();
    while (!_queue.empty() && _queue.begin()->first.due <= target) {
        auto node = _queue.extract(_queue.begin());
        _byId.erase(node.key().seq);
        const auto step = node.key().due - _mono;
        _wallMs += step.count();
        _mono = node.key().due;
        node.mapped()();
        if (QCoreApplication::instance()) QCoreApplication::sendPostedEvents();
    }
    _wallMs += (target - _mono).count();
    _mono = target;
}
