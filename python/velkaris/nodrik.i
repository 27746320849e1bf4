// ---- the Nodrik event decoder --------------------------------------------------
// Follows events.i: its forms of DecodeEventData, CalcIncrementVal and
// SetMaskOnError (on the decoder interface) and its label and background
// typemaps serve this decoder too.
%{
#include "reduction/events/VelkarisNodrikEventDecoderBase.hh"
%}

// The editors and the dictionary are lent: a script's handle keeps the
// decoder alive. The geometry lists are read as copies.
VELKARIS_LENT_MEMBER(VelkarisNodrikEventDecoderBase, _detInfo)
VELKARIS_LENT_MEMBER(VelkarisNodrikEventDecoderBase, _wirInfo)
VELKARIS_LENT_MEMBER(VelkarisNodrikEventDecoderBase, _wirDict)
%immutable VelkarisNodrikEventDecoderBase::_pixelPositionVect;
VELKARIS_LENT_MEMBER(VelkarisNodrikEventDecoderBase, _pixelSolidAngleVect)
%ignore VelkarisNodrikEventDecoderBase::PutDetIdPixNoFromEvent;
%rename(PutDetIdPixNoFromEvent) VelkarisNodrikEventDecoderBase::PutDetIdPixNoFromEventPyForm;

VELKARIS_WITHOUT_GIL(VelkarisNodrikEventDecoderBase::SetParametersFromFiles)
VELKARIS_WITHOUT_GIL(VelkarisNodrikEventDecoderBase::CalcPixelPosition)

%typemap(in) std::string record {
  char* data = NULL;
  Py_ssize_t len = 0;
  if (!PyBytes_Check($input) || PyBytes_AsStringAndSize($input, &data, &len) < 0) {
    SWIG_exception_fail(SWIG_TypeError, "in method '$symname', argument $argnum: a bytes object is expected");
  }
  $1.assign(data, static_cast<size_t>(len));
}
%typemap(typecheck, precedence=SWIG_TYPECHECK_STRING) std::string record { $1 = PyBytes_Check($input) ? 1 : 0; }

%extend VelkarisNodrikEventDecoderBase {
  // (found, detector id, position index) of a neutron record; the module is
  // the one of the slot's T0 record.
  PyObject* PutDetIdPixNoFromEventPyForm(UInt4 daqId, UInt4 moduleNo, std::string record, UInt4 ThNum = 1) {
    std::vector<UChar> buf(std::max<size_t>(record.size(), $self->_EventSize), 0);
    std::copy(record.begin(), record.end(), buf.begin());
    UInt4 detId = 0, pixelNo = 0;
    const bool ok = $self->PutDetIdPixNoFromEvent(daqId, moduleNo, buf.data(), &detId, &pixelNo, ThNum);
    return Py_BuildValue("(OII)", ok ? Py_True : Py_False, detId, pixelNo);
  }
}
%include "reduction/events/VelkarisNodrikEventDecoderBase.hh"
%clear std::string record;
%exception VelkarisNodrikEventDecoderBase::SetParametersFromFiles;
%exception VelkarisNodrikEventDecoderBase::CalcPixelPosition;
