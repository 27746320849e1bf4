"""The tree of an HDF5 file as h5py sees it, as plain lines: every group and
data set in h5py's iteration order, with type, shape, values and attributes.
Storage (layout, chunks, filters) is left out: two files with the same lines
hold the same data for any reader.

    python3 nexus_tree.py FILE   prints the lines
"""
import sys

import h5py
import numpy as np

# Attributes of the file that say when and where it was written.
VARYING = {("/", "file_time"), ("/", "file_name")}


def _value(v):
    a = np.asarray(v)
    if a.dtype.kind == "S":
        return repr([bytes(x) for x in a.reshape(-1)])
    if a.dtype.kind == "O":
        return repr([x if isinstance(x, bytes) else str(x) for x in a.reshape(-1)])
    return repr(a.reshape(-1).tolist())


def _type(tid):
    """The dtype, and for fixed-length texts their padding and character set."""
    if tid.get_class() == h5py.h5t.STRING and not tid.is_variable_str():
        return "S%d pad%d cset%d" % (tid.get_size(), tid.get_strpad(), tid.get_cset())
    return tid.dtype.str


def _attrs(path, obj):
    out = []
    for name in obj.attrs:
        a = obj.attrs.get_id(name)
        if (path, name) in VARYING:
            out.append("  @%s * %s *" % (name, a.shape))
        else:
            out.append("  @%s %s %s %s" % (name, _type(a.get_type()), a.shape, _value(obj.attrs[name])))
    return out


def lines(path):
    out = []
    with h5py.File(path, "r") as f:
        def walk(name, g):
            out.append("G %s" % name)
            out.extend(_attrs(name, g))
            for key in g:
                child = g[key]
                full = (name.rstrip("/") + "/" + key)
                if isinstance(child, h5py.Group):
                    walk(full, child)
                else:
                    out.append("D %s %s %s max%s %s" % (full, _type(child.id.get_type()), child.shape, child.maxshape,
                                                         _value(child[()])))
                    out.extend(_attrs(full, child))
        walk("/", f)
    return out


if __name__ == "__main__":
    print("\n".join(lines(sys.argv[1])))
