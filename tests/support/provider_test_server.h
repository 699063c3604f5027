#pragma once
// A small HTTP server on a free port of 127.0.0.1 for provider-client tests: each test gives
// the handler that shapes the answers; requests and connections are counted. Connections stay
// open between requests as long as the client keeps them (idle ones close after a second), so
// a test sees whether a client reuses them.
#include "support/test_support.h"

#include <QCoroTask>
#include <atomic>
#include <exception>
#include <optional>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <httplib.h>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace testing_support {

class ProviderTestServer {
public:
    using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

    explicit ProviderTestServer(Handler handler) : _handler(std::move(handler)) {
        _server.Get(R"(.*)", [this](const httplib::Request& req, httplib::Response& res) {
            ++_requests;
            {
                // A connection is its client's address and port: each port counts once.
                std::lock_guard<std::mutex> lock(_mutex);
                _clientPorts.insert(req.remote_port);
            }
            if (_hang) {
                std::unique_lock<std::mutex> lock(_mutex);
                _wake.wait(lock, [this] { return _stopping; });
                return;
            }
            _handler(req, res);
        });
        _server.set_keep_alive_max_count(100);
        // The server's stop waits for its idle connections: a client that keeps one costs
        // at most this.
        _server.set_keep_alive_timeout(1);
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
    // Connections that carried at least one request.
    int connections() const {
        std::lock_guard<std::mutex> lock(_mutex);
        return static_cast<int>(_clientPorts.size());
    }
    // Requests are held without an answer until the server stops.
    void hang(bool on) { _hang = on; }

private:
    Handler _handler;
    httplib::Server _server;
    std::thread _thread;
    int _port = 0;
    std::atomic<int> _requests{0};
    std::atomic<bool> _hang{false};
    mutable std::mutex _mutex;
    std::condition_variable _wake;
    std::set<int> _clientPorts;
    bool _stopping = false;
};

}  // namespace testing_support
