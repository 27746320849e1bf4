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

#include <cstring>
#include <iostream>
#include <stdexcept>

namespace {

// Hands the archive the bytes already taken from the socket, then reads
// through to the socket's own buffer without reading ahead, so the bytes of
// the next message stay in the connection for the next receive.
class PrefixBuf : public std::streambuf {
public:
    PrefixBuf(const char* prefix, std::size_t n, std::streambuf* rest) : _prefix(prefix, prefix + n), _rest(rest) {
        setg(_prefix.data(), _prefix.data(), _prefix.data() + _prefix.size());
    }

protected:
    int_type underflow() override {
        if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
        return _rest->sgetc();
    }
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
        if (got < n) got += _rest->sgetn(s + got, n - got);
        return got;
    }

private:
    std::vector<char> _prefix;
    std::streambuf* _rest;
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
            KoltaArchive::LeanBinaryOArchive ar(out, 0);
            ar << boost::serialization::make_nvp("value", value);
        }
        out.flush();
    } catch (const boost::archive::archive_exception& e) {
        throw std::ios_base::failure(std::string("SerialNeutronExchanger::Transmit: ") + e.what());
    }
    if (!out) throw std::ios_base::failure("SerialNeutronExchanger::Transmit: the connection failed");
}

template <class T>
bool ReceiveMessage(std::istream& in, T& target) {
    try {
        // The archive's own reader trusts the signature's length; it is
        // checked before the archive sees it.
        char prefix[sizeof(std::size_t)];
        in.read(prefix, sizeof prefix);
        if (in.gcount() != static_cast<std::streamsize>(sizeof prefix)) throw std::runtime_error("stream ended");
        std::size_t n = 0;
        std::memcpy(&n, prefix, sizeof n);
        if (n != std::strlen(boost::archive::BOOST_ARCHIVE_SIGNATURE())) throw std::runtime_error("not an archive");
        PrefixBuf buf(prefix, sizeof prefix, in.rdbuf());
        std::istream msg(&buf);
        KoltaArchive::LoadScope scope;
        KoltaArchive::CheckedBinaryIArchive ar(msg, 0);
        ar >> boost::serialization::make_nvp("value", target);
        return true;
    } catch (const std::exception&) {
        ReceiveFailed();
    }
    target = T();
    return false;
}

template <class T>
void SerialNeutronExchanger::Transmit(const T& value) {
    if (_stream == nullptr) throw std::ios_base::failure("SerialNeutronExchanger::Transmit: no connection");
    TransmitMessage(*_stream, value);
}

template <class T>
bool SerialNeutronExchanger::Receive(T& target) {
    if (_stream != nullptr) return ReceiveMessage(*_stream, target);
    ReceiveFailed();
    target = T();
    return false;
}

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
