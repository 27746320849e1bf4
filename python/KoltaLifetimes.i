// Lifetimes of what a module lends, one rule for every module:
//  - a pointer or reference a member hands out (a child, a header, a member
//    table, a data member of class type) holds the object it came from, so
//    it stays valid after the script's last reference to the owner is gone;
//  - a constructor or setter that keeps a pointer to an argument holds the
//    argument (KOLTA_KEEPS and its kin below): its type cannot tell that.
//  - a call that takes parts away from their owner (KOLTA_REMOVES below)
//    ends every part it lent that is no longer the owner's: the script's
//    proxy lets go of the freed object, and its next use raises
//    ReferenceError naming the call. Parts of an ended part end with it.
// Results a script owns (new objects, copies, %newobject) hold nothing.
// Included by KoltaCommon.i ahead of every declaration, so the typemap
// reaches every wrapped member, templates and extensions included.

%{
#include <vector>

// The shared table of lent parts (_kolta_lent, made by the first module's
// Python code); a function of it, or NULL before it exists.
static inline PyObject* KoltaLentFunction(const char* name) {
  PyObject* m = PyDict_GetItemString(PyImport_GetModuleDict(), "_kolta_lent");
  if (m == NULL) return NULL;
  PyObject* f = PyObject_GetAttrString(m, name);
  if (f == NULL) PyErr_Clear();
  return f;
}

// Records a lent part under the address of its owner.
static inline void KoltaNoteLent(PyObject* owner, PyObject* part) {
  static PyObject* note = NULL;
  if (note == NULL && (note = KoltaLentFunction("note")) == NULL) return;
  PyObject* r = PyObject_CallFunctionObjArgs(note, owner, part, NULL);
  if (r == NULL) PyErr_Clear();
  Py_XDECREF(r);
}

// After a call that may have freed parts of owner: ends the parts it lent
// that it no longer holds. Only an owner with parts still lent costs more
// than a look-up. False with the Python error set when that check failed.
static inline bool KoltaPartsRemoved(PyObject* owner, const char* call, int refill = 0) {
  static PyObject* parts = NULL;
  static PyObject* removed = NULL;
  if (parts == NULL && (parts = KoltaLentFunction("parts")) == NULL) return true;
  if (removed == NULL && (removed = KoltaLentFunction("removed")) == NULL) return true;
  SwigPyObject* sobj = SWIG_Python_GetSwigThis(owner);
  if (sobj == NULL) {
    PyErr_Clear();
    return true;
  }
  PyObject* key = PyLong_FromVoidPtr(sobj->ptr);
  const int lent = key == NULL ? -1 : PyDict_Contains(parts, key);
  Py_XDECREF(key);
  if (lent <= 0) {
    PyErr_Clear();
    return true;
  }
  PyObject* r = PyObject_CallFunction(removed, "Osi", owner, call, refill);
  Py_XDECREF(r);
  return r != NULL;
}

// Addresses of a vector's items, the parts it lends.
static inline void KoltaNotePart(PyObject* set, const void* p) {
  PyObject* k = PyLong_FromVoidPtr(const_cast<void*>(p));
  if (k != NULL && PySet_Add(set, k) < 0) PyErr_Clear();
  Py_XDECREF(k);
}
template <class V>
static inline PyObject* KoltaElementParts(const V& v) {
  PyObject* set = PySet_New(NULL);
  for (size_t i = 0; set != NULL && i < v.size(); ++i) KoltaNotePart(set, &v[i]);
  return set;
}
static inline PyObject* KoltaElementParts(const std::vector<bool>&) { return PySet_New(NULL); }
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
  KoltaNoteLent(owner, result);
}
%}

// The call may free parts of its object: what it lent and no longer holds
// ends. The object's class gives _kolta_parts(), the set of addresses of
// everything it can lend (its children and, in turn, theirs).
%define KOLTA_REMOVES(method, call)
%exception method {
  KOLTA_GUARDED_ACTION
  if (!KoltaPartsRemoved(swig_obj[0], call)) SWIG_fail;
}
%enddef
// The same for a container argument the call refills (an in-place load).
%define KOLTA_REFILLS(TYPE, NAME, call)
%typemap(argout) TYPE& NAME {
  if (!KoltaPartsRemoved($input, call, 1)) SWIG_fail;
}
%enddef

// `self` is the name SWIG gives the object of every non-static member,
// getters and setters of data members included.
%typemap(argout, noblock=1) SWIGTYPE *self {
  KoltaLend($result, $input);
}

%pythoncode %{
def _kolta_lent_table():
    """The parts lent to the script, by the address of their owner; one
    table shared by every module."""
    import sys
    table = sys.modules.get("_kolta_lent")
    if table is not None:
        return table
    import types
    import weakref
    table = types.ModuleType("_kolta_lent")
    parts = {}
    checked = {}

    class Ended(object):
        """A part its owner removed: every use raises ReferenceError."""
        def __getattribute__(self, name):
            if name in ("__class__", "__dict__"):
                return object.__getattribute__(self, name)
            raise ReferenceError(object.__getattribute__(self, "__dict__").get("_kolta_ended", "ended part"))

        def __repr__(self):
            return "<%s>" % object.__getattribute__(self, "__dict__").get("_kolta_ended", "ended part")

        def _refuse(self, *args):
            raise ReferenceError(object.__getattribute__(self, "__dict__").get("_kolta_ended", "ended part"))
        __len__ = __iter__ = __call__ = __getitem__ = __setitem__ = __delitem__ = __contains__ = _refuse
        __add__ = __sub__ = __mul__ = __truediv__ = __pow__ = __neg__ = _refuse
        __radd__ = __rsub__ = __rmul__ = __rtruediv__ = _refuse
        __iadd__ = __isub__ = __imul__ = __itruediv__ = __ipow__ = _refuse

    def note(owner, part):
        kind = type(owner)
        has = checked.get(kind)
        if has is None:
            has = checked[kind] = hasattr(kind, "_kolta_parts")
        if not has:
            return
        try:
            key = int(owner.this)
        except Exception:
            return
        ident = id(part)

        def gone(ref, key=key, ident=ident):
            held = parts.get(key)
            if held is not None and held.get(ident) is ref:
                del held[ident]
                if not held:
                    del parts[key]
        parts.setdefault(key, {})[ident] = weakref.ref(part, gone)

    def end(part, call):
        d = object.__getattribute__(part, "__dict__")
        this = d.get("this")
        if this is None or this.own():
            return
        address = int(this)
        d["_kolta_ended"] = "%s: this part was removed by %s; take it again from its owner" % (
            type(part).__name__, call)
        del d["this"]
        d.pop("_kolta_holder", None)
        part.__class__ = Ended
        # What the part lent went with it.
        for ref in list(parts.pop(address, {}).values()):
            p = ref()
            if p is not None:
                end(p, call)

    # A refill replaces every child: a new child may be made where an old
    # one was freed, so an address the owner still holds proves nothing.
    children = ("ElementContainer", "ElementContainerArray", "UInt4Container", "UInt4ContainerArray")

    def removed(owner, call, refill=0):
        try:
            key = int(owner.this)
        except Exception:
            return
        live = [p for p in (r() for r in list(parts.get(key, {}).values())) if p is not None]
        if not live:
            return
        kept = owner._kolta_parts()
        for p in live:
            this = object.__getattribute__(p, "__dict__").get("this")
            if this is not None and (int(this) not in kept or (refill and type(p).__name__ in children)):
                end(p, call)

    table.parts = parts
    table.note = note
    table.removed = removed
    table.end = end
    sys.modules["_kolta_lent"] = table
    return table
_kolta_lent = _kolta_lent_table()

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
