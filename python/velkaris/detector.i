// ---- detector information: records, editors, pixel geometry ------------------
%{
#include "reduction/detector/DetectorInfoTagDefineBase.hh"
#include "reduction/detector/VelkarisDetectorInfoInstInfo.hh"
#include "reduction/detector/VelkarisDetectorInfoTfp.hh"
#include "reduction/detector/VelkarisDetectorInfoTfpCalcParams.hh"
#include "reduction/detector/VelkarisDetectorInfoPosiInfo.hh"
#include "reduction/detector/VelkarisDetectorInfoBankInfo.hh"
#include "reduction/detector/DetectorInfoEditorBase.hh"
#include "reduction/detector/DetectorInfoEditorNodrik.hh"
#include "reduction/detector/DetectorInfoEditorReadout2d.hh"

// A Python list of ids or numbers; false (after a message) for anything else,
// so a refused list never passes for an empty one.
static bool VelkarisDetListToUInt4(PyObject* list, std::vector<UInt4>& out, const char* what) {
    out.clear();
    if (CppToPython::IsList(list)) {
        const Py_ssize_t n = PyList_Size(list);
        out.reserve(static_cast<size_t>(n));
        UInt4 v = 0;
        Py_ssize_t i = 0;
        for (; i < n && CppToPython::ItemToUInt4(PyList_GetItem(list, i), v); ++i) out.push_back(v);
        if (i == n) return true;
    }
    VelkarisError(std::string("DetectorInfoEditorBase::") + what + " >> ids must be a list of non-negative integers");
    return false;
}

static bool VelkarisDetListToDouble(PyObject* list, std::vector<Double>& out, const char* what) {
    out.clear();
    if (CppToPython::IsList(list)) {
        const Py_ssize_t n = PyList_Size(list);
        out.reserve(static_cast<size_t>(n));
        Double v = 0.0;
        Py_ssize_t i = 0;
        for (; i < n && CppToPython::ItemToDouble(PyList_GetItem(list, i), v); ++i) out.push_back(v);
        if (i == n) return true;
    }
    VelkarisError(std::string("DetectorInfoEditorBase::") + what + " >> values must be a list of numbers");
    return false;
}

// A list of (x, y, z) sequences into the caller-owned vectors of the
// two-dimensional geometry; false when an item is not three or more numbers.
static bool VelkarisDetListToPositions(PyObject* list, std::vector<std::vector<Double>*>& out) {
    if (!PySequence_Check(list)) return false;
    const Py_ssize_t n = PySequence_Size(list);
    if (n < 0) {
        PyErr_Clear();
        return false;
    }
    for (Py_ssize_t i = 0; i < n; ++i) {
        PyObject* item = PySequence_GetItem(list, i);
        PyObject* seq = item == NULL ? NULL : PySequence_Fast(item, "");
        Py_XDECREF(item);
        if (seq == NULL) {
            PyErr_Clear();
            return false;
        }
        const Py_ssize_t m = PySequence_Fast_GET_SIZE(seq);
        std::vector<Double>* v = new std::vector<Double>();
        out.push_back(v);
        Double d = 0.0;
        for (Py_ssize_t k = 0; k < m; ++k) {
            if (!CppToPython::ItemToDouble(PySequence_Fast_GET_ITEM(seq, k), d)) {
                Py_DECREF(seq);
                return false;
            }
            v->push_back(d);
        }
        Py_DECREF(seq);
        if (m < 3) return false;
    }
    return true;
}
%}


// Records: their lists are read as copies and set from Python lists.
%template(VecPairDouble) std::vector<std::pair<Double, Double> >;
%naturalvar VelkarisDetectorInfoInstInfo::SamplePosition;
%naturalvar VelkarisDetectorInfoTfp::TfpList;
%naturalvar VelkarisDetectorInfoPosiInfo::numAxis_list;
%naturalvar VelkarisDetectorInfoPosiInfo::position_list;
%naturalvar VelkarisDetectorInfoBankInfo::bankNameList;
%naturalvar VelkarisDetectorInfoBankInfo::bankConts;
%ignore VelkarisDetectorInfoInstInfo::operator=;
%ignore VelkarisDetectorInfoTfp::operator=;
%ignore VelkarisDetectorInfoTfpCalcParams::operator=;
%ignore VelkarisDetectorInfoPosiInfo::operator=;
%ignore VelkarisDetectorInfoBankInfo::operator=;
%immutable DetectorInfoTagDefineBase::DINFO;
%include "reduction/detector/DetectorInfoTagDefineBase.hh"
%include "reduction/detector/VelkarisDetectorInfoInstInfo.hh"
%include "reduction/detector/VelkarisDetectorInfoTfp.hh"
%include "reduction/detector/VelkarisDetectorInfoTfpCalcParams.hh"
%include "reduction/detector/VelkarisDetectorInfoPosiInfo.hh"
%include "reduction/detector/VelkarisDetectorInfoBankInfo.hh"

// The editor. List forms take Python lists; the vector forms stay in C++.
%ignore DetectorInfoEditorBase::SetTfpInfo(std::vector<UInt4>, std::vector<Double>, std::vector<Double>);
%ignore DetectorInfoEditorBase::DeleteTfpInfo(std::vector<UInt4>, bool);
%ignore DetectorInfoEditorBase::DeleteTfpInfo(std::vector<UInt4>);
%ignore DetectorInfoEditorBase::DeletePositionInfo(std::vector<UInt4>, bool);
%ignore DetectorInfoEditorBase::DeletePositionInfo(std::vector<UInt4>);
%ignore DetectorInfoEditorBase::Initialize;
%ignore DetectorInfoEditorNodrik::Initialize;
%ignore DetectorInfoEditorNodrik::CalcPixelSolidAngle;
%ignore DetectorInfoEditorNodrik::CrossVectorNorm;
%ignore DetectorInfoEditorReadout2d::Initialize;
%ignore DetectorInfoEditorReadout2d::CrossVectorNorm;
%ignore DetectorInfoEditorReadout2d::CalcReadout2dPixelPosition(UInt4, UInt4, UInt4, std::vector<std::vector<Double>*>*);
%ignore DetectorInfoEditorReadout2d::CalcReadout2dPixelSolidAngle(UInt4, UInt4, UInt4, std::vector<std::vector<Double>*>*);
%immutable DetectorInfoEditorBase::KEY_READ_XML;
%immutable DetectorInfoEditorBase::KEY_WRITE_XML;
VELKARIS_LENT_MEMBER(DetectorInfoEditorBase, TAG)
VELKARIS_LENT_MEMBER(DetectorInfoEditorBase, InstInfo)
VELKARIS_LENT_MEMBER(DetectorInfoEditorBase, TfpInfo)
VELKARIS_LENT_MEMBER(DetectorInfoEditorBase, TfpCalcParams)
VELKARIS_LENT_MEMBER(DetectorInfoEditorBase, PosiInfo)
VELKARIS_LENT_MEMBER(DetectorInfoEditorBase, BankInfo)
VELKARIS_LENT_MEMBER(DetectorInfoEditorBase, _parser)
VELKARIS_LENT_MEMBER(DetectorInfoEditorBase, _st)
VELKARIS_LENT_MEMBER(DetectorInfoEditorBase, _TimeFocParam)
VELKARIS_LENT_MEMBER(DetectorInfoEditorBase, _DetIdInBank)
VELKARIS_LENT_MEMBER(DetectorInfoEditorBase, _BankName)
VELKARIS_LENT_MEMBER(DetectorInfoEditorNodrik, detPositionInfoVect)
VELKARIS_LENT_MEMBER(DetectorInfoEditorReadout2d, detPositionInfoVect)
%template(VecVecDoublePtr) std::vector<std::vector<Double>*>;
%include "reduction/detector/DetectorInfoEditorBase.hh"
%include "reduction/detector/DetectorInfoEditorNodrik.hh"
%include "reduction/detector/DetectorInfoEditorReadout2d.hh"

%extend DetectorInfoEditorBase {
  bool SetTfpInfo(PyObject* pixIds, PyObject* firsts, PyObject* seconds) {
    std::vector<UInt4> ids;
    std::vector<Double> a, b;
    if (!VelkarisDetListToUInt4(pixIds, ids, "SetTfpInfo") || !VelkarisDetListToDouble(firsts, a, "SetTfpInfo") ||
        !VelkarisDetListToDouble(seconds, b, "SetTfpInfo"))
      return false;
    return $self->SetTfpInfo(ids, a, b);
  }
  bool DeleteTfpInfo(PyObject* pixIds, bool ignoreMissing = false) {
    std::vector<UInt4> ids;
    if (!VelkarisDetListToUInt4(pixIds, ids, "DeleteTfpInfo")) return false;
    return $self->DeleteTfpInfo(ids, ignoreMissing);
  }
  bool DeletePositionInfo(PyObject* detIds, bool ignoreMissing = false) {
    std::vector<UInt4> ids;
    if (!VelkarisDetListToUInt4(detIds, ids, "DeletePositionInfo")) return false;
    return $self->DeletePositionInfo(ids, ignoreMissing);
  }
}

// The two-dimensional geometry: the script gives sizes and gets a list of
// (x, y, z); its solid angles take such a list back.
%extend DetectorInfoEditorReadout2d {
  PyObject* CalcReadout2dPixelPosition(UInt4 det_id, UInt4 x_size, UInt4 y_size) {
    std::vector<std::vector<Double>*> pos;
    const bool ok = $self->CalcReadout2dPixelPosition(det_id, x_size, y_size, &pos);
    PyObject* out = PyList_New(0);
    for (size_t k = 0; ok && out != NULL && k < pos.size(); ++k) {
      const std::vector<Double>& r = *pos[k];
      PyObject* t = Py_BuildValue("(ddd)", r[0], r[1], r[2]);
      if (t == NULL || PyList_Append(out, t) != 0) {
        Py_XDECREF(t);
        Py_CLEAR(out);
        break;
      }
      Py_DECREF(t);
    }
    for (std::vector<Double>* r : pos) delete r;
    return out;
  }
  PyObject* CalcReadout2dPixelSolidAngle(UInt4 det_id, UInt4 x_size, UInt4 y_size, PyObject* positions) {
    std::vector<std::vector<Double>*> pos;
    const bool ok = VelkarisDetListToPositions(positions, pos);
    std::vector<Double> omega;
    if (ok) omega = $self->CalcReadout2dPixelSolidAngle(det_id, x_size, y_size, &pos);
    else VelkarisError("DetectorInfoEditorReadout2d::CalcReadout2dSolidAngle >> positions must be a list of (x, y, z)");
    for (std::vector<Double>* r : pos) delete r;
    return CppToPython::DoublesToList(omega.data(), omega.size());
  }
}

// ---- analysis-environment file -------------------------------------------------
%{
#include "reduction/detector/AnaEnvironPeriodInfo.hh"
#include "reduction/detector/VelkarisAnaEnvironReader.hh"
%}
%template(PairUInt4) std::pair<UInt4, UInt4>;
%naturalvar AnaEnvironPeriodInfo::Period;
%naturalvar AnaEnvironPeriodInfo::WiringInfoList;
%naturalvar AnaEnvironPeriodInfo::DetectorInfoList;
%naturalvar AnaEnvironPeriodInfo::MaskInfoList;
%include "reduction/detector/AnaEnvironPeriodInfo.hh"
%template(VecAnaEnvironPeriodInfo) std::vector<AnaEnvironPeriodInfo>;
%naturalvar VelkarisAnaEnvironReader::_FileHistory;
%ignore VelkarisAnaEnvironReader::Initialize;
%immutable VelkarisAnaEnvironReader::KEY_READ_XML;
%include "reduction/detector/VelkarisAnaEnvironReader.hh"

// ---- run-number facades ------------------------------------------------------------
%{
#include "reduction/detector/VelkarisDetectorInfoEditorTemplate.hh"
#include "reduction/detector/VelkarisDetectorInfoEditorBase.hh"
#include "reduction/detector/VelkarisDetectorInfoEditorNodrik.hh"
%}
// The wrapped editor is lent (PutDE and the member alike); it is replaced by
// the facade, never set from Python.
%immutable VelkarisDetectorInfoEditorTemplate::_DE;
%immutable VelkarisDetectorInfoEditorTemplate::_st;
%include "reduction/detector/VelkarisDetectorInfoEditorTemplate.hh"
%template(VelkarisDetectInfoEditBase) VelkarisDetectorInfoEditorTemplate<DetectorInfoEditorBase>;
%template(VelkarisDetectInfoEditNodrik) VelkarisDetectorInfoEditorTemplate<DetectorInfoEditorNodrik>;
%extend VelkarisDetectorInfoEditorTemplate<DetectorInfoEditorBase> {
%pythoncode %{
_DE = _velkaris_lent_member(_KoltaVelkaris.VelkarisDetectInfoEditBase__DE_get)
_st = _velkaris_lent_member(_KoltaVelkaris.VelkarisDetectInfoEditBase__st_get)
%}
}
%extend VelkarisDetectorInfoEditorTemplate<DetectorInfoEditorNodrik> {
%pythoncode %{
_DE = _velkaris_lent_member(_KoltaVelkaris.VelkarisDetectInfoEditNodrik__DE_get)
_st = _velkaris_lent_member(_KoltaVelkaris.VelkarisDetectInfoEditNodrik__st_get)
%}
}
// The derived facades add their constructors only.
%ignore VelkarisDetectorInfoEditorBase::Initialize;
%ignore VelkarisDetectorInfoEditorBase::_MessageTag;
%ignore VelkarisDetectorInfoEditorNodrik::Initialize;
%ignore VelkarisDetectorInfoEditorNodrik::_MessageTag;
%include "reduction/detector/VelkarisDetectorInfoEditorBase.hh"
%include "reduction/detector/VelkarisDetectorInfoEditorNodrik.hh"
