// ---- fitting framework: parameter sets, peaks, domains, conversions, methods,
// threads and the convergence queue ------------------------------------------------
%{
#include "core/CppToPython.hh"
#include "fitting/framework/ThreadBase.hh"
#include "fitting/framework/TulvConvergenceStat.hh"
#include "fitting/framework/TulvDomain.hh"
#include "fitting/framework/TulvExtVectorTool.hh"
#include "fitting/framework/TulvFitCommand.hh"
#include "fitting/framework/TulvMatrixUtil.hh"
#include "fitting/framework/TulvMethod.hh"
#include "fitting/framework/TulvParamSet.hh"
#include "fitting/framework/TulvPeak.hh"
#include "fitting/framework/TulvPeakData.hh"
#include "fitting/framework/TulvVectorArrayConv.hh"
#include "fitting/framework/TulvVectorGSLVectorConv.hh"

#include <iostream>
#include <limits>
#include <sstream>
#include <stdexcept>

static PyObject* OptrellDoublesToTuple(const Double* a, size_t n) {
  PyObject* t = PyTuple_New(static_cast<Py_ssize_t>(n));
  for (size_t i = 0; t != NULL && i < n; ++i) PyTuple_SET_ITEM(t, static_cast<Py_ssize_t>(i), PyFloat_FromDouble(a[i]));
  return t;
}

// A Double array argument: None gives null; anything else must be a sequence
// of numbers (list, tuple, VecDouble). The count read from it is checked
// against its length, so no conversion reads past what the script gave.
// A given sequence is never null, even an empty one, whose vector may have
// no storage at all.
static const Double* OptrellArrayArgument(PyObject* o, std::vector<Double>& store, size_t count) {
  static const Double noValues[1] = {0.0};
  if (o == Py_None) return NULL;
  if (!OptrellSequenceToDoubles(o, store))
    throw std::invalid_argument("a list, tuple or VecDouble of numbers, or None, is expected");
  if (count > store.size())
    throw std::out_of_range("the count exceeds the length of the given sequence");
  return store.empty() ? noValues : store.data();
}

static swig_type_info* OptrellFuncType() {
  static swig_type_info* t = SWIG_TypeQuery("TulvFuncBase *");
  return t;
}

static TulvFuncBase* OptrellAsFunction(PyObject* o) {
  void* p = 0;
  if (!SWIG_IsOK(SWIG_ConvertPtr(o, &p, OptrellFuncType(), SWIG_POINTER_NO_NULL))) return NULL;
  return reinterpret_cast<TulvFuncBase*>(p);
}

static bool OptrellIsSequence(PyObject* o) {
  return !PyUnicode_Check(o) && !PyBytes_Check(o) && !PyByteArray_Check(o) && PySequence_Check(o) &&
         OptrellAsFunction(o) == NULL;
}

// Items of a sequence as new references; false when o is no sequence.
static bool OptrellItems(PyObject* o, std::vector<PyObject*>& items) {
  PyObject* fast = PySequence_Fast(o, "");
  if (fast == NULL) { PyErr_Clear(); return false; }
  const Py_ssize_t n = PySequence_Fast_GET_SIZE(fast);
  for (Py_ssize_t i = 0; i < n; ++i) {
    PyObject* it = PySequence_Fast_GET_ITEM(fast, i);
    Py_INCREF(it);
    items.push_back(it);
  }
  Py_DECREF(fast);
  return true;
}

struct OptrellItemsGuard {
  std::vector<PyObject*> items;
  ~OptrellItemsGuard() { for (PyObject* o : items) Py_DECREF(o); }
};

static bool OptrellFunctions(PyObject* seq, std::vector<TulvFuncBase*>& out) {
  OptrellItemsGuard g;
  if (!OptrellItems(seq, g.items)) return false;
  for (PyObject* o : g.items) {
    TulvFuncBase* f = OptrellAsFunction(o);
    if (f == NULL) return false;
    out.push_back(f);
  }
  return true;
}

// What a value given to TulvParamSet.add or .replace stands for.
enum OptrellKind { OK_BOOL, OK_INT4, OK_UINT4, OK_DOUBLE, OK_LIST, OK_VECTOR, OK_MATRIX, OK_PEAKS, OK_FUNCS,
                   OK_FUNC_MATRIX };

static OptrellKind OptrellClassify(const std::string& key, PyObject* v, Int4& i4, UInt4& u4) {
  if (PyBool_Check(v)) return OK_BOOL;
  // An integer of numpy is an int as the list converters take it.
  if (!PyLong_Check(v) && !PySequence_Check(v)) {
    if (CppToPython::ItemToInt4(v, i4)) return OK_INT4;
    if (CppToPython::ItemToUInt4(v, u4)) return OK_UINT4;
  }
  if (PyLong_Check(v)) {
    int overflow = 0;
    const long long x = PyLong_AsLongLongAndOverflow(v, &overflow);
    if (overflow == 0 && !(x == -1 && PyErr_Occurred())) {
      if (x >= std::numeric_limits<Int4>::min() && x <= std::numeric_limits<Int4>::max()) {
        i4 = static_cast<Int4>(x);
        return OK_INT4;
      }
      if (x > 0 && x <= static_cast<long long>(std::numeric_limits<UInt4>::max())) {
        u4 = static_cast<UInt4>(x);
        return OK_UINT4;
      }
    }
    PyErr_Clear();
    throw std::invalid_argument(TulvParamSet::className + ":add(std::string, Int4):the integer is outside Int4 and UInt4:" + key);
  }
  if (PyFloat_Check(v)) return OK_DOUBLE;
  void* p = 0;
  if (SWIG_IsOK(SWIG_ConvertPtr(v, &p, SWIG_TypeQuery("TulvPeakData *"), SWIG_POINTER_NO_NULL))) return OK_PEAKS;
  if (!OptrellIsSequence(v)) throw std::invalid_argument("TulvParamSet: a value of this type cannot be stored: " + key);
  OptrellItemsGuard g;
  OptrellItems(v, g.items);
  bool anySeq = false, anyFunc = false, innerFunc = false;
  for (PyObject* o : g.items) {
    if (OptrellAsFunction(o) != NULL) {
      anyFunc = true;
    } else if (OptrellIsSequence(o)) {
      anySeq = true;
      OptrellItemsGuard inner;
      OptrellItems(o, inner.items);
      for (PyObject* x : inner.items) innerFunc = innerFunc || OptrellAsFunction(x) != NULL;
    }
  }
  if (PyList_Check(v) && !anySeq && !anyFunc) return OK_LIST;
  if (anyFunc) return OK_FUNCS;
  if (anySeq) return innerFunc ? OK_FUNC_MATRIX : OK_MATRIX;
  return OK_VECTOR;
}

static const char* const OptrellBadElements = "TulvParamSet: the elements do not match the value's form: ";

static void OptrellParamPut(TulvParamSet* s, const std::string& key, PyObject* v, bool replace) {
  Int4 i4 = 0;
  UInt4 u4 = 0;
  switch (OptrellClassify(key, v, i4, u4)) {
  case OK_BOOL: { const Bool b = (v == Py_True); if (replace) s->replace(key, b); else s->add(key, b); return; }
  case OK_INT4: if (replace) s->replace(key, i4); else s->add(key, i4); return;
  case OK_UINT4: if (replace) s->replace(key, u4); else s->add(key, u4); return;
  case OK_DOUBLE: { const Double d = PyFloat_AsDouble(v); if (replace) s->replace(key, d); else s->add(key, d); return; }
  case OK_LIST: if (replace) s->replace(key, v); else s->add(key, v); return;
  case OK_PEAKS: {
    void* p = 0;
    SWIG_ConvertPtr(v, &p, SWIG_TypeQuery("TulvPeakData *"), 0);
    const TulvPeakData& d = *reinterpret_cast<TulvPeakData*>(p);
    if (replace) s->replace(key, d); else s->add(key, d);
    return;
  }
  case OK_VECTOR: {
    std::vector<Double> vec;
    if (!OptrellSequenceToDoubles(v, vec)) throw std::invalid_argument(OptrellBadElements + key);
    if (replace) s->replace(key, vec); else s->add(key, vec);
    return;
  }
  case OK_MATRIX: {
    std::vector<std::vector<Double> > m;
    OptrellItemsGuard g;
    OptrellItems(v, g.items);
    for (PyObject* row : g.items) {
      m.push_back(std::vector<Double>());
      if (!OptrellSequenceToDoubles(row, m.back())) throw std::invalid_argument(OptrellBadElements + key);
    }
    if (replace) s->replace(key, m); else s->add(key, m);
    return;
  }
  case OK_FUNCS: {
    std::vector<TulvFuncBase*> f;
    if (!OptrellFunctions(v, f)) throw std::invalid_argument(OptrellBadElements + key);
    if (replace) s->replace(key, f); else s->add(key, f);
    return;
  }
  case OK_FUNC_MATRIX: {
    std::vector<std::vector<TulvFuncBase*> > m;
    OptrellItemsGuard g;
    OptrellItems(v, g.items);
    for (PyObject* row : g.items) {
      m.push_back(std::vector<TulvFuncBase*>());
      if (!OptrellIsSequence(row) || !OptrellFunctions(row, m.back()))
        throw std::invalid_argument(OptrellBadElements + key);
    }
    if (replace) s->replace(key, m); else s->add(key, m);
    return;
  }
  }
}

static PyObject* OptrellFunctionsToTuple(const std::vector<TulvFuncBase*>& funcs) {
  PyObject* t = PyTuple_New(static_cast<Py_ssize_t>(funcs.size()));
  for (size_t i = 0; t != NULL && i < funcs.size(); ++i) {
    PyObject* f = OptrellFunctionToPython(funcs[i]);
    if (f == NULL) { Py_CLEAR(t); break; }
    PyTuple_SET_ITEM(t, static_cast<Py_ssize_t>(i), f);
  }
  return t;
}

static PyObject* OptrellParamSetToPython(TulvParamSet* s) {
  if (s == NULL) Py_RETURN_NONE;
  return SWIG_NewPointerObj(SWIG_as_voidptr(s), SWIG_TypeQuery("TulvParamSet *"), SWIG_POINTER_OWN);
}

// A lent snapshot reaches the script as its own copy, made without the
// interpreter lock; the queue's shared snapshot is never exposed.
static TulvParamSet* OptrellCopy(const TulvConvergenceStat::Snapshot& s) {
  return s ? new TulvParamSet(*s) : NULL;
}
%}

// ---- GSL objects: opaque, owned proxies freed with GSL's own free ----------------
%nodefaultctor gsl_vector;
%nodefaultdtor gsl_vector;
struct gsl_vector { %immutable; size_t size; %mutable; };
%extend gsl_vector {
  ~gsl_vector() { gsl_vector_free($self); }
  Double value(size_t i) const {
    if (i >= $self->size) throw std::out_of_range("gsl_vector: index out of range");
    return gsl_vector_get($self, i);
  }
  size_t __len__() const { return $self->size; }
}
%nodefaultctor gsl_matrix;
%nodefaultdtor gsl_matrix;
struct gsl_matrix { %immutable; size_t size1; size_t size2; %mutable; };
%extend gsl_matrix {
  ~gsl_matrix() { gsl_matrix_free($self); }
  Double value(size_t i, size_t j) const {
    if (i >= $self->size1 || j >= $self->size2) throw std::out_of_range("gsl_matrix: index out of range");
    return gsl_matrix_get($self, i, j);
  }
}

// ---- peak records ------------------------------------------------------------------
%immutable _peakType::id;
%immutable _peakType::symbol;
%ignore TulvPeak::title(FILE*);
%ignore TulvPeak::title(std::ostream*);
%ignore TulvPeak::dump(FILE*) const;
%ignore TulvPeak::dump(std::ostream*) const;
%ignore TulvPeak::operator=;
%ignore TulvPeakData::operator=;
%typemap(out) Double* TulvPeakData::toArray {
  $result = $1 ? OptrellDoublesToTuple($1, arg1->sizeOfArray()) : PyTuple_New(0);
  delete[] $1;
}
%typemap(out) Double* TulvPeakData::toFullArray {
  $result = $1 ? OptrellDoublesToTuple($1, arg1->sizeOfFullArray()) : PyTuple_New(0);
  delete[] $1;
}
%newobject TulvPeakData::toGslVector;
%newobject TulvPeakData::toFullGslVector;
%include "fitting/framework/TulvPeak.hh"
%include "fitting/framework/TulvPeakData.hh"
%pythoncode %{
_peakType = TulvPeakType
UNKNOWN_PEAK_TYPE = _KoltaOptrell.cvar.UNKNOWN_PEAK_TYPE
PEAK = _KoltaOptrell.cvar.PEAK
SHOLDER_I = _KoltaOptrell.cvar.SHOLDER_I
SHOLDER_D = _KoltaOptrell.cvar.SHOLDER_D
TulvPeak_shortSize = _KoltaOptrell.cvar.TulvPeak_shortSize
TulvPeak_fullSize = _KoltaOptrell.cvar.TulvPeak_fullSize
%}

// ---- parameter set ----------------------------------------------------------------
// Declared here rather than included: add and replace take any Python value
// and choose the typed form by its type.
%typemap(out) std::vector<std::vector<TulvFuncBase*> > {
  const std::vector<std::vector<TulvFuncBase*> >& rows = $1;
  $result = PyTuple_New(static_cast<Py_ssize_t>(rows.size()));
  for (size_t i = 0; $result != NULL && i < rows.size(); ++i) {
    PyObject* r = OptrellFunctionsToTuple(rows[i]);
    if (r == NULL) { Py_CLEAR($result); break; }
    PyTuple_SET_ITEM($result, static_cast<Py_ssize_t>(i), r);
  }
}
%feature("pythonappend") TulvParamSet::add %{
    _optrell_param_keep(self, value)
%}
%feature("pythonappend") TulvParamSet::replace %{
    _optrell_param_keep(self, args[-1])
%}
%feature("pythonappend") TulvParamSet::TulvParamSet %{
    if args and isinstance(args[0], TulvParamSet):
        self._optrell_functions = list(args[0].__dict__.get("_optrell_functions", []))
%}
%feature("pythonappend") TulvParamSet::getFuncList %{
    val = _optrell_param_lend(self, val)
%}
%feature("pythonappend") TulvParamSet::getFuncListP %{
    val = _optrell_param_lend(self, val)
%}
%feature("pythonappend") TulvParamSet::getFuncMatrix %{
    val = _optrell_param_lend(self, val)
%}

class TulvParamSet : public TulvMessage {
public:
  TulvParamSet();
  TulvParamSet(const TulvParamSet& other);
  ~TulvParamSet();
  Int4 getInt4(const std::string& key) const;
  Bool getBool(const std::string& key) const;
  UInt4 getUInt4(const std::string& key) const;
  Double getDouble(const std::string& key) const;
  std::vector<Double> getVector(const std::string& key) const;
  Double getDouble(const std::string& key, const UInt4 i) const;
  UInt4 getVectorSize(const std::string& key) const;
  std::vector<std::vector<Double> > getMatrix(const std::string& key) const;
  Double getDouble(const std::string& key, UInt4 row, UInt4 col) const;
  UInt4 getRowSize(const std::string& key) const;
  UInt4 getColumnSize(const std::string& key) const;
  TulvPeakData getPeakData(const std::string& key) const;
  std::vector<TulvFuncBase*> getFuncList(const std::string& key) const;
  std::vector<std::vector<TulvFuncBase*> > getFuncMatrix(const std::string& key) const;
  Bool contain(const std::string& key) const;
  Bool empty() const;
  void erase(const std::string& key);
  std::vector<std::string> getKeyList() const;
  void dump() const;
};
%extend TulvParamSet {
  void add(const std::string& key, PyObject* value) { OptrellParamPut($self, key, value, false); }
  void replace(const std::string& key, PyObject* value) { OptrellParamPut($self, key, value, true); }
  void replace(const std::string& key, UInt4 i, PyObject* value) {
    if (TulvFuncBase* f = OptrellAsFunction(value)) { $self->replace(key, i, f); return; }
    const Double d = PyFloat_AsDouble(value);
    if (d == -1.0 && PyErr_Occurred()) { PyErr_Clear(); throw std::invalid_argument("TulvParamSet: a number or a function is expected: " + key); }
    $self->replace(key, i, d);
  }
  void replace(const std::string& key, UInt4 row, UInt4 col, PyObject* value) {
    if (TulvFuncBase* f = OptrellAsFunction(value)) { $self->replace(key, row, col, f); return; }
    const Double d = PyFloat_AsDouble(value);
    if (d == -1.0 && PyErr_Occurred()) { PyErr_Clear(); throw std::invalid_argument("TulvParamSet: a number or a function is expected: " + key); }
    $self->replace(key, row, col, d);
  }
  PyObject* getFuncListP(const std::string& key) const {
    std::unique_ptr<std::vector<TulvFuncBase*> > v($self->getFuncListP(key));
    return OptrellFunctionsToTuple(*v);
  }
}
%pythoncode %{
def _optrell_param_keep(s, value):
    kept = s.__dict__.setdefault("_optrell_functions", [])
    todo = [value]
    while todo:
        v = todo.pop()
        if isinstance(v, TulvFuncBase):
            kept.append(v)
        elif isinstance(v, (list, tuple)):
            todo.extend(v)

def _optrell_param_lend(s, result):
    kept = s.__dict__.setdefault("_optrell_functions", [])
    todo = [result]
    while todo:
        v = todo.pop()
        if isinstance(v, TulvFuncBase):
            v._optrell_functions = kept
        elif isinstance(v, tuple):
            todo.extend(v)
    return result
%}
%{
// Domains of an array: a list or tuple of TulvDomain, copied in and written
// back into the script's objects; a wrapped vector of domains is used as it is.
static bool OptrellDomainList(PyObject* o, std::vector<TulvDomain>& out, std::vector<TulvDomain*>& proxies) {
  if (!PyList_Check(o) && !PyTuple_Check(o)) return false;
  const Py_ssize_t n = PySequence_Size(o);
  for (Py_ssize_t i = 0; i < n; ++i) {
    PyObject* it = PySequence_GetItem(o, i);
    void* p = NULL;
    const int r = it ? SWIG_ConvertPtr(it, &p, SWIGTYPE_p_TulvDomain, 0) : -1;
    Py_XDECREF(it);
    if (!SWIG_IsOK(r) || p == NULL) return false;
    proxies.push_back(static_cast<TulvDomain*>(p));
    out.push_back(*static_cast<TulvDomain*>(p));
  }
  return true;
}
%}
%typemap(in) std::vector<TulvDomain>& (std::vector<TulvDomain> temp, std::vector<TulvDomain*> proxies) {
  void* wrapped = NULL;
  if (OptrellDomainList($input, temp, proxies)) {
    $1 = &temp;
  } else if (SWIG_IsOK(SWIG_ConvertPtr($input, &wrapped, $descriptor(std::vector<TulvDomain>*), 0)) && wrapped != NULL) {
    $1 = reinterpret_cast<std::vector<TulvDomain>*>(wrapped);
  } else {
    SWIG_exception_fail(SWIG_TypeError, "in method '$symname', a list of TulvDomain is expected");
  }
}
%typemap(typecheck, precedence=SWIG_TYPECHECK_POINTER) std::vector<TulvDomain>& {
  void* wrapped = NULL;
  $1 = (PyList_Check($input) || PyTuple_Check($input) ||
        (SWIG_IsOK(SWIG_ConvertPtr($input, &wrapped, $descriptor(std::vector<TulvDomain>*), SWIG_POINTER_NO_NULL)))) ? 1 : 0;
}
%typemap(argout) std::vector<TulvDomain>& {
  for (size_t i = 0; i < proxies$argnum.size() && i < temp$argnum.size(); ++i) *proxies$argnum[i] = temp$argnum[i];
}

// ---- fitting domain -------------------------------------------------------------------
%ignore TulvDomain::operator=;
%newobject TulvDomain::getBinIDs;
%newobject TulvDomain::getBinBoundIDs;
%newobject TulvDomain::getBin;
%newobject TulvDomain::createXC;
%newobject TulvDomain::getXL;
%newobject TulvDomain::getXU;
%newobject TulvDomain::createDividingPoints;
%newobject TulvDomain::getBinAsGslVector;
%newobject TulvDomain::createXCAsGslVector;
%newobject TulvDomain::getXLAsGslVector;
%newobject TulvDomain::getXUAsGslVector;
%newobject TulvDomain::createDividingPointsAsGslVector;
%include "fitting/framework/TulvDomain.hh"
KOLTA_CLASS_VECTOR_RESULT(TulvDomain)
%pythoncode %{
TulvDomain_CC = TulvDomain.CC
TulvDomain_CO = TulvDomain.CO
TulvDomain_OC = TulvDomain.OC
TulvDomain_OO = TulvDomain.OO
%}

// ---- conversions and matrix printing ------------------------------------------------------
%newobject *::gslVectorToVector;
%newobject *::gslMatrixToMatrix;
%newobject *::vectorToGSLVector;
%newobject *::matrixToGSLMatrix;
%newobject *::arrayToVector;
%newobject *::arrayToMatrix;
%newobject *::arrayToVectorP;
%newobject *::arrayToMatrixP;

class TulvVectorArrayConv {
public:
  TulvVectorArrayConv();
};
%extend TulvVectorArrayConv {
  std::vector<Double>* arrayToVector(PyObject* array, UInt4 n) const {
    std::vector<Double> store;
    return $self->arrayToVector(OptrellArrayArgument(array, store, n), n);
  }
  std::vector<std::vector<Double> >* arrayToMatrix(PyObject* array, UInt4 nRow, UInt4 nCol) const {
    std::vector<Double> store;
    return $self->arrayToMatrix(OptrellArrayArgument(array, store, static_cast<size_t>(nRow) * nCol), nRow, nCol);
  }
  PyObject* vectorToArray(const std::vector<Double>& v) const {
    std::unique_ptr<Double[]> a($self->vectorToArray(v));
    return OptrellDoublesToTuple(a.get(), v.size());
  }
  PyObject* MatrixTo1DArray(const std::vector<std::vector<Double> >& m) const {
    size_t n = 0;
    for (const std::vector<Double>& r : m) n += r.size();
    std::unique_ptr<Double[]> a($self->MatrixTo1DArray(m));
    return OptrellDoublesToTuple(a.get(), n);
  }
}

class TulvExtVectorTool {
public:
  TulvExtVectorTool();
  virtual ~TulvExtVectorTool();
};
%extend TulvExtVectorTool {
  std::vector<Double>* arrayToVectorP(PyObject* array, UInt4 n) const {
    std::vector<Double> store;
    return $self->arrayToVectorP(OptrellArrayArgument(array, store, n), n);
  }
  std::vector<std::vector<Double> >* arrayToMatrixP(PyObject* array, UInt4 nRow, UInt4 nCol) const {
    std::vector<Double> store;
    return $self->arrayToMatrixP(OptrellArrayArgument(array, store, static_cast<size_t>(nRow) * nCol), nRow, nCol);
  }
  std::vector<std::vector<Double> > ArrayToMatrix(PyObject* array, UInt4 nRow, UInt4 nCol) const {
    std::vector<Double> store;
    return $self->ArrayToMatrix(OptrellArrayArgument(array, store, static_cast<size_t>(nRow) * nCol), nRow, nCol);
  }
  PyObject* MatrixTo1DArray(const std::vector<std::vector<Double> >& m) const {
    size_t n = 0;
    for (const std::vector<Double>& r : m) n += r.size();
    std::unique_ptr<Double[]> a($self->MatrixTo1DArray(m));
    return OptrellDoublesToTuple(a.get(), n);
  }
}

class TulvVectorGSLVectorConv {
public:
  TulvVectorGSLVectorConv();
  gsl_vector* vectorToGSLVector(const std::vector<Double>& v) const;
  std::vector<Double>* gslVectorToVector(const gsl_vector* g) const;
  gsl_matrix* matrixToGSLMatrix(const std::vector<std::vector<Double> >& m) const;
  std::vector<std::vector<Double> >* gslMatrixToMatrix(const gsl_matrix* g) const;
};

// The table is formatted in a fresh stream and written to standard output.
class TulvMatrixUtil {
public:
  TulvMatrixUtil();
};
%extend TulvMatrixUtil {
  void outputMatrix(UInt4 widthIndent, const std::vector<std::vector<Double> >& m, UInt4 rowFirst, UInt4 nRow,
                    UInt4 colFirst, UInt4 nCol, Bool fixForm, UInt4 prec, Bool withRowIndex, Bool withColIndex,
                    UInt4 widthLine) const {
    std::ostringstream os;
    $self->outputMatrix(os, widthIndent, m, rowFirst, nRow, colFirst, nCol, fixForm, prec, withRowIndex, withColIndex, widthLine);
    OptrellFlushPythonStreams();
    std::cout << os.str() << std::flush;
  }
  void outputMatrix(UInt4 widthIndent, const gsl_matrix* m, UInt4 rowFirst, UInt4 nRow, UInt4 colFirst, UInt4 nCol,
                    Bool fixForm, UInt4 prec, Bool withRowIndex, Bool withColIndex, UInt4 widthLine) const {
    std::ostringstream os;
    $self->outputMatrix(os, widthIndent, m, rowFirst, nRow, colFirst, nCol, fixForm, prec, withRowIndex, withColIndex, widthLine);
    OptrellFlushPythonStreams();
    std::cout << os.str() << std::flush;
  }
  void outputMatrixWithUsersRowHeader(UInt4 widthIndent, const std::vector<std::vector<Double> >& m,
                                      const std::vector<Int4>& userRowHeader, UInt4 rowFirst, UInt4 nRow,
                                      UInt4 colFirst, UInt4 nCol, Bool fixForm, UInt4 prec, Bool withColIndex,
                                      UInt4 widthLine) const {
    std::ostringstream os;
    $self->outputMatrixWithUsersRowHeader(os, widthIndent, m, userRowHeader, rowFirst, nRow, colFirst, nCol, fixForm, prec, withColIndex, widthLine);
    OptrellFlushPythonStreams();
    std::cout << os.str() << std::flush;
  }
  void outputMatrixWithUsersRowHeader(UInt4 widthIndent, const gsl_matrix* m, const std::vector<Int4>& userRowHeader,
                                      UInt4 rowFirst, UInt4 nRow, UInt4 colFirst, UInt4 nCol, Bool fixForm,
                                      UInt4 prec, Bool withColIndex, UInt4 widthLine) const {
    std::ostringstream os;
    $self->outputMatrixWithUsersRowHeader(os, widthIndent, m, userRowHeader, rowFirst, nRow, colFirst, nCol, fixForm, prec, withColIndex, widthLine);
    OptrellFlushPythonStreams();
    std::cout << os.str() << std::flush;
  }
}

// ---- method bases and method types -----------------------------------------------------
%immutable _methodType::value;
%immutable _methodType::name;
%immutable _methodType::symbol;
%nodefaultctor TulvMethod;
%nodefaultctor TulvMultiDataMethod;
%ignore TulvMethod::TulvMethod;
%ignore TulvMultiDataMethod::TulvMultiDataMethod;
%ignore TulvMethod::operator=;
%ignore TulvMultiDataMethod::operator=;
%include "fitting/framework/TulvMethod.hh"
%pythoncode %{
_methodType = TulvMethodType
UNKNOWN_METHOD_TYPE = _KoltaOptrell.cvar.UNKNOWN_METHOD_TYPE
BSPLINE = _KoltaOptrell.cvar.BSPLINE
MOVING_AVERAGE = _KoltaOptrell.cvar.MOVING_AVERAGE
LEVMAR = _KoltaOptrell.cvar.LEVMAR
NEW_LEVMAR = _KoltaOptrell.cvar.NEW_LEVMAR
MULTIDATA_LEVMAR = _KoltaOptrell.cvar.MULTIDATA_LEVMAR
CONVOLUTION_BY_FFT = _KoltaOptrell.cvar.CONVOLUTION_BY_FFT
DECONVOLUTION_BY_FFT = _KoltaOptrell.cvar.DECONVOLUTION_BY_FFT
EQUAL_SPACING = _KoltaOptrell.cvar.EQUAL_SPACING
%}

// ---- threads, commands and the convergence queue ------------------------------------------
typedef unsigned long pthread_t;
%nodefaultctor ThreadBase;
%ignore ThreadBase::ThreadBase;
%ignore ThreadBaseRun;
// Join waits for the thread's Run: other Python threads go on meanwhile.
%exception ThreadBase::Join {
  Py_BEGIN_ALLOW_THREADS
  $action
  Py_END_ALLOW_THREADS
}
%include "fitting/framework/ThreadBase.hh"
%include "fitting/framework/TulvFitCommand.hh"

// Every queue call may wait on another thread: each runs without the
// interpreter lock. Snapshots cross as copies owned by the script.
%newobject TulvConvergenceStat::pop;
%newobject TulvConvergenceStat::referEarliestStat;
%newobject TulvConvergenceStat::referLatestStat;
%newobject TulvConvergenceStat::at;
class TulvConvergenceStat {
public:
  TulvConvergenceStat();
  TulvConvergenceStat(UInt4 capacity);
  ~TulvConvergenceStat();
  UInt4 capacity() const;
};
%extend TulvConvergenceStat {
  Bool empty() { Bool r; Py_BEGIN_ALLOW_THREADS r = $self->empty(); Py_END_ALLOW_THREADS return r; }
  UInt4 size() { UInt4 r; Py_BEGIN_ALLOW_THREADS r = $self->size(); Py_END_ALLOW_THREADS return r; }
  void push(const TulvParamSet& snapshot) {
    Py_BEGIN_ALLOW_THREADS
    $self->push(std::make_shared<TulvParamSet>(snapshot));
    Py_END_ALLOW_THREADS
  }
  TulvParamSet* pop() {
    TulvParamSet* r;
    Py_BEGIN_ALLOW_THREADS r = OptrellCopy($self->pop()); Py_END_ALLOW_THREADS
    return r;
  }
  TulvParamSet* referEarliestStat() {
    TulvParamSet* r;
    Py_BEGIN_ALLOW_THREADS r = OptrellCopy($self->referEarliestStat()); Py_END_ALLOW_THREADS
    return r;
  }
  TulvParamSet* referLatestStat() {
    TulvParamSet* r;
    Py_BEGIN_ALLOW_THREADS r = OptrellCopy($self->referLatestStat()); Py_END_ALLOW_THREADS
    return r;
  }
  TulvParamSet* at(UInt4 i) {
    TulvParamSet* r;
    Py_BEGIN_ALLOW_THREADS r = OptrellCopy($self->at(i)); Py_END_ALLOW_THREADS
    return r;
  }
}
