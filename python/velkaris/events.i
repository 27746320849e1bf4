// ---- event decoding: T0 tools, decoder interface, filters, cases decoders ----
%{
#include "reduction/events/T0TreatToolsNodrik.hh"
#include "reduction/events/T0TreatToolsReadout.hh"
#include "reduction/events/T0TreatToolsReadoutWLSF32.hh"
#include "reduction/events/VelkarisNeutronEventDecoderBase.hh"
#include "reduction/events/EventDataCreator.hh"
#include "reduction/events/VelkarisFilterBase.hh"
#include "reduction/events/VelkarisEventCasesDecoderBase.hh"
#include "reduction/events/VelkarisEventCasesDecoderTemplate.hh"

static PyObject* VelkarisToPy(UInt4 v) { return PyLong_FromUnsignedLong(v); }
static PyObject* VelkarisToPy(Double v) { return PyFloat_FromDouble(v); }

template <class T>
static PyObject* VelkarisListToPython(const std::vector<T>& l) {
  PyObject* item = PyList_New(static_cast<Py_ssize_t>(l.size()));
  for (size_t k = 0; item != NULL && k < l.size(); ++k) {
    PyObject* v = VelkarisToPy(l[k]);
    if (v == NULL) Py_CLEAR(item);
    else PyList_SET_ITEM(item, static_cast<Py_ssize_t>(k), v);
  }
  return item;
}

// A case table (or a list of pixel positions) as a Python list of lists, None
// for a missing list; None for no table. A copy: the table is rebuilt and
// freed by its owner, and a script must not keep a pointer into it.
template <class T>
static PyObject* VelkarisTableToPython(const std::vector<std::vector<T>*>* table) {
  if (table == NULL) Py_RETURN_NONE;
  PyObject* out = PyList_New(static_cast<Py_ssize_t>(table->size()));
  for (size_t i = 0; out != NULL && i < table->size(); ++i) {
    const std::vector<T>* l = (*table)[i];
    PyObject* item;
    if (l == NULL) {
      Py_INCREF(Py_None);
      item = Py_None;
    } else {
      item = VelkarisListToPython(*l);
    }
    if (item == NULL) Py_CLEAR(out);
    else PyList_SET_ITEM(out, static_cast<Py_ssize_t>(i), item);
  }
  return out;
}

// Pixel positions made from a script's list for the TOF shift: the cases
// decoder only borrows them, so the Python object of the decoder keeps this
// capsule, which frees them.
static const char* kVelkarisPositionsCapsule = "VelkarisPixelPositions";
static void VelkarisFreePositions(std::vector<std::vector<Double>*>* p) {
  if (p == NULL) return;
  for (size_t i = 0; i < p->size(); ++i) delete (*p)[i];
  delete p;
}
static void VelkarisPositionsCapsuleFree(PyObject* capsule) {
  VelkarisFreePositions(static_cast<std::vector<std::vector<Double>*>*>(
      PyCapsule_GetPointer(capsule, kVelkarisPositionsCapsule)));
}
// NULL with a Python error when the list is not a sequence of sequences of
// numbers (or None).
static std::vector<std::vector<Double>*>* VelkarisPositionsFromPython(PyObject* seq) {
  PyObject* fast = PySequence_Fast(seq, "pixel positions must be a sequence");
  if (fast == NULL) return NULL;
  std::vector<std::vector<Double>*>* out = new std::vector<std::vector<Double>*>();
  const Py_ssize_t n = PySequence_Fast_GET_SIZE(fast);
  for (Py_ssize_t i = 0; i < n; ++i) {
    PyObject* item = PySequence_Fast_GET_ITEM(fast, i);
    if (item == Py_None) {
      out->push_back(NULL);
      continue;
    }
    PyObject* inner = PySequence_Fast(item, "a pixel position must be a sequence of numbers or None");
    if (inner == NULL) {
      VelkarisFreePositions(out);
      Py_DECREF(fast);
      return NULL;
    }
    std::vector<Double>* pos = new std::vector<Double>();
    out->push_back(pos);
    const Py_ssize_t m = PySequence_Fast_GET_SIZE(inner);
    for (Py_ssize_t k = 0; k < m; ++k) {
      const double v = PyFloat_AsDouble(PySequence_Fast_GET_ITEM(inner, k));
      if (v == -1.0 && PyErr_Occurred()) {
        Py_DECREF(inner);
        VelkarisFreePositions(out);
        Py_DECREF(fast);
        return NULL;
      }
      pos->push_back(v);
    }
    Py_DECREF(inner);
  }
  Py_DECREF(fast);
  return out;
}
%}

// Raw records are bytes; a str is refused, never encoded.
%typemap(in) std::string record {
  char* data = NULL;
  Py_ssize_t len = 0;
  if (!PyBytes_Check($input) || PyBytes_AsStringAndSize($input, &data, &len) < 0) {
    SWIG_exception_fail(SWIG_TypeError, "in method '$symname', argument $argnum: a bytes object is expected");
  }
  $1.assign(data, static_cast<size_t>(len));
}
%typemap(typecheck, precedence=SWIG_TYPECHECK_STRING) std::string record { $1 = PyBytes_Check($input) ? 1 : 0; }

// The T0 tools' record decoders take one raw record as bytes (padded with
// zero bytes to 16).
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

%include "reduction/events/T0TreatToolsNodrik.hh"
%include "reduction/events/T0TreatToolsReadout.hh"
%include "reduction/events/T0TreatToolsReadoutWLSF32.hh"
%clear UChar* event;

// Tables and labels come back as Python lists and tuples.
%typemap(out) std::vector<std::vector<UInt4>*>* { $result = VelkarisTableToPython($1); }
%typemap(out) std::vector<std::vector<Double>*>* { $result = VelkarisTableToPython($1); }
%typemap(out) std::pair<std::string, std::string> PutXLabel, std::pair<std::string, std::string> PutYLabel,
              std::pair<std::string, std::string> PutELabel {
  $result = Py_BuildValue("(s#s#)", $1.first.data(), (Py_ssize_t)$1.first.size(),
                          $1.second.data(), (Py_ssize_t)$1.second.size());
}
// A lent region, copied: None when the pixel has none.
%typemap(out) std::vector<Double>* PutTimeDependBackGroundInfo {
  if ($1 == NULL) {
    Py_INCREF(Py_None);
    $result = Py_None;
  } else {
    $result = VelkarisListToPython(*$1);
  }
}

// Pointer and in-place forms get Python forms that return their values. The
// names are ignored in every class, so decoders and filters derived later
// share these forms (they dispatch through the virtual table).
%ignore DecodeEventData;
%ignore CalcIncrementVal;
%ignore SetMaskOnError;
%ignore GetCaseFromTof;
%ignore CalcIncrementPosi;
%ignore SetParamsForShiftTof;

// ---- decoder interface ----
%immutable VelkarisNeutronEventDecoderBase::stools;
%ignore VelkarisNeutronEventDecoderBase::_LabelsOfEC;
%rename(DecodeEventData) VelkarisNeutronEventDecoderBase::DecodeEventDataPyForm;
%rename(CalcIncrementVal) VelkarisNeutronEventDecoderBase::CalcIncrementValPyForm;
%rename(SetMaskOnError) VelkarisNeutronEventDecoderBase::SetMaskOnErrorPyForm;
%extend VelkarisNeutronEventDecoderBase {
  // (result code, pixel id, TOF); the pixel id and TOF are written only for a neutron.
  // A record shorter than the decoder's record size is no event (code 0):
  // padded with zeros it would read as a neutron at pixel 0.
  PyObject* DecodeEventDataPyForm(UInt4 daqId, UInt4 modNo, std::string record,
                                  std::vector<Double> Clock = std::vector<Double>(3, 0.0), UInt4 ThNum = 1) {
    if (record.size() < $self->_EventSize) return Py_BuildValue("(IId)", 0u, 0u, 0.0);
    std::vector<UChar> buf(std::max<size_t>(record.size(), $self->_EventSize), 0);
    std::copy(record.begin(), record.end(), buf.begin());
    UInt4 pixel = 0;
    Double tof = 0.0;
    const UInt4 ret = $self->DecodeEventData(daqId, modNo, buf.data(), &pixel, &tof, &Clock, ThNum);
    return Py_BuildValue("(IId)", ret, pixel, tof);
  }
  Double CalcIncrementValPyForm(Double tof, UInt4 pixelId) { return $self->CalcIncrementVal(&tof, &pixelId); }
  // The errors with the pixel's masked bins edited.
  std::vector<Double> SetMaskOnErrorPyForm(UInt4 pixelId, std::vector<Double> bins, std::vector<Double> errors) {
    $self->SetMaskOnError(pixelId, bins, errors);
    return errors;
  }
}
%include "reduction/events/VelkarisNeutronEventDecoderBase.hh"
%clear std::string record;

// ---- test event-data writer: records as bytes ----
%typemap(out) std::string encodePidClockEvent, std::string encodeNeutronEvent, std::string encodeKwistelEvent {
  $result = PyBytes_FromStringAndSize($1.data(), static_cast<Py_ssize_t>($1.size()));
}
VELKARIS_WITHOUT_GIL(EventDataCreator::output)
%include "reduction/events/EventDataCreator.hh"
%exception EventDataCreator::output;

// ---- filters ----
%immutable VelkarisFilterBase::filterCaseTable;
%rename(GetCaseFromTof) VelkarisFilterBase::GetCaseFromTofPyForm;
%extend VelkarisFilterBase {
  // The case of an event at tof in a frame with this case list; 0: none.
  UInt4 GetCaseFromTofPyForm(UInt4 pixelId, Double tof, std::vector<UInt4> caseVec) {
    return $self->GetCaseFromTof(pixelId, &tof, &caseVec);
  }
}
%include "reduction/events/VelkarisFilterBase.hh"

// ---- cases decoders ----
%rename(GetCaseFromTof) VelkarisEventCasesDecoderBase::GetCaseFromTofPyForm;
%rename(CalcIncrementPosi) VelkarisEventCasesDecoderBase::CalcIncrementPosiPyForm;
%extend VelkarisEventCasesDecoderBase {
  UInt4 GetCaseFromTofPyForm(UInt4 pixelId, Double tof, std::vector<UInt4> caseVec) {
    return $self->GetCaseFromTof(pixelId, &tof, &caseVec);
  }
  Double CalcIncrementPosiPyForm(Double tof, UInt4 pixelId, UInt4 caseId) {
    return $self->CalcIncrementPosi(&tof, &pixelId, &caseId);
  }
}
%include "reduction/events/VelkarisEventCasesDecoderBase.hh"

// The positions are borrowed by the decoder: scripts read a copy.
%immutable VelkarisEventCasesDecoderTemplate::_pixelPositionVect;
%ignore VelkarisEventCasesDecoderTemplate::_CopyCaseTable;
%ignore VelkarisEventCasesDecoderTemplate::PutL2OfPixel;
%ignore VelkarisEventCasesDecoderTemplate::PutL1OfPixel;
%ignore VelkarisEventCasesDecoderTemplate::PutT0ShiftOfPixel;
%rename(GetCaseFromTof) VelkarisEventCasesDecoderTemplate::GetCaseFromTofPyForm;
%rename(CalcIncrementPosi) VelkarisEventCasesDecoderTemplate::CalcIncrementPosiPyForm;
VELKARIS_WITHOUT_GIL(VelkarisEventCasesDecoderTemplate::ReadCaseInfoFile)
VELKARIS_WITHOUT_GIL(VelkarisEventCasesDecoderTemplate::ReadT0IndexEventFile)
VELKARIS_WITHOUT_GIL(VelkarisEventCasesDecoderTemplate::ReadCaseEvent)
VELKARIS_WITHOUT_GIL(VelkarisEventCasesDecoderTemplate::ReadCaseEventFiles)
VELKARIS_WITHOUT_GIL(VelkarisEventCasesDecoderTemplate::MakeTimeSlicingCases)
VELKARIS_WITHOUT_GIL(VelkarisEventCasesDecoderTemplate::CheckCaseTableWithT0Index)
%extend VelkarisEventCasesDecoderTemplate {
  // (case, TOF): the TOF as shifted to the sample when the case was found
  // from a list of pairs with shift parameters set.
  PyObject* GetCaseFromTofPyForm(UInt4 pixelId, Double tof, std::vector<UInt4> caseVec) {
    const UInt4 c = $self->GetCaseFromTof(pixelId, &tof, &caseVec);
    return Py_BuildValue("(Id)", c, tof);
  }
  Double CalcIncrementPosiPyForm(Double tof, UInt4 pixelId, UInt4 caseId) {
    return $self->CalcIncrementPosi(&tof, &pixelId, &caseId);
  }
  // Positions: one (x, y, z) or None per pixel; L1 and shift: one value for
  // all pixels or one per position. Returns the positions the decoder
  // borrows (None when the call was refused).
  PyObject* _SetParamsForShiftTof(PyObject* positions, std::vector<Double> L1Vect, std::vector<Double> T0ShiftVect) {
    if (positions == Py_None) {
      $self->SetParamsForShiftTof(NULL, &L1Vect, &T0ShiftVect);
      Py_RETURN_NONE;
    }
    std::vector<std::vector<Double>*>* pos = VelkarisPositionsFromPython(positions);
    if (pos == NULL) return NULL;
    $self->SetParamsForShiftTof(pos, &L1Vect, &T0ShiftVect);
    if ($self->_pixelPositionVect != pos) {
      VelkarisFreePositions(pos);
      Py_RETURN_NONE;
    }
    PyObject* capsule = PyCapsule_New(pos, kVelkarisPositionsCapsule, &VelkarisPositionsCapsuleFree);
    if (capsule == NULL) {
      $self->SetParamsForShiftTof(NULL, &L1Vect, &T0ShiftVect);
      VelkarisFreePositions(pos);
    }
    return capsule;
  }
  std::vector<Double> _PutL2OfPixel() { return $self->PutL2OfPixel(); }
  std::vector<Double> _PutL1OfPixel() { return $self->PutL1OfPixel(); }
  std::vector<Double> _PutT0ShiftOfPixel() { return $self->PutT0ShiftOfPixel(); }
  %pythoncode %{
    def SetParamsForShiftTof(self, positions, L1Vect, T0ShiftVect):
        """Positions: (x, y, z) or None per pixel; L1Vect and T0ShiftVect: a
        number or list for all pixels, or one value per position."""
        if isinstance(L1Vect, (int, float)):
            L1Vect = [L1Vect]
        if isinstance(T0ShiftVect, (int, float)):
            T0ShiftVect = [T0ShiftVect]
        self._kolta_positions = self._SetParamsForShiftTof(positions, L1Vect, T0ShiftVect)

    # The TOF-shift tables, read-only; the second names are aliases.
    _L2OfPixel = property(lambda self: tuple(self._PutL2OfPixel()))
    _L1OfPixel = property(lambda self: tuple(self._PutL1OfPixel()))
    _T0ShiftOfPixel = property(lambda self: tuple(self._PutT0ShiftOfPixel()))
    _L2Vect = _L2OfPixel
    _L1Vect = _L1OfPixel
    _T0ShiftVect = _T0ShiftOfPixel
  %}
}
%include "reduction/events/VelkarisEventCasesDecoderTemplate.hh"

// One instance of the cases decoder per script name.
%define VELKARIS_CASES_DECODER(name, T0Tools, Filter)
%template(name) VelkarisEventCasesDecoderTemplate<T0Tools, Filter>;
%enddef
VELKARIS_CASES_DECODER(VelkarisEventCasesDecoderSample, T0TreatToolsBase, VelkarisFilterBase)

