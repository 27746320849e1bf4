// ---- wiring information: records, editors, reader tables ---------------------
%{
#include "reduction/wiring/WiringInfoDataBase.hh"
#include "reduction/wiring/WiringInfoEditorBase.hh"
#include "reduction/wiring/WiringInfoEditorNodrik.hh"

// Sequences (lists, tuples, the vector aliases) of numbers for the list
// forms; false after an error line for anything else, so a refused list never
// passes for an empty one. Ids are refused when negative.
static bool WiringSeqToDoubles(PyObject* in, std::vector<Double>& out, const char* where) {
    out.clear();
    PyObject* seq = PySequence_Check(in) && !PyUnicode_Check(in) ? PySequence_Fast(in, "") : NULL;
    bool ok = seq != NULL;
    for (Py_ssize_t i = 0; ok && i < PySequence_Fast_GET_SIZE(seq); ++i) {
        Double v = 0.0;
        ok = CppToPython::ItemToDouble(PySequence_Fast_GET_ITEM(seq, i), v);
        out.push_back(v);
    }
    Py_XDECREF(seq);
    PyErr_Clear();
    if (!ok) VelkarisError(std::string(where) + " >> the values must be a list of numbers");
    return ok;
}

// An integer as every list converter takes one (Int4 or UInt4 range).
static bool WiringItemToId(PyObject* item, Int8& out) {
    Int4 i = 0;
    UInt4 u = 0;
    if (CppToPython::ItemToInt4(item, i)) out = i;
    else if (CppToPython::ItemToUInt4(item, u)) out = u;
    else return false;
    return true;
}

static bool WiringSeqToUInt4s(PyObject* in, std::vector<UInt4>& out, const char* where) {
    out.clear();
    PyObject* seq = PySequence_Check(in) && !PyUnicode_Check(in) ? PySequence_Fast(in, "") : NULL;
    bool ok = seq != NULL;
    for (Py_ssize_t i = 0; ok && i < PySequence_Fast_GET_SIZE(seq); ++i) {
        Int8 v = 0;
        ok = WiringItemToId(PySequence_Fast_GET_ITEM(seq, i), v) && v >= 0 && v <= 0xffffffffLL;
        out.push_back(static_cast<UInt4>(v));
    }
    Py_XDECREF(seq);
    PyErr_Clear();
    if (!ok) VelkarisError(std::string(where) + " >> the values must be a list of non-negative integers");
    return ok;
}

// (first, last) pairs of detector ids; -1 is allowed ("from the start", "to the end").
static bool WiringSeqToRanges(PyObject* in, std::vector<std::pair<Int4, Int4> >& out, const char* where) {
    out.clear();
    PyObject* seq = PySequence_Check(in) && !PyUnicode_Check(in) ? PySequence_Fast(in, "") : NULL;
    bool ok = seq != NULL;
    for (Py_ssize_t i = 0; ok && i < PySequence_Fast_GET_SIZE(seq); ++i) {
        PyObject* item = PySequence_Fast_GET_ITEM(seq, i);
        PyObject* pair = PySequence_Check(item) ? PySequence_Fast(item, "") : NULL;
        Int8 a = 0, b = 0;
        ok = pair != NULL && PySequence_Fast_GET_SIZE(pair) == 2 &&
             WiringItemToId(PySequence_Fast_GET_ITEM(pair, 0), a) && WiringItemToId(PySequence_Fast_GET_ITEM(pair, 1), b) &&
             a >= -1 && b >= -1 && a <= 0x7fffffffLL && b <= 0x7fffffffLL;
        Py_XDECREF(pair);
        out.push_back(std::make_pair(static_cast<Int4>(a), static_cast<Int4>(b)));
    }
    Py_XDECREF(seq);
    PyErr_Clear();
    if (!ok) VelkarisError(std::string(where) + " >> the ranges must be a list of (first, last) pairs of integers");
    return ok;
}

// A table entry as a tuple, a null slot as None.
static PyObject* WiringIntTuple(const std::vector<Int4>* v) {
    if (v == NULL) Py_RETURN_NONE;
    PyObject* t = PyTuple_New(static_cast<Py_ssize_t>(v->size()));
    for (size_t k = 0; t != NULL && k < v->size(); ++k) PyTuple_SET_ITEM(t, static_cast<Py_ssize_t>(k), PyLong_FromLong((*v)[k]));
    return t;
}

static PyObject* WiringUIntTuple(const std::vector<UInt4>* v) {
    if (v == NULL) Py_RETURN_NONE;
    PyObject* t = PyTuple_New(static_cast<Py_ssize_t>(v->size()));
    for (size_t k = 0; t != NULL && k < v->size(); ++k)
        PyTuple_SET_ITEM(t, static_cast<Py_ssize_t>(k), PyLong_FromUnsignedLong((*v)[k]));
    return t;
}

static PyObject* WiringDoubleTuple(const std::vector<Double>* v) {
    if (v == NULL) Py_RETURN_NONE;
    PyObject* t = PyTuple_New(static_cast<Py_ssize_t>(v->size()));
    for (size_t k = 0; t != NULL && k < v->size(); ++k) PyTuple_SET_ITEM(t, static_cast<Py_ssize_t>(k), PyFloat_FromDouble((*v)[k]));
    return t;
}

// A list whose items come from f, None for null slots.
template <class T, class F>
static PyObject* WiringList(const std::vector<T*>& v, F f) {
    PyObject* out = PyList_New(static_cast<Py_ssize_t>(v.size()));
    for (size_t i = 0; out != NULL && i < v.size(); ++i) {
        PyObject* item = f(v[i]);
        if (item == NULL) {
            Py_CLEAR(out);
            break;
        }
        PyList_SET_ITEM(out, static_cast<Py_ssize_t>(i), item);
    }
    return out;
}

// Records lent by their holder, or None.
template <class T>
static PyObject* WiringRecordList(const std::vector<T*>& v, swig_type_info* type) {
    return WiringList(v, [type](T* p) -> PyObject* {
        if (p == NULL) Py_RETURN_NONE;
        return SWIG_NewPointerObj(SWIG_as_voidptr(p), type, 0);
    });
}

static PyObject* WiringTableItem(const std::vector<std::vector<Int4>*>* table, size_t i) {
    if (table == NULL || i >= table->size()) {
        PyErr_SetString(PyExc_IndexError, "table index out of range");
        return NULL;
    }
    return WiringIntTuple((*table)[i]);
}
%}

// Lists reach the list forms; the vector forms stay in C++.
%typemap(typecheck, precedence=SWIG_TYPECHECK_POINTER) PyObject* params, PyObject* range,
    PyObject* list_of_num_pixels, PyObject* list_of_det_range {
  $1 = PySequence_Check($input) && !PyUnicode_Check($input) && !PyBytes_Check($input);
}

%pythoncode %{
class WiringTableView(object):
    """A read-only view of one reader table of a wiring editor: len(),
    indexing (negative too), slices and iteration. An entry is a tuple, an
    empty slot None. The view keeps its editor alive."""

    def __init__(self, owner, length, item):
        self._owner = owner
        self._length = length
        self._item = item

    def __len__(self):
        return self._length(self._owner)

    def __getitem__(self, i):
        n = len(self)
        if isinstance(i, slice):
            return [self._item(self._owner, k) for k in range(*i.indices(n))]
        i = int(i)
        if i < 0:
            i += n
        if not 0 <= i < n:
            raise IndexError("table index out of range")
        return self._item(self._owner, i)

    def __iter__(self):
        for k in range(len(self)):
            yield self._item(self._owner, k)

    def __repr__(self):
        return "<WiringTableView of %d entries>" % len(self)


def _wiring_view(length, item):
    def get(self):
        if length(self) < 0:
            return None
        return WiringTableView(self, length, item)
    return property(get, doc="A read-only view of the table, or None before it is built")


def _wiring_lent_member(getter):
    return property(getter, doc="Lent by its holder, which it keeps alive; read-only")


def _wiring_lent_list(getter):
    return property(getter, doc="Records lent by their holder (None for an empty slot); read-only")
%}

// A member held by value, lent: what a script reads keeps the holder alive.
%define WIRING_LENT_MEMBER(CLASS, MEMBER)
%immutable CLASS::MEMBER;
%extend CLASS {
%pythoncode %{
MEMBER = _wiring_lent_member(_KoltaVelkaris.CLASS##_##MEMBER##_get)
%}
}
%enddef

// ---- records ---------------------------------------------------------------------
class VelkarisDetAxisInfo;
%template(VecDetAxisInfo) std::vector<VelkarisDetAxisInfo>;
%template(VecPairUInt4) std::vector<std::pair<UInt4, UInt4> >;
%naturalvar VelkarisDetInfo::multiAxes;
%naturalvar VelkarisModInfo::attributes;
%naturalvar VelkarisTimeDependBackGround::TofRegion;
%ignore VelkarisDetInfo::operator=;
%ignore VelkarisModInfo::operator=;
%ignore VelkarisDaqInfo::operator=;
%ignore VelkarisTofBinPattern::operator=;
%ignore VelkarisModInfo::DetList;
%ignore VelkarisDaqInfo::ModList;
%ignore VelkarisTofBinPattern::PatternVect;
%extend VelkarisModInfo {
  PyObject* _PutDetList() { return WiringRecordList($self->DetList, SWIGTYPE_p_VelkarisDetInfo); }
  %pythoncode %{
    DetList = _wiring_lent_list(_PutDetList)
  %}
}
%extend VelkarisDaqInfo {
  PyObject* _PutModList() { return WiringRecordList($self->ModList, SWIGTYPE_p_VelkarisModInfo); }
  %pythoncode %{
    ModList = _wiring_lent_list(_PutModList)
  %}
}
// Mask ranges read as a list of (start, end) and are set from such a list.
%ignore VelkarisTofMaskPattern::PatternVect;
%extend VelkarisTofMaskPattern {
  PyObject* _GetPatternVect() {
    PyObject* out = PyList_New(static_cast<Py_ssize_t>($self->PatternVect.size()));
    for (size_t i = 0; out != NULL && i < $self->PatternVect.size(); ++i) {
      PyObject* t = Py_BuildValue("(dd)", $self->PatternVect[i].first, $self->PatternVect[i].second);
      if (t == NULL) {
        Py_CLEAR(out);
        break;
      }
      PyList_SET_ITEM(out, static_cast<Py_ssize_t>(i), t);
    }
    return out;
  }
  // A sequence of (start, end) pairs; False (with an error line) and no
  // change for anything else.
  bool _SetPatternVect(PyObject* ranges) {
    std::vector<Double> flat;
    PyObject* seq = PySequence_Check(ranges) && !PyUnicode_Check(ranges) ? PySequence_Fast(ranges, "") : NULL;
    bool ok = seq != NULL;
    for (Py_ssize_t i = 0; ok && i < PySequence_Fast_GET_SIZE(seq); ++i) {
      std::vector<Double> pair;
      ok = WiringSeqToDoubles(PySequence_Fast_GET_ITEM(seq, i), pair, "VelkarisTofMaskPattern::PatternVect") &&
           pair.size() == 2;
      flat.insert(flat.end(), pair.begin(), pair.end());
    }
    Py_XDECREF(seq);
    PyErr_Clear();
    if (!ok) {
      VelkarisError("VelkarisTofMaskPattern::PatternVect >> give a list of (start, end) pairs");
      return false;
    }
    $self->PatternVect.clear();
    for (size_t i = 0; i + 1 < flat.size(); i += 2) $self->PatternVect.push_back(std::make_pair(flat[i], flat[i + 1]));
    return true;
  }
  %pythoncode %{
    def _set_pattern(self, ranges):
        if not self._SetPatternVect(ranges):
            raise TypeError("PatternVect takes a list of (start, end) pairs")
    PatternVect = property(_GetPatternVect, _set_pattern, doc="The masked (start, end) ranges, as a list")
  %}
}
%extend VelkarisTofBinPattern {
  PyObject* _PutPatternVect() { return WiringDoubleTuple($self->PatternVect); }
  %pythoncode %{
    PatternVect = property(_PutPatternVect, doc="The parameters (a tuple, read-only; set them through the editor)")
  %}
}
%include "reduction/wiring/WiringInfoDataBase.hh"

// ---- editors ---------------------------------------------------------------------
%ignore WiringInfoBlockPool;
%ignore WiringInfoParsePixelList;
%ignore WiringInfoEditorBase::_wirDict;
%ignore WiringInfoEditorBase::PixelInfo;
%ignore WiringInfoEditorBase::DetInfoList;
%ignore WiringInfoEditorBase::TofBinPtnInfo;
%ignore WiringInfoEditorBase::TofMaskPtnInfo;
%ignore WiringInfoEditorBase::TofBinInfo;
%ignore WiringInfoEditorBase::PixelInfoStore;
%ignore WiringInfoEditorBase::DetIdConvTable;
%ignore WiringInfoEditorBase::PixelConvTable;
%ignore WiringInfoEditorBase::PixelIdToInnerId;
%ignore WiringInfoEditorBase::TrigInfoStore;
%ignore WiringInfoEditorBase::TofBinInfoList;
%ignore WiringInfoEditorBase::PutTimeDependBackGroundList;
%rename(PutTimeDependBackGroundList) WiringInfoEditorBase::_PyPutTimeDependBackGroundList;
%ignore WiringInfoEditorBase::SetTofBinPattern(UInt4, UInt4, std::vector<Double>);
%ignore WiringInfoEditorBase::SetTofMaskPattern(UInt4, std::vector<Double>);
%ignore WiringInfoEditorBase::SetTofBinInfo(std::vector<UInt4>, UInt4, Double, Int4);
%ignore WiringInfoEditorBase::SetDetectorRange(std::vector<UInt4>, std::vector<std::pair<Int4, Int4> >, std::string);
%ignore WiringInfoEditorNodrik::SetDetectorRange(std::vector<UInt4>, std::vector<std::pair<Int4, Int4> >, std::string);
%ignore WiringInfoEditorNodrik::PsdParams;
%ignore WiringInfoEditorNodrik::PsdBinInfo;
%ignore WiringInfoEditorNodrik::PsdBinInfoList;
%ignore WiringInfoEditorNodrik::PsdParamsList;
%immutable WiringInfoEditorBase::KEY_READ_XML;
%immutable WiringInfoEditorBase::KEY_WRITE_XML;
%immutable WiringInfoEditorBase::KEY_USE_DEF_MASK;
%immutable WiringInfoEditorBase::_isReadXml;
%immutable WiringInfoEditorBase::_Status;
%immutable WiringInfoEditorBase::_wiringFilePath;
%immutable WiringInfoEditorBase::_maskXmlFilePath;
%immutable WiringInfoEditorBase::_detType;
%immutable WiringInfoEditorBase::_ignoreModuleType;
%immutable WiringInfoEditorBase::_isFixedHeadPixelId;
%immutable WiringInfoEditorNodrik::_withPH;
%immutable WiringInfoEditorNodrik::PSD_A;
%immutable WiringInfoEditorNodrik::PSD_B;
%immutable WiringInfoEditorNodrik::PSD_C;
%immutable WiringInfoEditorNodrik::PSD_LLD;
%immutable WiringInfoEditorNodrik::PSD_HLD;
WIRING_LENT_MEMBER(WiringInfoEditorBase, TAG)
WIRING_LENT_MEMBER(WiringInfoEditorBase, FrameBoundaryInfo)
WIRING_LENT_MEMBER(WiringInfoEditorBase, TimeDependBackGroundRegion)
WIRING_LENT_MEMBER(WiringInfoEditorNodrik, TAG)

%extend WiringInfoEditorBase {
  // The list forms.
  bool SetTofBinPattern(UInt4 patternId, UInt4 type, PyObject* params) {
    std::vector<Double> v;
    return WiringSeqToDoubles(params, v, "WiringInfoEditorBase::SetTofBinPattern") && $self->SetTofBinPattern(patternId, type, v);
  }
  bool SetTofMaskPattern(UInt4 patternId, PyObject* params) {
    std::vector<Double> v;
    return WiringSeqToDoubles(params, v, "WiringInfoEditorBase::SetTofMaskPattern") && $self->SetTofMaskPattern(patternId, v);
  }
  bool SetTofBinInfo(PyObject* range, UInt4 patternId, Double offsetBin = 0.0, Int4 maskPtnId = -1) {
    std::vector<UInt4> v;
    return WiringSeqToUInt4s(range, v, "WiringInfoEditorBase::SetTofBinInfo") &&
           $self->SetTofBinInfo(v, patternId, offsetBin, maskPtnId);
  }
  bool SetDetectorRange(PyObject* list_of_num_pixels, PyObject* list_of_det_range, std::string det_type) {
    std::vector<UInt4> n;
    std::vector<std::pair<Int4, Int4> > r;
    return WiringSeqToUInt4s(list_of_num_pixels, n, "WiringInfoEditorBase::SetDetectorRange") &&
           WiringSeqToRanges(list_of_det_range, r, "WiringInfoEditorBase::SetDetectorRange") &&
           $self->SetDetectorRange(n, r, det_type);
  }
  PyObject* _PyPutTimeDependBackGroundList() {
    std::vector<std::vector<Double>*>* v = $self->PutTimeDependBackGroundList();
    if (v == NULL) Py_RETURN_NONE;
    return WiringList(*v, [](std::vector<Double>* e) { return WiringDoubleTuple(e); });
  }

  // The model: records lent by the editor, detector locations as tuples.
  PyObject* _PutPixelInfo() {
    if ($self->PixelInfo == NULL) Py_RETURN_NONE;
    return WiringRecordList(*$self->PixelInfo, SWIGTYPE_p_VelkarisDaqInfo);
  }
  PyObject* _PutDetInfoList() { return WiringList($self->DetInfoList, [](std::vector<UInt4>* e) { return WiringUIntTuple(e); }); }
  PyObject* _PutTofBinPtnInfo() { return WiringRecordList($self->TofBinPtnInfo, SWIGTYPE_p_VelkarisTofBinPattern); }
  PyObject* _PutTofMaskPtnInfo() { return WiringRecordList($self->TofMaskPtnInfo, SWIGTYPE_p_VelkarisTofMaskPattern); }
  PyObject* _PutTofBinInfo() { return WiringRecordList($self->TofBinInfo, SWIGTYPE_p_VelkarisTofBinInfo); }

  // The reader tables.
  PyObject* _PutPixelInfoStore() {
    if ($self->PixelInfoStore == NULL) Py_RETURN_NONE;
    return WiringList(*$self->PixelInfoStore, [](std::vector<std::vector<std::vector<Int4>*>*>* daq) -> PyObject* {
      if (daq == NULL) Py_RETURN_NONE;
      return WiringList(*daq, [](std::vector<std::vector<Int4>*>* mod) -> PyObject* {
        if (mod == NULL) Py_RETURN_NONE;
        return WiringList(*mod, [](std::vector<Int4>* e) { return WiringIntTuple(e); });
      });
    });
  }
  PyObject* _PutTrigInfoStore() {
    if ($self->TrigInfoStore == NULL) Py_RETURN_NONE;
    return WiringList(*$self->TrigInfoStore, [](std::vector<Int4>* e) { return WiringIntTuple(e); });
  }
  long _LenDetIdConvTable() { return $self->DetIdConvTable == NULL ? -1 : (long)$self->DetIdConvTable->size(); }
  PyObject* _ItemDetIdConvTable(size_t i) { return WiringTableItem($self->DetIdConvTable, i); }
  long _LenPixelConvTable() { return $self->PixelConvTable == NULL ? -1 : (long)$self->PixelConvTable->size(); }
  PyObject* _ItemPixelConvTable(size_t i) { return WiringTableItem($self->PixelConvTable, i); }
  long _LenPixelIdToInnerId() { return (long)$self->PixelIdToInnerId.size(); }
  long _ItemPixelIdToInnerId(size_t i) { return i < $self->PixelIdToInnerId.size() ? $self->PixelIdToInnerId[i] : -1; }
  long _LenTofBinInfoList() { return (long)$self->TofBinInfoList.size(); }
  PyObject* _ItemTofBinInfoList(size_t i) {
    if (i >= $self->TofBinInfoList.size()) {
      PyErr_SetString(PyExc_IndexError, "table index out of range");
      return NULL;
    }
    return WiringDoubleTuple($self->TofBinInfoList[i]);
  }
  %pythoncode %{
    PixelInfo = _wiring_lent_list(_PutPixelInfo)
    DetInfoList = property(_PutDetInfoList, doc="Per detector id (DAQ id, module number, position), or None")
    TofBinPtnInfo = _wiring_lent_list(_PutTofBinPtnInfo)
    TofMaskPtnInfo = _wiring_lent_list(_PutTofMaskPtnInfo)
    TofBinInfo = _wiring_lent_list(_PutTofBinInfo)
    PixelInfoStore = property(_PutPixelInfoStore, doc="Detector entries by DAQ id, module number and position (copies)")
    TrigInfoStore = property(_PutTrigInfoStore, doc="Per trigger signal the triples (1, DAQ id, module number), or None")
    DetIdConvTable = _wiring_view(_LenDetIdConvTable, _ItemDetIdConvTable)
    PixelConvTable = _wiring_view(_LenPixelConvTable, _ItemPixelConvTable)
    PixelIdToInnerId = _wiring_view(_LenPixelIdToInnerId, _ItemPixelIdToInnerId)
    TofBinInfoList = _wiring_view(_LenTofBinInfoList, _ItemTofBinInfoList)
  %}
}

%extend WiringInfoEditorNodrik {
  PyObject* _PutPsdParams() { return WiringRecordList($self->PsdParams, SWIGTYPE_p_VelkarisPsdParam); }
  PyObject* _PutPsdBinInfo() { return WiringRecordList($self->PsdBinInfo, SWIGTYPE_p_VelkarisPsdBinInfo); }
  PyObject* _PutPsdBinInfoList() { return WiringList($self->PsdBinInfoList, [](std::vector<Double>* e) { return WiringDoubleTuple(e); }); }
  PyObject* _PutPsdParamsList() {
    if ($self->PsdParamsList == NULL) Py_RETURN_NONE;
    return WiringList(*$self->PsdParamsList, [](std::vector<Double>* e) { return WiringDoubleTuple(e); });
  }
  %pythoncode %{
    PsdParams = _wiring_lent_list(_PutPsdParams)
    PsdBinInfo = _wiring_lent_list(_PutPsdBinInfo)
    PsdBinInfoList = property(_PutPsdBinInfoList, doc="Per detector id (numPixel, deltaX, offsetX), or None")
    PsdParamsList = property(_PutPsdParamsList, doc="Per detector id (A, B, C, LLD, HLD), or None; None before it is built")
  %}
}

%naturalvar VelkarisPsdBinInfo::conts;
%include "reduction/wiring/WiringInfoEditorBase.hh"
%include "reduction/wiring/WiringInfoEditorNodrik.hh"

%clear PyObject* params, PyObject* range, PyObject* list_of_num_pixels, PyObject* list_of_det_range;

// ---- readout wiring editor -------------------------------------------------------
%{
#include "reduction/wiring/WiringInfoEditorReadout.hh"
%}
%ignore VelkarisReadoutGateInfo::operator=;
%ignore WiringInfoEditorReadout::ReadoutGateStore;
%extend WiringInfoEditorReadout {
  PyObject* _PutReadoutGateStore() { return WiringRecordList($self->ReadoutGateStore, SWIGTYPE_p_VelkarisReadoutGateInfo); }
  %pythoncode %{
    ReadoutGateStore = _wiring_lent_list(_PutReadoutGateStore)
  %}
}
%include "reduction/wiring/WiringInfoEditorReadout.hh"

// ---- run-number facades ------------------------------------------------------------
%{
#include "reduction/wiring/VelkarisWiringInfoEditorTemplate.hh"
#include "reduction/wiring/VelkarisWiringInfoEditorBase.hh"
#include "reduction/wiring/VelkarisWiringInfoEditorNodrik.hh"
%}
// The editor is lent and stays valid while the facade lives; Initialize
// would drop it under a script's feet and is left to C++.
%ignore VelkarisWiringInfoEditorTemplate::Initialize;
%naturalvar VelkarisWiringInfoEditorTemplate::_runNos;
%include "reduction/wiring/VelkarisWiringInfoEditorTemplate.hh"
%template(VelkarisWiringInfoEditBase) VelkarisWiringInfoEditorTemplate<WiringInfoEditorBase>;
%template(VelkarisWiringInfoEditNodrik) VelkarisWiringInfoEditorTemplate<WiringInfoEditorNodrik>;
%ignore VelkarisWiringInfoEditorBase::Initialize;
%ignore VelkarisWiringInfoEditorNodrik::Initialize;
%immutable VelkarisWiringInfoEditorBase::_MessageTag;
%immutable VelkarisWiringInfoEditorNodrik::_MessageTag;
%include "reduction/wiring/VelkarisWiringInfoEditorBase.hh"
%include "reduction/wiring/VelkarisWiringInfoEditorNodrik.hh"

// The class constants of the wiring file are read-only variables of the
// module's cvar ("WiringInfoTagDefineBase_WINFO" ...); they are also found
// under the same names in the module itself, as the header constants are.
%pythoncode %{
for _wiring_name in str(cvar).strip("()").split(", "):
    if _wiring_name.startswith(("WiringInfoTagDefineBase_", "WiringInfoDefineNodrik_", "WiringInfoEditorBase_",
                                "WiringInfoEditorNodrik_", "VelkarisFrameBoundaryInfo_")):
        globals()[_wiring_name] = getattr(cvar, _wiring_name)
del _wiring_name
%}
