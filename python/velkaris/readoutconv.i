// ---- event-data conversion of readout detectors: MWPC, RPMT, WLSF32 ----
// Follows conversion.i: the converter template's binding (lent accessors,
// run searches, raw-record forms) serves the readout instances too; and
// frontend.i, whose Base instance the RPMT front end derives from.
%{
#include "reduction/readout/VelkarisEventDataConverterReadoutInstances.hh"
#include "reduction/readout/VelkarisEventDataConverterMWPC.hh"
#include "reduction/readout/VelkarisEventDataConverterRPMT.hh"
#include "reduction/readout/VelkarisEventDataConverterWLSF32.hh"
#include "reduction/readout/VelkarisGetRPMTHistogram.hh"
%}

// The converter template over the three readout decoders.
%template(VelkarisEventDataConvTempMWPC)
    VelkarisEventDataConverterTemplate<VelkarisReadoutMWPCEventDecoder,
                                       VelkarisEventCasesDecoderTemplate<T0TreatToolsReadout, VelkarisFilterKwistel> >;
%template(VelkarisEventDataConvTempRPMT)
    VelkarisEventDataConverterTemplate<VelkarisReadoutRPMTEventDecoder,
                                       VelkarisEventCasesDecoderTemplate<T0TreatToolsReadout, VelkarisFilterKwistel> >;
%template(VelkarisEventDataConvReadoutWLSF)
    VelkarisEventDataConverterTemplate<VelkarisReadoutWLSF32EventDecoder,
                                       VelkarisEventCasesDecoderTemplate<T0TreatToolsReadoutWLSF32,
                                                                         VelkarisFilterKwistel> >;

// ---- the readout template ----
// Runs are one number or a list: a list reaches the forms below, never the
// vector overloads. Loading, reading and filling run without the
// interpreter lock; the T0 tools of the gate are lent.
%ignore VelkarisEventDataConverterReadoutTemplate::SetElementContainerMatrix(ElementContainerMatrix*, std::vector<UInt4>,
                                                                             std::string, std::string, UInt4);
%ignore VelkarisEventDataConverterReadoutTemplate::SetElementContainerMatrix(ElementContainerMatrix*, std::vector<UInt4>,
                                                                             std::string, std::string);
%ignore VelkarisEventDataConverterReadoutTemplate::SetElementContainerMatrix(ElementContainerMatrix*, std::vector<UInt4>,
                                                                             std::string);
%ignore VelkarisEventDataConverterReadoutTemplate::LoadEventDataFiles(std::vector<UInt4>, std::string, std::string);
%ignore VelkarisEventDataConverterReadoutTemplate::LoadEventDataFiles(std::vector<UInt4>, std::string);
%ignore VelkarisEventDataConverterReadoutTemplate::LoadEventDataFiles(std::vector<UInt4>);
%ignore VelkarisEventDataConverterReadoutTemplate::_FirstConvType;
%naturalvar VelkarisEventDataConverterReadoutTemplate::_ReadoutGate_Clocks;
%naturalvar VelkarisEventDataConverterReadoutTemplate::_ReadoutGate_Clocks_diff;
%naturalvar VelkarisEventDataConverterReadoutTemplate::_ReadoutGate_PulseId;
%naturalvar VelkarisEventDataConverterReadoutTemplate::_Readout_T0Table;
%naturalvar VelkarisEventDataConverterReadoutTemplate::_Readout_PulseIdTable;
%ignore VelkarisEventDataConverterReadoutTemplate::_TTR;

VELKARIS_CONV_WITHOUT_GIL(VelkarisEventDataConverterReadoutTemplate::ReadEventData)
VELKARIS_CONV_WITHOUT_GIL(VelkarisEventDataConverterReadoutTemplate::CheckPulseIdTables)
VELKARIS_CONV_WITHOUT_GIL(VelkarisEventDataConverterReadoutTemplate::LoadParamFiles)
VELKARIS_CONV_WITHOUT_GIL(VelkarisEventDataConverterReadoutTemplate::LoadEventDataFiles)
VELKARIS_CONV_WITHOUT_GIL(VelkarisEventDataConverterReadoutTemplate::SetElementContainerMatrix)
VELKARIS_CONV_WITHOUT_GIL(VelkarisEventDataConverterReadoutTemplate::SetElementContainerMatrixForPseudOnLineMon)
VELKARIS_CONV_WITHOUT_GIL(VelkarisEventDataConverterReadoutTemplate::_SetElementContainerMatrix)
VELKARIS_CONV_WITHOUT_GIL(VelkarisEventDataConverterReadoutTemplate::LoadKwistelEventFile)
VELKARIS_CONV_WITHOUT_GIL(VelkarisEventDataConverterReadoutTemplate::ReadKwistelEventFile)
VELKARIS_CONV_WITHOUT_GIL(VelkarisEventDataConverterReadoutTemplate::SetDataPathTest)

%extend VelkarisEventDataConverterReadoutTemplate {
  Int4 SetElementContainerMatrix(ElementContainerMatrix* ecm, PyObject* runNumbers, std::string pathToData,
                                 std::string pathToT0data = "", UInt4 caseId = 1) {
    return $self->SetElementContainerMatrix(ecm, VelkarisRunNumbers(runNumbers), pathToData, pathToT0data, caseId);
  }
  Int4 LoadEventDataFiles(PyObject* runNumbers, std::string pathToData = "", std::string pathToT0data = "") {
    return $self->LoadEventDataFiles(VelkarisRunNumbers(runNumbers), pathToData, pathToT0data);
  }
  T0TreatToolsReadout* _PutTTR() { return $self->_TTR; }
  %pythoncode %{
    _TTR = property(lambda self: self._PutTTR())
  %}
}

%include "reduction/readout/VelkarisEventDataConverterReadoutTemplate.hh"

%template(VelkarisEventDataConvReadoutMWPC)
    VelkarisEventDataConverterReadoutTemplate<VelkarisReadoutMWPCEventDecoder,
                                              VelkarisEventCasesDecoderTemplate<T0TreatToolsReadout,
                                                                                VelkarisFilterKwistel> >;
%template(VelkarisEventDataConvReadoutRPMT)
    VelkarisEventDataConverterReadoutTemplate<VelkarisReadoutRPMTEventDecoder,
                                              VelkarisEventCasesDecoderTemplate<T0TreatToolsReadout,
                                                                                VelkarisFilterKwistel> >;
%template(VelkarisEventDataConvReadoutTemp)
    VelkarisEventDataConverterReadoutTemplate<VelkarisReadoutWLSF32EventDecoder,
                                              VelkarisEventCasesDecoderTemplate<T0TreatToolsReadoutWLSF32,
                                                                                VelkarisFilterKwistel> >;

// ---- the WLSF32 layer and the converters ----
%ignore VelkarisEventDataConverterReadoutWLSF32Template::Increment;
%naturalvar VelkarisEventDataConverterReadoutWLSF32Template::_MessageTagWLSF32Template;
%include "reduction/readout/VelkarisEventDataConverterReadoutWLSF32Template.hh"
%template(VelkarisEventDataConvReadoutWLSF32Temp)
    VelkarisEventDataConverterReadoutWLSF32Template<VelkarisReadoutWLSF32EventDecoder,
                                                    VelkarisEventCasesDecoderTemplate<T0TreatToolsReadoutWLSF32,
                                                                                      VelkarisFilterKwistel> >;

%naturalvar VelkarisEventDataConverterMWPC::_MessageTagMWPC;
%naturalvar VelkarisEventDataConverterRPMT::_MessageTagRPMT;
%naturalvar VelkarisEventDataConverterWLSF32::_MessageTagWLSF32;
VELKARIS_CONV_WITHOUT_GIL(VelkarisEventDataConverterMWPC::_SetElementContainerMatrix)
VELKARIS_CONV_WITHOUT_GIL(VelkarisEventDataConverterRPMT::_SetElementContainerMatrix)
VELKARIS_CONV_WITHOUT_GIL(VelkarisEventDataConverterWLSF32::_SetElementContainerMatrix)
%include "reduction/readout/VelkarisEventDataConverterMWPC.hh"
%include "reduction/readout/VelkarisEventDataConverterRPMT.hh"
%include "reduction/readout/VelkarisEventDataConverterWLSF32.hh"

%exception VelkarisEventDataConverterReadoutTemplate::ReadEventData;
%exception VelkarisEventDataConverterReadoutTemplate::CheckPulseIdTables;
%exception VelkarisEventDataConverterReadoutTemplate::LoadParamFiles;
%exception VelkarisEventDataConverterReadoutTemplate::LoadEventDataFiles;
%exception VelkarisEventDataConverterReadoutTemplate::SetElementContainerMatrix;
%exception VelkarisEventDataConverterReadoutTemplate::SetElementContainerMatrixForPseudOnLineMon;
%exception VelkarisEventDataConverterReadoutTemplate::_SetElementContainerMatrix;
%exception VelkarisEventDataConverterReadoutTemplate::LoadKwistelEventFile;
%exception VelkarisEventDataConverterReadoutTemplate::ReadKwistelEventFile;
%exception VelkarisEventDataConverterReadoutTemplate::SetDataPathTest;
%exception VelkarisEventDataConverterMWPC::_SetElementContainerMatrix;
%exception VelkarisEventDataConverterRPMT::_SetElementContainerMatrix;
%exception VelkarisEventDataConverterWLSF32::_SetElementContainerMatrix;

// ---- the RPMT front end ----
%ignore VelkarisGetRPMTHistogram::Initialize;
%ignore VelkarisGetRPMTHistogram::SetElementContainerMatrix(ElementContainerMatrix*, std::vector<UInt4>, std::string,
                                                            std::string, std::string, std::string);
%ignore VelkarisGetRPMTHistogram::SetElementContainerMatrix(ElementContainerMatrix*, std::vector<UInt4>, std::string,
                                                            std::string, std::string);
%ignore VelkarisGetRPMTHistogram::SetElementContainerMatrix(ElementContainerMatrix*, std::vector<UInt4>, std::string,
                                                            std::string);
%naturalvar VelkarisGetRPMTHistogram::_MessageTag;
VELKARIS_CONV_WITHOUT_GIL(VelkarisGetRPMTHistogram::SetElementContainerMatrix)
%extend VelkarisGetRPMTHistogram {
  // runNos: one run number or a list of them.
  bool SetElementContainerMatrix(ElementContainerMatrix* ecm, PyObject* runNos, std::string wfile, std::string dfile,
                                 std::string dataPath = "/data", std::string t0dataPath = "") {
    return $self->SetElementContainerMatrix(ecm, VelkarisRunNumbers(runNos), wfile, dfile, dataPath, t0dataPath);
  }
}
%include "reduction/readout/VelkarisGetRPMTHistogram.hh"
%pythoncode %{
# The script name of the same front end.
VelkarisGetRPMTHist = VelkarisGetRPMTHistogram
%}
