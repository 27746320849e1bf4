// ---- console messages ----------------------------------------------------------
%{
#include "fitting/common/TulvMessage.hh"

// What the script printed through Python's own buffers comes out first.
static void OptrellFlushPythonStreams() {
  const char* names[] = {"stdout", "stderr"};
  for (const char* name : names) {
    PyObject* stream = PySys_GetObject(name);
    if (stream == NULL || stream == Py_None) continue;
    PyObject* r = PyObject_CallMethod(stream, "flush", NULL);
    if (r == NULL) PyErr_Clear();
    Py_XDECREF(r);
  }
}
%}

// The C++ message functions take printf formats; from Python a script's text
// is printed literally, never read as a format.
class TulvMessage {
public:
  TulvMessage();
  ~TulvMessage();
  %immutable;
  static const std::string ERROR_LEADER;
  static const std::string WARNING_LEADER;
  static const std::string INFO_LEADER;
  static const std::string DEBUG_LEADER;
  static const std::string SCOPE;
  static const std::string SEPARATOR;
  %mutable;
};

%extend TulvMessage {
  void message(const std::string& text) const {
    OptrellFlushPythonStreams(); $self->message("%s", text.c_str()); }
  void errorMessage(const std::string& text) const {
    OptrellFlushPythonStreams(); $self->errorMessage("%s", text.c_str()); }
  void errorMessage(const std::string& className, const std::string& funcName, const std::string& text) const {
    OptrellFlushPythonStreams();
    $self->errorMessage(className, funcName, "%s", text.c_str());
  }
  void errorMessage(const std::string& className, const std::string& funcName, const std::string& file, Int4 line,
                    const std::string& text) const {
    OptrellFlushPythonStreams();
    $self->errorMessage(className, funcName, file.c_str(), line, "%s", text.c_str());
  }
  void warningMessage(const std::string& text) const {
    OptrellFlushPythonStreams(); $self->warningMessage("%s", text.c_str()); }
  void warningMessage(const std::string& className, const std::string& funcName, const std::string& text) const {
    OptrellFlushPythonStreams();
    $self->warningMessage(className, funcName, "%s", text.c_str());
  }
  void warningMessage(const std::string& className, const std::string& funcName, const std::string& file,
                      Int4 line, const std::string& text) const {
    OptrellFlushPythonStreams();
    $self->warningMessage(className, funcName, file.c_str(), line, "%s", text.c_str());
  }
  void infoMessage(const std::string& text) const {
    OptrellFlushPythonStreams(); $self->infoMessage("%s", text.c_str()); }
  void infoMessage(const std::string& className, const std::string& funcName, const std::string& text) const {
    OptrellFlushPythonStreams();
    $self->infoMessage(className, funcName, text);
  }
  void debugMessage(const std::string& className, const std::string& funcName, const std::string& text) const {
    OptrellFlushPythonStreams();
    $self->debugMessage(className, funcName, text);
  }
  void debugMessage(const std::string& className, const std::string& funcName, const std::string& file, Int4 line,
                    const std::string& text) const {
    OptrellFlushPythonStreams();
    $self->debugMessage(className, funcName, file.c_str(), line, text);
  }
}

%pythoncode %{
TulvMessage_ERROR_LEADER = _KoltaOptrell.cvar.TulvMessage_ERROR_LEADER
TulvMessage_WARNING_LEADER = _KoltaOptrell.cvar.TulvMessage_WARNING_LEADER
TulvMessage_INFO_LEADER = _KoltaOptrell.cvar.TulvMessage_INFO_LEADER
TulvMessage_DEBUG_LEADER = _KoltaOptrell.cvar.TulvMessage_DEBUG_LEADER
TulvMessage_SCOPE = _KoltaOptrell.cvar.TulvMessage_SCOPE
TulvMessage_SEPARATOR = _KoltaOptrell.cvar.TulvMessage_SEPARATOR
%}
