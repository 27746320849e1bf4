// Worker side of the exchange: listens on one port and serves the one client
// that connects. Owns its I/O context, acceptor and stream.
#ifndef PYXCHANGE_ASIO_REMOTE_HH
#define PYXCHANGE_ASIO_REMOTE_HH

#include "core/KoltaTypes.hh"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <string>

class ASIO_remote {
public:
    // Listens on (address, port), address reuse on, then waits for a client.
    // The address is numeric (IPv4 or IPv6) or a host name; a name listens on
    // the first of its addresses that can be bound, IPv4 first. Loopback
    // unless told otherwise: the worker's port is meant for the client on the
    // same host. Throws boost::system::system_error when the name does not
    // resolve or the port cannot be opened for listening.
    explicit ASIO_remote(UInt4 port, const std::string& address = "127.0.0.1");
    ~ASIO_remote();
    ASIO_remote(const ASIO_remote&) = delete;
    ASIO_remote& operator=(const ASIO_remote&) = delete;

    // Accepts one connection into the stream; does nothing while one is open.
    // A failed accept leaves the stream unconnected and marked failed, so
    // later receives fail and the caller can tell from the result.
    bool start_accept();
    // The peer's address as text; empty when not connected.
    std::string from_host() const;
    // The port actually listened on (useful with port 0).
    UInt4 port() const;

    boost::asio::io_context _io;
    boost::asio::ip::tcp::acceptor* _acceptor;
    boost::asio::ip::tcp::iostream* _stream;
};

#endif
