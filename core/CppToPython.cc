#include <Python.h>

#include "core/CppToPython.hh"

#include <cstring>
#include <iostream>
#include <limits>

namespace {

// The plain types take the fast path; the other numbers are found below.
inline bool IsExactFloat(PyObject* o) { return Py_TYPE(o) == &PyFloat_Type; }
inline bool IsExactInt(PyObject* o) { return Py_TYPE(o) == &PyLong_Type; }
inline bool IsExactStr(PyObject* o) { return Py_TYPE(o) == &PyUnicode_Type; }

// An integer of the "float or int" kind, as a new int reference (NULL when
// the item is none): an int or a subclass of it, or an integer that Python
// takes as an index and whose type is written in C (numpy's int64 and its
// kin). A bool is a truth value and stays refused, numpy's as well (this
// numpy still lets it pass as an index, with a warning). No Python code runs: an __index__ written in Python could change
// the list being read, so such objects are refused like any other.
PyObject* AsInteger(PyObject* o) {
    if (PyBool_Check(o)) return NULL;
    if (PyLong_Check(o)) {
        Py_INCREF(o);
        return o;
    }
    if (!PyIndex_Check(o) || PyType_HasFeature(Py_TYPE(o), Py_TPFLAGS_HEAPTYPE)) return NULL;
    const char* name = Py_TYPE(o)->tp_name;
    if (std::strcmp(name, "numpy.bool_") == 0 || std::strcmp(name, "numpy.bool") == 0) return NULL;
    PyObject* i = PyNumber_Index(o);
    if (i == NULL) PyErr_Clear();
    return i;
}

// Any integer item as a long long; false when it is none or does not fit.
bool ItemToLongLong(PyObject* item, long long& v) {
    PyObject* i = IsExactInt(item) ? (Py_INCREF(item), item) : AsInteger(item);
    if (i == NULL) return false;
    int overflow = 0;
    v = PyLong_AsLongLongAndOverflow(i, &overflow);
    Py_DECREF(i);
    if (overflow != 0 || (v == -1 && PyErr_Occurred())) {
        PyErr_Clear();
        return false;
    }
    return true;
}

// Decodes up to the first NUL; invalid UTF-8 bytes survive as surrogate escapes
// so that no element goes missing from the list.
PyObject* StringToPy(const std::string& s) {
    const char* c = s.c_str();
    return PyUnicode_DecodeUTF8(c, static_cast<Py_ssize_t>(std::strlen(c)), "surrogateescape");
}

// One pass over contiguous values. An element that cannot be made (no
// memory) drops the whole list, so no caller ever sees a hole in it.
template <typename V, typename F>
PyObject* FillList(const V* v, size_t n, F make) {
    PyObject* list = PyList_New(static_cast<Py_ssize_t>(n));
    if (list == NULL) return NULL;
    for (size_t i = 0; i < n; ++i) {
        PyObject* item = make(v[i]);
        if (item == NULL) {
            Py_DECREF(list);
            return NULL;
        }
        PyList_SET_ITEM(list, static_cast<Py_ssize_t>(i), item);
    }
    return list;
}

// A list of n equal, freshly made elements.
template <typename F>
PyObject* RepeatList(size_t n, F make) {
    PyObject* list = PyList_New(static_cast<Py_ssize_t>(n));
    if (list == NULL) return NULL;
    for (size_t i = 0; i < n; ++i) {
        PyObject* item = make();
        if (item == NULL) {
            Py_DECREF(list);
            return NULL;
        }
        PyList_SET_ITEM(list, static_cast<Py_ssize_t>(i), item);
    }
    return list;
}

}  // namespace

bool CppToPython::IsList(PyObject* obj) {
    return obj != NULL && PyList_Check(obj);
}

bool CppToPython::ItemToDouble(PyObject* item, Double& out) {
    // A float subclass (numpy's float64) holds its value as a float does.
    if (PyFloat_Check(item)) {
        out = PyFloat_AS_DOUBLE(item);
        return true;
    }
    PyObject* i = IsExactInt(item) ? (Py_INCREF(item), item) : AsInteger(item);
    if (i == NULL) return false;
    // Beyond 64 bits the value is still a number; take its nearest double.
    out = PyLong_AsDouble(i);
    Py_DECREF(i);
    if (out == -1.0 && PyErr_Occurred()) {
        PyErr_Clear();
        return false;
    }
    return true;
}

bool CppToPython::ItemToInt4(PyObject* item, Int4& out) {
    long long v = 0;
    if (!ItemToLongLong(item, v)) return false;
    if (v < std::numeric_limits<Int4>::min() || v > std::numeric_limits<Int4>::max()) return false;
    out = static_cast<Int4>(v);
    return true;
}

bool CppToPython::ItemToUInt4(PyObject* item, UInt4& out) {
    long long v = 0;
    if (!ItemToLongLong(item, v)) return false;
    // Outside 0 .. 2^32-1 the value is no UInt4: a negative one is refused
    // like one that is too large, never folded to its magnitude or wrapped.
    if (v < 0 || static_cast<unsigned long long>(v) > std::numeric_limits<UInt4>::max()) return false;
    out = static_cast<UInt4>(v);
    return true;
}

bool CppToPython::ItemToString(PyObject* item, std::string& out) {
    if (!IsExactStr(item)) return false;
    Py_ssize_t n = 0;
    const char* c = PyUnicode_AsUTF8AndSize(item, &n);
    if (c == NULL) {  // lone surrogates cannot be encoded
        PyErr_Clear();
        return false;
    }
    out.assign(c, std::strlen(c));
    return true;
}

void CppToPython::_ReportNotList(const std::string& name) {
    std::cout << "CppToPython::" << name << "(PyObject*)" << std::endl;
    std::cout << "The given object is not a Python-List object." << std::endl;
    std::cout << "Anyway, the null-vector generated in this method " << "is returned." << std::endl;
}

PyObject* CppToPython::DoublesToList(const Double* v, size_t n) {
    return FillList(v, n, [](Double d) { return PyFloat_FromDouble(d); });
}

PyObject* CppToPython::Int4sToList(const Int4* v, size_t n) {
    return FillList(v, n, [](Int4 d) { return PyLong_FromLong(d); });
}

PyObject* CppToPython::UInt4sToList(const UInt4* v, size_t n) {
    return FillList(v, n, [](UInt4 d) { return PyLong_FromUnsignedLong(d); });
}

PyObject* CppToPython::StringsToList(const std::string* v, size_t n) {
    return FillList(v, n, [](const std::string& s) { return StringToPy(s); });
}

PyObject* CppToPython::VectorDoubleToList(std::vector<Double> v) { return DoublesToList(v.data(), v.size()); }

PyObject* CppToPython::VectorInt4ToList(std::vector<Int4> v) { return Int4sToList(v.data(), v.size()); }

PyObject* CppToPython::VectorUInt4ToList(std::vector<UInt4> v) { return UInt4sToList(v.data(), v.size()); }

PyObject* CppToPython::VectorStringToList(std::vector<std::string> v) { return StringsToList(v.data(), v.size()); }

PyObject* CppToPython::MakeDoubleList(UInt4 size) {
    return RepeatList(size, [] { return PyFloat_FromDouble(0.0); });
}

PyObject* CppToPython::MakeIntList(UInt4 size) {
    return RepeatList(size, [] { return PyLong_FromLong(0); });
}

std::vector<Double> CppToPython::ListToDoubleVector(PyObject* List) {
    std::vector<Double> ret;
    if (!IsList(List)) {
        _ReportNotList("ListToDoubleVector");
        return ret;
    }
    // Filled in place from the list's item array; reserve rather than resize
    // so the memory is written once.
    Py_ssize_t n = PyList_GET_SIZE(List);
    ret.reserve(static_cast<size_t>(n));
    PyObject** items = PySequence_Fast_ITEMS(List);
    for (Py_ssize_t i = 0; i < n; ++i) {
        PyObject* item = items[i];
        Double d;
        if (IsExactFloat(item)) {
            ret.push_back(PyFloat_AS_DOUBLE(item));
        } else if (ItemToDouble(item, d)) {
            ret.push_back(d);
        } else {
            std::cout << "CppToPython::ListToDoubleVector(PyObject*)" << std::endl;
            std::cout << "The type of each element of Python-List" << "is not Double, long or int." << std::endl;
            std::cout << "The target Python-List-object " << "cannnot be converted into a vector<Double>" << std::endl;
            return std::vector<Double>();
        }
    }
    return ret;
}

std::vector<Double>* CppToPython::ListToDoubleVectorP(PyObject* List) {
    if (!IsList(List)) {
        _ReportNotList("ListToDoubleVectorP");
        return new std::vector<Double>();
    }
    std::vector<Double> v = ListToDoubleVector(List);
    if (static_cast<Py_ssize_t>(v.size()) != PyList_GET_SIZE(List)) {
        std::cout << "CppToPython::ListToDoubleVectorP(PyObject*)" << std::endl;
        std::cout << "The conversion from a Python-List to a vector<Double>* " << "is failed." << std::endl;
        return NULL;
    }
    return new std::vector<Double>(std::move(v));
}

namespace {
// Tests every item first and converts only when all pass.
template <typename T, typename Conv>
bool ConvertAll(PyObject* List, std::vector<T>& out, Conv conv) {
    Py_ssize_t n = PyList_GET_SIZE(List);
    std::vector<T> tmp(static_cast<size_t>(n));
    for (Py_ssize_t i = 0; i < n; ++i) {
        if (!conv(PyList_GET_ITEM(List, i), tmp[static_cast<size_t>(i)])) return false;
    }
    out.swap(tmp);
    return true;
}
}  // namespace

std::vector<Int4> CppToPython::ListToInt4Vector(PyObject* List) {
    std::vector<Int4> ret;
    if (!IsList(List)) {
        _ReportNotList("ListToInt4Vector");
        return ret;
    }
    ConvertAll(List, ret, ItemToInt4);
    return ret;
}

std::vector<Int4>* CppToPython::ListToInt4VectorP(PyObject* List) {
    std::vector<Int4>* ret = new std::vector<Int4>();
    if (!IsList(List)) {
        _ReportNotList("ListToInt4VectorP");
        return ret;
    }
    ConvertAll(List, *ret, ItemToInt4);
    return ret;
}

std::vector<UInt4> CppToPython::ListToUInt4Vector(PyObject* List) {
    std::vector<UInt4> ret;
    if (!IsList(List)) {
        _ReportNotList("ListToUInt4Vector");
        return ret;
    }
    ConvertAll(List, ret, ItemToUInt4);
    return ret;
}

std::vector<UInt4>* CppToPython::ListToUInt4VectorP(PyObject* List) {
    std::vector<UInt4>* ret = new std::vector<UInt4>();
    if (!IsList(List)) {
        _ReportNotList("ListToUInt4VectorP");
        return ret;
    }
    ConvertAll(List, *ret, ItemToUInt4);
    return ret;
}

std::vector<std::string> CppToPython::ListToStringVector(PyObject* List) {
    std::vector<std::string> ret;
    if (!IsList(List)) {
        _ReportNotList("ListToStringVector");
        return ret;
    }
    ConvertAll(List, ret, ItemToString);
    return ret;
}

std::vector<std::string>* CppToPython::ListToStringVectorP(PyObject* List) {
    std::vector<std::string>* ret = new std::vector<std::string>();
    if (!IsList(List)) {
        _ReportNotList("ListToStringVectorP");
        return ret;
    }
    ConvertAll(List, *ret, ItemToString);
    return ret;
}

std::vector<std::vector<Int4> > CppToPython::ListToInt4VectorVector(PyObject* List) {
    std::vector<std::vector<Int4> > ret;
    if (!IsList(List)) {
        _ReportNotList("ListToInt4VectorVector");
        return ret;
    }
    Py_ssize_t n = PyList_GET_SIZE(List);
    ret.resize(static_cast<size_t>(n));
    for (Py_ssize_t i = 0; i < n; ++i) {
        PyObject* inner = PyList_GET_ITEM(List, i);
        if (!IsList(inner) || !ConvertAll(inner, ret[static_cast<size_t>(i)], ItemToInt4)) {
            ret.clear();
            return ret;
        }
    }
    return ret;
}

CppToPythonUnlocked::CppToPythonUnlocked() : _state(NULL) {
    if (Py_IsInitialized() && PyGILState_Check()) _state = PyEval_SaveThread();
}

CppToPythonUnlocked::~CppToPythonUnlocked() {
    if (_state != NULL) PyEval_RestoreThread(static_cast<PyThreadState*>(_state));
}
