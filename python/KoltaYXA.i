// _KoltaYXA: facility-common utilities and event-file tools.
%module KoltaYXA

%include "KoltaCommon.i"
%import "KoltaCore.i"

%{
#include <Python.h>
#include "core/KoltaHeader.hh"
%}

// ---- XML document store and path language -----------------------------------
%{
#include <boost/property_tree/ptree.hpp>
#include <boost/property_tree/xml_parser.hpp>
#include "facility/BoostXmlParser.hh"

// A node handed to Python holds its store, so the tree it points into lives
// as long as the node does.
static PyObject* YxaNodeToPython(boost::property_tree::ptree* node, PyObject* store, swig_type_info* type) {
  PyObject* obj = SWIG_NewPointerObj(SWIG_as_voidptr(node), type, 0);
  if (obj != NULL && node != NULL && PyObject_SetAttrString(obj, "_store", store) != 0) {
    Py_DECREF(obj);
    return NULL;
  }
  return obj;
}
%}

// A node is a handle into a tree that its store owns: Python never makes or
// frees one.
namespace boost { namespace property_tree {
%nodefaultctor ptree;
%nodefaultdtor ptree;
class ptree {};
} }

// The store's text arguments are read from the str's own UTF-8 form without
// the copies of the generic conversion: per-element queries from scripts are
// the store's hot path.
%typemap(in) std::string key, std::string path, std::string attr, std::string elename, std::string cont,
             std::string org_key, std::string new_key, std::string xmlstring, std::string arg, std::string xmlfile {
  Py_ssize_t len = 0;
  const char* text = PyUnicode_Check($input) ? PyUnicode_AsUTF8AndSize($input, &len) : NULL;
  if (text == NULL) {
    PyErr_Clear();
    SWIG_exception_fail(SWIG_TypeError, "in method '$symname', argument $argnum of type 'std::string'");
  }
  $1.assign(text, static_cast<size_t>(len));
}
%typemap(typecheck, precedence=SWIG_TYPECHECK_STRING) std::string key, std::string path, std::string attr,
    std::string elename, std::string cont, std::string org_key, std::string new_key, std::string xmlstring,
    std::string arg, std::string xmlfile {
  $1 = PyUnicode_Check($input) ? 1 : 0;
}

// A Python list reaches the list form of AddElement; a StringVector or a tuple
// the vector form.
%typemap(typecheck, precedence=150) PyObject* attr_v, PyObject* val_v {
  $1 = PyList_Check($input) ? 1 : 0;
}

// String lists come back as Python lists, node lists as lists of nodes.
%typemap(out) std::vector<std::string> PutKeys, std::vector<std::string> PutAttValList,
              std::vector<std::string> PutElemContList, std::vector<std::string> PutChildrenElemNames {
  $result = __gCppToPython.VectorStringToList($1);
}
%typemap(out) boost::property_tree::ptree* PutNode {
  $result = YxaNodeToPython($1, swig_obj[0], $descriptor(boost::property_tree::ptree*));
}
%typemap(out) std::vector<boost::property_tree::ptree*> PutFoundChildNodes {
  const std::vector<boost::property_tree::ptree*>& nodes = $1;
  $result = PyList_New(static_cast<Py_ssize_t>(nodes.size()));
  for (size_t i = 0; $result != NULL && i < nodes.size(); ++i) {
    PyObject* node = YxaNodeToPython(nodes[i], swig_obj[0], $descriptor(boost::property_tree::ptree*));
    if (node == NULL) Py_CLEAR($result);
    else PyList_SET_ITEM($result, static_cast<Py_ssize_t>(i), node);
  }
}

// The writer's error of Save becomes OSError instead of ending the script.
%exception BoostXmlParser::Save {
  try {
    $action
  } catch (const std::exception& e) {
    SWIG_exception(SWIG_IOError, e.what());
  }
}

%include "facility/BoostXmlParser.hh"

%exception BoostXmlParser::Save;
%clear std::string key, std::string path, std::string attr, std::string elename, std::string cont,
       std::string org_key, std::string new_key, std::string xmlstring, std::string arg, std::string xmlfile;
%clear PyObject* attr_v, PyObject* val_v;
%clear std::vector<std::string> PutKeys, std::vector<std::string> PutAttValList,
       std::vector<std::string> PutElemContList, std::vector<std::string> PutChildrenElemNames;
%clear boost::property_tree::ptree* PutNode;
%clear std::vector<boost::property_tree::ptree*> PutFoundChildNodes;


// ---- constants, settings, event-record encodings, T0 index files ------------
%{
#include "facility/YxaPhysicalConstants.hh"
#include "facility/YxaHeader.hh"
#include "facility/T0TreatToolsBase.hh"
%}
%include "typemaps.i"

%template(VecUInt8) std::vector<UInt8>;

// Constants and unit texts are read-only; the key texts of the header are
// copies made in this module's own unit, as in every unit that includes it.
%immutable;
%include "facility/YxaPhysicalConstants.hh"
%mutable;

// Raw and index records pass as Python bytes. A raw record shorter than the
// largest record size is padded with zero bytes; an index record must hold 8.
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
%typemap(in) UChar* eventClock (UChar buf[8]), UChar eventPid[] (UChar buf[8]), UChar eventClock[] (UChar buf[8]) {
  char* data = NULL;
  Py_ssize_t len = 0;
  if (!PyBytes_Check($input) || PyBytes_AsStringAndSize($input, &data, &len) < 0) {
    SWIG_exception_fail(SWIG_TypeError, "in method '$symname', argument $argnum: a bytes object is expected");
  }
  if (len < 8) {
    SWIG_exception_fail(SWIG_ValueError, "in method '$symname', argument $argnum: 8 bytes are expected");
  }
  memcpy(buf, data, sizeof(buf));
  $1 = buf;
}
%typemap(typecheck, precedence=SWIG_TYPECHECK_STRING) UChar* eventClock, UChar eventPid[], UChar eventClock[] {
  $1 = PyBytes_Check($input) ? 1 : 0;
}
%apply unsigned long* OUTPUT { UInt8* pid };
%apply double* OUTPUT { Double* clock };
%apply unsigned long* INOUT { UInt8* count_to_last };

// Python form: EncodePidClockEvent(pid, clock) -> (K record, L record) as bytes.
%ignore T0TreatToolsBase::EncodePidClockEvent(UChar[], UChar[], UInt8, Double);
%extend T0TreatToolsBase {
  PyObject* EncodePidClockEvent(UInt8 pid, Double clock) {
    UChar k[8], l[8];
    $self->EncodePidClockEvent(k, l, pid, clock);
    return Py_BuildValue("(y#y#)", (const char*)k, (Py_ssize_t)8, (const char*)l, (Py_ssize_t)8);
  }
}

%include "facility/YxaHeader.hh"
%include "facility/T0TreatToolsBase.hh"

%clear UChar* event;
%clear UChar* eventClock;
%clear UChar eventPid[];
%clear UChar eventClock[];
%clear UInt8* pid;
%clear Double* clock;
%clear UInt8* count_to_last;


// ---- T0 queries and slicing, event-data bases, gnuplot plots -----------------
%{
#include "facility/EventDataMonitorBase.hh"
#include "facility/GnuplotInterface.hh"
#include "facility/ContainerViewer.hh"
%}

// The monitor base is abstract: scripts reach the data-file sets of the
// monitors built on it; the section reads serve the subclasses only.
%ignore EventDataMonitorBase::Read;
%include "facility/EventDataMonitorBase.hh"

// The gnuplot command is the script's own argument.
%ignore GnuplotInterface::SendLines;
%include "facility/GnuplotInterface.hh"
%ignore ContainerViewer::mplot;
%ignore ContainerViewer::splot;
%include "facility/ContainerViewer.hh"

%{
#include "facility/EventDataToHistogramBase.hh"
#include "facility/OnLineGnuPlot.hh"
%}

// The pixel table of a converter, and any list of histograms a script builds
// for the online plots; the histograms stay owned by their makers.
%template(GslHistogramPtrVector) std::vector<GslHistogram*>;

// Abstract: a concrete converter of a later module is used through it.
%ignore EventDataToHistogramBase::SetTofBin(UInt4, Double*, UInt4);
%ignore EventDataToHistogramBase::Increment(UInt4, UChar*, UInt4);
%ignore EventDataToHistogramBase::Decode_EventData;
%ignore EventDataToHistogramBase::Decode_T0Data;
%ignore EventDataToHistogramBase::Decode_TimeStampData;
%newobject EventDataToHistogramBase::PutElementContainerMatrixP;
// Raw records pass as Python bytes, 8 bytes each.
%extend EventDataToHistogramBase {
  void Increment(UInt4 DaqChannel, PyObject* data) {
    char* bytes = NULL;
    Py_ssize_t len = 0;
    if (!PyBytes_Check(data) || PyBytes_AsStringAndSize(data, &bytes, &len) < 0) return;
    $self->Increment(DaqChannel, reinterpret_cast<UChar*>(bytes), static_cast<UInt4>(len / 8));
  }
}
%include "facility/EventDataToHistogramBase.hh"

%ignore OnLineGnuPlot::mplot;
%ignore OnLineGnuPlot::splot;
// The rows keep the histograms of the table alive on the Python side.
KOLTA_KEEPS_MORE(OnLineGnuPlot::SetDataObj, tables)
%include "facility/OnLineGnuPlot.hh"



// ---- container arithmetic, pixel averaging, map and plane slicers ------------
%include "yxa/slicing.i"
%include "yxa/efficiency.i"
%include "yxa/status.i"
