// ---- two-dimensional map slicer --------------------------------------------------
%{
#include "tools/slicer/SliceContainer.hh"
#include "tools/slicer/M2Slicer.hh"

// A list or tuple of numbers, or a VecDouble; false (nothing raised) for
// anything else.
static bool WexaNumbers(PyObject* obj, std::vector<Double>& out) {
    void* vec = NULL;
    if (SWIG_IsOK(SWIG_ConvertPtr(obj, &vec, SWIGTYPE_p_std__vectorT_double_std__allocatorT_double_t_t,
                                  SWIG_POINTER_NO_NULL))) {
        out = *static_cast<std::vector<Double>*>(vec);
        return true;
    }
    if (!PyList_Check(obj) && !PyTuple_Check(obj)) return false;
    const Py_ssize_t n = PySequence_Fast_GET_SIZE(obj);
    PyObject** items = PySequence_Fast_ITEMS(obj);
    out.clear();
    out.reserve(static_cast<std::size_t>(n));
    for (Py_ssize_t i = 0; i < n; ++i) {
        const double v = PyFloat_AsDouble(items[i]);
        if (v == -1.0 && PyErr_Occurred()) {
            PyErr_Clear();
            return false;
        }
        out.push_back(v);
    }
    return true;
}
%}

%typemap(in) std::vector<Double>& x (std::vector<Double> temp), std::vector<Double>& sums (std::vector<Double> temp),
             std::vector<Double>& variances (std::vector<Double> temp),
             std::vector<Double>& weights (std::vector<Double> temp) {
  if (!WexaNumbers($input, temp)) {
    SWIG_exception_fail(SWIG_TypeError, "in method '$symname', argument $argnum must be a list, a tuple or a VecDouble of numbers");
  }
  $1 = &temp;
}
%typemap(typecheck, precedence=SWIG_TYPECHECK_POINTER) std::vector<Double>& x, std::vector<Double>& sums,
             std::vector<Double>& variances, std::vector<Double>& weights {
  $1 = (PyList_Check($input) || PyTuple_Check($input) ||
        SWIG_IsOK(SWIG_ConvertPtr($input, 0, $descriptor(std::vector<Double>*), SWIG_POINTER_NO_NULL))) ? 1 : 0;
}

%ignore SliceContainer::X;
%ignore SliceContainer::Y;
%ignore SliceContainer::Er;
%ignore SliceContainer::Sc;
%include "tools/slicer/SliceContainer.hh"

%ignore M2SlicerMatrix;
%ignore M2SlicerMatrix::operator[];
%ignore M2Slicer::SetData(const std::vector<Double>&, const std::vector<Double>&, const std::vector<Double>*,
                          const std::vector<Double>&, const std::vector<Double>&, UInt4, UInt4, Int4);
%ignore M2Slicer::MakeMatrixFromPyObject;
%ignore M2Slicer::Release;
%ignore M2Slicer::InciceDat;
%ignore M2Slicer::ReBin;
%ignore M2Slicer::Average;
%ignore M2Slicer::Add;
%ignore M2Slicer::NearestEdge;
%newobject M2Slicer::XSlice;
%newobject M2Slicer::XSliceAverage;
%newobject M2Slicer::XSliceIntegrate;
%newobject M2Slicer::YSlice;
%newobject M2Slicer::YSliceAverage;
%newobject M2Slicer::YSliceIntegrate;
%include "tools/slicer/M2Slicer.hh"

// The sequence rules above are the slice container's alone.
%clear std::vector<Double>& x, std::vector<Double>& sums, std::vector<Double>& variances, std::vector<Double>& weights;
