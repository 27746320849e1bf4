/*
 * Sends and receives single values as binary archives over a connected TCP stream. Transmit
 * flushes the stream, then serializes through a block buffer that writes straight to the socket.
 * Receive checks the archive's first bytes, then replays them to the archive ahead of the stream's
 * buffered data and the socket. Stream and socket carry the same byte sequence, so whatever the
 * stream's buffers hold has to be used up before the socket is touched directly.
 */
#include "exchange/SerialNeutronExchanger.hh"

#include "core/ArchiveSupport.hh"
#include "core/ElementContainer.hh"
#include "core/ElementContainerArray.hh"
#include "core/ElementContainerMatrix.hh"
#include "core/HeaderBase.hh"
#include "core/UInt4Container.hh"
#include "core/UInt4ContainerArray.hh"
#include "core/UInt4ContainerMatrix.hh"
#include "exchange/ASIO_local.hh"
#include "exchange/ASIO_remote.hh"

#include <boost/archive/basic_archive.hpp>

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <stdexcept>

namespace {

// Whole writes and exact reads on the connection's descriptor, which the
// stream may have left non-blocking.
bool SendAll(int fd, const char* s, std::size_t n) {
    while (n > 0) {
        // MSG_NOSIGNAL makes a vanished peer an error return instead of a SIGPIPE that would end
        // the process.
        const ssize_t k = ::send(fd, s, n, MSG_NOSIGNAL);
        if (k < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                // Waits without a time limit until the socket has room, rather than spinning on a
                // non-blocking descriptor.
                pollfd p{fd, POLLOUT, 0};
                ::poll(&p, 1, -1);
                continue;
            }
            return false;
        }
        // send may accept only part of the data: if it takes 1000 of 4000 bytes, the next round
        // offers the remaining 3000.
        s += k;
        n -= static_cast<std::size_t>(k);
    }
    return true;
}

// Returns fewer than n bytes only when the peer closed or an error occurred, so a short count is
// the caller's sign of failure.
std::size_t RecvExact(int fd, char* s, std::size_t n) {
    std::size_t got = 0;
    while (got < n) {
        const ssize_t k = ::recv(fd, s + got, n - got, 0);
        if (k == 0) break;
        if (k < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                pollfd p{fd, POLLIN, 0};
                ::poll(&p, 1, -1);
                continue;
            }
            break;
        }
        got += static_cast<std::size_t>(k);
    }
    return got;
}

// Hands the archive the bytes already taken from the socket, then what the
// connection's stream buffer holds, then reads exactly what is asked from the
// socket itself: large reads skip the stream's small buffer, and nothing is
// read ahead, so the bytes of the next message stay in the connection.
class PrefixBuf : public std::streambuf {
public:
    // Copies the prefix, but only borrows rest, which must outlive this buffer. A negative socket
    // turns direct reads off.
    PrefixBuf(const char* prefix, std::size_t n, std::streambuf* rest, int socket)
        : _prefix(prefix, prefix + n), _rest(rest), _socket(socket) {
        setg(_prefix.data(), _prefix.data(), _prefix.data() + _prefix.size());
    }

protected:
    int_type underflow() override {
        if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
        return _rest->sgetc();
    }
    // The default uflow would advance this buffer's own get area after underflow, but past the
    // prefix the character belongs to _rest and has to be consumed there.
    int_type uflow() override {
        if (gptr() < egptr()) {
            const char c = *gptr();
            gbump(1);
            return traits_type::to_int_type(c);
        }
        return _rest->sbumpc();
    }
    std::streamsize xsgetn(char* s, std::streamsize n) override {
        std::streamsize got = 0;
        const std::streamsize here = std::min<std::streamsize>(n, egptr() - gptr());
        if (here > 0) {
            std::memcpy(s, gptr(), static_cast<std::size_t>(here));
            gbump(static_cast<int>(here));
            got = here;
        }
        if (got == n) return got;
        // Small reads go through the stream's buffer, which may fetch more than was asked; the
        // surplus stays there for the next read or message.
        if (_socket < 0 || n - got < DIRECT_READ) return got + _rest->sgetn(s + got, n - got);
        // Buffered bytes arrived before those still in the socket, so they go first: with 4096
        // wanted and 100 buffered, 100 come from the buffer and 3996 from the socket. A negative
        // in_avail counts as none.
        const std::streamsize buffered = std::min<std::streamsize>(n - got, std::max<std::streamsize>(_rest->in_avail(), 0));
        if (buffered > 0) got += _rest->sgetn(s + got, buffered);
        if (got < n) got += static_cast<std::streamsize>(RecvExact(_socket, s + got, static_cast<std::size_t>(n - got)));
        return got;
    }

private:
    static const std::streamsize DIRECT_READ = 512;
    std::vector<char> _prefix;
    std::streambuf* _rest;
    int _socket;
};

// Gathers a message in large blocks and writes them to the socket itself
// (after whatever the connection's stream still holds), instead of the
// stream's 512-byte pieces.
class SocketWriteBuf : public std::streambuf {
public:
    explicit SocketWriteBuf(int socket) : _socket(socket), _block(BLOCK) {
        setp(_block.data(), _block.data() + _block.size());
    }
    // Stays false after the first failed write. A later flush that finds the block empty still
    // reports success, so this has to be asked separately.
    bool ok() const { return _ok; }

protected:
    // Called when the block is full: empties it, then stores c as the first byte of the next
    // block. An eof argument only drains.
    int_type overflow(int_type c) override {
        if (!Drain()) return traits_type::eof();
        if (!traits_type::eq_int_type(c, traits_type::eof())) {
            *pptr() = traits_type::to_char_type(c);
            pbump(1);
        }
        return traits_type::not_eof(c);
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        if (n <= epptr() - pptr()) {
            std::memcpy(pptr(), s, static_cast<std::size_t>(n));
            pbump(static_cast<int>(n));
            return n;
        }
        // Held bytes must leave first to keep the order. With 600,000 held, a piece of 500,000
        // does not fit the 1,048,576-byte block, so the block is drained and the piece is then
        // buffered; the repeated call always fits. A piece of 2,000,000 is written directly,
        // without a copy.
        if (!Drain()) return 0;
        if (n < static_cast<std::streamsize>(_block.size())) return xsputn(s, n);
        return Write(s, static_cast<std::size_t>(n)) ? n : 0;
    }
    int sync() override { return Drain() ? 0 : -1; }

private:
    static const std::size_t BLOCK = 1 << 20;
    bool Drain() {
        const std::size_t n = static_cast<std::size_t>(pptr() - pbase());
        // Resetting the pointers does not touch the bytes, so they can still be written below; if
        // that write fails, they are dropped.
        setp(_block.data(), _block.data() + _block.size());
        return n == 0 || Write(_block.data(), n);
    }
    bool Write(const char* s, std::size_t n) {
        // After one failure nothing more is sent, so the peer cannot receive data from beyond a
        // gap.
        if (!_ok) return false;
        _ok = SendAll(_socket, s, n);
        return _ok;
    }
    int _socket;
    std::vector<char> _block;
    bool _ok = true;
};

void ReceiveFailed() {
    std::cerr << "SerialNeutronExchanger CAUGHT Exception!: Receive Failed" << std::endl;
}

}  // namespace

SerialNeutronExchanger::SerialNeutronExchanger(ASIO_local& conn) : _stream(conn._stream) {}
SerialNeutronExchanger::SerialNeutronExchanger(ASIO_remote& conn) : _stream(conn._stream) {}
SerialNeutronExchanger::SerialNeutronExchanger(boost::asio::ip::tcp::iostream* stream) : _stream(stream) {}

template <class T>
void TransmitMessage(std::ostream& out, const T& value) {
    try {
        {
            // The inner block destroys the archive before the flush, so anything it writes on
            // destruction is flushed too.
            KoltaArchive::LeanBinaryOArchive ar(out, 0);
            ar << boost::serialization::make_nvp("value", value);
        }
        out.flush();
    } catch (const boost::archive::archive_exception& e) {
        throw std::ios_base::failure(std::string("SerialNeutronExchanger::Transmit: ") + e.what());
    }
    // Tested after the flush, since a buffered write may fail only then.
    if (!out) throw std::ios_base::failure("SerialNeutronExchanger::Transmit: the connection failed");
}

namespace {

template <class T>
void TransmitOnSocket(boost::asio::ip::tcp::iostream& stream, const T& value) {
    // Bytes still in the stream's own buffer would otherwise reach the peer after this message,
    // which bypasses that buffer.
    stream.flush();
    if (!stream) throw std::ios_base::failure("SerialNeutronExchanger::Transmit: the connection failed");
    SocketWriteBuf buf(static_cast<int>(stream.socket().native_handle()));
    std::ostream out(&buf);
    TransmitMessage(out, value);
    if (!buf.ok()) {
        stream.setstate(std::ios::badbit);
        throw std::ios_base::failure("SerialNeutronExchanger::Transmit: the connection failed");
    }
}

template <class T>
bool ReceiveOn(std::istream& in, T& target, int socket) {
    try {
        // The archive's own reader trusts the signature's length; it is
        // checked before the archive sees it.
        char prefix[sizeof(std::size_t)];
        // The length is raw memory of the sender's size_t, so both ends need the same width and
        // byte order. This read may also pull later bytes into the stream's buffer, which
        // PrefixBuf takes into account.
        in.read(prefix, sizeof prefix);
        if (in.gcount() != static_cast<std::streamsize>(sizeof prefix)) throw std::runtime_error("stream ended");
        std::size_t n = 0;
        std::memcpy(&n, prefix, sizeof n);
        // The signature has 22 characters; any other length is refused before the archive is
        // built.
        if (n != std::strlen(boost::archive::BOOST_ARCHIVE_SIGNATURE())) throw std::runtime_error("not an archive");
        // The archive expects to read the length itself, so the bytes already taken are put in
        // front again.
        PrefixBuf buf(prefix, sizeof prefix, in.rdbuf(), socket);
        std::istream msg(&buf);
        KoltaArchive::LoadScope scope;
        KoltaArchive::CheckedBinaryIArchive ar(msg, 0);
        ar >> boost::serialization::make_nvp("value", target);
        return true;
    } catch (const std::exception&) {
        ReceiveFailed();
    }
    // Loading may have stopped halfway, so the partly filled target is replaced. The unread rest
    // of the message is not skipped.
    target = T();
    return false;
}

}  // namespace

template <class T>
bool ReceiveMessage(std::istream& in, T& target) {
    // A general stream has no descriptor, so -1 keeps all reads on its buffer.
    return ReceiveOn(in, target, -1);
}

template <class T>
void SerialNeutronExchanger::Transmit(const T& value) {
    if (_stream == nullptr) throw std::ios_base::failure("SerialNeutronExchanger::Transmit: no connection");
    TransmitOnSocket(*_stream, value);
}

template <class T>
bool SerialNeutronExchanger::Receive(T& target) {
    // A stream already marked failed, as after a failed accept, yields no bytes and ends in the
    // same false result.
    if (_stream != nullptr) return ReceiveOn(*_stream, target, static_cast<int>(_stream->socket().native_handle()));
    ReceiveFailed();
    target = T();
    return false;
}

// The result of Receive is dropped in these shorthands, so a failure looks like a transmitted 0 or
// empty string; call Receive where the difference matters.
UInt4 SerialNeutronExchanger::ReceiveUInt4() {
    UInt4 v = 0;
    Receive(v);
    return v;
}
Int4 SerialNeutronExchanger::ReceiveInt4() {
    Int4 v = 0;
    Receive(v);
    return v;
}
std::string SerialNeutronExchanger::ReceiveString() {
    std::string v;
    Receive(v);
    return v;
}
Double SerialNeutronExchanger::ReceiveDouble() {
    Double v = 0.0;
    Receive(v);
    return v;
}

// The template bodies exist only in this source, so a type used elsewhere needs an entry below or
// linking fails.
#define PYXCHANGE_INSTANCE(T)                                       \
    template void SerialNeutronExchanger::Transmit<T>(const T&); \
    template bool SerialNeutronExchanger::Receive<T>(T&);        \
    template void TransmitMessage<T>(std::ostream&, const T&);   \
    template bool ReceiveMessage<T>(std::istream&, T&);

PYXCHANGE_INSTANCE(UInt4)
PYXCHANGE_INSTANCE(Int4)
PYXCHANGE_INSTANCE(Double)
PYXCHANGE_INSTANCE(std::string)
PYXCHANGE_INSTANCE(std::vector<UInt4>)
PYXCHANGE_INSTANCE(std::vector<Int4>)
PYXCHANGE_INSTANCE(std::vector<Double>)
PYXCHANGE_INSTANCE(std::vector<std::string>)
PYXCHANGE_INSTANCE(HeaderBase)
PYXCHANGE_INSTANCE(ElementContainer)
PYXCHANGE_INSTANCE(ElementContainerArray)
PYXCHANGE_INSTANCE(ElementContainerMatrix)
PYXCHANGE_INSTANCE(UInt4Container)
PYXCHANGE_INSTANCE(UInt4ContainerArray)
PYXCHANGE_INSTANCE(UInt4ContainerMatrix)
