/*
 * Opens the client's TCP stream on construction, optionally under a deadline, and frees it on
 * destruction.
 */
#include "exchange/ASIO_local.hh"

#include <chrono>

ASIO_local::ASIO_local(const std::string& host, const std::string& port)
    : _stream(new boost::asio::ip::tcp::iostream(host, port)) {}

ASIO_local::ASIO_local(const std::string& host, const std::string& port, unsigned int timeoutMs)
    : _stream(new boost::asio::ip::tcp::iostream()) {
    if (timeoutMs > 0) _stream->expires_after(std::chrono::milliseconds(timeoutMs));
    _stream->connect(host, port);
    // Left armed, the deadline would make later stream operations fail once it passed, even on a
    // healthy connection.
    _stream->expires_at(boost::asio::ip::tcp::iostream::time_point::max());
}

ASIO_local::~ASIO_local() { delete _stream; }

bool ASIO_local::stat() const { return _stream != nullptr && !_stream->fail(); }
