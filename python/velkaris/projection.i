// ---- single-crystal projection and slicing -----------------------------------
%{
#include "reduction/projection/VelkarisSqeCalcXtalParams.hh"
#include "reduction/projection/VelkarisSqeCalcBase.hh"
#include "reduction/projection/VelkarisSqeCalc2.hh"
#include "reduction/projection/VelkarisSqeCalc.hh"
%}

// Crystal parameters: the file-related texts are plain read-write strings.
%naturalvar VelkarisSqeCalcXtalParams::filePath;
%naturalvar VelkarisSqeCalcXtalParams::version;
%naturalvar VelkarisSqeCalcXtalParams::name;
%include "reduction/projection/VelkarisSqeCalcXtalParams.hh"

// Projection and slicing of a whole matrix run without the interpreter lock;
// the list forms (which read Python lists) keep it.
VELKARIS_WITHOUT_GIL(VelkarisSqeCalcBase::Slice(std::vector<Double>, std::vector<Double>, std::vector<Double>,
                                                std::vector<Double>, std::vector<std::string>, std::vector<Double>,
                                                bool))
VELKARIS_WITHOUT_GIL(VelkarisSqeCalcBase::Slice(std::vector<Double>, std::vector<Double>, std::vector<Double>,
                                                std::vector<Double>, std::vector<std::string>, std::vector<Double>))
VELKARIS_WITHOUT_GIL(VelkarisSqeCalcBase::Slice(bool))
VELKARIS_WITHOUT_GIL(VelkarisSqeCalcBase::Slice())
VELKARIS_WITHOUT_GIL(VelkarisSqeCalc2::Projection(std::vector<Double>))
VELKARIS_WITHOUT_GIL(VelkarisSqeCalc2::Projection())
VELKARIS_WITHOUT_GIL(VelkarisSqeCalc2::Projection_QxQyQz)
VELKARIS_WITHOUT_GIL(VelkarisSqeCalc::Projection(std::vector<Double>))
VELKARIS_WITHOUT_GIL(VelkarisSqeCalc::Projection())
VELKARIS_WITHOUT_GIL(VelkarisSqeCalc::Projection_QxQyQz)

// The crystal parameters are lent by their calculator.
KOLTA_LENT(VelkarisSqeCalcBase::PutXtalParams)
%include "reduction/projection/VelkarisSqeCalcBase.hh"
%include "reduction/projection/VelkarisSqeCalc2.hh"
%include "reduction/projection/VelkarisSqeCalc.hh"

%pythoncode %{
# The last projection's Q elements are the calculator's own vector: a script
# that holds it keeps the calculator alive.
def _sqe_last_conv_get(self):
    v = _KoltaVelkaris.VelkarisSqeCalcBase__LastConv3DMatrixElements_get(self)
    if v is not None:
        v._kolta_holder = self
    return v
VelkarisSqeCalcBase._LastConv3DMatrixElements = property(
    _sqe_last_conv_get, _KoltaVelkaris.VelkarisSqeCalcBase__LastConv3DMatrixElements_set)

# Class constants also under their flat names.
for _cls in (VelkarisSqeCalc2, VelkarisSqeCalc):
    for _c in ("ROTATE_AXIS_X", "ROTATE_AXIS_Y", "ROTATE_AXIS_Z"):
        globals()[_cls.__name__ + "_" + _c] = getattr(_cls, _c)
for _c in ("TOXML_LATTICECONST", "TOXML_ORIENTATION", "TOXML_PROJECTION", "TOXML_SLICINGINFO",
           "TOXML_DIAGONALFOLD", "TOXML_UBMATRIX", "TOXML_ALL"):
    globals()["VelkarisSqeCalcXtalParams_" + _c] = getattr(VelkarisSqeCalcXtalParams, _c)
del _cls, _c
%}
