// ---- MuNid detectors: T0 tools, decoder, converter, editors, front end -------
%{
#include "smallangle/conversion/T0TreatToolsMuNid.hh"
#include "smallangle/conversion/MuNidEventDecoder.hh"
#include "smallangle/conversion/EventDataConverterMuNid.hh"
#include "smallangle/conversion/SASWiringInfoEditorMuNid.hh"
#include "smallangle/conversion/SASDetectorInfoEditorMuNid.hh"
#include "smallangle/conversion/GetMuNidHistogram.hh"
%}

// ---- T0 tools: a record is bytes (padded with zero bytes to 16) ----
%typemap(in) UChar* event (UChar buf[16]) {
  char* data = NULL;
  Py_ssize_t len = 0;
  if (!PyBytes_Check($input) || PyBytes_AsStringAndSize($input, &data, &len) < 0) {
    SWIG_exception_fail(SWIG_TypeError, "in method '$symname', argument $argnum: a bytes object is expected");
  }
  memset(buf, 0, sizeof(buf));
  memcpy(buf, data, len < 16 ? (size_t)len : sizeof(buf));
  $1 = buf;
}
%typemap(typecheck, precedence=SWIG_TYPECHECK_STRING) UChar* event { $1 = PyBytes_Check($input) ? 1 : 0; }
%include "smallangle/conversion/T0TreatToolsMuNid.hh"
%clear UChar* event;

// ---- the decoder ----
// DecodeEventData, CalcIncrementVal and SetMaskOnError are the decoder
// interface's Python forms (records as bytes); the editors and the
// dictionary are lent and keep the decoder alive.
%immutable VelkarisReadoutEventDecoderTemplate::_wirInfo;
%immutable VelkarisReadoutEventDecoderTemplate::_detInfo;
%immutable VelkarisReadoutEventDecoderTemplate::_wirDict;
%immutable VelkarisReadoutEventDecoderTemplate::_pixelPositionVect;
%immutable VelkarisReadoutEventDecoderTemplate::_pixelSolidAngleVect;
%immutable VelkarisReadoutEventDecoderTemplate::_MessageTagTemplate;
KOLTA_WITHOUT_GIL(VelkarisReadoutEventDecoderTemplate::SetParametersFromFiles)
KOLTA_WITHOUT_GIL(VelkarisReadoutEventDecoderTemplate::CalcPixelPosition)
KOLTA_WITHOUT_GIL(MuNidEventDecoder::CalcPixelPosition)
KOLTA_WITHOUT_GIL(MuNidEventDecoder::Test)
KOLTA_WITHOUT_GIL(MuNidEventDecoder::Test2)
%template(MuNidEventDecoderTemp) VelkarisReadoutEventDecoderTemplate<WiringInfoEditorBase, DetectorInfoEditorReadout2d>;
%extend VelkarisReadoutEventDecoderTemplate<WiringInfoEditorBase, DetectorInfoEditorReadout2d> {
%pythoncode %{
_wirInfo = _kolta_lent_member(_KoltaSansred.MuNidEventDecoderTemp__wirInfo_get)
_detInfo = _kolta_lent_member(_KoltaSansred.MuNidEventDecoderTemp__detInfo_get)
_wirDict = _kolta_lent_member(_KoltaSansred.MuNidEventDecoderTemp__wirDict_get)
_pixelSolidAngleVect = property(lambda self: tuple(self._PutSolidAngles()))
%}
  std::vector<Double> _PutSolidAngles() { return $self->_pixelSolidAngleVect; }
}
%extend MuNidEventDecoder {
  // Position of every pixel id: (x, y, z) or None.
  PyObject* _PutPositions() { return VelkarisTableToPython(&$self->_pixelPositionVect); }
%pythoncode %{
_pixelPositionVect = property(lambda self: self._PutPositions())
%}
}
%immutable MuNidEventDecoder::_MessageTag;
%include "smallangle/conversion/MuNidEventDecoder.hh"

// ---- cases decoder and converter template ----
%template(VelkarisEventCasesDecoderMuNid) VelkarisEventCasesDecoderTemplate<T0TreatToolsMuNid, VelkarisFilterKwistel>;

%typemap(in) (const UChar* records, size_t recordBytes) (Py_buffer view, int held = 0) {
  if (PyUnicode_Check($input)) {
    SWIG_exception_fail(SWIG_TypeError, "in method '$symname': raw records are bytes, not str");
  }
  if (PyObject_GetBuffer($input, &view, PyBUF_SIMPLE) != 0) {
    PyErr_Clear();
    SWIG_exception_fail(SWIG_TypeError, "in method '$symname': raw records must be bytes or another buffer");
  }
  held = 1;
  $1 = ($1_ltype)view.buf;
  $2 = static_cast<size_t>(view.len);
}
%typemap(freearg) (const UChar* records, size_t recordBytes) {
  if (held$argnum) PyBuffer_Release(&view$argnum);
}
KOLTA_WITHOUT_GIL(VelkarisEventDataConverterTemplate::SetEventParams)
KOLTA_WITHOUT_GIL(VelkarisEventDataConverterTemplate::SetCaseInfoParams)
KOLTA_WITHOUT_GIL(VelkarisEventDataConverterTemplate::SetHistBin)
KOLTA_WITHOUT_GIL(VelkarisEventDataConverterTemplate::SetHistAllocation)
KOLTA_WITHOUT_GIL(VelkarisEventDataConverterTemplate::ReadEventData)
KOLTA_WITHOUT_GIL(VelkarisEventDataConverterTemplate::_PreIncrementPy)
KOLTA_WITHOUT_GIL(VelkarisEventDataConverterTemplate::_IncrementPy)
KOLTA_WITHOUT_GIL(VelkarisEventDataConverterTemplate::_SetDataPathPy)
%template(VelkarisEventDataConvMuNid)
    VelkarisEventDataConverterTemplate<MuNidEventDecoder,
                                       VelkarisEventCasesDecoderTemplate<T0TreatToolsMuNid, VelkarisFilterKwistel> >;
%clear (const UChar* records, size_t recordBytes);

// ---- the converter: runs are one number or a list ----
%ignore EventDataConverterMuNid::stools;
%ignore EventDataConverterMuNid::PutConvType;
%ignore EventDataConverterMuNid::SetElementContainerMatrix(ElementContainerMatrix*, std::vector<UInt4>, std::string,
                                                           std::string, UInt4);
%ignore EventDataConverterMuNid::SetElementContainerMatrix(ElementContainerMatrix*, std::vector<UInt4>, std::string,
                                                           std::string);
%ignore EventDataConverterMuNid::SetElementContainerMatrix(ElementContainerMatrix*, std::vector<UInt4>, std::string);
%ignore EventDataConverterMuNid::LoadEventDataFiles(std::vector<UInt4>, std::string, std::string);
%ignore EventDataConverterMuNid::LoadEventDataFiles(std::vector<UInt4>, std::string);
%ignore EventDataConverterMuNid::LoadEventDataFiles(std::vector<UInt4>);
%naturalvar EventDataConverterMuNid::_MessageTag;
KOLTA_WITHOUT_GIL(EventDataConverterMuNid::SetElementContainerMatrix)
KOLTA_WITHOUT_GIL(EventDataConverterMuNid::SetElementContainerMatrixForPseudOnLineMon)
KOLTA_WITHOUT_GIL(EventDataConverterMuNid::LoadEventDataFiles)
KOLTA_WITHOUT_GIL(EventDataConverterMuNid::LoadParamFiles)
KOLTA_WITHOUT_GIL(EventDataConverterMuNid::MakeCaseTable)
KOLTA_WITHOUT_GIL(EventDataConverterMuNid::LoadKwistelEventFile)
KOLTA_WITHOUT_GIL(EventDataConverterMuNid::ReadKwistelEventFile)
KOLTA_WITHOUT_GIL(EventDataConverterMuNid::SetDataPathTest)
%extend EventDataConverterMuNid {
  Int4 SetElementContainerMatrix(ElementContainerMatrix* ecm, PyObject* runNumbers, std::string pathToData,
                                 std::string pathToT0data = "", UInt4 caseId = 1) {
    return $self->SetElementContainerMatrix(ecm, VelkarisRunNumbers(runNumbers), pathToData, pathToT0data, caseId);
  }
  Int4 LoadEventDataFiles(PyObject* runNumbers, std::string pathToData = "", std::string pathToT0data = "") {
    return $self->LoadEventDataFiles(VelkarisRunNumbers(runNumbers), pathToData, pathToT0data);
  }
  Int4 PutConvType() { return $self->PutConvType(NULL); }
}
%include "smallangle/conversion/EventDataConverterMuNid.hh"

// ---- editors ----
%immutable SASWiringInfoEditorMuNid::_MessageTag;
%include "smallangle/conversion/SASWiringInfoEditorMuNid.hh"
%pythoncode %{
# The template base, as the reduction module offers it.
import KoltaVelkaris as _sansred_velkaris
SASWiringInfoEditorMuNidTemp = _sansred_velkaris.VelkarisWiringInfoEditBase
%}

%immutable VelkarisDetectorInfoEditorTemplate::_DE;
%immutable VelkarisDetectorInfoEditorTemplate::_st;
%template(SASDetectorInfoEditorMuNidTemp) VelkarisDetectorInfoEditorTemplate<DetectorInfoEditorReadout2d>;
%extend VelkarisDetectorInfoEditorTemplate<DetectorInfoEditorReadout2d> {
%pythoncode %{
_DE = _kolta_lent_member(_KoltaSansred.SASDetectorInfoEditorMuNidTemp__DE_get)
_st = _kolta_lent_member(_KoltaSansred.SASDetectorInfoEditorMuNidTemp__st_get)
%}
}
%immutable SASDetectorInfoEditorMuNid::_MessageTag;
%include "smallangle/conversion/SASDetectorInfoEditorMuNid.hh"

// ---- the front end ----
%immutable VelkarisGetHistogramTemplate::_WiringInfoEditor;
%immutable VelkarisGetHistogramTemplate::_DetectorInfoEditor;
KOLTA_WITHOUT_GIL(VelkarisGetHistogramTemplate::MakeTempInfoFiles)
KOLTA_WITHOUT_GIL(VelkarisGetHistogramTemplate::_SetMask)
%template(GetMuNidHistogramTemp) VelkarisGetHistogramTemplate<SASWiringInfoEditorMuNid, SASDetectorInfoEditorMuNid>;
%extend VelkarisGetHistogramTemplate<SASWiringInfoEditorMuNid, SASDetectorInfoEditorMuNid> {
%pythoncode %{
_WiringInfoEditor = _kolta_lent_member(_KoltaSansred.GetMuNidHistogramTemp__WiringInfoEditor_get)
_DetectorInfoEditor = _kolta_lent_member(_KoltaSansred.GetMuNidHistogramTemp__DetectorInfoEditor_get)
%}
}

%ignore GetMuNidHistogram::SetElementContainerMatrix(ElementContainerMatrix*, std::vector<UInt4>, std::string,
                                                     std::string, bool, std::string, std::string);
%ignore GetMuNidHistogram::SetElementContainerMatrix(ElementContainerMatrix*, std::vector<UInt4>, std::string,
                                                     std::string, bool, std::string);
%ignore GetMuNidHistogram::SetElementContainerMatrix(ElementContainerMatrix*, std::vector<UInt4>, std::string,
                                                     std::string, bool);
%ignore GetMuNidHistogram::SetElementContainerMatrix(ElementContainerMatrix*, std::vector<UInt4>, std::string,
                                                     std::string);
%naturalvar GetMuNidHistogram::_MessageTag;
KOLTA_WITHOUT_GIL(GetMuNidHistogram::LoadEventDataFiles)
KOLTA_WITHOUT_GIL(GetMuNidHistogram::SetElementContainerMatrix)
%extend GetMuNidHistogram {
  // runNos: one run number or a list of them; flag has no effect.
  bool SetElementContainerMatrix(ElementContainerMatrix* ecm, PyObject* runNos, std::string wfile,
                                 std::string dfile, bool flag = false, std::string dataPath = "/data",
                                 std::string t0dataPath = "") {
    return $self->SetElementContainerMatrix(ecm, VelkarisRunNumbers(runNos), wfile, dfile, flag, dataPath,
                                            t0dataPath);
  }
}
%include "smallangle/conversion/GetMuNidHistogram.hh"
