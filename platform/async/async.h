#pragma once
// Starting tasks nobody awaits, and a one-shot promise for callback APIs.
//
// QCoro 0.8 keeps a task running when its handle is dropped, but an exception thrown inside
// it vanishes. Every task that nobody awaits is started through async::start, which catches
// and hands the failure to the error handler (the log's guarded zone).
#include <QString>
#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

namespace async {

using ErrorHandler = std::function<void(const QString& text, const QString& where)>;

// Replaces the handler that failures of detached tasks reach; nullptr restores the default
// (a line on standard error).
void setErrorHandler(ErrorHandler handler);
// Hands a failure to the handler.
void reportError(const QString& text, const QString& where);
// Describes the exception in flight (inside a catch block).
QString describeCurrentException();

namespace detail {
template <typename T>
QCoro::Task<void> guarded(QCoro::Task<T> task, QString where) {
    try {
        co_await std::move(task);
    } catch (...) {
        reportError(describeCurrentException(), where);
    }
}

// The callable lives in this frame, so a lambda's captures outlive its suspensions.
template <typename F>
QCoro::Task<void> guardedCall(F fn, QString where) {
    try {
        co_await std::invoke(fn);
    } catch (...) {
        reportError(describeCurrentException(), where);
    }
}
}  // namespace detail

// Starts a task without awaiting it. It lives until it completes; its exception is logged.
template <typename T>
void start(QCoro::Task<T>&& task, const QString& where = QStringLiteral("task")) {
    detail::guarded<T>(std::move(task), where);
}

// Starts a coroutine callable (a lambda returning a task) without awaiting it; the callable
// and its captures are kept alive until the task completes.
template <typename F>
void launch(F&& fn, const QString& where = QStringLiteral("task")) {
    detail::guardedCall<std::decay_t<F>>(std::forward<F>(fn), where);
}

// A value that arrives later through a callback, awaitable once. set() resumes the awaiting
// coroutine synchronously on the calling thread, so call it on the thread that awaits.
template <typename T>
class Promise {
    struct State {
        std::optional<T> value;
        std::exception_ptr error;
        std::coroutine_handle<> waiter;
    };

public:
    Promise() : _state(std::make_shared<State>()) {}

    void set(T value) const {
        if (_state->value || _state->error) return;
        _state->value.emplace(std::move(value));
        wake();
    }
    void fail(std::exception_ptr error) const {
        if (_state->value || _state->error) return;
        _state->error = error;
        wake();
    }
    bool done() const { return _state->value.has_value() || _state->error; }

    struct Awaiter {
        std::shared_ptr<State> state;
        bool await_ready() const noexcept { return state->value.has_value() || state->error; }
        void await_suspend(std::coroutine_handle<> h) const noexcept { state->waiter = h; }
        T await_resume() const {
            if (state->error) std::rethrow_exception(state->error);
            return std::move(*state->value);
        }
    };
    Awaiter operator co_await() const { return Awaiter{_state}; }

private:
    void wake() const {
        if (auto h = std::exchange(_state->waiter, nullptr)) h.resume();
    }
    std::shared_ptr<State> _state;
};

}  // namespace async
