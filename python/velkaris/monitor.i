// ---- event-data monitors ---------------------------------------------------------
// Both name sets: the template instances (VelkarisEventDataMonNodrik ...)
// and the monitor classes built on them (VelkarisEventDataMonitorNodrik ...).
%{
#include "reduction/monitor/VelkarisEventDataMonitorNodrik.hh"
#include "reduction/monitor/VelkarisEventDataMonitorMWPC.hh"
#include "reduction/monitor/VelkarisEventDataMonitorRPMT.hh"
%}

// Module records: lent by the monitor; the file lists read as (path, size) tuples.
%ignore VelkarisEventDataMonitorContainer::Edbfiles;
%ignore VelkarisEventDataMonitorContainer::T0bfiles;
%extend VelkarisEventDataMonitorContainer {
  PyObject* _Files(bool edb) {
    const std::vector<std::pair<std::string, UInt8> >& f = edb ? $self->Edbfiles : $self->T0bfiles;
    PyObject* out = PyList_New(static_cast<Py_ssize_t>(f.size()));
    for (size_t i = 0; i < f.size(); ++i)
      PyList_SET_ITEM(out, static_cast<Py_ssize_t>(i),
                      Py_BuildValue("(s#K)", f[i].first.data(), (Py_ssize_t)f[i].first.size(),
                                    (unsigned long long)f[i].second));
    return out;
  }
  %pythoncode %{
    Edbfiles = property(lambda self: self._Files(True))
    T0bfiles = property(lambda self: self._Files(False))
  %}
}
%include "reduction/monitor/VelkarisEventDataMonitorContainer.hh"

// Long steps run without the interpreter lock.
VELKARIS_WITHOUT_GIL(VelkarisEventDataMonitorTemplate::Update)
VELKARIS_WITHOUT_GIL(VelkarisEventDataMonitorTemplate::UpdateDataModules)
VELKARIS_WITHOUT_GIL(VelkarisEventDataMonitorTemplate::IncrementCases)
VELKARIS_WITHOUT_GIL(VelkarisEventDataMonitorTemplate::Increment)
VELKARIS_WITHOUT_GIL(VelkarisEventDataMonitorTemplate::ParameterSet)
VELKARIS_WITHOUT_GIL(VelkarisEventDataMonitorTemplate::Output)

// The converter and the module records are lent: a script's handle keeps
// the monitor alive. The converter is replaced by ParameterSet only.
%ignore VelkarisEventDataMonitorTemplate::_EDC;
// The reading steps' own records stay inside the monitor.
%ignore VelkarisEventDataMonitorTemplate::T0Read;
%ignore VelkarisEventDataMonitorTemplate::_ModuleStep;
%naturalvar VelkarisEventDataMonitorTemplate::_leftT0IndexTable;

// Python's True is an int: a bool reaches Increment(bool) only when it is
// a bool, every other int the index form.
%typemap(typecheck, precedence=SWIG_TYPECHECK_BOOL) bool doRead { $1 = PyBool_Check($input) ? 1 : 0; }
%typemap(typecheck, precedence=SWIG_TYPECHECK_UINT32) UInt4 index {
  $1 = (PyLong_Check($input) && !PyBool_Check($input)) ? 1 : 0;
}

%ignore VelkarisEventDataMonitorTemplate::FindTargetFile;
%ignore VelkarisEventDataMonitorTemplate::PutDataModuleList;
%ignore VelkarisEventDataMonitorTemplate::PutCaseModuleList;
%rename(FindTargetFile) VelkarisEventDataMonitorTemplate::_FindTargetFilePy;
%rename(PutDataModuleList) VelkarisEventDataMonitorTemplate::_PutDataModuleListPy;
%rename(PutCaseModuleList) VelkarisEventDataMonitorTemplate::_PutCaseModuleListPy;
%extend VelkarisEventDataMonitorTemplate {
  // (path, size in bytes); the path is empty when no file is found.
  PyObject* _FindTargetFilePy(UInt4 runNo, UInt4 daqId, UInt4 modNo, UInt4 seqNo, std::string ext,
                           bool isInstFolderFixed = true) {
    const std::pair<std::string, UInt8> r = $self->FindTargetFile(runNo, daqId, modNo, seqNo, ext, isInstFolderFixed);
    return Py_BuildValue("(s#K)", r.first.data(), (Py_ssize_t)r.first.size(), (unsigned long long)r.second);
  }
  // [(DAQ id, module number), ...] in order of registration.
  PyObject* _PutDataModuleListPy() {
    const std::vector<std::pair<UInt4, UInt4> > l = $self->PutDataModuleList();
    PyObject* out = PyList_New(static_cast<Py_ssize_t>(l.size()));
    for (size_t i = 0; i < l.size(); ++i)
      PyList_SET_ITEM(out, static_cast<Py_ssize_t>(i), Py_BuildValue("(II)", l[i].first, l[i].second));
    return out;
  }
  // [(trigger index, flag, DAQ id, module number), ...]
  PyObject* _PutCaseModuleListPy() {
    const std::vector<std::vector<UInt4> > l = $self->PutCaseModuleList();
    PyObject* out = PyList_New(static_cast<Py_ssize_t>(l.size()));
    for (size_t i = 0; i < l.size(); ++i)
      PyList_SET_ITEM(out, static_cast<Py_ssize_t>(i), Py_BuildValue("(IIII)", l[i][0], l[i][1], l[i][2], l[i][3]));
    return out;
  }
  %pythoncode %{
    # The owned converter, lent (replaced only by ParameterSet).
    _EDC = property(lambda self: self.PutEventDataConverter())
  %}
}

%include "reduction/monitor/VelkarisEventDataMonitorTemplate.hh"
%template(VelkarisEventDataMonNodrik) VelkarisEventDataMonitorTemplate<VelkarisEventDataConverterNodrik>;
%template(VelkarisEventDataMonMWPC) VelkarisEventDataMonitorTemplate<VelkarisEventDataConverterMWPC>;
%template(VelkarisEventDataMonRPMT) VelkarisEventDataMonitorTemplate<VelkarisEventDataConverterRPMT>;
%include "reduction/monitor/VelkarisEventDataMonitorNodrik.hh"
%include "reduction/monitor/VelkarisEventDataMonitorMWPC.hh"
%include "reduction/monitor/VelkarisEventDataMonitorRPMT.hh"

%clear bool doRead;
%clear UInt4 index;
%exception VelkarisEventDataMonitorTemplate::Update;
%exception VelkarisEventDataMonitorTemplate::UpdateDataModules;
%exception VelkarisEventDataMonitorTemplate::IncrementCases;
%exception VelkarisEventDataMonitorTemplate::Increment;
%exception VelkarisEventDataMonitorTemplate::ParameterSet;
%exception VelkarisEventDataMonitorTemplate::Output;
