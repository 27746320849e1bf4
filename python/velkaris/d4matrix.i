// ---- on-disk four-dimensional matrix ------------------------------------------
%{
#include "reduction/d4matrix/VelkarisD4Matrix.hh"
%}

// The public lists read as tuples (the members are copied out by value).
%naturalvar VelkarisD4Matrix::range_list;
%naturalvar VelkarisD4Matrix::NumBin;
%naturalvar VelkarisD4Matrix::name_of_blocks;
%naturalvar VelkarisD4Matrix::index_of_blocks;
%naturalvar VelkarisD4Matrix::file_components;
%naturalvar VelkarisD4Matrix::size_of_Ax;
%naturalvar VelkarisD4Matrix::ax_titles;
%naturalvar VelkarisD4Matrix::ax_units;
%naturalvar VelkarisD4Matrix::_hwInfoForVirtualMatrix;

// Raw handles and raw memory stay in C++: the tuple forms below take their place.
%ignore VelkarisD4Matrix::fs_list;
%ignore VelkarisD4Matrix::_CalcIndex(Double, Double, Double, Double, UInt4*, UInt8*);
%ignore VelkarisD4Matrix::GetPartOfD4Mat(UInt4, float*, UInt4, UInt4);
%ignore VelkarisD4Matrix::_CalcIndexVirtual(Double, Double, Double, UInt8*);
%ignore VelkarisD4Matrix::ROTATE_AXIS_X;
%ignore VelkarisD4Matrix::ROTATE_AXIS_Y;
%ignore VelkarisD4Matrix::ROTATE_AXIS_Z;

// Long file work runs without the interpreter lock (the list forms keep it).
VELKARIS_WITHOUT_GIL(VelkarisD4Matrix::AddToMatFromBin)
VELKARIS_WITHOUT_GIL(VelkarisD4Matrix::AddToMatFromText)
VELKARIS_WITHOUT_GIL(VelkarisD4Matrix::SubtractFromMatByBin)
VELKARIS_WITHOUT_GIL(VelkarisD4Matrix::SubtractFromMatByText)
VELKARIS_WITHOUT_GIL(VelkarisD4Matrix::AddToMatFromBinFolder)
VELKARIS_WITHOUT_GIL(VelkarisD4Matrix::AddMatToMat)
VELKARIS_WITHOUT_GIL(VelkarisD4Matrix::SliceMat1d)
VELKARIS_WITHOUT_GIL(VelkarisD4Matrix::SliceVirtualMat)

%include "reduction/d4matrix/VelkarisD4Matrix.hh"

%extend VelkarisD4Matrix {
  // (code, block, offset); block and offset are 0 when the point is outside.
  PyObject* _CalcIndex(Double x0, Double x1, Double x2, Double x3) {
    UInt4 block = 0;
    UInt8 offset = 0;
    const Int4 code = $self->_CalcIndex(x0, x1, x2, x3, &block, &offset);
    return Py_BuildValue("(iIK)", static_cast<int>(code), static_cast<unsigned int>(block),
                         static_cast<unsigned long long>(offset));
  }
  // (cells read or code, tuple of 3n floats); never more than the file holds.
  PyObject* GetPartOfD4Mat(UInt4 fs_index, UInt4 top_posi, UInt4 get_size) {
    std::vector<float> buf;
    Int4 code = -1;
    if ($self->isMatOpened() && fs_index < $self->fs_list.size()) {
      struct stat st;
      UInt8 avail = 0;
      const UInt8 pos = static_cast<UInt8>(static_cast<UInt4>(top_posi * 12u));
      if (fstat(fileno($self->fs_list[fs_index]), &st) == 0 && static_cast<UInt8>(st.st_size) > pos)
        avail = (static_cast<UInt8>(st.st_size) - pos) / 12;
      const UInt8 n = std::min<UInt8>(avail, get_size);
      buf.resize(n * 3 + 3);
      code = $self->GetPartOfD4Mat(fs_index, buf.data(), top_posi, static_cast<UInt4>(n));
    } else {
      float dummy[3];
      code = $self->GetPartOfD4Mat(fs_index, dummy, top_posi, 0);
    }
    const Int4 cells = code > 0 ? code : 0;
    PyObject* vals = PyTuple_New(3 * cells);
    for (Int4 i = 0; i < 3 * cells; ++i) PyTuple_SET_ITEM(vals, i, PyFloat_FromDouble(buf[i]));
    return Py_BuildValue("(iN)", static_cast<int>(code), vals);
  }
  PyObject* _CalcIndexVirtual(Double a0, Double a1, Double a2) {
    UInt8 index = 0;
    const Int4 code = $self->_CalcIndexVirtual(a0, a1, a2, &index);
    return Py_BuildValue("(iK)", static_cast<int>(code), static_cast<unsigned long long>(index));
  }
  PyObject* _fs_list_tuple() {
    PyObject* t = PyTuple_New($self->fs_list.size());
    for (size_t i = 0; i < $self->fs_list.size(); ++i)
      PyTuple_SET_ITEM(t, i, PyLong_FromLong($self->fs_list[i] ? fileno($self->fs_list[i]) : -1));
    return t;
  }
}
%{
#include <sys/stat.h>
#include <algorithm>
%}

%pythoncode %{
VelkarisD4Matrix.fs_list = property(lambda self: self._fs_list_tuple())
# The same values as the projection calculator's (one source of truth in C++).
VelkarisD4Matrix_ROTATE_AXIS_X = VelkarisSqeCalc2.ROTATE_AXIS_X
VelkarisD4Matrix_ROTATE_AXIS_Y = VelkarisSqeCalc2.ROTATE_AXIS_Y
VelkarisD4Matrix_ROTATE_AXIS_Z = VelkarisSqeCalc2.ROTATE_AXIS_Z
VelkarisD4Matrix.ROTATE_AXIS_X = VelkarisD4Matrix_ROTATE_AXIS_X
VelkarisD4Matrix.ROTATE_AXIS_Y = VelkarisD4Matrix_ROTATE_AXIS_Y
VelkarisD4Matrix.ROTATE_AXIS_Z = VelkarisD4Matrix_ROTATE_AXIS_Z
%}
