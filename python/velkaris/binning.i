// ---- unit conversion and time-of-flight binning ------------------------------
%{
#include "reduction/binning/VelkarisUnitConverter.hh"
#include "reduction/binning/VelkarisTofOriginCorrection.hh"
#include "reduction/binning/WiringInfoConversionTemplate.hh"
#include "reduction/binning/WiringInfoConversionDictionary.hh"

// A Python list, a VecDouble or None (null) for a pointer to a vector that
// the operation only reads. A wrapped VecDouble is passed as it is.
static int VelkarisAsVectorPointer(PyObject* in, std::vector<Double>** out, std::vector<Double>* temp) {
    if (in == Py_None) {
        *out = NULL;
        return SWIG_OK;
    }
    std::vector<Double>* p = NULL;
    int res = swig::asptr(in, &p);
    if (!SWIG_IsOK(res) || p == NULL) return SWIG_TypeError;
    if (SWIG_IsNewObj(res)) {
        temp->swap(*p);
        delete p;
        *out = temp;
    } else {
        *out = p;
    }
    return SWIG_OK;
}

// One inner list for an item of a list of lists: a sequence of numbers, or
// None when allowed.
static bool VelkarisInnerList(PyObject* item, std::vector<Double>* into, bool* isNone) {
    *isNone = item == Py_None;
    if (*isNone) return true;
    std::vector<Double>* p = NULL;
    int res = swig::asptr(item, &p);
    if (!SWIG_IsOK(res) || p == NULL) return false;
    *into = *p;
    if (SWIG_IsNewObj(res)) delete p;
    return true;
}
%}

%typemap(in) std::vector<Double>* VELKARIS_LIST_OR_NONE (std::vector<Double> temp) {
  if (!SWIG_IsOK(VelkarisAsVectorPointer($input, &$1, &temp)))
    SWIG_exception_fail(SWIG_TypeError, "in method '$symname', argument $argnum must be a list of numbers or None");
}
%typemap(typecheck, precedence=SWIG_TYPECHECK_DOUBLE_ARRAY) std::vector<Double>* VELKARIS_LIST_OR_NONE {
  $1 = ($input == Py_None) || SWIG_CheckState(swig::asptr($input, (std::vector<Double>**)0));
}
%apply std::vector<Double>* VELKARIS_LIST_OR_NONE {
  std::vector<Double>* params, std::vector<Double>* axis, std::vector<Double>* pixelPosition,
  std::vector<Double>* pixelParams
};

// Pixel positions: a list whose items are lists of numbers or None.
%typemap(in) const std::vector<std::vector<Double>*>& positions (std::vector<std::vector<Double>*> temp,
                                                                 std::vector<std::vector<Double> > store) {
  if (!PySequence_Check($input) || PyUnicode_Check($input))
    SWIG_exception_fail(SWIG_TypeError, "in method '$symname', positions must be a list of lists (or None entries)");
  Py_ssize_t n = PySequence_Size($input);
  store.resize(static_cast<size_t>(n));
  temp.assign(static_cast<size_t>(n), NULL);
  for (Py_ssize_t i = 0; i < n; ++i) {
    PyObject* item = PySequence_GetItem($input, i);
    bool isNone = false;
    bool ok = item != NULL && VelkarisInnerList(item, &store[static_cast<size_t>(i)], &isNone);
    Py_XDECREF(item);
    if (!ok) SWIG_exception_fail(SWIG_TypeError, "in method '$symname', each position must be a list of numbers or None");
    if (!isNone) temp[static_cast<size_t>(i)] = &store[static_cast<size_t>(i)];
  }
  $1 = &temp;
}

// Time-focusing values: None, or a list whose items are lists of numbers
// (None standing for an empty list).
%typemap(in) std::vector<std::vector<Double> >* tfParams (std::vector<std::vector<Double> > temp) {
  if ($input == Py_None) {
    $1 = NULL;
  } else {
    if (!PySequence_Check($input) || PyUnicode_Check($input))
      SWIG_exception_fail(SWIG_TypeError, "in method '$symname', the parameters must be a list of lists or None");
    Py_ssize_t n = PySequence_Size($input);
    temp.resize(static_cast<size_t>(n));
    for (Py_ssize_t i = 0; i < n; ++i) {
      PyObject* item = PySequence_GetItem($input, i);
      bool isNone = false;
      bool ok = item != NULL && VelkarisInnerList(item, &temp[static_cast<size_t>(i)], &isNone);
      Py_XDECREF(item);
      if (!ok) SWIG_exception_fail(SWIG_TypeError, "in method '$symname', each item must be a list of numbers or None");
    }
    $1 = &temp;
  }
}

// Lists reach the list forms of the overloaded operations.
%typemap(typecheck, precedence=SWIG_TYPECHECK_DOUBLE_ARRAY) std::vector<Double> lambdas, std::vector<Double> params {
  $1 = SWIG_CheckState(swig::asptr($input, (std::vector<Double>**)0));
}

%template(PairStringString) std::pair<std::string, std::string>;
%template(VecPairStringString) std::vector<std::pair<std::string, std::string> >;

%include "reduction/binning/VelkarisUnitConverter.hh"
%include "reduction/binning/VelkarisTofOriginCorrection.hh"

// Templates are lent by the dictionary that owns them;
// the function members are opaque handles.
%immutable WiringInfoConversionTemplate::CheckParamsFunc;
%immutable WiringInfoConversionTemplate::PutTofFunc;
%immutable WiringInfoConversionTemplate::PutXaxisFunc;
%immutable WiringInfoConversionTemplate::PutLambdaFunc;
// The list members read and write as Python sequences (copies), so no view
// into a template outlives it.
%naturalvar WiringInfoConversionTemplate::NumOfParams;
%naturalvar WiringInfoConversionTemplate::LabelsOfEC;
%ignore WiringInfoConversionTemplate::operator=;
%include "reduction/binning/WiringInfoConversionTemplate.hh"

%{
static PyObject* VelkarisListOfLists(const std::vector<std::vector<Double>*>& v) {
    PyObject* out = PyList_New(static_cast<Py_ssize_t>(v.size()));
    if (out == NULL) return NULL;
    for (size_t i = 0; i < v.size(); ++i) {
        PyObject* item = NULL;
        if (v[i] == NULL) {
            Py_INCREF(Py_None);
            item = Py_None;
        } else {
            item = PyList_New(static_cast<Py_ssize_t>(v[i]->size()));
            for (size_t k = 0; item != NULL && k < v[i]->size(); ++k)
                PyList_SET_ITEM(item, static_cast<Py_ssize_t>(k), PyFloat_FromDouble((*v[i])[k]));
        }
        if (item == NULL) {
            Py_DECREF(out);
            return NULL;
        }
        PyList_SET_ITEM(out, static_cast<Py_ssize_t>(i), item);
    }
    return out;
}
%}

// The per-pixel lists are read as Python lists (None for an absent entry);
// they are the dictionary's to change.
%ignore WiringInfoConversionDictionary::TimeDependBackGroundRegion;
%ignore WiringInfoConversionDictionary::FrameBoundaryInfoList;
%ignore WiringInfoConversionDictionary::PutPixelPositions;
%rename(PutPixelPositions) WiringInfoConversionDictionary::_PyPutPixelPositions;
%extend WiringInfoConversionDictionary {
  PyObject* _PutTimeDependBackGroundRegion() {
    if ($self->TimeDependBackGroundRegion == NULL) Py_RETURN_NONE;
    return VelkarisListOfLists(*$self->TimeDependBackGroundRegion);
  }
  PyObject* _PutFrameBoundaryInfoList() {
    PyObject* out = PyList_New(static_cast<Py_ssize_t>($self->FrameBoundaryInfoList.size()));
    if (out == NULL) return NULL;
    for (size_t i = 0; i < $self->FrameBoundaryInfoList.size(); ++i) {
      const std::pair<UInt4, Double>* e = $self->FrameBoundaryInfoList[i];
      PyObject* item = e == NULL ? (Py_INCREF(Py_None), Py_None) : Py_BuildValue("(kd)", (unsigned long)e->first, e->second);
      if (item == NULL) {
        Py_DECREF(out);
        return NULL;
      }
      PyList_SET_ITEM(out, static_cast<Py_ssize_t>(i), item);
    }
    return out;
  }
  PyObject* _PyPutPixelPositions() { return VelkarisListOfLists($self->PutPixelPositions()); }
  %pythoncode %{
    TimeDependBackGroundRegion = property(_PutTimeDependBackGroundRegion,
                                          doc="Per inner pixel [placement code, t0, t1], or None")
    FrameBoundaryInfoList = property(_PutFrameBoundaryInfoList,
                                     doc="Per inner pixel (frame case, boundary time), or None")
  %}
}
%apply std::vector<std::vector<Double> >* tfParams { std::vector<std::vector<Double> >* params };
%include "reduction/binning/WiringInfoConversionDictionary.hh"

%clear std::vector<Double>* params, std::vector<Double>* axis, std::vector<Double>* pixelPosition,
       std::vector<Double>* pixelParams;
%clear const std::vector<std::vector<Double>*>& positions;
%clear std::vector<std::vector<Double> >* params;
%clear std::vector<Double> lambdas, std::vector<Double> params;
