/*
 * Carries out one HTTP or HTTPS exchange over an IPv4 socket and cuts the body out of the reply.
 * _RequestSequence gives the order the steps depend on: resolve the address, create the socket,
 * connect, send, receive, split, close. The steps share the host name, protocol, server address,
 * socket and TLS objects as members, so one object can run only one exchange at a time. The
 * protocol decides between plain and TLS transfer in both sending and receiving. Environment
 * variables can change the time-out, the reply size limit and the CA file.
 */
#include "facility/status/AcquireNeutronSourceInformationBase.hh"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <sstream>

namespace {

// Reads a positive whole number from the environment. Unset, empty, zero, negative or out-of-range
// values give the fallback, and so does trailing text: "30s" is not read as 30.
long EnvNumber(const char* name, long fallback) {
    const char* v = std::getenv(name);
    if (v == nullptr || *v == '\0') return fallback;
    char* end = nullptr;
    // strtoll sets errno only on an error, so an old value has to be cleared for the test below to
    // mean anything.
    errno = 0;
    const long long n = std::strtoll(v, &end, 10);
    if (errno != 0 || end == v || *end != '\0' || n <= 0) return fallback;
    return static_cast<long>(n);
}

int TimeoutMs() {
    const long s = EnvNumber("YXA_PROTONSERV_TIMEOUT", 60);
    // Seconds become milliseconds, 60 giving 60000. The cap of 2000000000 keeps the product within
    // int.
    return s > 2000000 ? 2000000000 : static_cast<int>(s * 1000);
}

// The limit is in bytes; the default of 256L << 20 is 268435456.
std::size_t MaxReply() { return static_cast<std::size_t>(EnvNumber("YXA_PROTONSERV_MAXREPLY", 256L << 20)); }

// "name[:port][/...]" -> name and the port text (empty when none).
void SplitHost(const std::string& host, std::string& name, std::string& port) {
    // Whichever of ":" and "/" comes first decides: "host:8080/x" gives port "8080", while in
    // "host/x:80" the colon belongs to the path and the port stays empty.
    const std::size_t end = host.find_first_of(":/");
    name = host.substr(0, end);
    port.clear();
    if (end != std::string::npos && host[end] == ':') {
        const std::size_t slash = host.find('/', end);
        port = host.substr(end + 1, slash == std::string::npos ? std::string::npos : slash - end - 1);
    }
}

// True means that the descriptor has something to report, which includes an error or a hang-up, so
// callers still check the following call. A signal restarts the wait with the full time; a
// time-out gives false.
bool WaitFor(int fd, short events, int ms) {
    pollfd p{fd, events, 0};
    int r;
    do {
        r = ::poll(&p, 1, ms);
    } while (r < 0 && errno == EINTR);
    return r > 0;
}

}  // namespace

AcquireNeutronSourceInformationBase::AcquireNeutronSourceInformationBase()
    : _HostName(""), _HostProtocol("http"), _FilePath(""), _Sock(-1), _Ctx(nullptr), _Ssl(nullptr) {
    std::memset(&_ServerAddr, 0, sizeof _ServerAddr);
}

AcquireNeutronSourceInformationBase::AcquireNeutronSourceInformationBase(std::string host)
    : AcquireNeutronSourceInformationBase() {
    SetHostName(host);
}

AcquireNeutronSourceInformationBase::~AcquireNeutronSourceInformationBase() { _ReleaseTls(); }

void AcquireNeutronSourceInformationBase::SetHostName(const std::string host) {
    if (!host.empty()) {
        if (host.compare(0, 8, "https://") == 0) {
            SetHostProtocol("https");
            _HostName = host.substr(8);
        } else if (host.compare(0, 7, "http://") == 0) {
            SetHostProtocol("http");
            _HostName = host.substr(7);
        } else {
            _HostName = host;
        }
    }
    std::cout << "HostName : " << _HostName << std::endl;
}

void AcquireNeutronSourceInformationBase::SetHostProtocol(const std::string protocol) {
    // An unknown name leaves the protocol as it was. The stored value stays lower case because
    // SendRequest and RecvReply compare it with "https" and InitializeSockaddrIn looks it up as a
    // service name.
    if (protocol == "http" || protocol == "HTTP") _HostProtocol = "http";
    if (protocol == "https" || protocol == "HTTPS") _HostProtocol = "https";
    std::cout << "HostProtocol : " << _HostProtocol << std::endl;
}

std::string AcquireNeutronSourceInformationBase::PutHostName() { return _HostName; }

void AcquireNeutronSourceInformationBase::SetFilePath(const std::string path) {
    // An empty path is ignored, so the previous one stays in force; callers must test for it
    // themselves.
    if (!path.empty()) _FilePath = path;
}

std::string AcquireNeutronSourceInformationBase::PutFilePath() { return _FilePath; }

Int4 AcquireNeutronSourceInformationBase::InitializeSockaddrIn() {
    std::memset(&_ServerAddr, 0, sizeof _ServerAddr);
    _ServerAddr.sin_family = AF_INET;
    std::string name, port;
    SplitHost(_HostName, name, port);
    if (name.empty()) return -1;
    // A dotted address is used directly; any other name is looked up, and the first IPv4 address
    // found is taken.
    if (::inet_pton(AF_INET, name.c_str(), &_ServerAddr.sin_addr) != 1) {
        addrinfo hints;
        std::memset(&hints, 0, sizeof hints);
        hints.ai_family = AF_INET;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* res = nullptr;
        if (::getaddrinfo(name.c_str(), nullptr, &hints, &res) != 0 || res == nullptr) return -1;
        _ServerAddr.sin_addr = reinterpret_cast<sockaddr_in*>(res->ai_addr)->sin_addr;
        ::freeaddrinfo(res);
    }
    if (!port.empty()) {
        // At most five digits are let through, so strtol cannot overflow; "99999" passes here and
        // fails the range test below.
        if (port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos) return -1;
        const long p = std::strtol(port.c_str(), nullptr, 10);
        if (p < 1 || p > 65535) return -1;
        _ServerAddr.sin_port = htons(static_cast<uint16_t>(p));
        return 0;
    }
    // Without a port the system's service table supplies the one for "http" or "https".
    servent entry;
    servent* found = nullptr;
    char buf[1024];
    if (::getservbyname_r(_HostProtocol.c_str(), "tcp", &entry, buf, sizeof buf, &found) != 0 || found == nullptr)
        return -1;
    // s_port is already in network byte order, so it is stored without htons, unlike the parsed
    // port above.
    _ServerAddr.sin_port = static_cast<in_port_t>(found->s_port);
    return 0;
}

Int4 AcquireNeutronSourceInformationBase::CreateSocket() {
    // Overwrites _Sock, so a socket from an earlier exchange must have gone through SocketClose
    // first.
    _Sock = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
    return _Sock;
}

Int4 AcquireNeutronSourceInformationBase::ServerConnect() {
    if (_Sock < 0) return -1;
    const int ms = TimeoutMs();
    // Every blocking send and receive (the TLS handshake's too) ends after
    // the time-out instead of hanging on a silent server.
    timeval tv{ms / 1000, (ms % 1000) * 1000};
    ::setsockopt(_Sock, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    ::setsockopt(_Sock, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    // Non-blocking mode makes connect() return at once, so that WaitFor can limit the wait to the
    // time-out. The old flags are put back afterwards because the send and receive code expects a
    // blocking socket.
    const int flags = ::fcntl(_Sock, F_GETFL, 0);
    ::fcntl(_Sock, F_SETFL, flags | O_NONBLOCK);
    int r = ::connect(_Sock, reinterpret_cast<sockaddr*>(&_ServerAddr), sizeof _ServerAddr);
    if (r < 0 && errno == EINPROGRESS) {
        // A socket turns writable when the attempt ends, whether it worked or not; SO_ERROR tells
        // which. On a time-out r stays -1.
        if (WaitFor(_Sock, POLLOUT, ms)) {
            int err = 0;
            socklen_t len = sizeof err;
            ::getsockopt(_Sock, SOL_SOCKET, SO_ERROR, &err, &len);
            r = err == 0 ? 0 : -1;
        }
    }
    ::fcntl(_Sock, F_SETFL, flags);
    return r == 0 ? 0 : -1;
}

void AcquireNeutronSourceInformationBase::SocketClose() {
    // TLS goes first, while its descriptor is still open. SSL_set_fd does not hand over ownership,
    // so the socket needs its own close().
    _ReleaseTls();
    if (_Sock >= 0) ::close(_Sock);
    _Sock = -1;
}

void AcquireNeutronSourceInformationBase::_ReleaseTls() {
    if (_Ssl) SSL_free(_Ssl);
    if (_Ctx) SSL_CTX_free(_Ctx);
    // Cleared so that repeated calls do nothing; error paths, SocketClose and the destructor may
    // each call this for the same exchange.
    _Ssl = nullptr;
    _Ctx = nullptr;
}

Int4 AcquireNeutronSourceInformationBase::SendRequest(std::string& request) {
    return _HostProtocol == "https" ? SendRequestHTTPS(request) : SendRequestHTTP(request);
}

Int4 AcquireNeutronSourceInformationBase::SendRequestHTTP(std::string& request) {
    // MSG_NOSIGNAL turns a connection closed by the peer into an error result instead of a SIGPIPE
    // that would end the process. A partial send counts as failure.
    const ssize_t n = ::send(_Sock, request.data(), request.size(), MSG_NOSIGNAL);
    return n >= 0 && static_cast<std::size_t>(n) == request.size() ? 0 : -1;
}

// Builds the TLS session on the connected socket, then sends the whole request. On success _Ssl
// stays alive for RecvReply; on failure both TLS objects are released and -1 is returned.
Int4 AcquireNeutronSourceInformationBase::SendRequestHTTPS(std::string& request) {
    _ReleaseTls();
    OPENSSL_init_ssl(OPENSSL_INIT_LOAD_SSL_STRINGS | OPENSSL_INIT_LOAD_CRYPTO_STRINGS, nullptr);
    _Ctx = SSL_CTX_new(TLS_client_method());
    if (_Ctx == nullptr) return -1;
    SSL_CTX_set_min_proto_version(_Ctx, TLS1_2_VERSION);
    const char* ca = std::getenv("YXA_PROTONSERV_CAFILE");
    // A CA file named in the environment is used in place of the system's default certificates,
    // not in addition to them.
    const int loaded = (ca != nullptr && *ca != '\0') ? SSL_CTX_load_verify_locations(_Ctx, ca, nullptr)
                                                      : SSL_CTX_set_default_verify_paths(_Ctx);
    if (loaded != 1) {
        _ReleaseTls();
        return -1;
    }
    // With SSL_VERIFY_PEER a certificate that fails the check aborts SSL_connect. This and the
    // expected name below must be set before the handshake to take part in it.
    SSL_CTX_set_verify(_Ctx, SSL_VERIFY_PEER, nullptr);
    _Ssl = SSL_new(_Ctx);
    if (_Ssl == nullptr || SSL_set_fd(_Ssl, _Sock) != 1) {
        _ReleaseTls();
        return -1;
    }
    std::string name, port;
    SplitHost(_HostName, name, port);
    in_addr dotted;
    // A dotted address is checked against the certificate's IP entries and
    // is no server name to announce.
    const bool ok = ::inet_pton(AF_INET, name.c_str(), &dotted) == 1
                        ? X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(_Ssl), name.c_str()) == 1
                        : SSL_set_tlsext_host_name(_Ssl, name.c_str()) == 1 && SSL_set1_host(_Ssl, name.c_str()) == 1;
    if (!ok || SSL_connect(_Ssl) != 1 || SSL_get_verify_result(_Ssl) != X509_V_OK) {
        // OpenSSL keeps errors in a queue per thread, and leftovers could distort what
        // SSL_get_error says about a later call.
        ERR_clear_error();
        _ReleaseTls();
        return -1;
    }
    std::size_t done = 0;
    while (done < request.size()) {
        const int n = SSL_write(_Ssl, request.data() + done, static_cast<int>(request.size() - done));
        if (n <= 0) {
            ERR_clear_error();
            _ReleaseTls();
            return -1;
        }
        done += static_cast<std::size_t>(n);
    }
    return 0;
}

// Collects the reply until the server closes the connection and returns the number of bytes, which
// is 0 when it closed without sending. A time-out, a read error or a reply over the limit gives
// -1.
Int4 AcquireNeutronSourceInformationBase::RecvReply(std::string& received) {
    received.clear();
    Int4 total = 0;
    const bool tls = _HostProtocol == "https";
    // Without a session from SendRequestHTTPS there is nothing to read through.
    if (tls && _Ssl == nullptr) return -1;
    // poll() skips a negative descriptor and would sit out the whole time-out.
    if (_Sock < 0) {
        std::cout << "It failed in select!" << std::endl;
        return -1;
    }
    const int ms = TimeoutMs();
    const std::size_t cap = MaxReply();
    char buf[4096];
    for (;;) {
        // Data the TLS connection already decrypted does not show on the socket.
        if (!(tls && SSL_pending(_Ssl) > 0) && !WaitFor(_Sock, POLLIN, ms)) {
            std::cout << "It failed in select!" << std::endl;
            if (tls) _ReleaseTls();
            return -1;
        }
        int n;
        if (tls) {
            n = SSL_read(_Ssl, buf, sizeof buf);
            if (n <= 0) {
                const int err = SSL_get_error(_Ssl, n);
                ERR_clear_error();
                // Two results count as a normal end: the peer's TLS close message, and a bare end
                // of the connection without one. In the second case only the Content-Length test
                // in SplitBodyData can show that data is lacking.
                if (err != SSL_ERROR_ZERO_RETURN && !(err == SSL_ERROR_SYSCALL && n == 0)) {
                    _ReleaseTls();
                    return -1;
                }
                SSL_shutdown(_Ssl);
                _ReleaseTls();
                return total;
            }
        } else {
            const ssize_t r = ::recv(_Sock, buf, sizeof buf, 0);
            if (r < 0) return -1;
            if (r == 0) return total;
            n = static_cast<int>(r);
        }
        // Tested before appending, so received never grows past the limit; a reply of exactly that
        // size is still accepted.
        if (received.size() + static_cast<std::size_t>(n) > cap) {
            if (tls) _ReleaseTls();
            return -1;
        }
        total += n;
        received.append(buf, static_cast<std::size_t>(n));
    }
}

// Returns the body length, or -1 when the status is not 200, the header has no end or the body is
// too short. A reply without "HTTP" in it has no header to skip and is taken as body from its
// first byte.
Int4 AcquireNeutronSourceInformationBase::SplitBodyData(std::string& reply, std::string& body) {
    std::size_t s = 0;
    const std::size_t p = reply.find("HTTP");
    long contentLength = -1;
    if (p != std::string::npos) {
        std::istringstream line(reply.substr(p, 256));
        // The code is the second word: "HTTP/1.1 200 OK" gives 200. A missing or non-numeric word
        // becomes 0 and is rejected like any other status.
        std::string version, codeText;
        line >> version >> codeText;
        const int code = std::atoi(codeText.c_str());
        std::cout << "HTTP return code : " << code << std::endl;
        if (code != 200) return -1;
        std::size_t from = 17;
        const std::size_t q = reply.find("Content-Length:", p + 4);
        if (q != std::string::npos) {
            std::istringstream words(reply.substr(q, 64));
            std::string name, value;
            words >> name >> value;
            char* end = nullptr;
            const long n = std::strtol(value.c_str(), &end, 10);
            std::cout << "content_length   : " << n << std::endl;
            // Without a readable number contentLength stays -1, which turns off the length test
            // further down.
            if (end != value.c_str()) contentLength = n;
            // Moves past the 15 characters of "Content-Length:", so the blank line that ends the
            // header is searched for after it.
            from = q + 15;
        }
        const std::size_t b = reply.find("\r\n\r\n", from);
        if (b == std::string::npos) return -1;
        s = b + 4;
    }
    const std::size_t trailer = reply.rfind("Connection closed by foreign host.");
    const std::size_t e = trailer == std::string::npos ? reply.size() : trailer;
    if (e < s) {
        body = reply.substr(s);
        return static_cast<Int4>(static_cast<long long>(e) - static_cast<long long>(s));
    }
    // Only a shortfall is refused: with a Content-Length of 1000, 900 bytes give -1, while 1002
    // bytes are kept in full.
    const std::size_t length = e - s;
    // A body cut short by the connection is no body.
    if (contentLength >= 0 && length < static_cast<unsigned long>(contentLength)) return -1;
    body = reply.substr(s, length);
    return static_cast<Int4>(length);
}

// Runs a whole exchange and returns true once a reply was received, even if SplitBodyData then
// rejects it. Callers must therefore check length as well, and use body only when it is positive.
Bool AcquireNeutronSourceInformationBase::_RequestSequence(std::string& request, std::string& body, Int4& length,
                                                           Bool debug, const char* beforeSplit) {
    length = 0;
    if (debug) std::cout << "Initialization of an address structure..." << std::endl;
    if (InitializeSockaddrIn() < 0) {
        std::cout << "Initialization of the address structure failed!" << std::endl;
        return false;
    }
    if (debug) std::cout << "Create a socket..." << std::endl;
    // These early returns need no SocketClose, as no socket has been opened yet.
    if (CreateSocket() < 0) {
        std::cout << "Create of the socket failed!" << std::endl;
        return false;
    }
    std::string reply;
    bool ok = false;
    if (debug) std::cout << "Connecting to the server...." << std::endl;
    if (ServerConnect() < 0) {
        std::cout << "Connection to the server failed!" << std::endl;
    } else {
        if (debug) std::cout << "Send to request...." << std::endl << request << std::endl;
        if (SendRequest(request) < 0) {
            std::cout << "Request failed!" << std::endl;
        } else {
            if (debug) std::cout << "Replies received...." << std::endl;
            if (RecvReply(reply) < 0) {
                std::cout << "Receive failed!" << std::endl;
            } else {
                if (debug && beforeSplit != nullptr) std::cout << beforeSplit << std::endl;
                length = SplitBodyData(reply, body);
                ok = true;
            }
        }
    }
    // Reached by success and failure alike once the socket exists, so neither it nor the TLS
    // session outlives the exchange.
    SocketClose();
    return ok;
}
