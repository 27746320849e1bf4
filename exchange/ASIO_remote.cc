/*
 * Turns an address into candidate endpoints, listens on the first one that works, and then blocks
 * in the constructor until a client connects. Failures before listening are thrown, while a failed
 * accept is recorded only in the stream's state. The acceptor stays open afterwards, so
 * start_accept can take another client once the stream's socket has been closed.
 */
#include "exchange/ASIO_remote.hh"

#include <boost/system/error_code.hpp>
#include <boost/system/system_error.hpp>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Where to listen: a numeric address as it is, else every address the name
// resolves to, IPv4 first (so that a client given the name or 127.0.0.1
// reaches a worker given "localhost").
std::vector<boost::asio::ip::tcp::endpoint> ListenEndpoints(boost::asio::io_context& io, const std::string& address,
                                                            unsigned short port) {
    using boost::asio::ip::tcp;
    boost::system::error_code ec;
    const boost::asio::ip::address numeric = boost::asio::ip::make_address(address, ec);
    if (!ec) return {tcp::endpoint(numeric, port)};
    // With the passive flag, an empty host would resolve to the wildcard address and open the port
    // on every interface.
    if (address.empty())
        throw boost::system::system_error(boost::asio::error::invalid_argument, "ASIO_remote: empty address");
    tcp::resolver resolver(io);
    const tcp::resolver::results_type found =
        resolver.resolve(address, std::to_string(port), tcp::resolver::passive | tcp::resolver::numeric_service, ec);
    if (ec) throw boost::system::system_error(ec, "ASIO_remote: cannot resolve " + address);
    std::vector<tcp::endpoint> eps;
    for (const auto& entry : found) eps.push_back(entry.endpoint());
    std::stable_partition(eps.begin(), eps.end(), [](const tcp::endpoint& e) { return e.address().is_v4(); });
    if (eps.empty())
        throw boost::system::system_error(boost::asio::error::host_not_found, "ASIO_remote: cannot resolve " + address);
    return eps;
}

}  // namespace

ASIO_remote::ASIO_remote(UInt4 port, const std::string& address)
    : _acceptor(nullptr), _stream(new boost::asio::ip::tcp::iostream()) {
    // The destructor does not run when a constructor throws, so both raw pointers are freed in the
    // handler.
    try {
        // Checked before the narrowing cast, which would turn 65536 into 0 and so listen on an
        // arbitrary free port.
        if (port > 65535)
            throw boost::system::system_error(boost::asio::error::invalid_argument, "ASIO_remote: port out of range");
        const std::vector<boost::asio::ip::tcp::endpoint> eps =
            ListenEndpoints(_io, address, static_cast<unsigned short>(port));
        _acceptor = new boost::asio::ip::tcp::acceptor(_io);
        boost::system::error_code ec;
        for (const boost::asio::ip::tcp::endpoint& ep : eps) {
            boost::system::error_code ignored;
            // A candidate that failed after open leaves the acceptor open, and opening it again
            // would be an error.
            _acceptor->close(ignored);
            ec.clear();
            _acceptor->open(ep.protocol(), ec);
            if (!ec) _acceptor->set_option(boost::asio::ip::tcp::acceptor::reuse_address(true), ec);
            if (!ec) _acceptor->bind(ep, ec);
            if (!ec) _acceptor->listen(boost::asio::socket_base::max_listen_connections, ec);
            // Each step runs only if the previous one succeeded, so after the loop ec holds the
            // last candidate's first error, or none.
            if (!ec) break;
        }
        if (ec)
            throw boost::system::system_error(ec, "ASIO_remote: cannot listen on " + address + " port " +
                                                      std::to_string(port));
    } catch (...) {
        delete _acceptor;
        delete _stream;
        throw;
    }
    start_accept();
}

ASIO_remote::~ASIO_remote() {
    boost::system::error_code ec;
    if (_acceptor) _acceptor->close(ec);
    delete _stream;
    // Deleted in the body because the acceptor uses _io, which is destroyed only afterwards.
    delete _acceptor;
}

bool ASIO_remote::start_accept() {
    // This tests the local descriptor, not the peer: after a client leaves, the socket must be
    // closed here before another can be accepted.
    if (_stream->socket().is_open()) return true;
    boost::system::error_code ec;
    _acceptor->accept(_stream->socket(), ec);
    if (ec) {
        boost::system::error_code ignored;
        _stream->socket().close(ignored);
        _stream->setstate(std::ios::failbit);
        return false;
    }
    // Drops the fail state left by an earlier failed accept or an ended connection.
    _stream->clear();
    return true;
}

std::string ASIO_remote::from_host() const {
    boost::system::error_code ec;
    const boost::asio::ip::tcp::endpoint ep = _stream->socket().remote_endpoint(ec);
    if (ec) return std::string();
    return ep.address().to_string();
}

// Asks the socket rather than keeping the constructor's argument; 0 means the query failed.
UInt4 ASIO_remote::port() const {
    boost::system::error_code ec;
    const boost::asio::ip::tcp::endpoint ep = _acceptor->local_endpoint(ec);
    return ec ? 0 : ep.port();
}
