#pragma once
// Small asynchronous building blocks of the media layer (UI thread only):
// AsyncLock, a first-come first-served asynchronous mutual exclusion, and Completion, a
// one-shot result that any number of coroutines may await.
#include <QCoreApplication>
#include <coroutine>
#include <deque>
#include <exception>
#include <memory>
#include <utility>
#include <vector>

namespace media {

class AsyncLock {
public:
    // Holds the lock until destroyed; the next waiter in line takes it over.
    class Guard {
    public:
        Guard() = default;
        explicit Guard(AsyncLock* lock) : _lock(lock) {}
        Guard(Guard&& o) noexcept : _lock(std::exchange(o._lock, nullptr)) {}
        Guard& operator=(Guard&& o) noexcept {
            if (this != &o) {
                release();
                _lock = std::exchange(o._lock, nullptr);
            }
            return *this;
        }
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;
        ~Guard() { release(); }
        void release() {
            if (auto l = std::exchange(_lock, nullptr)) l->unlock();
        }

    private:
        AsyncLock* _lock = nullptr;
    };

    struct Awaiter {
        AsyncLock* lock;
        bool await_ready() const noexcept {
            if (lock->_locked) return false;
            lock->_locked = true;
            return true;
        }
        void await_suspend(std::coroutine_handle<> h) { lock->_waiters.push_back(h); }
        Guard await_resume() const noexcept { return Guard(lock); }
    };

    // co_await lock.acquire() -> Guard; waiters get the lock in the order they asked.
    Awaiter acquire() { return Awaiter{this}; }
    bool locked() const { return _locked; }
    std::size_t waiting() const { return _waiters.size(); }

private:
    void unlock() {
        if (_waiters.empty()) {
            _locked = false;
            return;
        }
        // The lock passes to the next waiter (it stays locked). The waiter resumes from the
        // event loop, so the operation that just ended finishes first, and a chain of
        // operations that end at once never nests.
        auto next = _waiters.front();
        _waiters.pop_front();
        if (QCoreApplication* app = QCoreApplication::instance())
            QMetaObject::invokeMethod(app, [next] { next.resume(); }, Qt::QueuedConnection);
        else
            next.resume();
    }

    bool _locked = false;
    std::deque<std::coroutine_handle<>> _waiters;
};

// A one-shot result (void or a failure) that many coroutines may await; awaiting after it
// completed returns at once.
class Completion {
    struct State {
        bool done = false;
        std::exception_ptr error;
        std::vector<std::coroutine_handle<>> waiters;
    };

public:
    Completion() : _state(std::make_shared<State>()) {}

    void complete() { finish(nullptr); }
    void fail(std::exception_ptr error) { finish(error); }
    bool done() const { return _state->done; }

    struct Awaiter {
        std::shared_ptr<State> state;
        bool await_ready() const noexcept { return state->done; }
        void await_suspend(std::coroutine_handle<> h) { state->waiters.push_back(h); }
        void await_resume() const {
            if (state->error) std::rethrow_exception(state->error);
        }
    };
    Awaiter operator co_await() const { return Awaiter{_state}; }

private:
    void finish(std::exception_ptr error) {
        auto s = _state;
        if (s->done) return;
        s->done = true;
        s->error = error;
        auto waiters = std::move(s->waiters);
        s->waiters.clear();
        for (auto h : waiters) h.resume();
    }
    std::shared_ptr<State> _state;
};

}  // namespace media
