// Client side of one TCP connection of the exchange: the stream that an
// exchanger reads and writes. The object owns the stream; closing happens when
// it is destroyed (or when a client retires it, see SerialPythonServerClient).
#ifndef PYXCHANGE_ASIO_LOCAL_HH
#define PYXCHANGE_ASIO_LOCAL_HH

#include <boost/asio/ip/tcp.hpp>

#include <string>

class ASIO_local {
public:
    // Resolves and connects at once; a failure leaves the stream failed,
    // reported only by stat().
    ASIO_local(const std::string& host, const std::string& port);
    // As above, with resolving and connecting bounded by timeoutMs (0: no
    // bound); the stream keeps no expiry afterwards.
    ASIO_local(const std::string& host, const std::string& port, unsigned int timeoutMs);
    ~ASIO_local();
    ASIO_local(const ASIO_local&) = delete;
    ASIO_local& operator=(const ASIO_local&) = delete;

    bool stat() const;

    boost::asio::ip::tcp::iostream* _stream;
};

#endif
