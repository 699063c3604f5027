#pragma once
// Event streams of the media layer: any number of listeners follow one stream; a listener
// stops when its Subscription is cancelled or destroyed. A StateStream delivers a value only
// when it differs from the one delivered before. All on the UI thread.
#include <QtGlobal>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace media {

// Ends one listener when cancelled or destroyed. Movable, not copyable.
class Subscription {
public:
    Subscription() = default;
    explicit Subscription(std::function<void()> cancel) : _cancel(std::move(cancel)) {}
    Subscription(Subscription&& o) noexcept : _cancel(std::exchange(o._cancel, nullptr)) {}
    Subscription& operator=(Subscription&& o) noexcept {
        if (this != &o) {
            cancel();
            _cancel = std::exchange(o._cancel, nullptr);
        }
        return *this;
    }
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;
    ~Subscription() { cancel(); }

    void cancel() {
        if (auto c = std::exchange(_cancel, nullptr)) c();
    }
    bool active() const { return static_cast<bool>(_cancel); }

private:
    std::function<void()> _cancel;
};

template <typename T>
class EventStream {
    struct Listener {
        std::function<void(const T&)> fn;
        bool alive = true;
    };
    struct State {
        std::vector<std::shared_ptr<Listener>> listeners;
        bool closed = false;
    };

public:
    EventStream() : _state(std::make_shared<State>()) {}
    EventStream(const EventStream&) = delete;
    EventStream& operator=(const EventStream&) = delete;
    virtual ~EventStream() = default;

    // Follows the stream; nothing is delivered once the stream is closed.
    [[nodiscard]] Subscription listen(std::function<void(const T&)> fn) {
        if (_state->closed) return Subscription();
        auto listener = std::make_shared<Listener>(Listener{std::move(fn), true});
        _state->listeners.push_back(listener);
        std::weak_ptr<State> weak = _state;
        return Subscription([weak, listener] {
            listener->alive = false;
            if (auto s = weak.lock()) {
                std::erase(s->listeners, listener);
            }
        });
    }

    // Delivers a value to every listener (a listener may cancel or add listeners meanwhile).
    virtual void add(const T& value) { deliver(value); }

    // Ends the stream: listeners are dropped and later values go nowhere.
    void close() {
        _state->closed = true;
        for (auto& l : _state->listeners) l->alive = false;
        _state->listeners.clear();
    }
    bool closed() const { return _state->closed; }
    std::size_t listenerCount() const { return _state->listeners.size(); }

protected:
    void deliver(const T& value) {
        if (_state->closed) return;
        auto keep = _state;  // a listener may destroy the stream's owner
        auto copy = keep->listeners;
        for (auto& l : copy) {
            if (l->alive && !keep->closed) l->fn(value);
        }
    }

private:
    std::shared_ptr<State> _state;
};

// Delivers a value only when it differs from the last one delivered.
template <typename T>
class StateStream : public EventStream<T> {
public:
    void add(const T& value) override {
        if (_last && *_last == value) return;
        _last = value;
        this->deliver(value);
    }
    const std::optional<T>& last() const { return _last; }

private:
    std::optional<T> _last;
};

}  // namespace media
