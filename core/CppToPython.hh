// Converts between Python lists and the vectors the containers hold.
// Stateless; every call talks to the interpreter directly, so it may only run
// in a thread holding the GIL. Lists returned are new references owned by the
// caller; vectors returned by the ...P forms are owned by the caller.
#ifndef KOLTA_CPPTOPYTHON_HH
#define KOLTA_CPPTOPYTHON_HH

#include "core/KoltaTypes.hh"

#include <cstddef>
#include <string>
#include <vector>

#ifndef PyObject_HEAD
struct _object;
typedef _object PyObject;
#endif

class CppToPython {
public:
    CppToPython() {}
    ~CppToPython() {}

    PyObject* VectorDoubleToList(std::vector<Double> v);
    PyObject* VectorInt4ToList(std::vector<Int4> v);
    PyObject* VectorUInt4ToList(std::vector<UInt4> v);
    PyObject* VectorStringToList(std::vector<std::string> v);
    PyObject* VectorToList(std::vector<UInt4> v) { return VectorUInt4ToList(v); }
    PyObject* VectorToList(std::vector<Int4> v) { return VectorInt4ToList(v); }
    PyObject* VectorToList(std::vector<Double> v) { return VectorDoubleToList(v); }
    PyObject* MakeDoubleList(UInt4 size = 0);
    PyObject* MakeIntList(UInt4 size = 0);

    std::vector<Double> ListToDoubleVector(PyObject* List);
    std::vector<Double>* ListToDoubleVectorP(PyObject* List);
    std::vector<Int4> ListToInt4Vector(PyObject* List);
    std::vector<Int4>* ListToInt4VectorP(PyObject* List);
    std::vector<UInt4> ListToUInt4Vector(PyObject* List);
    std::vector<UInt4>* ListToUInt4VectorP(PyObject* List);
    std::vector<std::string> ListToStringVector(PyObject* List);
    std::vector<std::string>* ListToStringVectorP(PyObject* List);
    std::vector<std::vector<Int4> > ListToInt4VectorVector(PyObject* List);

    // Conversions of a single list item; false when the item is refused.
    static bool ItemToDouble(PyObject* item, Double& out);
    static bool ItemToInt4(PyObject* item, Int4& out);
    static bool ItemToUInt4(PyObject* item, UInt4& out);
    static bool ItemToString(PyObject* item, std::string& out);
    static bool IsList(PyObject* obj);

    // New Python lists straight from contiguous values, so callers holding a
    // vector need not copy it into a by-value argument first.
    static PyObject* DoublesToList(const Double* v, size_t n);
    static PyObject* Int4sToList(const Int4* v, size_t n);
    static PyObject* UInt4sToList(const UInt4* v, size_t n);
    static PyObject* StringsToList(const std::string* v, size_t n);

private:
    void _ReportNotList(const std::string& name);
};

// Lets other Python threads run while it lives, for long work after a list
// form has read its lists. Releases the GIL only when the calling thread
// holds it, and takes it back at its end.
class CppToPythonUnlocked {
public:
    CppToPythonUnlocked();
    ~CppToPythonUnlocked();
    CppToPythonUnlocked(const CppToPythonUnlocked&) = delete;
    CppToPythonUnlocked& operator=(const CppToPythonUnlocked&) = delete;

private:
    void* _state;
};

#endif
