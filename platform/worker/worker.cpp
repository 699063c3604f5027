#include "platform/worker/worker.h"

#include <QCoreApplication>
#include <atomic>

struct Worker::Impl {
    QThread thread;
    QObject* jobs = nullptr;  // lives on the worker thread
    QObject home;             // lives on the thread that created the worker
    std::atomic<int> pending{0};
};

Worker::Worker() : _impl(std::make_unique<Impl>()) {
    _impl->thread.setObjectName(QStringLiteral("korvane-worker"));
    _impl->jobs = new QObject();
    _impl->jobs->moveToThread(&_impl->thread);
    QObject::connect(&_impl->thread, &QThread::finished, _impl->jobs, &QObject::deleteLater);
    _impl->thread.start();
}

Worker::~Worker() {
    _impl->thread.quit();
    _impl->thread.wait();
}

Worker& Worker::shared() {
    static Worker worker;
    return worker;
}

void Worker::post(std::function<void()> job) {
    ++_impl->pending;
    QMetaObject::invokeMethod(_impl->jobs, [this, job = std::move(job)] {
        job();
        --_impl->pending;
    }, Qt::QueuedConnection);
}

QObject* Worker::homeContext() { return &_impl->home; }

int Worker::pendingJobs() const { return _impl->pending.load(); }
