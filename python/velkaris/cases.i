// ---- trigger network: records, conditions, counters, case storage, case information ----
%{
#include "reduction/cases/VelkarisCaseLimits.hh"
#include "reduction/cases/VelkarisKwistelDictionary.hh"
#include "reduction/cases/VelkarisKwistelEventDecoderBase.hh"
#include "reduction/cases/VelkarisKwistelCondition.hh"
#include "reduction/cases/VelkarisKwistelCondGroup.hh"
#include "reduction/cases/VelkarisKwistelCounter.hh"
#include "reduction/cases/VelkarisOneCase.hh"
#include "reduction/cases/VelkarisOneKwistelStorage.hh"
#include "reduction/cases/CaseInfoReaderBase.hh"
#include "reduction/cases/VelkarisCaseInfoReaderKwistel.hh"
#include "reduction/cases/VelkarisFilterKwistel.hh"

// A proxy of an object the holder owns; it keeps the holder alive.
static PyObject* VelkarisCasesLent(void* p, swig_type_info* type, PyObject* holder) {
  if (p == NULL) Py_RETURN_NONE;
  PyObject* obj = SWIG_NewPointerObj(p, type, 0);
  if (obj != NULL && holder != NULL && PyObject_SetAttrString(obj, "_kolta_holder", holder) != 0) Py_CLEAR(obj);
  return obj;
}

template <class T>
static PyObject* VelkarisCasesLentList(const std::vector<T*>* v, swig_type_info* type, PyObject* holder) {
  if (v == NULL) Py_RETURN_NONE;
  PyObject* out = PyList_New(static_cast<Py_ssize_t>(v->size()));
  for (size_t i = 0; out != NULL && i < v->size(); ++i) {
    PyObject* item = VelkarisCasesLent((*v)[i], type, holder);
    if (item == NULL) Py_CLEAR(out);
    else PyList_SET_ITEM(out, static_cast<Py_ssize_t>(i), item);
  }
  return out;
}

// The filter table of a reader: per case None or a list of its groups.
static PyObject* VelkarisCasesInfoTable(const std::vector<std::vector<VelkarisKwistelCondGroup*>*>* t,
                                        swig_type_info* type, PyObject* holder) {
  if (t == NULL) Py_RETURN_NONE;
  PyObject* out = PyList_New(static_cast<Py_ssize_t>(t->size()));
  for (size_t i = 0; out != NULL && i < t->size(); ++i) {
    PyObject* item = VelkarisCasesLentList((*t)[i], type, holder);
    if (item == NULL) Py_CLEAR(out);
    else PyList_SET_ITEM(out, static_cast<Py_ssize_t>(i), item);
  }
  return out;
}

// Bytes of at least n bytes, or NULL with a Python error.
static const UChar* VelkarisCasesBytes(PyObject* obj, Py_ssize_t n, Py_ssize_t* len) {
  char* data = NULL;
  Py_ssize_t size = 0;
  if (!PyBytes_Check(obj) || PyBytes_AsStringAndSize(obj, &data, &size) < 0) {
    PyErr_SetString(PyExc_TypeError, "a bytes object is expected");
    return NULL;
  }
  if (size < n) {
    PyErr_Format(PyExc_ValueError, "at least %zd bytes are expected", n);
    return NULL;
  }
  if (len != NULL) *len = size;
  return reinterpret_cast<const UChar*>(data);
}
%}


// Vector members come back as proxies that keep their object alive.
%define VELKARIS_CASES_MEMBER_LENT(Type, name)
%typemap(out) Type* name { $result = VelkarisCasesLent($1, $descriptor(Type*), swig_obj[0]); }
%enddef
VELKARIS_CASES_MEMBER_LENT(std::vector<UInt4>, Cases)
VELKARIS_CASES_MEMBER_LENT(std::vector<UInt4>, Contents)
VELKARIS_CASES_MEMBER_LENT(std::vector<UInt4>, _TriggerCondArrayAndList)
VELKARIS_CASES_MEMBER_LENT(std::vector<VelkarisKwistelCondition>, _TriggerCondArray)
VELKARIS_CASES_MEMBER_LENT(std::vector<VelkarisKwistelCondition>, Triggers)
VELKARIS_CASES_MEMBER_LENT(std::vector<std::vector<Double> >, _TimeRangeCondArray)
VELKARIS_CASES_MEMBER_LENT(%arg(std::vector<std::pair<Double, Double> >), _TofRangeCondArray)
VELKARIS_CASES_MEMBER_LENT(std::vector<UInt8>, PulseIdTable)
VELKARIS_CASES_MEMBER_LENT(std::vector<Double>, InstClockTable)
VELKARIS_CASES_MEMBER_LENT(std::vector<Double>, _CaseAmbiguity_params)

%template(VelkarisKwistelConditionVector) std::vector<VelkarisKwistelCondition>;
%template(VelkarisOneCaseVector) std::vector<VelkarisOneCase>;
KOLTA_CLASS_VECTOR_RESULT(VelkarisOneCase)
%template(PairInt4) std::pair<Int4, Int4>;

// One raw record (8 bytes) as bytes.
%typemap(in) const UChar* buf, UChar buf[], const UChar* data {
  $1 = const_cast<UChar*>(VelkarisCasesBytes($input, 8, NULL));
  if ($1 == NULL) SWIG_fail;
}
%typemap(typecheck, precedence=SWIG_TYPECHECK_STRING) const UChar* buf, UChar buf[], const UChar* data {
  $1 = PyBytes_Check($input) ? 1 : 0;
}

// ---- dictionary and record decoder ----
%include "reduction/cases/VelkarisKwistelDictionary.hh"

%ignore VelkarisKwistelEventDecoderBase::DecodeContents;
%extend VelkarisKwistelEventDecoderBase {
  // (result, the 12 decoded values).
  PyObject* DecodeTrigEvent(const UChar* data, UInt4 index = 0) {
    std::vector<UInt4> v(VelkarisKwistelEventDecoderBase::kNumOfValues, 0);
    const Int4 r = $self->DecodeTrigEvent(data, &v, index);
    PyObject* list = PyList_New(static_cast<Py_ssize_t>(v.size()));
    for (size_t i = 0; list != NULL && i < v.size(); ++i)
      PyList_SET_ITEM(list, static_cast<Py_ssize_t>(i), PyLong_FromUnsignedLong(v[i]));
    if (list == NULL) return NULL;
    return Py_BuildValue("(iN)", r, list);
  }
}
%include "reduction/cases/VelkarisKwistelEventDecoderBase.hh"

// ---- conditions and groups ----
// The pointer forms take Python sequences.
%ignore VelkarisKwistelCondition::Check;
%rename(Check) VelkarisKwistelCondition::CheckPyForm;
%ignore VelkarisKwistelCondition::operator=;
%extend VelkarisKwistelCondition {
  Int4 CheckPyForm(UInt4 index, UInt4 trig, UInt4 type, std::vector<UInt4> cond, std::string title = "") {
    return $self->Check(index, trig, type, &cond, title);
  }
}
%include "reduction/cases/VelkarisKwistelCondition.hh"

%ignore VelkarisKwistelCondGroup::TrigFilter;
%rename(TrigFilter) VelkarisKwistelCondGroup::TrigFilterPyForm;
%ignore VelkarisKwistelCondGroup::operator=;
%extend VelkarisKwistelCondGroup {
  Int4 TrigFilterPyForm(UInt4 index, UInt4 trig, UInt4 type, std::vector<UInt4> cond) {
    return $self->TrigFilter(index, trig, type, &cond);
  }
}
%include "reduction/cases/VelkarisKwistelCondGroup.hh"

// ---- counters ----
%ignore VelkarisKwistelCounter::CountEvent;
%rename(CountEvent) VelkarisKwistelCounter::CountEventPyForm;
%ignore VelkarisKwistelCounter::operator=;
%immutable VelkarisKwistelCounter::ConditionList;
%typemap(out) std::vector<std::vector<Double>*>* ConditionList {
  $result = PyList_New(static_cast<Py_ssize_t>($1->size()));
  for (size_t i = 0; $result != NULL && i < $1->size(); ++i) {
    const std::vector<Double>* e = (*$1)[i];
    PyObject* item = e == NULL ? (Py_INCREF(Py_None), Py_None) : PyTuple_New(static_cast<Py_ssize_t>(e->size()));
    for (size_t k = 0; e != NULL && item != NULL && k < e->size(); ++k)
      PyTuple_SET_ITEM(item, static_cast<Py_ssize_t>(k), PyFloat_FromDouble((*e)[k]));
    if (item == NULL) Py_CLEAR($result);
    else PyList_SET_ITEM($result, static_cast<Py_ssize_t>(i), item);
  }
}
%typemap(typecheck, precedence=10) std::vector<UInt4> cond { $1 = PySequence_Check($input) ? 1 : 0; }
%extend VelkarisKwistelCounter {
  // The case of one trigger event (VELKARISMASKVALUEUINT4: none).
  UInt4 CountEventPyForm(UInt4 index, UInt4 trig, UInt4 type, std::vector<UInt4> cond, double clock = 0.0) {
    return $self->CountEvent(index, trig, type, &cond, clock);
  }
  // Several events with clock 0: the last answer, 0 for none.
  UInt4 CountEventPyForm(std::vector<UInt4> index, std::vector<UInt4> trig, std::vector<UInt4> type,
                   std::vector<std::vector<UInt4> > conds) {
    std::vector<std::vector<UInt4>*> ptrs;
    for (size_t i = 0; i < conds.size(); ++i) ptrs.push_back(&conds[i]);
    return $self->CountEvent(index, trig, type, ptrs);
  }
}
%include "reduction/cases/VelkarisKwistelCounter.hh"
%clear std::vector<std::vector<Double>*>* ConditionList;
%clear std::vector<UInt4> cond;

// ---- per-frame case storage ----
%ignore VelkarisOneCase::VelkarisOneCase(UInt4, std::vector<UInt4>*);
%ignore VelkarisOneCase::VelkarisOneCase(UInt4, const UInt4*, size_t);
%ignore VelkarisOneCase::VelkarisOneCase(VelkarisOneCase&&);
%ignore VelkarisOneCase::operator=;
%extend VelkarisOneCase {
  VelkarisOneCase(UInt4 _tof, std::vector<UInt4> _cases) { return new VelkarisOneCase(_tof, &_cases); }
}
%include "reduction/cases/VelkarisOneCase.hh"

%ignore VelkarisOneKwistelStorage::AddFilterCaseSort(UInt4, UInt4, UInt4, const UInt4*, size_t);
%ignore VelkarisOneKwistelStorage::Merge;
%rename(Merge) VelkarisOneKwistelStorage::MergePyForm;
%extend VelkarisOneKwistelStorage {
  // One (case, TOF) pair list per merged frame; None when Merge fails.
  PyObject* MergePyForm(std::vector<bool> isAndFilter, UInt4 _numOfCounterCase, UInt4 _preCase = 0) {
    std::vector<std::vector<UInt4>*> table;
    const bool ok = $self->Merge(&table, isAndFilter, _numOfCounterCase, _preCase);
    PyObject* out = NULL;
    if (ok) {
      out = PyList_New(static_cast<Py_ssize_t>(table.size()));
      for (size_t i = 0; out != NULL && i < table.size(); ++i) {
        PyObject* l = PyList_New(static_cast<Py_ssize_t>(table[i]->size()));
        for (size_t k = 0; l != NULL && k < table[i]->size(); ++k)
          PyList_SET_ITEM(l, static_cast<Py_ssize_t>(k), PyLong_FromUnsignedLong((*table[i])[k]));
        if (l == NULL) Py_CLEAR(out);
        else PyList_SET_ITEM(out, static_cast<Py_ssize_t>(i), l);
      }
    } else {
      Py_INCREF(Py_None);
      out = Py_None;
    }
    for (size_t i = 0; i < table.size(); ++i) delete table[i];
    return out;
  }
}
%include "reduction/cases/VelkarisOneKwistelStorage.hh"

// ---- case-information readers ----
// The count is written through a raw pointer: one the suite made, or none.
%exception VelkarisCountOfSlices {
  if (arg4 == NULL) SWIG_exception(SWIG_ValueError, "VelkarisCountOfSlices: count must be an array of one UInt4");
  if (!KoltaRawReadable(arg4, 1, "VelkarisCountOfSlices")) SWIG_fail;
  KOLTA_GUARDED_ACTION
}
%include "reduction/cases/VelkarisCaseLimits.hh"
%immutable CaseInfoReaderBase::_TimeSlicing;
%typemap(out) std::vector<std::pair<Double, Double>*>* _TimeSlicing {
  if ($1 == NULL) {
    Py_INCREF(Py_None);
    $result = Py_None;
  } else {
    $result = PyList_New(static_cast<Py_ssize_t>($1->size()));
    for (size_t i = 0; $result != NULL && i < $1->size(); ++i) {
      const std::pair<Double, Double>* w = (*$1)[i];
      PyObject* item = w == NULL ? (Py_INCREF(Py_None), Py_None) : Py_BuildValue("(dd)", w->first, w->second);
      if (item == NULL) Py_CLEAR($result);
      else PyList_SET_ITEM($result, static_cast<Py_ssize_t>(i), item);
    }
  }
}
%include "reduction/cases/CaseInfoReaderBase.hh"
%clear std::vector<std::pair<Double, Double>*>* _TimeSlicing;

// The groups and counters stay the reader's: scripts get proxies that keep
// the reader alive.
%immutable VelkarisCaseInfoReaderKwistel::_KwistelInfo;
%immutable VelkarisCaseInfoReaderKwistel::_KwistelCounter;
%typemap(out) std::vector<std::vector<VelkarisKwistelCondGroup*>*>* _KwistelInfo,
              std::vector<std::vector<VelkarisKwistelCondGroup*>*>* PutKwistelInfo {
  $result = VelkarisCasesInfoTable($1, $descriptor(VelkarisKwistelCondGroup*), swig_obj[0]);
}
%typemap(out) std::vector<VelkarisKwistelCondGroup*>* PutKwistelInfo {
  $result = VelkarisCasesLentList($1, $descriptor(VelkarisKwistelCondGroup*), swig_obj[0]);
}
%typemap(out) std::vector<VelkarisKwistelCounter*>* _KwistelCounter,
              std::vector<VelkarisKwistelCounter*>* PutKwistelCounterInfo {
  $result = VelkarisCasesLentList($1, $descriptor(VelkarisKwistelCounter*), swig_obj[0]);
}
%typemap(out) std::pair<UInt4, UInt4> PutNumOfEachCases { $result = Py_BuildValue("(II)", $1.first, $1.second); }
%include "reduction/cases/VelkarisCaseInfoReaderKwistel.hh"
%clear std::vector<std::vector<VelkarisKwistelCondGroup*>*>* _KwistelInfo;
%clear std::vector<std::vector<VelkarisKwistelCondGroup*>*>* PutKwistelInfo;
%clear std::vector<VelkarisKwistelCondGroup*>* PutKwistelInfo;
%clear std::vector<VelkarisKwistelCounter*>* _KwistelCounter;
%clear std::vector<VelkarisKwistelCounter*>* PutKwistelCounterInfo;
%clear std::pair<UInt4, UInt4> PutNumOfEachCases;

// ---- the Kwistel filter ----
%template(VecVecUInt8) std::vector<std::vector<UInt8> >;
%immutable VelkarisFilterKwistel::_VCR;
%immutable VelkarisFilterKwistel::_VKS;
%immutable VelkarisFilterKwistel::_VKD;
%typemap(out) VelkarisCaseInfoReaderKwistel* _VCR {
  $result = VelkarisCasesLent($1, $descriptor(VelkarisCaseInfoReaderKwistel*), swig_obj[0]);
}
%typemap(out) VelkarisOneKwistelStorage* _VKS {
  $result = VelkarisCasesLent($1, $descriptor(VelkarisOneKwistelStorage*), swig_obj[0]);
}
%typemap(out) VelkarisKwistelEventDecoderBase* _VKD {
  $result = VelkarisCasesLent($1, $descriptor(VelkarisKwistelEventDecoderBase*), swig_obj[0]);
}
%typemap(out) std::vector<std::pair<Double, Double> > PutListOfCounterConditions {
  $result = PyList_New(static_cast<Py_ssize_t>($1.size()));
  for (size_t i = 0; $result != NULL && i < $1.size(); ++i) {
    PyObject* item = Py_BuildValue("(dd)", $1[i].first, $1[i].second);
    if (item == NULL) Py_CLEAR($result);
    else PyList_SET_ITEM($result, static_cast<Py_ssize_t>(i), item);
  }
}
%ignore VelkarisFilterKwistel::PreCaseSorting;
%ignore VelkarisFilterKwistel::CaseSorting;
%rename(PreCaseSorting) VelkarisFilterKwistel::PreCaseSortingPyForm;
// It lets go of the lock inside, once the records are checked.
%exception VelkarisFilterKwistel::PreCaseSortingPyForm {
  KOLTA_BUSY_MARK("$symname");
  $action
}
%rename(CaseSorting) VelkarisFilterKwistel::CaseSortingPyForm;
VELKARIS_WITHOUT_GIL(VelkarisFilterKwistel::ReadCaseEvent)
VELKARIS_WITHOUT_GIL(VelkarisFilterKwistel::ReadCaseEventFiles)
VELKARIS_WITHOUT_GIL(VelkarisFilterKwistel::ReadTrigEvent)
VELKARIS_WITHOUT_GIL(VelkarisFilterKwistel::ReadTrigEventFile)
VELKARIS_WITHOUT_GIL(VelkarisFilterKwistel::DumpTrigEventFile)
%extend VelkarisFilterKwistel {
  // data: the records of a block as bytes; T0Table: ascending record
  // positions of its T0s inside data.
  PyObject* PreCaseSortingPyForm(PyObject* data, std::vector<UInt8> T0Table, UInt4 index) {
    Py_ssize_t len = 0;
    const UChar* bytes = VelkarisCasesBytes(data, 0, &len);
    if (bytes == NULL) return NULL;
    for (size_t i = 0; i < T0Table.size(); ++i) {
      if ((i > 0 && T0Table[i] < T0Table[i - 1]) || T0Table[i] > static_cast<UInt8>(len) / 8) {
        PyErr_SetString(PyExc_ValueError, "T0Table must ascend and stay inside data");
        return NULL;
      }
    }
    VelkarisFlushPythonStdout();
    PyThreadState* save = PyEval_SaveThread();
    $self->PreCaseSorting(bytes, T0Table, index);
    PyEval_RestoreThread(save);
    Py_RETURN_NONE;
  }
  PyObject* CaseSortingPyForm(PyObject* data, UInt8 size, UInt4 index, UInt4 ThNum) {
    Py_ssize_t len = 0;
    const UChar* bytes = VelkarisCasesBytes(data, 0, &len);
    if (bytes == NULL) return NULL;
    if (size > static_cast<UInt8>(len) / 8) {
      PyErr_SetString(PyExc_ValueError, "size is more records than data holds");
      return NULL;
    }
    $self->CaseSorting(bytes, size, index, ThNum);
    Py_RETURN_NONE;
  }
}
%include "reduction/cases/VelkarisFilterKwistel.hh"
%clear std::vector<std::pair<Double, Double> > PutListOfCounterConditions;
%clear VelkarisCaseInfoReaderKwistel* _VCR, VelkarisOneKwistelStorage* _VKS, VelkarisKwistelEventDecoderBase* _VKD;
%exception VelkarisFilterKwistel::ReadCaseEvent;
%exception VelkarisFilterKwistel::ReadCaseEventFiles;
%exception VelkarisFilterKwistel::ReadTrigEvent;
%exception VelkarisFilterKwistel::ReadTrigEventFile;
%exception VelkarisFilterKwistel::DumpTrigEventFile;

%clear const UChar* buf, UChar buf[], const UChar* data;
%clear std::vector<UInt4>* Cases, std::vector<UInt4>* Contents, std::vector<UInt4>* _TriggerCondArrayAndList;
%clear std::vector<VelkarisKwistelCondition>* _TriggerCondArray, std::vector<VelkarisKwistelCondition>* Triggers;
%clear std::vector<std::vector<Double> >* _TimeRangeCondArray;
%clear std::vector<std::pair<Double, Double> >* _TofRangeCondArray;
%clear std::vector<UInt8>* PulseIdTable, std::vector<Double>* InstClockTable, std::vector<Double>* _CaseAmbiguity_params;

// ---- cases decoders over the trigger-network filter ----
%{
#include "reduction/cases/VelkarisEventCasesDecoderInstances.hh"
%}
VELKARIS_CASES_DECODER(VelkarisEventCasesDecoderTrig, T0TreatToolsNodrik, VelkarisFilterKwistel)
VELKARIS_CASES_DECODER(VelkarisEventCasesDecoderWLSFTrig, T0TreatToolsReadoutWLSF32, VelkarisFilterKwistel)
VELKARIS_CASES_DECODER(VelkarisEventCasesDecoderReadoutTrig, T0TreatToolsReadout, VelkarisFilterKwistel)
