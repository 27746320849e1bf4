// ---- event-data conversion: the converter template and its run files ----
%{
#include "reduction/conversion/VelkarisRunFiles.hh"
#include "reduction/conversion/VelkarisEventDataConverterTemplate.hh"
#include "reduction/conversion/VelkarisEventDataConverterInstances.hh"
#include "reduction/conversion/VelkarisEventDataConverterNodrik.hh"
#include "reduction/conversion/VelkarisEventDataConverterSample.hh"
#include "core/CppToPython.hh"

#include <stdexcept>

// Run numbers from a script: one int or a list or tuple of them, each 0 ..
// 2^32 - 1; anything else is std::invalid_argument (a ValueError). Takes
// the interpreter lock itself, so it may be called from a call that let it go.
static std::vector<UInt4> VelkarisRunNumbers(PyObject* runs) {
  PyGILState_STATE gil = PyGILState_Ensure();
  std::vector<UInt4> out;
  std::string bad;
  UInt4 one = 0;
  if (CppToPython::ItemToUInt4(runs, one)) {
    out.push_back(one);
  } else if (PyList_Check(runs) || PyTuple_Check(runs)) {
    PyObject* fast = PySequence_Fast(runs, "run numbers");
    const Py_ssize_t n = fast == NULL ? 0 : PySequence_Fast_GET_SIZE(fast);
    for (Py_ssize_t i = 0; i < n && bad.empty(); ++i) {
      if (CppToPython::ItemToUInt4(PySequence_Fast_GET_ITEM(fast, i), one)) out.push_back(one);
      else bad = "run number " + std::to_string(i) + " of the list is not an int in 0 .. 4294967295";
    }
    Py_XDECREF(fast);
  } else {
    bad = "run numbers are an int or a list of ints";
  }
  PyErr_Clear();
  PyGILState_Release(gil);
  if (!bad.empty()) throw std::invalid_argument(bad);
  return out;
}

// Raw records handed in by a script: T0 positions that ascend and stay
// inside the records given, or std::invalid_argument (a ValueError).
static void VelkarisCheckFrames(UInt4 eventSize, size_t bytes, const std::vector<UInt8>& t0) {
  if (t0.size() < 2) return;
  if (eventSize == 0) throw std::invalid_argument("the record size is 0: SetEventParams must be done first");
  for (size_t i = 1; i < t0.size(); ++i)
    if (t0[i] < t0[i - 1]) throw std::invalid_argument("T0Table must not go back");
  if (t0.back() > bytes / eventSize)
    throw std::invalid_argument("T0Table points past the records given: " + std::to_string(t0.back()) + " > " +
                                std::to_string(bytes / eventSize));
}
%}

// Long calls run without the interpreter lock; arguments a script got wrong
// come back as ValueError.
%define VELKARIS_CONV_WITHOUT_GIL(method)
%exception method {
  KOLTA_BUSY_MARK("$symname");
  VelkarisFlushPythonStdout();
  PyThreadState* velkaris_save = PyEval_SaveThread();
  try {
    $action
  } catch (const std::invalid_argument& e) {
    PyEval_RestoreThread(velkaris_save);
    SWIG_exception(SWIG_ValueError, e.what());
  } catch (const std::exception& e) {
    PyEval_RestoreThread(velkaris_save);
    SWIG_exception(SWIG_RuntimeError, e.what());
  } catch (...) {
    PyEval_RestoreThread(velkaris_save);
    SWIG_exception(SWIG_RuntimeError, "unknown C++ exception");
  }
  PyEval_RestoreThread(velkaris_save);
}
%enddef

// Raw records: any object with a flat buffer (bytes, bytearray, memoryview,
// a numpy array); a str is refused, never encoded. The buffer is held for
// the call, so its owner cannot resize it while the workers read it.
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

// ---- run files ----
%ignore VelkarisFolderEntry;
%ignore VelkarisListFolder;
%ignore VelkarisReadPart;
%ignore VelkarisSplitChunk;
%ignore VelkarisMakeRunName;
%inline %{
// "%3s%06d" of the code and the run number; None for a code that is not
// three characters or a run number of more than six digits.
PyObject* VelkarisRunName(std::string instCode, UInt4 runNo) {
  std::string name;
  if (!VelkarisMakeRunName(instCode, runNo, &name)) Py_RETURN_NONE;
  return PyUnicode_FromStringAndSize(name.data(), static_cast<Py_ssize_t>(name.size()));
}
%}
VELKARIS_CONV_WITHOUT_GIL(VelkarisSaveT0IndexExclusive)
%include "reduction/conversion/VelkarisRunFiles.hh"
%exception VelkarisSaveT0IndexExclusive;

// ---- the converter template ----
// Owned members are reached through lending accessors (the converter stays
// alive while a script holds what they lend); raw buffers and pointer
// arguments get the Python forms below.
%ignore VelkarisEventDataConverterTemplate::stools;
%ignore VelkarisEventDataConverterTemplate::_TofBinArrays;
%ignore VelkarisEventDataConverterTemplate::_gslHist;
%ignore VelkarisEventDataConverterTemplate::_EventDecoder;
%ignore VelkarisEventDataConverterTemplate::_CaseDecoder;
%ignore VelkarisEventDataConverterTemplate::_DataFiles;
%ignore VelkarisEventDataConverterTemplate::_T0DataFiles;
%ignore VelkarisEventDataConverterTemplate::_MaskedDetIds;
%ignore VelkarisEventDataConverterTemplate::_LastDataPaths;
%ignore VelkarisEventDataConverterTemplate::Increment;
%ignore VelkarisEventDataConverterTemplate::PreIncrement;
%ignore VelkarisEventDataConverterTemplate::SetDataPath;
%ignore VelkarisEventDataConverterTemplate::SetHistBin(UInt4, Double*, UInt4);
%immutable VelkarisEventDataConverterTemplate::_TimeDependBackGroundList;
%naturalvar VelkarisEventDataConverterTemplate::_RunNumbers;
%naturalvar VelkarisEventDataConverterTemplate::_MeasTimeList;
%naturalvar VelkarisEventDataConverterTemplate::_NumOfT0InCases;
%naturalvar VelkarisEventDataConverterTemplate::_instCode;
%naturalvar VelkarisEventDataConverterTemplate::_MessageTag;
%naturalvar VelkarisEventDataConverterNodrik::_MessageTag;
%naturalvar VelkarisEventDataConverterSample::_MessageTagSample;


VELKARIS_CONV_WITHOUT_GIL(VelkarisEventDataConverterTemplate::SetEventParams)
VELKARIS_CONV_WITHOUT_GIL(VelkarisEventDataConverterTemplate::SetCaseInfoParams)
VELKARIS_CONV_WITHOUT_GIL(VelkarisEventDataConverterTemplate::AllocateGslHist)
VELKARIS_CONV_WITHOUT_GIL(VelkarisEventDataConverterTemplate::SetHistBin)
VELKARIS_CONV_WITHOUT_GIL(VelkarisEventDataConverterTemplate::SetHistAllocation)
VELKARIS_CONV_WITHOUT_GIL(VelkarisEventDataConverterTemplate::ReadEventData)
VELKARIS_CONV_WITHOUT_GIL(VelkarisEventDataConverterTemplate::SetDataPathOld)
VELKARIS_CONV_WITHOUT_GIL(VelkarisEventDataConverterTemplate::PutFilesSize)
VELKARIS_CONV_WITHOUT_GIL(VelkarisEventDataConverterTemplate::_SetDataPathPy)
VELKARIS_CONV_WITHOUT_GIL(VelkarisEventDataConverterTemplate::_PreIncrementPy)
VELKARIS_CONV_WITHOUT_GIL(VelkarisEventDataConverterTemplate::_IncrementPy)

%extend VelkarisEventDataConverterTemplate {
  std::vector<GslHistogram*>* _PutGslHist() { return $self->_gslHist; }
  Map<std::vector<std::string> >* _PutDataFiles() { return &$self->_DataFiles; }
  Map<std::vector<std::string> >* _PutT0DataFiles() { return &$self->_T0DataFiles; }
  void _SetDataFiles(const Map<std::vector<std::string> >& m) { $self->_DataFiles = m; }
  void _SetT0DataFiles(const Map<std::vector<std::string> >& m) { $self->_T0DataFiles = m; }
  std::vector<bool> _PutMaskedDetIds() { return $self->_MaskedDetIds; }
  void _SetMaskedDetIds(std::vector<bool> flags) { $self->_MaskedDetIds = flags; }
  PyObject* _PutLastDataPaths() {
    const std::pair<std::string, std::string>& p = $self->_LastDataPaths;
    return Py_BuildValue("(s#s#)", p.first.data(), (Py_ssize_t)p.first.size(), p.second.data(),
                         (Py_ssize_t)p.second.size());
  }

  // modules: the (DAQ id, module) pairs to look for when useModules is true;
  // maskModules: pairs to leave out of them.
  void _SetDataPathPy(std::string dataPath, std::string t0Path, std::vector<UInt4> runNumbers, bool isReset,
                      bool useModules, std::vector<std::vector<UInt4> > modules,
                      std::vector<std::vector<UInt4> > maskModules, bool makeT0b) {
    std::vector<std::pair<UInt4, UInt4> > mask;
    for (size_t i = 0; i < modules.size(); ++i) {
      if (modules[i].size() != 2) throw std::invalid_argument("modules are (DAQ id, module number) pairs");
      if (modules[i][0] > 0xFFFF || modules[i][1] > 0xFFFF)
        throw std::invalid_argument("DAQ id or module number out of range");
    }
    for (size_t i = 0; i < maskModules.size(); ++i) {
      if (maskModules[i].size() != 2) throw std::invalid_argument("maskModules are (DAQ id, module number) pairs");
      mask.push_back(std::make_pair(maskModules[i][0], maskModules[i][1]));
    }
    // A pixel table that only says which modules are there.
    typedef std::vector<std::vector<Int4>*> Dets;
    typedef std::vector<Dets*> Mods;
    std::vector<Int4> present;
    Dets dets(1, &present);
    std::vector<Mods> mods;
    for (size_t i = 0; i < modules.size(); ++i) {
      const UInt4 d = modules[i][0], m = modules[i][1];
      if (mods.size() <= d) mods.resize(d + 1);
      if (mods[d].size() <= m) mods[d].resize(m + 1, NULL);
      mods[d][m] = &dets;
    }
    std::vector<Mods*> table(mods.size(), NULL);
    for (size_t d = 0; d < mods.size(); ++d)
      if (!mods[d].empty()) table[d] = &mods[d];
    $self->SetDataPath(dataPath, t0Path, runNumbers, isReset, useModules ? &table : NULL, &mask, makeT0b);
  }

  void _PreIncrementPy(UInt4 daqId, UInt4 moduleNo, const UChar* records, size_t recordBytes,
                       std::vector<UInt8> T0Table, std::vector<Double> ClockTable,
                       std::vector<std::vector<UInt4> > CaseTable, bool withClocks) {
    VelkarisCheckFrames($self->_EventSize, recordBytes, T0Table);
    if (!withClocks) {
      $self->PreIncrement(daqId, moduleNo, records, T0Table);
      return;
    }
    std::vector<std::vector<UInt4>*> cases;
    for (size_t i = 0; i < CaseTable.size(); ++i) cases.push_back(&CaseTable[i]);
    $self->PreIncrement(daqId, moduleNo, records, T0Table, ClockTable, &cases);
  }

  void _IncrementPy(UInt4 daqId, UInt4 moduleNo, const UChar* records, size_t recordBytes, UInt4 size,
                    UInt4 ThNum, std::vector<Double> Offset, bool hasCase, std::vector<UInt4> Case) {
    VelkarisCheckFrames($self->_EventSize, recordBytes, std::vector<UInt8>{0, size});
    // Decoders read three frame offsets.
    if (Offset.size() < 3) Offset.resize(3, 0.0);
    $self->Increment(daqId, moduleNo, records, size, ThNum, &Offset, hasCase ? &Case : NULL);
  }

  %pythoncode %{
    def SetDataPath(self, dataPath, t0Path, runNumbers, isReset=False, modules=None, maskModules=None,
                    makeT0b=True):
        """Finds the event and T0 index files of the run(s); outcome in _Status.

        runNumbers: one run number or a list. modules: the (DAQ id, module)
        pairs to look for (a pixel table's modules); None takes every module
        the file names show. maskModules: pairs to leave out of modules."""
        if isinstance(runNumbers, int):
            runNumbers = [runNumbers]
        pairs = lambda l: [[int(v) for v in p] for p in (l or [])]
        self._SetDataPathPy(dataPath, t0Path, [int(r) for r in runNumbers], isReset, modules is not None,
                            pairs(modules), pairs(maskModules), makeT0b)

    def PreIncrement(self, daqId, moduleNo, data, T0Table, ClockTable=None, CaseTable=None):
        """Counts the frames of a block of raw records (bytes): frame j is the
        records T0Table[j] to T0Table[j + 1] - 1. ClockTable: leading entries,
        then one clock difference (us) per entry of T0Table; CaseTable: one
        case list per frame, or empty (every neutron is case 1)."""
        T0Table = [int(t) for t in T0Table]
        withClocks = ClockTable is not None or CaseTable is not None
        if ClockTable is None:
            ClockTable = [0.0] * len(T0Table)
        cases = [[int(c) for c in l] for l in (CaseTable or [])]
        self._PreIncrementPy(daqId, moduleNo, data, T0Table, [float(c) for c in ClockTable], cases, withClocks)

    def Increment(self, daqId, moduleNo, data, size, ThNum, Offset=None, Case=None):
        """Counts one frame of `size` raw records (bytes) in worker slot ThNum."""
        self._IncrementPy(daqId, moduleNo, data, size, ThNum, list(Offset or [0.0, 0.0, 0.0]), Case is not None,
                          list(Case or []))

    # Owned members; the second names are aliases of the same fields.
    _EventDecoder = property(lambda self: self.PutEventDecoder())
    _CaseDecoder = property(lambda self: self.PutCaseDecoder())
    _gslHist = property(lambda self: self._PutGslHist())
    _DataFiles = property(lambda self: self._PutDataFiles(), lambda self, m: self._SetDataFiles(m))
    _T0DataFiles = property(lambda self: self._PutT0DataFiles(), lambda self, m: self._SetT0DataFiles(m))
    _MaskedDetIds = property(lambda self: tuple(self._PutMaskedDetIds()),
                             lambda self, v: self._SetMaskedDetIds([bool(x) for x in v]))
    _LastDataPaths = property(lambda self: self._PutLastDataPaths())
    dataFileList = _DataFiles
    t0dataFileList = _T0DataFiles
    _DetMaskFlags = _MaskedDetIds
    _isReady = property(lambda self: self._Status, lambda self, v: setattr(self, "_Status", v))
    _runNumbers = property(lambda self: self._RunNumbers, lambda self, v: setattr(self, "_RunNumbers", v))
  %}
}

%include "reduction/conversion/VelkarisEventDataConverterTemplate.hh"

%template(VelkarisEventDataConvSample)
    VelkarisEventDataConverterTemplate<VelkarisNeutronEventDecoderBase,
                                       VelkarisEventCasesDecoderTemplate<T0TreatToolsBase, VelkarisFilterBase> >;
%template(VelkarisEventDataConvNodrik)
    VelkarisEventDataConverterTemplate<VelkarisNodrikEventDecoderBase,
                                       VelkarisEventCasesDecoderTemplate<T0TreatToolsNodrik, VelkarisFilterKwistel> >;

// ---- the converters ----
%include "reduction/conversion/VelkarisEventDataConverterSample.hh"

// Runs are one number or a list: a list reaches the forms below, never the
// vector overloads. Loading and filling run without the interpreter lock.
%ignore VelkarisEventDataConverterNodrik::stools;
%ignore VelkarisEventDataConverterNodrik::SetElementContainerMatrix(ElementContainerMatrix*, std::vector<UInt4>,
                                                                    std::string, std::string, UInt4);
%ignore VelkarisEventDataConverterNodrik::SetElementContainerMatrix(ElementContainerMatrix*, std::vector<UInt4>,
                                                                    std::string, std::string);
%ignore VelkarisEventDataConverterNodrik::SetElementContainerMatrix(ElementContainerMatrix*, std::vector<UInt4>,
                                                                    std::string);
%ignore VelkarisEventDataConverterNodrik::LoadEventDataFiles(std::vector<UInt4>, std::string, std::string);
%ignore VelkarisEventDataConverterNodrik::LoadEventDataFiles(std::vector<UInt4>, std::string);
%ignore VelkarisEventDataConverterNodrik::LoadEventDataFiles(std::vector<UInt4>);
VELKARIS_CONV_WITHOUT_GIL(VelkarisEventDataConverterNodrik::SetElementContainerMatrix)
VELKARIS_CONV_WITHOUT_GIL(VelkarisEventDataConverterNodrik::SetElementContainerMatrixForPseudOnLineMon)
VELKARIS_CONV_WITHOUT_GIL(VelkarisEventDataConverterNodrik::_SetElementContainerMatrix)
VELKARIS_CONV_WITHOUT_GIL(VelkarisEventDataConverterNodrik::LoadEventDataFiles)
VELKARIS_CONV_WITHOUT_GIL(VelkarisEventDataConverterNodrik::LoadParamFiles)
VELKARIS_CONV_WITHOUT_GIL(VelkarisEventDataConverterNodrik::SetDataPathTest)
%extend VelkarisEventDataConverterNodrik {
  Int4 SetElementContainerMatrix(ElementContainerMatrix* ecm, PyObject* runNumbers, std::string pathToData,
                                 std::string pathToT0data = "", UInt4 caseId = 1) {
    return $self->SetElementContainerMatrix(ecm, VelkarisRunNumbers(runNumbers), pathToData, pathToT0data, caseId);
  }
  Int4 LoadEventDataFiles(PyObject* runNumbers, std::string pathToData = "", std::string pathToT0data = "") {
    return $self->LoadEventDataFiles(VelkarisRunNumbers(runNumbers), pathToData, pathToT0data);
  }
}
%include "reduction/conversion/VelkarisEventDataConverterNodrik.hh"

%clear (const UChar* records, size_t recordBytes);

// ---- the simple Nodrik converter ----
%{
#include "reduction/conversion/VelkarisEventDataConverterSimpleNodrik.hh"
%}
%ignore VelkarisEventDataConverterSimpleNodrik::stools;
VELKARIS_LENT_MEMBER(VelkarisEventDataConverterSimpleNodrik, _decoder)
VELKARIS_CONV_WITHOUT_GIL(VelkarisEventDataConverterSimpleNodrik::SetHistParams)
VELKARIS_CONV_WITHOUT_GIL(VelkarisEventDataConverterSimpleNodrik::ReadEventData)
VELKARIS_CONV_WITHOUT_GIL(VelkarisEventDataConverterSimpleNodrik::SetElementContainerMatrix)
VELKARIS_CONV_WITHOUT_GIL(VelkarisEventDataConverterSimpleNodrik::Test)
%naturalvar VelkarisEventDataConverterSimpleNodrik::_MessageTag;
%include "reduction/conversion/VelkarisEventDataConverterSimpleNodrik.hh"
