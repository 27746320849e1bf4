// ---- pulse-height converters and the run-number front ends ----
%{
#include "reduction/conversion/VelkarisEventDataConverterTemplateWithPH.hh"
#include "reduction/conversion/VelkarisEventDataConverterNodrikWithPH.hh"
#include "reduction/conversion/VelkarisEventDataConverterTemplateWithPHDep.hh"
#include "reduction/conversion/VelkarisEventDataConverterNodrikWithPHDep.hh"
#include "reduction/frontend/VelkarisGetHistogramTemplate.hh"
#include "reduction/frontend/VelkarisGetNodrikHistogram.hh"
#include "reduction/detector/VelkarisDetectorInfoEditorBase.hh"
#include "reduction/wiring/VelkarisWiringInfoEditorBase.hh"
%}

// ---- pulse-height converters ----
// The per-thread spectra are reached through PutPulseHeight; the owned
// store itself stays inside.
%ignore VelkarisEventDataConverterTemplateWithPH::_PulseHeightStore;
%ignore VelkarisEventDataConverterTemplateWithPH::Increment;
%ignore VelkarisEventDataConverterTemplateWithPHDep::Increment;
%ignore VelkarisEventDataConverterNodrikWithPH::stools;
%ignore VelkarisEventDataConverterNodrikWithPHDep::stools;
%naturalvar VelkarisEventDataConverterTemplateWithPHDep::_PHRangeList;
%naturalvar VelkarisEventDataConverterNodrikWithPH::_MessageTag;
%naturalvar VelkarisEventDataConverterNodrikWithPHDep::_MessageTag;

// Runs are one number or a list: a list reaches the forms below.
%ignore VelkarisEventDataConverterNodrikWithPH::SetElementContainerMatrix(ElementContainerMatrix*, std::vector<UInt4>,
                                                                          std::string, std::string, UInt4);
%ignore VelkarisEventDataConverterNodrikWithPH::SetElementContainerMatrix(ElementContainerMatrix*, std::vector<UInt4>,
                                                                          std::string, std::string);
%ignore VelkarisEventDataConverterNodrikWithPH::SetElementContainerMatrix(ElementContainerMatrix*, std::vector<UInt4>,
                                                                          std::string);
%ignore VelkarisEventDataConverterNodrikWithPH::LoadEventDataFiles(std::vector<UInt4>, std::string, std::string);
%ignore VelkarisEventDataConverterNodrikWithPH::LoadEventDataFiles(std::vector<UInt4>, std::string);
%ignore VelkarisEventDataConverterNodrikWithPH::LoadEventDataFiles(std::vector<UInt4>);
%ignore VelkarisEventDataConverterNodrikWithPHDep::SetElementContainerMatrix(ElementContainerMatrix*,
                                                                             std::vector<UInt4>, std::string,
                                                                             std::string, UInt4);
%ignore VelkarisEventDataConverterNodrikWithPHDep::SetElementContainerMatrix(ElementContainerMatrix*,
                                                                             std::vector<UInt4>, std::string,
                                                                             std::string);
%ignore VelkarisEventDataConverterNodrikWithPHDep::SetElementContainerMatrix(ElementContainerMatrix*,
                                                                             std::vector<UInt4>, std::string);
%ignore VelkarisEventDataConverterNodrikWithPHDep::LoadEventDataFiles(std::vector<UInt4>, std::string, std::string);
%ignore VelkarisEventDataConverterNodrikWithPHDep::LoadEventDataFiles(std::vector<UInt4>, std::string);
%ignore VelkarisEventDataConverterNodrikWithPHDep::LoadEventDataFiles(std::vector<UInt4>);

%newobject VelkarisEventDataConverterNodrikWithPH::PutPulseHeightOfDet(ElementContainerArray*, UInt4);
%newobject VelkarisEventDataConverterNodrikWithPH::PutPulseHeightOfDet(ElementContainerArray*);
%newobject VelkarisEventDataConverterNodrikWithPH::PutPulseHeightOfDet(ElementContainerMatrix*, UInt4, UInt4);
%newobject VelkarisEventDataConverterNodrikWithPH::PutPulseHeightOfDet(ElementContainerMatrix*, UInt4);
%newobject VelkarisEventDataConverterNodrikWithPH::PutPulseHeightAll(ElementContainerMatrix*, UInt4);
%newobject VelkarisEventDataConverterNodrikWithPH::PutPulseHeightAll(ElementContainerMatrix*);

%define VELKARIS_PH_CONVERTER_CALLS(CLASS)
VELKARIS_CONV_WITHOUT_GIL(CLASS::SetElementContainerMatrix)
VELKARIS_CONV_WITHOUT_GIL(CLASS::SetElementContainerMatrixForPseudOnLineMon)
VELKARIS_CONV_WITHOUT_GIL(CLASS::_SetElementContainerMatrix)
VELKARIS_CONV_WITHOUT_GIL(CLASS::LoadEventDataFiles)
VELKARIS_CONV_WITHOUT_GIL(CLASS::LoadParamFiles)
VELKARIS_CONV_WITHOUT_GIL(CLASS::LoadKwistelEventFile)
VELKARIS_CONV_WITHOUT_GIL(CLASS::SetHistAllocation)
%extend CLASS {
  Int4 SetElementContainerMatrix(ElementContainerMatrix* ecm, PyObject* runNumbers, std::string pathToData,
                                 std::string pathToT0data = "", UInt4 caseId = 1) {
    return $self->SetElementContainerMatrix(ecm, VelkarisRunNumbers(runNumbers), pathToData, pathToT0data, caseId);
  }
  Int4 LoadEventDataFiles(PyObject* runNumbers, std::string pathToData = "", std::string pathToT0data = "") {
    return $self->LoadEventDataFiles(VelkarisRunNumbers(runNumbers), pathToData, pathToT0data);
  }
}
%enddef
VELKARIS_PH_CONVERTER_CALLS(VelkarisEventDataConverterNodrikWithPH)
VELKARIS_PH_CONVERTER_CALLS(VelkarisEventDataConverterNodrikWithPHDep)
VELKARIS_CONV_WITHOUT_GIL(VelkarisEventDataConverterNodrikWithPH::PutPulseHeightAll)
VELKARIS_CONV_WITHOUT_GIL(VelkarisEventDataConverterNodrikWithPH::PutPulseHeightOfDet)
VELKARIS_CONV_WITHOUT_GIL(VelkarisEventDataConverterTemplateWithPH::PutPulseHeight)

// SetHistAllocation() without an argument is these converters' own; to the
// binding it looks like the template's with its default argument, which
// would make no spectra (or no ranges). Scripts reach it by its own name.
%define VELKARIS_OWN_ALLOCATION(TEMPLATE, BASE)
%extend TEMPLATE {
  void _SetOwnHistAllocation() { $self->SetHistAllocation(); }
  %pythoncode %{
    def SetHistAllocation(self, *args):
        """No argument: this converter's allocation; a thread count: the
        template's, which leaves out what this converter adds."""
        if args:
            return BASE.SetHistAllocation(self, *args)
        return self._SetOwnHistAllocation()
  %}
}
%enddef
VELKARIS_OWN_ALLOCATION(VelkarisEventDataConverterTemplateWithPH, VelkarisEventDataConvNodrik)
VELKARIS_OWN_ALLOCATION(VelkarisEventDataConverterTemplateWithPHDep, VelkarisEventDataConvNodrik)
VELKARIS_CONV_WITHOUT_GIL(VelkarisEventDataConverterTemplateWithPH::_SetOwnHistAllocation)
VELKARIS_CONV_WITHOUT_GIL(VelkarisEventDataConverterTemplateWithPHDep::_SetOwnHistAllocation)

%include "reduction/conversion/VelkarisEventDataConverterTemplateWithPH.hh"
%include "reduction/conversion/VelkarisEventDataConverterTemplateWithPHDep.hh"
%template(VelkarisEventDataConvNodrikWithPH)
    VelkarisEventDataConverterTemplateWithPH<VelkarisNodrikEventDecoderBase,
                                             VelkarisEventCasesDecoderTemplate<T0TreatToolsNodrik,
                                                                               VelkarisFilterKwistel> >;
%template(VelkarisEventDataConvNodrikWithPHDep)
    VelkarisEventDataConverterTemplateWithPHDep<VelkarisNodrikEventDecoderBase,
                                                VelkarisEventCasesDecoderTemplate<T0TreatToolsNodrik,
                                                                                  VelkarisFilterKwistel> >;
%include "reduction/conversion/VelkarisEventDataConverterNodrikWithPH.hh"
%include "reduction/conversion/VelkarisEventDataConverterNodrikWithPHDep.hh"

// ---- the histogram front-end template ----
// The editors and the string tools are the front end's: lent, never set.
%ignore VelkarisGetHistogramTemplate::_StringTools;
%ignore VelkarisGetHistogramTemplate::Initialize;
%naturalvar VelkarisGetHistogramTemplate::_MessageTag;
%naturalvar VelkarisGetHistogramTemplate::_RunNoList;
%naturalvar VelkarisGetHistogramTemplate::_EnvFile;
%naturalvar VelkarisGetHistogramTemplate::_DetType;
%naturalvar VelkarisGetHistogramTemplate::_StartDate;
%naturalvar VelkarisGetHistogramTemplate::_EndDate;
%naturalvar VelkarisGetHistogramTemplate::_TimeSliceList;
%naturalvar VelkarisGetHistogramTemplate::_InstXmlPath;
%naturalvar VelkarisGetHistogramTemplate::_UserDir;
%naturalvar VelkarisGetHistogramTemplate::_TofShiftParams;
%naturalvar VelkarisGetHistogramTemplate::_TofShiftLambdas;
%naturalvar VelkarisGetHistogramTemplate::_SamplePosition;
%naturalvar VelkarisGetHistogramTemplate::_CaseInfoFile;
%naturalvar VelkarisGetHistogramTemplate::_TimeDependBackGroundFile;
VELKARIS_WITHOUT_GIL(VelkarisGetHistogramTemplate::MakeTempInfoFiles)
VELKARIS_WITHOUT_GIL(VelkarisGetHistogramTemplate::_SetMask)
%include "reduction/frontend/VelkarisGetHistogramTemplate.hh"

// The two editors are lent: reading one keeps the front end alive.
%immutable VelkarisGetHistogramTemplate::_WiringInfoEditor;
%immutable VelkarisGetHistogramTemplate::_DetectorInfoEditor;
%define VELKARIS_FRONTEND_INSTANCE(NAME, WIRING, DETECTOR)
%extend VelkarisGetHistogramTemplate<WIRING, DETECTOR> {
%pythoncode %{
_WiringInfoEditor = _velkaris_lent_member(_KoltaVelkaris.NAME##__WiringInfoEditor_get)
_DetectorInfoEditor = _velkaris_lent_member(_KoltaVelkaris.NAME##__DetectorInfoEditor_get)
%}
}
%template(NAME) VelkarisGetHistogramTemplate<WIRING, DETECTOR>;
%enddef
VELKARIS_FRONTEND_INSTANCE(VelkarisGetHistogramTemplateNodrik, VelkarisWiringInfoEditorNodrik,
                           VelkarisDetectorInfoEditorNodrik)
VELKARIS_FRONTEND_INSTANCE(VelkarisGetHistogramTemplateBase, VelkarisWiringInfoEditorBase,
                           VelkarisDetectorInfoEditorBase)

// ---- the Nodrik front end ----
%ignore VelkarisGetNodrikHistogram::Initialize;
%ignore VelkarisGetNodrikHistogram::_Converter;
%ignore VelkarisGetNodrikHistogram::_ConverterWithPH;
%ignore VelkarisGetNodrikHistogram::SetElementContainerMatrix(ElementContainerMatrix*, std::vector<UInt4>,
                                                              std::string, std::string, bool, std::string,
                                                              std::string);
%ignore VelkarisGetNodrikHistogram::SetElementContainerMatrix(ElementContainerMatrix*, std::vector<UInt4>,
                                                              std::string, std::string, bool, std::string);
%ignore VelkarisGetNodrikHistogram::SetElementContainerMatrix(ElementContainerMatrix*, std::vector<UInt4>,
                                                              std::string, std::string, bool);
%ignore VelkarisGetNodrikHistogram::SetElementContainerMatrix(ElementContainerMatrix*, std::vector<UInt4>,
                                                              std::string, std::string);
%naturalvar VelkarisGetNodrikHistogram::_MessageTag;
VELKARIS_CONV_WITHOUT_GIL(VelkarisGetNodrikHistogram::LoadEventDataFiles)
VELKARIS_CONV_WITHOUT_GIL(VelkarisGetNodrikHistogram::SetElementContainerMatrix)
%extend VelkarisGetNodrikHistogram {
  // runNos: one run number or a list of them.
  bool SetElementContainerMatrix(ElementContainerMatrix* ecm, PyObject* runNos, std::string wfile,
                                 std::string dfile, bool withPH = false, std::string dataPath = "/data",
                                 std::string t0dataPath = "") {
    return $self->SetElementContainerMatrix(ecm, VelkarisRunNumbers(runNos), wfile, dfile, withPH, dataPath,
                                            t0dataPath);
  }
}
%include "reduction/frontend/VelkarisGetNodrikHistogram.hh"
%pythoncode %{
# The script name of the same front end.
VelkarisGetNodrikHist = VelkarisGetNodrikHistogram
%}
