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
%}

// A node is a handle into a tree that its store owns: Python never makes or
// frees one, and every node handed out keeps its store alive.
namespace boost { namespace property_tree {
%nodefaultctor ptree;
%nodefaultdtor ptree;
class ptree {};
} }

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
%typemap(out) std::vector<boost::property_tree::ptree*> PutFoundChildNodes {
  const std::vector<boost::property_tree::ptree*>& nodes = $1;
  $result = PyList_New(static_cast<Py_ssize_t>(nodes.size()));
  for (size_t i = 0; i < nodes.size(); ++i) {
    PyList_SET_ITEM($result, static_cast<Py_ssize_t>(i),
                    SWIG_NewPointerObj(SWIG_as_voidptr(nodes[i]), $descriptor(boost::property_tree::ptree*), 0));
  }
}
%pythonappend BoostXmlParser::PutNode %{
    if val is not None:
        val._store = self
%}
%pythonappend BoostXmlParser::PutFoundChildNodes %{
    for node in val:
        node._store = self
%}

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
%clear std::vector<std::string> PutKeys, std::vector<std::string> PutAttValList,
       std::vector<std::string> PutElemContList, std::vector<std::string> PutChildrenElemNames;
%clear std::vector<boost::property_tree::ptree*> PutFoundChildNodes;


// ---- constants, settings, event-record encodings, T0 index files ------------


