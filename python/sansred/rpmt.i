// ---- RPMT detectors: detector information, raw converter, repair, cone mask ----
%{
#include "smallangle/rpmt/DetectorInfoTagDefineSAS.hh"
#include "smallangle/rpmt/SASDetectorInfoInstRPMT.hh"
#include "smallangle/rpmt/SASDetectorInfoEditorRPMT.hh"
#include "smallangle/rpmt/RPMTDataConverter.hh"
#include "smallangle/rpmt/CorrectEventRPMT.hh"
#include "smallangle/rpmt/RPMTSetMaskBy2theta.hh"
%}

// ---- tag names: read-only, also class attributes ----
%immutable DetectorInfoTagDefineSAS::DINFO_INSTRINFO_SASRPMT;
%immutable DetectorInfoTagDefineSAS::DINFO_INSTRINFO_SASRPMT_NUMLINES;
%immutable DetectorInfoTagDefineSAS::DINFO_INSTRINFO_SASRPMT_BINWIDTH;
%immutable DetectorInfoTagDefineSAS::DINFO_INSTRINFO_SASRPMT_SIZEXCH;
%immutable DetectorInfoTagDefineSAS::DINFO_INSTRINFO_SASRPMT_SIZEYCH;
%immutable DetectorInfoTagDefineSAS::DINFO_INSTRINFO_SASRPMT_XCHSHIFT;
%immutable DetectorInfoTagDefineSAS::DINFO_INSTRINFO_SASRPMT_YCHSHIFT;
%immutable DetectorInfoTagDefineSAS::DINFO_INSTRINFO_SASRPMT_PHRANGEX;
%immutable DetectorInfoTagDefineSAS::DINFO_INSTRINFO_SASRPMT_PHRANGEY;
%immutable DetectorInfoTagDefineSAS::DINFO_INSTRINFO_SASRPMT_IGRAVITYPARAM;
%include "smallangle/rpmt/DetectorInfoTagDefineSAS.hh"

// ---- the section record: pulse-height windows are tuples ----
%ignore SASDetectorInfoInstRPMT::PHRangeX;
%ignore SASDetectorInfoInstRPMT::PHRangeY;
%extend SASDetectorInfoInstRPMT {
  std::pair<UInt4, UInt4> _GetPHRangeX() { return $self->PHRangeX; }
  std::pair<UInt4, UInt4> _GetPHRangeY() { return $self->PHRangeY; }
  void _SetPHRangeX(UInt4 a, UInt4 b) { $self->PHRangeX = std::make_pair(a, b); }
  void _SetPHRangeY(UInt4 a, UInt4 b) { $self->PHRangeY = std::make_pair(a, b); }
%pythoncode %{
PHRangeX = property(lambda self: self._GetPHRangeX(), lambda self, v: self._SetPHRangeX(*v))
PHRangeY = property(lambda self: self._GetPHRangeY(), lambda self, v: self._SetPHRangeY(*v))
%}
}
%include "smallangle/rpmt/SASDetectorInfoInstRPMT.hh"

// ---- the editor: the record is lent and keeps the editor alive ----
%immutable SASDetectorInfoEditorRPMT::_instRPMT;
%immutable SASDetectorInfoEditorRPMT::SASTAG;
%extend SASDetectorInfoEditorRPMT {
%pythoncode %{
_instRPMT = _kolta_lent_member(_KoltaSansred.SASDetectorInfoEditorRPMT__instRPMT_get)
%}
}
KOLTA_WITHOUT_GIL(SASDetectorInfoEditorRPMT::Read)
KOLTA_WITHOUT_GIL(SASDetectorInfoEditorRPMT::Write)
%include "smallangle/rpmt/SASDetectorInfoEditorRPMT.hh"

// ---- the raw-event converter: records are bytes ----
%ignore RPMTDataConverter::DecodeOneEvent;
%ignore RPMTDataConverter::EncodeNeutronEvent;
%ignore RPMTDataConverter::ReplaceModuleNo;
%ignore RPMTDataConverter::_addPath;
%rename(DecodeOneEvent) RPMTDataConverter::DecodeOneEventPy;
%rename(EncodeNeutronEvent) RPMTDataConverter::EncodeNeutronEventPy;
%rename(ReplaceModuleNo) RPMTDataConverter::ReplaceModuleNoPy;
%rename(_addPath) RPMTDataConverter::_addPathPy;
%typemap(out) std::string EncodeNeutronEventPy, std::string ReplaceModuleNoPy {
  $result = PyBytes_FromStringAndSize($1.data(), static_cast<Py_ssize_t>($1.size()));
}
%extend RPMTDataConverter {
  // A list of five ints (t, axis, PHl, PHr, position) or [].
  PyObject* DecodeOneEventPy(std::string record, UInt4 lldX, UInt4 hldX, UInt4 lldY, UInt4 hldY) {
    const std::vector<UChar> r = VelkarisRawRecord(record, 8);
    return VelkarisListToPython($self->DecodeOneEvent(r.data(), lldX, hldX, lldY, hldY));
  }
  // A new 8-byte record: bytes 1-7 encoded, byte 0 as given.
  std::string EncodeNeutronEventPy(std::string record, UInt4 t, UInt4 channel, UInt4 position) {
    std::vector<UChar> r = VelkarisRawRecord(record, 8);
    $self->EncodeNeutronEvent(r.data(), t, channel, position);
    return std::string(r.begin(), r.begin() + 8);
  }
  std::string ReplaceModuleNoPy(std::string record, UInt4 n) {
    std::vector<UChar> r = VelkarisRawRecord(record, 8);
    $self->ReplaceModuleNo(r.data(), n);
    return std::string(r.begin(), r.begin() + 8);
  }
  // The joined path.
  std::string _addPathPy(std::string path, std::string name) {
    $self->_addPath(path, name);
    return path;
  }
}
%immutable RPMTDataConverter::_MessageTag;
KOLTA_WITHOUT_GIL(RPMTDataConverter::Execute)
KOLTA_WITHOUT_GIL(RPMTDataConverter::PutPulseHeight)
KOLTA_WITHOUT_GIL(RPMTDataConverter::SetParamsFromAnaEnv)
%include "smallangle/rpmt/RPMTDataConverter.hh"
%clear std::string record;

// ---- the event-file repair ----
KOLTA_WITHOUT_GIL(CorrectEventRPMT::SetTarget)
KOLTA_WITHOUT_GIL(CorrectEventRPMT::Execute)
%include "smallangle/rpmt/CorrectEventRPMT.hh"

// ---- the cone mask: it keeps the matrix it masks ----
KOLTA_KEEPS(RPMTSetMaskBy2theta::RPMTSetMaskBy2theta, target)
KOLTA_WITHOUT_GIL(RPMTSetMaskBy2theta::Execute)
%include "smallangle/rpmt/RPMTSetMaskBy2theta.hh"
