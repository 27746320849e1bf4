// Lifetimes of what a module lends, one rule for every module:
//  - a pointer or reference a member hands out (a child, a header, a member
//    table, a data member of class type) holds the object it came from, so
//    it stays valid after the script's last reference to the owner is gone;
//  - a constructor or setter that keeps a pointer to an argument holds the
//    argument (KOLTA_KEEPS and its kin below): its type cannot tell that.
// Results a script owns (new objects, copies, %newobject) hold nothing.
// Included by KoltaCommon.i ahead of every declaration, so the typemap
// reaches every wrapped member, templates and extensions included.

%{
// The holder lives in the proxy's own dictionary: the proxy dies with the
// script's last reference to the lent object and lets the owner go.
static void KoltaLend(PyObject* result, PyObject* owner, int depth = 0) {
  if (result == NULL || owner == NULL || result == owner || result == Py_None) return;
  if (PyTuple_Check(result) || PyList_Check(result)) {
    // Sequences of lent proxies (children, rows of a table) hold it per item.
    if (depth > 1) return;
    const Py_ssize_t n = PySequence_Fast_GET_SIZE(result);
    PyObject** items = PySequence_Fast_ITEMS(result);
    for (Py_ssize_t i = 0; i < n; ++i) KoltaLend(items[i], owner, depth + 1);
    return;
  }
  // Plain values and bare pointers without a proxy class carry no dictionary.
  if (Py_TYPE(result)->tp_dictoffset == 0) return;
  SwigPyObject* sobj = SWIG_Python_GetSwigThis(result);
  if (sobj == NULL) {
    PyErr_Clear();
    return;
  }
  if (sobj->own) return;
  static PyObject* name = PyUnicode_InternFromString("_kolta_holder");
  if (PyObject_SetAttr(result, name, owner) < 0) PyErr_Clear();
}
%}

// `self` is the name SWIG gives the object of every non-static member,
// getters and setters of data members included.
%typemap(argout, noblock=1) SWIGTYPE *self {
  KoltaLend($result, $input);
}

%pythoncode %{
def _kolta_keep(owner, slot, found, more=False):
    """Holds the arguments of a keeping call (its locals) in slot."""
    # A list is held as a copy: the script may empty its own list later.
    kept = tuple(tuple(v) if isinstance(v, list) else v for k, v in found.items()
                 if k not in ("self", "val") and v is not None
                 and not isinstance(v, (bool, int, float, str, bytes)))
    slots = owner.__dict__.setdefault("_kolta_kept", {})
    if more:
        slots[slot] = slots.get(slot, ()) + kept
    else:
        slots[slot] = kept
def _kolta_drop(owner, slot):
    owner.__dict__.get("_kolta_kept", {}).pop(slot, None)
%}

// The call keeps pointers to its arguments: the proxy holds them in slot
// until a call with the same slot is made again (a constructor and the
// setter that replaces what it set share one).
%define KOLTA_KEEPS(method, slot)
%pythonappend method %{
    _kolta_keep(self, #slot, locals())
%}
%enddef
// The call adds to what the object keeps (a list it points into).
%define KOLTA_KEEPS_MORE(method, slot)
%pythonappend method %{
    _kolta_keep(self, #slot, locals(), True)
%}
%enddef
// The call lets go of what the object kept in slot.
%define KOLTA_RELEASES(method, slot)
%pythonappend method %{
    _kolta_drop(self, #slot)
%}
%enddef
