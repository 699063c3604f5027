#pragma once
// A peer on 127.0.0.1 that writes its answers byte for byte, for the tests of readers that a
// peer may try to overwhelm: an answer whose Content-Length or Content-Range lies, a body that
// never ends, a body that trickles at the test's pace. Connections are served one after
// another on the peer's own thread; each gets the test's function with the request's head.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QString>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cctype>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testing_support {

class RawPeer {
public:
    class Connection {
    public:
        std::string head;  // the request's line and headers

        // Writes bytes; false once the client hung up or the peer stops.
        bool send(const std::string& bytes) {
            std::size_t done = 0;
            while (done < bytes.size()) {
                if (_peer._stopping) return false;
                const ssize_t n = ::send(_fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
                if (n <= 0) return false;
                done += std::size_t(n);
                _peer._sent += n;
            }
            return true;
        }
        // Writes the same block again and again until the client hangs up.
        void sendForever(const std::string& block) {
            while (send(block)) {
            }
        }
        // Waits until the client hangs up (or the peer stops), reading what it sends.
        void hold() {
            char buf[4096];
            while (!_peer._stopping) {
                pollfd p{_fd, POLLIN, 0};
                if (::poll(&p, 1, 20) <= 0) continue;
                if (::recv(_fd, buf, sizeof buf, 0) <= 0) return;
            }
        }
        // Waits for the test to allow one more step; false when the client hung up or the
        // peer stops.
        bool nextStep() {
            std::unique_lock lock(_peer._mutex);
            while (!_peer._stopping && _peer._steps == 0) {
                _peer._wake.wait_for(lock, std::chrono::milliseconds(20));
                if (clientGone()) return false;
            }
            if (_peer._stopping) return false;
            --_peer._steps;
            return true;
        }
        // Ends the connection with a reset instead of a close.
        void reset() {
            linger l{1, 0};
            ::setsockopt(_fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
            _reset = true;
        }
        bool clientGone() const {
            pollfd p{_fd, POLLIN, 0};
            if (::poll(&p, 1, 0) <= 0) return false;
            char byte;
            return ::recv(_fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT) <= 0;
        }

    private:
        friend class RawPeer;
        Connection(RawPeer& peer, int fd) : _peer(peer), _fd(fd) {}
        RawPeer& _peer;
        int _fd;
        bool _reset = false;
    };
    using Serve = std::function<void(Connection&)>;

    explicit RawPeer(Serve serve) : _serve(std::move(serve)) {
        _listen = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        ::bind(_listen, reinterpret_cast<sockaddr*>(&a), len);
        ::listen(_listen, 8);
        ::getsockname(_listen, reinterpret_cast<sockaddr*>(&a), &len);
        _port = ntohs(a.sin_port);
        _thread = std::thread([this] { run(); });
    }
    ~RawPeer() {
        {
            std::lock_guard lock(_mutex);
            _stopping = true;
        }
        _wake.notify_all();
        ::shutdown(_listen, SHUT_RDWR);
        const int current = _current.load();
        if (current >= 0) ::shutdown(current, SHUT_RDWR);
        _thread.join();
        ::close(_listen);
    }

    int port() const { return _port; }
    QString url(const char* path = "/") const {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(_port).arg(QLatin1String(path));
    }
    // Connections that sent a request, and those that ended (the client hung up or the
    // answer was written).
    int requests() const { return _requests; }
    int ended() const { return _ended; }
    // Body and head bytes written so far, over all connections.
    long long sent() const { return _sent; }
    std::vector<std::string> heads() const {
        std::lock_guard lock(_mutex);
        return _heads;
    }
    // Lets Connection::nextStep return n more times.
    void allow(int n = 1) {
        {
            std::lock_guard lock(_mutex);
            _steps += n;
        }
        _wake.notify_all();
    }

private:
    void run() {
        while (!_stopping) {
            const int fd = ::accept(_listen, nullptr, nullptr);
            if (fd < 0) return;
            _current = fd;
            bool reset = false;
            std::string in;
            char buf[4096];
            std::size_t end;
            while ((end = in.find("\r\n\r\n")) == std::string::npos) {
                const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
                if (n <= 0) break;
                in.append(buf, std::size_t(n));
            }
            if (end != std::string::npos) {
                Connection c(*this, fd);
                c.head = in.substr(0, end);
                // A request body (a POST) is read before the answer, so that closing never
                // resets the connection over unread bytes.
                std::size_t body = in.size() - end - 4;
                for (std::size_t want = contentLength(c.head); body < want;) {
                    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
                    if (n <= 0) break;
                    body += std::size_t(n);
                }
                {
                    std::lock_guard lock(_mutex);
                    _heads.push_back(c.head);
                }
                ++_requests;
                _serve(c);
                if (c._reset) reset = true;
            }
            _current = -1;
            if (!reset) ::shutdown(fd, SHUT_WR);
            ::close(fd);
            ++_ended;
        }
    }
    static std::size_t contentLength(std::string head) {
        std::transform(head.begin(), head.end(), head.begin(), [](unsigned char ch) { return char(std::tolower(ch)); });
        const std::size_t at = head.find("\ncontent-length:");
        return at == std::string::npos ? 0 : std::size_t(std::stoull(head.substr(at + 16)));
    }

    Serve _serve;
    int _listen = -1;
    int _port = 0;
    std::thread _thread;
    std::atomic<int> _current{-1};
    std::atomic<bool> _stopping{false};
    std::atomic<int> _requests{0};
    std::atomic<int> _ended{0};
    std::atomic<long long> _sent{0};
    mutable std::mutex _mutex;
    std::condition_variable _wake;
    std::vector<std::string> _heads;
    int _steps = 0;
};

}  // namespace testing_support
