#pragma once
// The background worker: one thread, one job at a time in the order given. A job takes a
// copied argument and gives back a copied result, awaitable from the UI thread.
#include "platform/async/async.h"

#include <QObject>
#include <QThread>
#include <exception>
#include <functional>
#include <memory>
#include <type_traits>

class Worker {
public:
    Worker();
    ~Worker();
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;

    // The process's one worker, started at first use.
    static Worker& shared();

    // Runs fn(arg) on the worker thread; the awaiting coroutine resumes on the calling (UI)
    // thread with the result, or with the exception fn threw.
    template <typename Arg, typename Fn>
    auto run(Arg arg, Fn fn) -> QCoro::Task<std::invoke_result_t<Fn, Arg>> {
        using R = std::invoke_result_t<Fn, Arg>;
        async::Promise<R> promise;
        QObject* home = homeContext();
        post([promise, home, arg = std::move(arg), fn = std::move(fn)]() mutable {
            auto result = std::make_shared<std::optional<R>>();
            std::exception_ptr error;
            try {
                result->emplace(fn(std::move(arg)));
            } catch (...) {
                error = std::current_exception();
            }
            QMetaObject::invokeMethod(home, [promise, result, error]() mutable {
                if (error) promise.fail(error);
                else promise.set(std::move(**result));
            }, Qt::QueuedConnection);
        });
        co_return co_await promise;
    }

    // Jobs queued or running.
    int pendingJobs() const;

private:
    void post(std::function<void()> job);
    QObject* homeContext();
    struct Impl;
    std::unique_ptr<Impl> _impl;
};
