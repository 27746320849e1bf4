// Reference secondary flight path and angle used to time-focus
// position-sensitive detectors. A plain record.
#ifndef VELKARIS_VELKARISDETECTORINFOTFPCALCPARAMS_HH
#define VELKARIS_VELKARISDETECTORINFOTFPCALCPARAMS_HH

#include "reduction/environment/VelkarisHeader.hh"

class VelkarisDetectorInfoTfpCalcParams {
public:
    VelkarisDetectorInfoTfpCalcParams() : Psd_ref_L2(0.0), Psd_ref_Theta(0.0) {}
    VelkarisDetectorInfoTfpCalcParams(const VelkarisDetectorInfoTfpCalcParams& obj)
        : Psd_ref_L2(obj.Psd_ref_L2), Psd_ref_Theta(obj.Psd_ref_Theta) {}
    VelkarisDetectorInfoTfpCalcParams& operator=(const VelkarisDetectorInfoTfpCalcParams& obj) = default;
    ~VelkarisDetectorInfoTfpCalcParams() {}

    Double Psd_ref_L2;
    Double Psd_ref_Theta;
};

#endif
