#pragma once
// A small HTTP server on a free port of 127.0.0.1 for provider-client tests: each test gives
// the handler that shapes the answers; requests are counted.
#include <QCoroTask>
#include <atomic>
#include <exception>
#include <optional>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <httplib.h>
#include <mutex>
#include <string>
#include <thread>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace testing_support {

// Like await(), but a task that throws rethrows here. (QCoro 0.8's waitFor never returns when
// the awaited task throws: its helper coroutine dies with the exception before quitting.)
template <typename T>
T awaitOrThrow(QCoro::Task<T>&& task) {
    std::exception_ptr error;
    auto wrapper = [](QCoro::Task<T> t, std::exception_ptr* err) -> QCoro::Task<std::optional<T>> {
        try {
            co_return co_await std::move(t);
        } catch (...) {
            *err = std::current_exception();
        }
        co_return std::nullopt;
    };
    std::optional<T> result = QCoro::waitFor(wrapper(std::move(task), &error));
    if (error) std::rethrow_exception(error);
    return std::move(*result);
}

class ProviderTestServer {
public:
    using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

    explicit ProviderTestServer(Handler handler) : _handler(std::move(handler)) {
        _server.Get(R"(.*)", [this](const httplib::Request& req, httplib::Response& res) {
            ++_requests;
            if (_hang) {
                std::unique_lock<std::mutex> lock(_mutex);
                _wake.wait(lock, [this] { return _stopping; });
                return;
            }
            _handler(req, res);
        });
        _server.set_keep_alive_max_count(1);
        _port = _server.bind_to_any_port("127.0.0.1");
        _thread = std::thread([this] { _server.listen_after_bind(); });
        while (!_server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~ProviderTestServer() {
        {
            std::lock_guard<std::mutex> lock(_mutex);
            _stopping = true;
        }
        _wake.notify_all();
        _server.stop();
        _thread.join();
    }

    std::string base() const { return "http://127.0.0.1:" + std::to_string(_port); }
    int port() const { return _port; }
    int requests() const { return _requests; }
    // Requests are held without an answer until the server stops.
    void hang(bool on) { _hang = on; }

private:
    Handler _handler;
    httplib::Server _server;
    std::thread _thread;
    int _port = 0;
    std::atomic<int> _requests{0};
    std::atomic<bool> _hang{false};
    std::mutex _mutex;
    std::condition_variable _wake;
    bool _stopping = false;
};

// A port of 127.0.0.1 that refuses connections (bound without listening, then closed).
inline int refusedPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    socklen_t len = sizeof addr;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
        port = ntohs(addr.sin_port);
    ::close(fd);
    return port;
}

}  // namespace testing_support
