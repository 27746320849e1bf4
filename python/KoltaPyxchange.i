// _KoltaPyxchange: values and containers between two Python processes over TCP.
// Every call that waits on the network runs without the interpreter lock.
%module(threads="1") KoltaPyxchange

%include "KoltaCommon.i"
%import "KoltaCore.i"

%{
#include <Python.h>
#include "core/KoltaHeader.hh"
#include "core/ElementContainerMatrix.hh"
#include "core/HeaderBase.hh"
#include "core/UInt4ContainerMatrix.hh"
#include "exchange/ASIO_local.hh"
#include "exchange/ASIO_remote.hh"
#include "exchange/SerialNeutronExchanger.hh"
#include "exchange/SerialPythonServerClient.hh"
#include <boost/system/system_error.hpp>
%}

// A connection that fails to write or to listen is an OSError.
%exception {
  try {
    $action
  } catch (const std::ios_base::failure& e) {
    SWIG_exception(SWIG_IOError, e.what());
  } catch (const boost::system::system_error& e) {
    SWIG_exception(SWIG_IOError, e.what());
  } catch (const std::exception& e) {
    SWIG_exception(SWIG_RuntimeError, e.what());
  } catch (...) {
    SWIG_exception(SWIG_RuntimeError, "unknown C++ exception");
  }
}

namespace boost { namespace asio { namespace ip { namespace tcp {} } } }

%ignore ASIO_local::_stream;
%ignore ASIO_local::ASIO_local(const std::string&, const std::string&, unsigned int);
%ignore ASIO_remote::_io;
%ignore ASIO_remote::_acceptor;
%ignore ASIO_remote::_stream;
%ignore SerialNeutronExchanger::_stream;

// An exchanger keeps alive the connection its stream belongs to, and the
// client that lent it.
KOLTA_KEEPS(SerialNeutronExchanger::SerialNeutronExchanger, connection)

%include "exchange/ASIO_local.hh"
%include "exchange/ASIO_remote.hh"
%include "exchange/SerialNeutronExchanger.hh"
%include "exchange/SerialPythonServerClient.hh"

%define PYXCHANGE_TEMPLATES(NAME, T)
%template(_Transmit ## NAME) SerialNeutronExchanger::Transmit<T>;
%template(_Receive ## NAME) SerialNeutronExchanger::Receive<T>;
%enddef
PYXCHANGE_TEMPLATES(UInt4, UInt4)
PYXCHANGE_TEMPLATES(Int4, Int4)
PYXCHANGE_TEMPLATES(Double, Double)
PYXCHANGE_TEMPLATES(String, std::string)
PYXCHANGE_TEMPLATES(VecUInt4, std::vector<UInt4>)
PYXCHANGE_TEMPLATES(VecInt4, std::vector<Int4>)
PYXCHANGE_TEMPLATES(VecDouble, std::vector<Double>)
PYXCHANGE_TEMPLATES(StringVector, std::vector<std::string>)
PYXCHANGE_TEMPLATES(HeaderBase, HeaderBase)
PYXCHANGE_TEMPLATES(ElementContainer, ElementContainer)
PYXCHANGE_TEMPLATES(ElementContainerArray, ElementContainerArray)
PYXCHANGE_TEMPLATES(ElementContainerMatrix, ElementContainerMatrix)
PYXCHANGE_TEMPLATES(UInt4Container, UInt4Container)
PYXCHANGE_TEMPLATES(UInt4ContainerArray, UInt4ContainerArray)
PYXCHANGE_TEMPLATES(UInt4ContainerMatrix, UInt4ContainerMatrix)

%pythoncode %{
import numbers as _numbers
import KoltaCore as _core

# Wrapped objects go by their exact type; numbers and text by value.
_PYXCHANGE_WRAPPED = {
    _core.VecUInt4: "VecUInt4",
    _core.VecInt4: "VecInt4",
    _core.VecDouble: "VecDouble",
    _core.StringVector: "StringVector",
    _core.HeaderBase: "HeaderBase",
    _core.ElementContainer: "ElementContainer",
    _core.ElementContainerArray: "ElementContainerArray",
    _core.ElementContainerMatrix: "ElementContainerMatrix",
    _core.UInt4Container: "UInt4Container",
    _core.UInt4ContainerArray: "UInt4ContainerArray",
    _core.UInt4ContainerMatrix: "UInt4ContainerMatrix",
}


def _sne_Transmit(self, value):
    """Send one value: a wrapped vector or container by its type, an int in
    0..2**32-1 as UInt4, a negative int down to -2**31 as Int4, any other
    number as Double, a str as text. Raises OSError when the write fails."""
    name = _PYXCHANGE_WRAPPED.get(type(value))
    if name is not None:
        return getattr(self, "_Transmit" + name)(value)
    if isinstance(value, _numbers.Integral):
        v = int(value)
        if 0 <= v <= 0xFFFFFFFF:
            return self._TransmitUInt4(v)
        if -0x80000000 <= v < 0:
            return self._TransmitInt4(v)
        return self._TransmitDouble(float(v))
    if isinstance(value, _numbers.Real):
        return self._TransmitDouble(float(value))
    if isinstance(value, str):
        return self._TransmitString(value)
    raise TypeError("SerialNeutronExchanger.Transmit: cannot send a %s" % type(value).__name__)


def _sne_Receive(self, target):
    """Fill a wrapped vector or container with the next message; True on success."""
    name = _PYXCHANGE_WRAPPED.get(type(target))
    if name is None:
        raise TypeError("SerialNeutronExchanger.Receive: cannot fill a %s" % type(target).__name__)
    return bool(getattr(self, "_Receive" + name)(target))


SerialNeutronExchanger.Transmit = _sne_Transmit
SerialNeutronExchanger.Receive = _sne_Receive
%}
