// One value per message between two processes over a connected TCP stream.
// A message is one complete binary archive (header, then the value), exactly
// as the core's binary writer stores it; the receiver asks for the type the
// sender sent. The exchanger does not own the stream: the connection object
// it was made from must outlive it.
#ifndef PYXCHANGE_SERIALNEUTRONEXCHANGER_HH
#define PYXCHANGE_SERIALNEUTRONEXCHANGER_HH

#include "core/KoltaTypes.hh"

#include <boost/asio/ip/tcp.hpp>

#include <string>
#include <vector>

class ASIO_local;
class ASIO_remote;

#ifndef SWIG
// The two halves of a message on any stream, for the exchanger and for
// readers of recorded messages. TransmitMessage throws std::ios_base::failure
// when the stream fails; ReceiveMessage reports and gives false and a
// default-valued target for anything but a whole archive of T.
template <class T>
void TransmitMessage(std::ostream& out, const T& value);
template <class T>
bool ReceiveMessage(std::istream& in, T& target);
#endif

class SerialNeutronExchanger {
public:
    explicit SerialNeutronExchanger(ASIO_local& conn);
    explicit SerialNeutronExchanger(ASIO_remote& conn);
    explicit SerialNeutronExchanger(boost::asio::ip::tcp::iostream* stream);

    // Throws std::ios_base::failure when the message cannot be written
    // (peer gone, connection closed); never raises SIGPIPE.
    template <class T>
    void Transmit(const T& value);

    // False, with the message on standard error, when the message is not a
    // complete archive of T; the target is then default-valued.
    template <class T>
    bool Receive(T& target);

    UInt4 ReceiveUInt4();
    Int4 ReceiveInt4();
    std::string ReceiveString();
    Double ReceiveDouble();

    boost::asio::ip::tcp::iostream* _stream;
};

#endif
