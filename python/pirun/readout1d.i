// ---- one-dimensional readout: editor, decoder, converter, correction ----
%{
#include "readout1d/PirunDetectorInfoEditorReadout.hh"
#include "readout1d/PirunReadout1dEventDecoder.hh"
#include "readout1d/PirunEventDataConverterReadout1d.hh"
#include "readout1d/EfficiencyCorrectionVosker.hh"
%}

// ---- the editor: the efficiency list is a view that keeps the editor
// alive, and a VecDouble replaces it ----
%ignore PirunDetectorInfoEditorReadout::efficiencyParam;
%extend PirunDetectorInfoEditorReadout {
  std::vector<Double>* _PutEfficiencyParam() { return &$self->efficiencyParam; }
  void _SetEfficiencyParam(const std::vector<Double>& v) { $self->efficiencyParam = v; }
%pythoncode %{
efficiencyParam = property(lambda self: self._PutEfficiencyParam(), lambda self, v: self._SetEfficiencyParam(v))
%}
}
KOLTA_WITHOUT_GIL(PirunDetectorInfoEditorReadout::PirunDetectorInfoEditorReadout)
KOLTA_WITHOUT_GIL(PirunDetectorInfoEditorReadout::Read)
KOLTA_WITHOUT_GIL(PirunDetectorInfoEditorReadout::Write)
KOLTA_WITHOUT_GIL(PirunDetectorInfoEditorReadout::SetInfoAsReader)
%include "readout1d/PirunDetectorInfoEditorReadout.hh"

// ---- the decoder: the template's editors and dictionary are lent ----
%immutable VelkarisReadoutEventDecoderTemplate::_wirInfo;
%immutable VelkarisReadoutEventDecoderTemplate::_detInfo;
%immutable VelkarisReadoutEventDecoderTemplate::_wirDict;
%immutable VelkarisReadoutEventDecoderTemplate::_pixelPositionVect;
%immutable VelkarisReadoutEventDecoderTemplate::_pixelSolidAngleVect;
%immutable VelkarisReadoutEventDecoderTemplate::_MessageTagTemplate;
KOLTA_WITHOUT_GIL(VelkarisReadoutEventDecoderTemplate::SetParametersFromFiles)
%template(VelkarisReadoutEvtDecTempPirun)
    VelkarisReadoutEventDecoderTemplate<WiringInfoEditorReadout, PirunDetectorInfoEditorReadout>;
%extend VelkarisReadoutEventDecoderTemplate<WiringInfoEditorReadout, PirunDetectorInfoEditorReadout> {
%pythoncode %{
_wirInfo = _kolta_lent_member(_KoltaPirun.VelkarisReadoutEvtDecTempPirun__wirInfo_get)
_detInfo = _kolta_lent_member(_KoltaPirun.VelkarisReadoutEvtDecTempPirun__detInfo_get)
_wirDict = _kolta_lent_member(_KoltaPirun.VelkarisReadoutEvtDecTempPirun__wirDict_get)
_pixelSolidAngleVect = property(lambda self: tuple(self._PutSolidAngles()))
%}
  std::vector<Double> _PutSolidAngles() { return $self->_pixelSolidAngleVect; }
}
%immutable PirunReadout1dEventDecoder::_MessageTagPirun;
%include "readout1d/PirunReadout1dEventDecoder.hh"

// ---- converter templates and the converter ----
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
%template(VelkarisEventDataConvPirun)
    VelkarisEventDataConverterTemplate<PirunReadout1dEventDecoder,
                                       VelkarisEventCasesDecoderTemplate<T0TreatToolsReadout, VelkarisFilterKwistel> >;
%clear (const UChar* records, size_t recordBytes);

KOLTA_WITHOUT_GIL(VelkarisEventDataConverterReadoutTemplate::ReadEventData)
KOLTA_WITHOUT_GIL(VelkarisEventDataConverterReadoutTemplate::CheckPulseIdTables)
KOLTA_WITHOUT_GIL(VelkarisEventDataConverterReadoutTemplate::LoadParamFiles)
KOLTA_WITHOUT_GIL(VelkarisEventDataConverterReadoutTemplate::LoadEventDataFiles)
KOLTA_WITHOUT_GIL(VelkarisEventDataConverterReadoutTemplate::SetElementContainerMatrix)
KOLTA_WITHOUT_GIL(VelkarisEventDataConverterReadoutTemplate::SetElementContainerMatrixForPseudOnLineMon)
KOLTA_WITHOUT_GIL(VelkarisEventDataConverterReadoutTemplate::_SetElementContainerMatrix)
KOLTA_WITHOUT_GIL(VelkarisEventDataConverterReadoutTemplate::LoadKwistelEventFile)
KOLTA_WITHOUT_GIL(VelkarisEventDataConverterReadoutTemplate::ReadKwistelEventFile)
KOLTA_WITHOUT_GIL(VelkarisEventDataConverterReadoutTemplate::SetDataPathTest)
%template(VelkarisEventDataConvReadoutPirun)
    VelkarisEventDataConverterReadoutTemplate<PirunReadout1dEventDecoder,
                                              VelkarisEventCasesDecoderTemplate<T0TreatToolsReadout,
                                                                                VelkarisFilterKwistel> >;

%naturalvar PirunEventDataConverterReadout1d::_MessageTagPirun;
KOLTA_WITHOUT_GIL(PirunEventDataConverterReadout1d::_SetElementContainerMatrix)
%include "readout1d/PirunEventDataConverterReadout1d.hh"

// ---- the efficiency correction (SetTarget keeps the matrix alive: the
// base's binding) ----
KOLTA_WITHOUT_GIL(EfficiencyCorrectionVosker::Execute)
%include "readout1d/EfficiencyCorrectionVosker.hh"

%pythoncode %{
# The cases decoder and the correction's base, as the reduction and core
# modules offer them.
import KoltaVelkaris as _pirun_velkaris
import KoltaCore as _pirun_core
PirunEventCasesDecoderTrig = _pirun_velkaris.VelkarisEventCasesDecoderReadoutTrig
EffCorrVosker = _pirun_core.ManipulatorBaseElementContainerMatrix
%}
