// The detector-efficiency correction with the reduction environment: finds
// the detector-information file in the instrument's and the installation's
// parameter folders (or through the analysis-environment file of a run), and
// the approximate efficiency file through the parameter-file search. The
// correction itself is the base's.
#ifndef VELKARIS_VELKARISDETECTOREFFICIENCYCORRECTION_HH
#define VELKARIS_VELKARISDETECTOREFFICIENCYCORRECTION_HH

#include "reduction/environment/VelkarisHeader.hh"

#include "facility/efficiency/YxaDetectorEfficiencyCorrection.hh"

#include <string>

class VelkarisDetectorEfficiencyCorrection : public YxaDetectorEfficiencyCorrection {
public:
    VelkarisDetectorEfficiencyCorrection();
    VelkarisDetectorEfficiencyCorrection(std::string _datFile);
    VelkarisDetectorEfficiencyCorrection(std::string _detInfo, std::string _detName);
    VelkarisDetectorEfficiencyCorrection(UInt4 _runNo, std::string _detName, UInt4 _modeNo = 0);
    ~VelkarisDetectorEfficiencyCorrection();

    bool Initialize(std::string _detInfo, std::string _detName);
    bool Initialize(UInt4 _runNo, std::string _detName, UInt4 _modeNo = 0);
    bool LoadDataFile(std::string _datFile, std::string additionalPath = "");

private:
    std::string _MessageTagVelkaris;
};

#endif
