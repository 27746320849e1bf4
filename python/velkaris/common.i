// ---- helpers shared by the interface files of the reduction module -----------

// Member pointers and members held by value are read-only; what a script
// reads holds the object by the rule every module shares (KoltaLifetimes.i).
%pythoncode %{
def _velkaris_lent_member(getter):
    return property(getter)
%}
%define VELKARIS_LENT_MEMBER(CLASS, MEMBER)
%immutable CLASS::MEMBER;
%extend CLASS {
%pythoncode %{
MEMBER = _velkaris_lent_member(_KoltaVelkaris.CLASS##_##MEMBER##_get)
%}
}
%enddef

// Long calls run without the interpreter lock; what the script printed
// before comes out first (VelkarisFlushPythonStdout: environment.i).
%define VELKARIS_WITHOUT_GIL(method)
%exception method {
  KOLTA_BUSY_MARK("$symname");
  VelkarisFlushPythonStdout();
  PyThreadState* velkaris_save = PyEval_SaveThread();
  try {
    $action
  } catch (const std::exception& e) {
    PyEval_RestoreThread(velkaris_save);
    SWIG_exception(SWIG_RuntimeError, e.what());
  } catch (...) {
    PyEval_RestoreThread(velkaris_save);
    SWIG_exception(SWIG_RuntimeError, "unknown C++ exception");
  }
  PyEval_RestoreThread(velkaris_save);
}
%enddef
