// Four-dimensional matrices: the on-disk block matrix, then the in-memory one.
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

// ---- in-memory four-dimensional matrix ----------------------------------------
%{
#include "reduction/d4matrix/D4MatOne.hh"
#include "reduction/d4matrix/D4MatGroup.hh"
#include "reduction/d4matrix/TreatD4Matrix2XmlParams.hh"
#include "reduction/d4matrix/VelkarisD4Matrix2.hh"
#include "reduction/d4matrix/D4MatrixCalc.hh"
%}

// Stream forms stay in C++; the initialisers would leak what they replace;
// the raw record list and the record builder's halves are the matrix's own.
%ignore D4MatOne::Save(std::ofstream&);
%ignore D4MatOne::Savez;
%ignore D4MatOne::Load;
%ignore D4MatOne::DumpSqeAsText(FILE*);
%ignore D4MatOne::_Initialize;
%ignore D4MatOne::_SizeLarge;
%ignore D4MatOne::operator=;
%ignore D4MatGroup::_initialize;
%ignore D4MatGroup::data;
%ignore VelkarisD4Matrix2::_MakeRecord;
%ignore VelkarisD4Matrix2::_StoreRecord;
%ignore TreatD4Matrix2XmlParams::runNoAngleList;

// The record's vectors and the headers are the holder's own: lent, never replaced.
%immutable D4MatOne::_HH;
%immutable D4MatOne::Energy;
%immutable D4MatOne::Intensity;
%immutable D4MatOne::Error;
%immutable D4MatOne::Vx;
%immutable D4MatOne::Vy;
%immutable D4MatOne::Vz;
%immutable D4MatOne::Vw;
%immutable D4MatOne::PolarAngles;
%immutable D4MatOne::PolarAnglesW;
%immutable D4MatOne::AzimAngles;
%immutable D4MatOne::AzimAnglesW;
%immutable D4MatOne::L2;
%immutable D4MatOne::EFs;
%immutable D4MatGroup::_HH;

%naturalvar D4MatGroup::_XtalParam;
%naturalvar D4MatGroup::_savedDate;
%naturalvar TreatD4Matrix2XmlParams::maskFile;
%naturalvar TreatD4Matrix2XmlParams::timeIndepBack;
%naturalvar TreatD4Matrix2XmlParams::detEffi;
%naturalvar TreatD4Matrix2XmlParams::deviceEncode;


// Building a record from a large matrix runs without the interpreter lock.
VELKARIS_WITHOUT_GIL(VelkarisD4Matrix2::ImportEcmStepByStep(ElementContainerMatrix*, Double, std::string, bool))
VELKARIS_WITHOUT_GIL(VelkarisD4Matrix2::ImportEcmStepByStep(ElementContainerMatrix*, Double, std::string))
VELKARIS_WITHOUT_GIL(VelkarisD4Matrix2::ImportEcmStepByStep(ElementContainerMatrix*, Double, Double, Double))
VELKARIS_WITHOUT_GIL(VelkarisD4Matrix2::SaveData)
VELKARIS_WITHOUT_GIL(VelkarisD4Matrix2::LoadData)
VELKARIS_WITHOUT_GIL(VelkarisD4Matrix2::Projection(std::vector<Double>))
VELKARIS_WITHOUT_GIL(VelkarisD4Matrix2::Projection(UInt4, std::vector<Double>))
VELKARIS_WITHOUT_GIL(VelkarisD4Matrix2::Projection())
VELKARIS_WITHOUT_GIL(VelkarisD4Matrix2::AllocateD4MatOnDisk(std::vector<Double>, std::vector<Double>, std::vector<Double>, std::vector<Double>, std::vector<std::string>, std::vector<std::string>, std::string, std::string))
VELKARIS_WITHOUT_GIL(D4MatrixCalc::CalcBetweenTwo)
VELKARIS_WITHOUT_GIL(VelkarisD4Matrix2::GetAxLimit)
VELKARIS_WITHOUT_GIL(VelkarisD4Matrix2::GetAxLimit2)
VELKARIS_WITHOUT_GIL(VelkarisD4Matrix2::_putQvectorsFromData)
VELKARIS_WITHOUT_GIL(VelkarisD4Matrix2::ImportEcmsContRot(VelkarisEventDataConverterNodrik*, std::vector<UInt4>, std::vector<Double>, std::vector<Double>, std::string, Double, Double, std::string, UInt4))
VELKARIS_WITHOUT_GIL(VelkarisD4Matrix2::ImportEcmsContRotPseudoOnLine)
// The list form lets go of the lock inside, once it has read its lists.
%exception VelkarisD4Matrix2::ImportEcmsContRot(VelkarisEventDataConverterNodrik*, PyObject*, PyObject*, PyObject*, std::string, Double, Double, std::string, UInt4) {
  KOLTA_BUSY_MARK("$symname");
  try {
    $action
  } catch (const std::exception& e) {
    SWIG_exception(SWIG_RuntimeError, e.what());
  }
}
VELKARIS_WITHOUT_GIL(VelkarisD4Matrix2::ImportEcmContRot)

%extend TreatD4Matrix2XmlParams {
  std::vector<UInt4> _RunNosOfList() const {
    std::vector<UInt4> v;
    for (const auto& p : $self->runNoAngleList) v.push_back(p.first);
    return v;
  }
  std::vector<Double> _AnglesOfList() const {
    std::vector<Double> v;
    for (const auto& p : $self->runNoAngleList) v.push_back(p.second);
    return v;
  }
}

%include "reduction/d4matrix/D4MatOne.hh"
%include "reduction/d4matrix/D4MatGroup.hh"
%include "reduction/d4matrix/TreatD4Matrix2XmlParams.hh"
%include "reduction/d4matrix/VelkarisD4Matrix2.hh"
%include "reduction/d4matrix/D4MatrixCalc.hh"

%pythoncode %{
# Members handed out as proxies keep their holder alive while a script holds
# them, by the rule every module shares.
def _d4mat_lent_property(cls, name):
    getter = getattr(_KoltaVelkaris, cls.__name__ + "_" + name + "_get")
    setter = getattr(_KoltaVelkaris, cls.__name__ + "_" + name + "_set", None)
    setattr(cls, name, property(getter, setter))

for _n in ("_HH", "Energy", "Intensity", "Error", "Vx", "Vy", "Vz", "Vw", "PolarAngles", "PolarAnglesW",
           "AzimAngles", "AzimAnglesW", "L2", "EFs"):
    _d4mat_lent_property(D4MatOne, _n)
_d4mat_lent_property(D4MatGroup, "_HH")
for _n in ("deviceEncodeDic", "RunList", "dataReductions"):
    _d4mat_lent_property(TreatD4Matrix2XmlParams, _n)
for _n in ("AxLimit", "_vbinFileComponents"):
    _d4mat_lent_property(VelkarisD4Matrix2, _n)
TreatD4Matrix2XmlParams.runNoAngleList = property(
    lambda self: tuple(zip(self._RunNosOfList(), self._AnglesOfList())))

# Class constants also under their flat names.
for _c in ("D4MAT2LABEL", "D4MAT2NUMOFPIXELS", "D4MAT2ANGLE"):
    globals()["D4MatOne_" + _c] = getattr(D4MatOne, _c)
for _c in ("D4MAT2BINARYSIGNATURE", "D4MAT2BINARYSIGNATURESIZE", "D4MAT2BINARYVERSION", "D4MAT2BINARYDATESIZE"):
    globals()["D4MatGroup_" + _c] = getattr(D4MatGroup, _c)
for _c in ("KEY_ROOT", "KEY_D4MAT2", "KEY_PARAMS", "KEY_MODE", "KEY_RUNNO", "KEY_EI", "KEY_EBIN", "KEY_EMIN",
           "KEY_EMAX", "KEY_MASK", "KEY_NORMFACT", "KEY_TIMEBACK", "KEY_DETEFFI", "KEY_ANGS", "KEY_ANGMIN",
           "KEY_ANGMAX", "KEY_ANGT", "KEY_TSLS", "KEY_DEVICEENCODE", "KEY_ANGPERENCODE", "KEY_DIO", "KEY_DRC",
           "KEY_DRC_F", "KEY_SBS_GONIO", "KEY_RUNLIST", "KEY_RUNLIST_NUM", "KEY_RUNLIST_RUN"):
    globals()["TreatD4Matrix2XmlParams_" + _c] = getattr(TreatD4Matrix2XmlParams, _c)
del _n, _c
%}
