// ---- container arithmetic, pixel averaging, map slicer, plane and line slicer
%{
#include "core/CppToPython.hh"
#include "facility/slicing/ArrayOperation.hh"
#include "facility/slicing/AverageElementContainerMatrix.hh"
#include "facility/slicing/YxaArraySlicer.hh"
#include "facility/slicing/YxaMatrixSlicer.hh"

// A Python list of lists of numbers, as the operations' list of value lists.
static bool YxaIsListOfLists(PyObject* o) {
    if (!PyList_Check(o) || PyList_GET_SIZE(o) == 0) return false;
    for (Py_ssize_t i = 0; i < PyList_GET_SIZE(o); ++i)
        if (!PyList_Check(PyList_GET_ITEM(o, i))) return false;
    return true;
}

static std::vector<std::vector<Double> > YxaListOfLists(PyObject* o) {
    CppToPython conv;
    std::vector<std::vector<Double> > v;
    for (Py_ssize_t i = 0; i < PyList_GET_SIZE(o); ++i) v.push_back(conv.ListToDoubleVector(PyList_GET_ITEM(o, i)));
    return v;
}
%}

// Python lists reach the list forms; VecDouble and VecUInt4 the vector forms.
%typemap(typecheck, precedence=SWIG_TYPECHECK_POINTER) PyObject* right, PyObject* psd_list, PyObject* pixel_list,
    PyObject* org, PyObject* ux, PyObject* uy, PyObject* x, PyObject* y, PyObject* xrange, PyObject* yrange,
    PyObject* zrange, PyObject* start, PyObject* end {
  $1 = PyList_Check($input) ? 1 : 0;
}
%typemap(typecheck, precedence=168) const std::vector<std::vector<Double> >& right {
  $1 = SWIG_IsOK(SWIG_ConvertPtr($input, 0, $descriptor(std::vector<std::vector<Double> >*), SWIG_POINTER_NO_NULL));
}

// Element-wise arithmetic. The unchecked steps stay in C++.
%ignore ArrayOperation::_Calculate;
%extend ArrayOperation {
  Bool Calculate(ElementContainerArray* left, std::string ope, PyObject* right) {
    CppToPython conv;
    return $self->Calculate(left, ope, conv.ListToDoubleVector(right));
  }
  Bool Calculate(ElementContainerMatrix* left, std::string ope, PyObject* right, Bool direction = true) {
    if (YxaIsListOfLists(right)) return $self->Calculate(left, ope, YxaListOfLists(right));
    CppToPython conv;
    return $self->Calculate(left, ope, conv.ListToDoubleVector(right), direction);
  }
}
%include "facility/slicing/ArrayOperation.hh"

// Averaging: the target stays alive with the object; the results of
// GetAverage() and GetSum() are new spectra.
KOLTA_KEEPS(AverageElementContainerMatrix::AverageElementContainerMatrix, target)
%extend AverageElementContainerMatrix {
  AverageElementContainerMatrix(ElementContainerMatrix* ecm, PyObject* psd_list, PyObject* pixel_list) {
    CppToPython conv;
    return new AverageElementContainerMatrix(ecm, conv.ListToUInt4Vector(psd_list), conv.ListToUInt4Vector(pixel_list));
  }
  AverageElementContainerMatrix(ElementContainerMatrix* ecm, PyObject* psd_list, PyObject* pixel_list, Int4 debug) {
    CppToPython conv;
    return new AverageElementContainerMatrix(ecm, conv.ListToUInt4Vector(psd_list), conv.ListToUInt4Vector(pixel_list),
                                             debug);
  }
  void SetPoints(PyObject* psd_list, PyObject* pixel_list) {
    CppToPython conv;
    $self->SetPoints(conv.ListToUInt4Vector(psd_list), conv.ListToUInt4Vector(pixel_list));
  }
}
%include "facility/slicing/AverageElementContainerMatrix.hh"

// Map slicer: the source array (or matrix) stays alive with the slicer.
KOLTA_KEEPS(YxaArraySlicer::YxaArraySlicer, source)
%include "facility/slicing/YxaArraySlicer.hh"

// Plane and line slicer: targets and lent planes stay alive with it.
KOLTA_KEEPS(YxaMatrixSlicer::YxaMatrixSlicer, target)
KOLTA_KEEPS(YxaMatrixSlicer::SetTarget, target)
KOLTA_KEEPS(YxaMatrixSlicer::SetPlane, plane)
%newobject YxaMatrixSlicer::GetPlane(std::vector<Double>, std::vector<Double>, std::vector<Double>, Double, Double,
                                     std::vector<Double>, std::vector<Double>, Double);
%include "facility/slicing/YxaMatrixSlicer.hh"

%clear PyObject* right, PyObject* psd_list, PyObject* pixel_list, PyObject* org, PyObject* ux, PyObject* uy,
       PyObject* x, PyObject* y, PyObject* xrange, PyObject* yrange, PyObject* zrange, PyObject* start, PyObject* end;
%clear const std::vector<std::vector<Double> >& right;
