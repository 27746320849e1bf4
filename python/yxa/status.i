// ---- neutron-source status client ------------------------------------------
%{
#include <ctime>
#include "facility/status/AcquireNeutronSourceImageInformation.hh"
#include "facility/status/AcquireNeutronSourceTextInformation.hh"

// Calls that wait on the network or the pacing clock run without the
// interpreter lock.
struct YxaStatusNoGil {
  PyThreadState* state;
  YxaStatusNoGil() : state(PyEval_SaveThread()) {}
  ~YxaStatusNoGil() { PyEval_RestoreThread(state); }
};

// Text from Python: str (UTF-8, surrogate escapes kept as their bytes) or bytes.
static int YxaStatusText(PyObject* obj, std::string& out) {
  if (PyBytes_Check(obj)) {
    out.assign(PyBytes_AS_STRING(obj), static_cast<size_t>(PyBytes_GET_SIZE(obj)));
    return 0;
  }
  if (!PyUnicode_Check(obj)) return -1;
  PyObject* b = PyUnicode_AsEncodedString(obj, "utf-8", "surrogateescape");
  if (b == NULL) return -1;
  out.assign(PyBytes_AS_STRING(b), static_cast<size_t>(PyBytes_GET_SIZE(b)));
  Py_DECREF(b);
  return 0;
}
%}

// The C library's broken-down time, fields as in C.
struct tm {
  int tm_sec;
  int tm_min;
  int tm_hour;
  int tm_mday;
  int tm_mon;
  int tm_year;
  int tm_wday;
  int tm_yday;
  int tm_isdst;
};

%typemap(in) std::string& YXA_STATUS_TEXT (std::string temp) {
  if (YxaStatusText($input, temp) < 0) {
    PyErr_Clear();
    SWIG_exception_fail(SWIG_TypeError, "in method '$symname', argument $argnum of type 'std::string &'");
  }
  $1 = &temp;
}
%typemap(typecheck, precedence=SWIG_TYPECHECK_STRING) std::string& YXA_STATUS_TEXT {
  $1 = (PyUnicode_Check($input) || PyBytes_Check($input)) ? 1 : 0;
}
// (result, text): the one text output joins the result in a tuple.
%typemap(argout) std::string& YXA_STATUS_TEXT_OUT {
  PyObject* text = PyUnicode_DecodeUTF8($1->data(), static_cast<Py_ssize_t>($1->size()), "surrogateescape");
  if (text == NULL) SWIG_fail;
  PyObject* pair = PyTuple_Pack(2, $result, text);
  Py_DECREF(text);
  Py_DECREF($result);
  $result = pair;
  if ($result == NULL) SWIG_fail;
}
%apply std::string& YXA_STATUS_TEXT { std::string& request, std::string& reply, std::string& received, std::string& body };
%apply std::string& YXA_STATUS_TEXT_OUT { std::string& received, std::string& body };
%apply unsigned int& OUTPUT { UInt4& year, UInt4& month, UInt4& day, UInt4& hour };

%define YXA_STATUS_NOGIL(F)
%exception F {
  KOLTA_BUSY_MARK("$symname");
  try {
    YxaStatusNoGil nogil;
    $action
  } catch (const std::exception& e) {
    SWIG_exception(SWIG_RuntimeError, e.what());
  }
}
%enddef
YXA_STATUS_NOGIL(AcquireNeutronSourceInformationBase::InitializeSockaddrIn)
YXA_STATUS_NOGIL(AcquireNeutronSourceInformationBase::ServerConnect)
YXA_STATUS_NOGIL(AcquireNeutronSourceInformationBase::SendRequest)
YXA_STATUS_NOGIL(AcquireNeutronSourceInformationBase::SendRequestHTTP)
YXA_STATUS_NOGIL(AcquireNeutronSourceInformationBase::SendRequestHTTPS)
YXA_STATUS_NOGIL(AcquireNeutronSourceInformationBase::RecvReply)
YXA_STATUS_NOGIL(AcquireNeutronSourceInformationControlBase::AcquireControl)
YXA_STATUS_NOGIL(AcquireNeutronSourceImageInformation::GetImageInformation)
YXA_STATUS_NOGIL(AcquireNeutronSourceTextInformation::PutValueInformation)
YXA_STATUS_NOGIL(AcquireNeutronSourceTextInformation::GetTextInformation)

%pythonappend AcquireNeutronSourceInformationControlBase::StringDateToUInt4 %{
    val = tuple(val)
%}

// Result vectors come back as wrapped vectors the script owns.
%define YXA_STATUS_VECTOR_OUT(T, METHOD)
%typemap(out) std::vector<T> AcquireNeutronSourceTextInformation::METHOD {
  $result = SWIG_NewPointerObj(new std::vector<T>(std::move($1)), $descriptor(std::vector<T>*), SWIG_POINTER_OWN);
}
%enddef
YXA_STATUS_VECTOR_OUT(std::string, PutDateBinInformation)
YXA_STATUS_VECTOR_OUT(std::string, PutTimeBinInformation)
YXA_STATUS_VECTOR_OUT(std::string, PutTextFirstInformation)
YXA_STATUS_VECTOR_OUT(std::string, PutTextSecondInformation)
YXA_STATUS_VECTOR_OUT(UInt4, PutShotsCounts)
YXA_STATUS_VECTOR_OUT(Double, ConvertProtonToCurrent)
YXA_STATUS_VECTOR_OUT(Double, ConvertCurrentToBeampower)
YXA_STATUS_VECTOR_OUT(Double, PutValueData)
YXA_STATUS_VECTOR_OUT(Double, PutValueInformation)

// info_data goes in and comes back with the result: (length, text), the
// text unchanged when nothing was found.
%apply std::string& YXA_STATUS_TEXT { std::string& info_data };
%apply std::string& YXA_STATUS_TEXT_OUT { std::string& info_data };
%typemap(in) std::string& str (std::string temp) {
  if (YxaStatusText($input, temp) < 0) {
    PyErr_Clear();
    SWIG_exception_fail(SWIG_TypeError, "in method '$symname', argument $argnum of type 'std::string &'");
  }
  $1 = &temp;
}
%typemap(argout) std::string& str {
  Py_DECREF($result);
  $result = PyUnicode_DecodeUTF8($1->data(), static_cast<Py_ssize_t>($1->size()), "surrogateescape");
  if ($result == NULL) SWIG_fail;
}

%include "facility/status/AcquireNeutronSourceInformationBase.hh"
%include "facility/status/AcquireNeutronSourceInformationControlBase.hh"
%include "facility/status/AcquireNeutronSourceImageInformation.hh"
%include "facility/status/AcquireNeutronSourceTextInformation.hh"

%clear std::string& info_data, std::string& str;
%clear std::string& request, std::string& reply, std::string& received, std::string& body;
%clear UInt4& year, UInt4& month, UInt4& day, UInt4& hour;
