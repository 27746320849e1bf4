// Loopback stand-in of the facility status server for the status tests.
#ifndef YXA_STATUS_TESTS_STATUSSTANDIN_HH
#define YXA_STATUS_TESTS_STATUSSTANDIN_HH

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace yxa_status_test {

// Loopback stand-in of the status server: answers one request with a fixed
// reply, over plain TCP or TLS, then closes.
class StandIn {
public:
    // Binding, listening and reading the port back all finish before Serve() starts, so a client
    // may connect as soon as the constructor returns; the listen queue holds it until accept()
    // runs.
    StandIn(std::string reply, SSL_CTX* tls = nullptr, bool silent = false)
        : _reply(std::move(reply)), _tls(tls), _silent(silent) {
        _fd = ::socket(AF_INET, SOCK_STREAM, 0);
        // Value-initialised, so sin_port is 0 and the kernel picks a free port; getsockname() then
        // reads that port back into the same struct.
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(_fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(_fd, 1);
        socklen_t len = sizeof a;
        ::getsockname(_fd, reinterpret_cast<sockaddr*>(&a), &len);
        _port = ntohs(a.sin_port);
        _done = std::async(std::launch::async, [this] { return Serve(); });
    }
    ~StandIn() {
        ::shutdown(_fd, SHUT_RDWR);
        // Request() leaves the future invalid, so the wait applies only when nobody collected the
        // result. On Linux the shutdown above wakes a pending accept(), which lets Serve() end
        // without a client.
        if (_done.valid()) _done.wait_for(std::chrono::seconds(10));
        ::close(_fd);
    }
    int port() const { return _port; }
    // The request as the server read it.
    std::string Request() { return _done.get(); }

private:
    // Runs on the async thread and serves a single connection. The result is the request text, an
    // empty string when accept() fails, or "handshake failed".
    std::string Serve() {
        const int c = ::accept(_fd, nullptr, nullptr);
        if (c < 0) return std::string();
        // The limit holds for each read, not for the whole request: after 5 s without data the
        // read fails, the loop ends and the part received so far is kept.
        timeval tv{5, 0};
        ::setsockopt(c, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        SSL* ssl = nullptr;
        if (_tls) {
            ssl = SSL_new(_tls);
            SSL_set_fd(ssl, c);
            if (SSL_accept(ssl) != 1) {
                ERR_clear_error();
                SSL_free(ssl);
                ::close(c);
                return "handshake failed";
            }
        }
        std::string req;
        char buf[1024];
        // Stops at the blank line after the headers, so a body is included only as far as it
        // arrived in the same reads.
        while (req.find("\r\n\r\n") == std::string::npos) {
            const int n = ssl ? SSL_read(ssl, buf, sizeof buf) : static_cast<int>(::recv(c, buf, sizeof buf, 0));
            if (n <= 0) break;
            req.append(buf, static_cast<std::size_t>(n));
        }
        // Longer than a short client timeout: the connection stays open for 2.5 s and then closes
        // without a byte of reply.
        if (_silent) std::this_thread::sleep_for(std::chrono::milliseconds(2500));
        else if (ssl) {
            SSL_write(ssl, _reply.data(), static_cast<int>(_reply.size()));
            SSL_shutdown(ssl);
        } else {
            ::send(c, _reply.data(), _reply.size(), MSG_NOSIGNAL);
        }
        // SSL_set_fd() leaves the descriptor to the caller, so freeing the session does not close
        // the socket and both steps are needed.
        if (ssl) SSL_free(ssl);
        ::close(c);
        return req;
    }

    std::string _reply;
    // Borrowed and not freed here; null selects plain TCP.
    SSL_CTX* _tls;
    bool _silent;
    int _fd;
    int _port;
    // Declared last, so destroyed first: a future from std::async blocks in its destructor until
    // Serve() has returned, while _reply still exists.
    std::future<std::string> _done;
};

// Answers one plain request per reply, in order, then stops; keeps what it
// was asked.
class SequenceStandIn {
public:
    explicit SequenceStandIn(std::vector<std::string> replies) : _replies(std::move(replies)) {
        _fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(_fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(_fd, 4);
        socklen_t len = sizeof a;
        ::getsockname(_fd, reinterpret_cast<sockaddr*>(&a), &len);
        _port = ntohs(a.sin_port);
        _done = std::async(std::launch::async, [this] { return Serve(); });
    }
    ~SequenceStandIn() {
        ::shutdown(_fd, SHUT_RDWR);
        if (_done.valid()) _done.wait_for(std::chrono::seconds(40));
        ::close(_fd);
    }
    int port() const { return _port; }
    // Blocks until every reply has been used or accept() fails. It takes the result out of the
    // future, so it can be called once.
    std::vector<std::string> Requests() { return _done.get(); }

private:
    std::vector<std::string> Serve() {
        std::vector<std::string> asked;
        for (const std::string& reply : _replies) {
            const int c = ::accept(_fd, nullptr, nullptr);
            if (c < 0) break;
            timeval tv{5, 0};
            ::setsockopt(c, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
            std::string req;
            char buf[1024];
            // Headers, then the form of its Content-Length.
            for (;;) {
                const std::size_t h = req.find("\r\n\r\n");
                if (h != std::string::npos) {
                    const std::size_t cl = req.find("Content-Length: ");
                    // The 16 skips the header name, colon and space; stoul stops at the carriage
                    // return. With a length of 78, reading goes on until 78 bytes follow the blank
                    // line.
                    const std::size_t want = cl == std::string::npos ? 0 : std::stoul(req.substr(cl + 16));
                    if (req.size() >= h + 4 + want) break;
                }
                const ssize_t n = ::recv(c, buf, sizeof buf, 0);
                if (n <= 0) break;
                req.append(buf, static_cast<std::size_t>(n));
            }
            ::send(c, reply.data(), reply.size(), MSG_NOSIGNAL);
            ::close(c);
            // Each accepted connection adds one entry, even if its request was cut short, so entry
            // i belongs to reply i.
            asked.push_back(req);
        }
        return asked;
    }

    std::vector<std::string> _replies;
    int _fd;
    int _port;
    std::future<std::vector<std::string> > _done;
};

}  // namespace yxa_status_test

#endif
