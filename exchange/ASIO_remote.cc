#include "exchange/ASIO_remote.hh"

#include <boost/system/error_code.hpp>

ASIO_remote::ASIO_remote(UInt4 port, const std::string& address)
    : _acceptor(nullptr), _stream(new boost::asio::ip::tcp::iostream()) {
    try {
        if (port > 65535)
            throw boost::system::system_error(boost::asio::error::invalid_argument, "ASIO_remote: port out of range");
        const boost::asio::ip::tcp::endpoint ep(boost::asio::ip::make_address(address),
                                                static_cast<unsigned short>(port));
        _acceptor = new boost::asio::ip::tcp::acceptor(_io);
        _acceptor->open(ep.protocol());
        _acceptor->set_option(boost::asio::ip::tcp::acceptor::reuse_address(true));
        _acceptor->bind(ep);
        _acceptor->listen();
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
    delete _acceptor;
}

bool ASIO_remote::start_accept() {
    if (_stream->socket().is_open()) return true;
    boost::system::error_code ec;
    _acceptor->accept(_stream->socket(), ec);
    if (ec) {
        boost::system::error_code ignored;
        _stream->socket().close(ignored);
        _stream->setstate(std::ios::failbit);
        return false;
    }
    _stream->clear();
    return true;
}

std::string ASIO_remote::from_host() const {
    boost::system::error_code ec;
    const boost::asio::ip::tcp::endpoint ep = _stream->socket().remote_endpoint(ec);
    if (ec) return std::string();
    return ep.address().to_string();
}

UInt4 ASIO_remote::port() const {
    boost::system::error_code ec;
    const boost::asio::ip::tcp::endpoint ep = _acceptor->local_endpoint(ec);
    return ec ? 0 : ep.port();
}
