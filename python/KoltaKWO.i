// _KoltaKWO: the classes of the backscattering package library, with the
// members its headers define inline. Containers stay the caller's.
%module KoltaKWO

%include "KoltaCommon.i"
%import "KoltaCore.i"
%import "KoltaYXA.i"
%import "KoltaVelkaris.i"

%{
#include <Python.h>
#include "core/KoltaHeader.hh"
#include "reduction/environment/VelkarisHeader.hh"
%}

%include "velkaris/imported.i"
%include "velkaris/imported_helpers.i"

%{
#include "KWORecords.hh"
#include "TulvEquipmentManagerKWO.hh"
#include "TulvNeutronManagerKWO.hh"
#include "TulvDetectorManagerKWO.hh"
#include "TulvMultiScatteringKWO.hh"
#include "TulvCorrectionAbsorptionKWO.hh"
#include "TulvNeutronMonitorKWO.hh"
#include "KWOMatrixOperations.hh"
#include "VelkarisSetMaskKWO.hh"
#include "VelkarisNodrikEventDecoderKWO.hh"
#include "VelkarisEventDataConverterKWO.hh"
%}

// ---- records: every field read-write; the two positions by reference
// (keeping the record alive); the vectors read as tuples, set from VecDouble ----
%include "KWORecords.hh"
%define KWO_VECTOR_FIELD(FIELD)
%extend neutronInfo {
  std::vector<Double> _Put_##FIELD() { return *$self->FIELD; }
  void _Set_##FIELD(const std::vector<Double>& v) { *$self->FIELD = v; }
%pythoncode %{
FIELD = property(lambda self: tuple(self._Put_##FIELD()), lambda self, v: self._Set_##FIELD(v))
%}
}
%enddef
KWO_VECTOR_FIELD(incEnergy)
KWO_VECTOR_FIELD(qincX)
KWO_VECTOR_FIELD(qincY)
KWO_VECTOR_FIELD(qincZ)
KWO_VECTOR_FIELD(tofSS)
KWO_VECTOR_FIELD(tof)

// ---- instrument, detector, corrections ----
%include "TulvEquipmentManagerKWO.hh"
KOLTA_KEEPS(TulvNeutronManagerKWO::TulvNeutronManagerKWO, equipment)
%include "TulvNeutronManagerKWO.hh"
%apply Double* OUTPUT { Double* DA, Double* WA, Double* WS };
%include "TulvDetectorManagerKWO.hh"
%clear Double* DA, Double* WA, Double* WS;
%include "TulvMultiScatteringKWO.hh"
%include "TulvCorrectionAbsorptionKWO.hh"
%include "TulvNeutronMonitorKWO.hh"
KOLTA_KEEPS(TulvILambdaCorrectionKWO::TulvILambdaCorrectionKWO, target)
KOLTA_KEEPS(VelkarisKWOILambdaCorrectionUseMonAtSample::VelkarisKWOILambdaCorrectionUseMonAtSample, target)
KOLTA_KEEPS(TulvSolidAngleCorrectionKWO::TulvSolidAngleCorrectionKWO, target)
KOLTA_KEEPS(TulvQECalculation::TulvQECalculation, target)
%include "KWOMatrixOperations.hh"
KOLTA_KEEPS(VelkarisSetMaskKWO::VelkarisSetMaskKWO, target)
%include "VelkarisSetMaskKWO.hh"

// ---- event data: decoder, filters, cases decoders, converter templates ----
%include "VelkarisNodrikEventDecoderKWO.hh"
%template(VelkarisEventCasesDecoderKWO) VelkarisEventCasesDecoderTemplate<T0TreatToolsNodrik, VelkarisFilterKwistelKWO>;
%template(VelkarisEventCasesDecoderKWOWithHSC)
    VelkarisEventCasesDecoderTemplate<T0TreatToolsNodrik, VelkarisFilterHSChopperKWO>;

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
%template(VelkarisEventDataConvKWO)
    VelkarisEventDataConverterTemplate<VelkarisNodrikEventDecoderKWO,
                                       VelkarisEventCasesDecoderTemplate<T0TreatToolsNodrik, VelkarisFilterKwistelKWO> >;
%template(VelkarisEventDataConvKWOWithHSC)
    VelkarisEventDataConverterTemplate<VelkarisNodrikEventDecoderKWO,
                                       VelkarisEventCasesDecoderTemplate<T0TreatToolsNodrik,
                                                                         VelkarisFilterHSChopperKWO> >;
%clear (const UChar* records, size_t recordBytes);

%include "VelkarisEventDataConverterKWO.hh"
