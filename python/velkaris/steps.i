// ---- reduction steps and corrections -----------------------------------------
%{
// The derived classes of the imported operation bases are named in the casts
// SWIG writes for them.
#include "core/ElementContainerAppendError.hh"
#include "reduction/steps/VelkarisCheckDataProcess.hh"
#include "reduction/steps/VelkarisReductionCommon.hh"
#include "reduction/steps/VelkarisReductionInEla.hh"
#include "reduction/steps/VelkarisSetMask.hh"
#include "reduction/steps/TofToEnergyTransfer.hh"
#include "reduction/steps/TofToEnergyChoppers.hh"
#include "reduction/steps/HistogramBinToPoint.hh"
#include "reduction/steps/VelkarisSubtractDarkBackground.hh"
#include "reduction/steps/VanadiumToolsChoppers.hh"

// Bin edges from any sequence of numbers (list, tuple, VecDouble, numpy
// array); anything else raises TypeError instead of meaning "no re-binning".
static bool VelkarisStepsToBins(PyObject* seq, std::vector<Double>& out) {
    PyObject* fast = PySequence_Fast(seq, "new_bin must be a sequence of numbers");
    if (fast == NULL) return false;
    const Py_ssize_t n = PySequence_Fast_GET_SIZE(fast);
    out.resize(static_cast<size_t>(n));
    for (Py_ssize_t i = 0; i < n; ++i) {
        const double v = PyFloat_AsDouble(PySequence_Fast_GET_ITEM(fast, i));
        if (v == -1.0 && PyErr_Occurred()) {
            Py_DECREF(fast);
            PyErr_SetString(PyExc_TypeError, "new_bin must be a sequence of numbers");
            return false;
        }
        out[static_cast<size_t>(i)] = v;
    }
    Py_DECREF(fast);
    return true;
}
%}


// The record's header-level helpers stay in C++; scripts use the nine
// container-level forms.
%ignore VelkarisCheckDataProcess::_CheckProcess;
%ignore VelkarisCheckDataProcess::_AddProcess;
%ignore VelkarisCheckDataProcess::_RemoveProcess;
%include "reduction/steps/VelkarisCheckDataProcess.hh"

%ignore VelkarisReductionCommon::Initialize;
%ignore VelkarisReductionCommon::SetPositionDeviationForCalcPhi;
%ignore VelkarisReductionCommon::_MessageTagCommon;
KOLTA_KEEPS(VelkarisReductionCommon::VelkarisReductionCommon, target)
%include "reduction/steps/VelkarisReductionCommon.hh"

%ignore VelkarisReductionInEla::_MessageTag;
KOLTA_KEEPS(VelkarisReductionInEla::VelkarisReductionInEla, target)
%include "reduction/steps/VelkarisReductionInEla.hh"

// The list of the text mask comes back as a Python list.
%ignore VelkarisSetMask::PutListOfTxtMask(std::vector<std::vector<std::vector<Double>*>*>*);
KOLTA_KEEPS(VelkarisSetMask::VelkarisSetMask, target)
%include "reduction/steps/VelkarisSetMask.hh"

// The conversions take their bin edges as VecDouble or as any sequence.
%ignore TofToEnergyTransfer::Tof2EnergyTransferBase;
%ignore TofToEnergyTransfer::Binning;
%include "reduction/steps/TofToEnergyTransfer.hh"
%extend TofToEnergyTransfer {
    PyObject* Tof2EnergyTransfer(Double Tof_offset, PyObject* new_bin) {
        std::vector<Double> bins;
        if (!VelkarisStepsToBins(new_bin, bins)) return NULL;
        return PyBool_FromLong($self->Tof2EnergyTransfer(Tof_offset, bins));
    }
    PyObject* Tof2EnergyTransfer(Double L1, Double Tof_offset, PyObject* new_bin) {
        std::vector<Double> bins;
        if (!VelkarisStepsToBins(new_bin, bins)) return NULL;
        return PyBool_FromLong($self->Tof2EnergyTransfer(L1, Tof_offset, bins));
    }
}

%ignore TofToEnergyChoppers::TofToEnergyBase;
%include "reduction/steps/TofToEnergyChoppers.hh"
%extend TofToEnergyChoppers {
    PyObject* TofToEnergy(Double Tof_offset, PyObject* new_bin) {
        std::vector<Double> bins;
        if (!VelkarisStepsToBins(new_bin, bins)) return NULL;
        return PyBool_FromLong($self->TofToEnergy(Tof_offset, bins));
    }
    PyObject* TofToEnergy(Double L1, Double Tof_offset, PyObject* new_bin) {
        std::vector<Double> bins;
        if (!VelkarisStepsToBins(new_bin, bins)) return NULL;
        return PyBool_FromLong($self->TofToEnergy(L1, Tof_offset, bins));
    }
}

KOLTA_KEEPS(HistogramBinToPoint::HistogramBinToPoint, target)
%include "reduction/steps/HistogramBinToPoint.hh"

%include "reduction/steps/VelkarisSubtractDarkBackground.hh"

// Mismatches between data and vanadium data raise RuntimeError with the
// reason (the module's exception guard).
%include "reduction/steps/VanadiumToolsChoppers.hh"

// The efficiency correction with the reduction environment; the correction
// itself, the table file and the search folders come from the base's proxy.
%{
#include "reduction/steps/VelkarisDetectorEfficiencyCorrection.hh"
%}
%include "reduction/steps/VelkarisDetectorEfficiencyCorrection.hh"
// ---- weighted container arithmetic, NXSPE and container text files ----------
%{
#include "reduction/steps/VelkarisCalcContainers.hh"
%}
%include "reduction/steps/VelkarisCalcContainers.hh"
%{
#include "reduction/steps/VelkarisContainerTextConverter.hh"
%}
// The file handles of the block writers stay in C++.
%ignore VelkarisContainerTextConverter::_SaveEC;
%ignore VelkarisContainerTextConverter::_SaveECA;
%ignore VelkarisContainerTextConverter::_SaveECM;
// A target set by the constructor or SetTarget stays alive with the converter.
KOLTA_KEEPS(VelkarisContainerTextConverter::VelkarisContainerTextConverter, target)
KOLTA_KEEPS(VelkarisContainerTextConverter::SetTarget, target)
%include "reduction/steps/VelkarisContainerTextConverter.hh"
%{
#include "reduction/steps/NxspeFileIO.hh"
%}
// The matrix given to SetData stays alive with the object.
KOLTA_KEEPS(NxspeFileIO::SetData, target)
%include "reduction/steps/NxspeFileIO.hh"
