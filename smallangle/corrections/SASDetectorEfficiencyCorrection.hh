// Corrects the intensities of one bank of a small-angle matrix with the
// detector-structure efficiency of the facility correction it derives from:
// from its approximate table (rows by wavelength, columns by angle) where
// that has a value, else from the tube model of the calling thread's body
// manager. The detector-information file can be found from a run number.
// Errors are left as they are; bins with no efficiency are masked.
#ifndef SANSRED_SASDETECTOREFFICIENCYCORRECTION_HH
#define SANSRED_SASDETECTOREFFICIENCYCORRECTION_HH

#include "core/ElementContainerMatrix.hh"
#include "facility/efficiency/YxaDetectorEfficiencyCorrection.hh"

#include <string>

class SASDetectorEfficiencyCorrection : public YxaDetectorEfficiencyCorrection {
public:
    SASDetectorEfficiencyCorrection();
    SASDetectorEfficiencyCorrection(std::string detInfo, std::string xsecFile);
    SASDetectorEfficiencyCorrection(UInt4 runNo, std::string xsecFile, UInt4 mode = 0);
    SASDetectorEfficiencyCorrection(std::string approxFile);
    ~SASDetectorEfficiencyCorrection();

    bool Initialize(std::string detInfo, std::string xsecFile);
    bool Initialize(UInt4 runNo, std::string xsecFile, UInt4 mode = 0);
    bool LoadDataFile(std::string fileName, std::string folder = "");
    void Execute(ElementContainerMatrix* ecm, UInt4 bankId);
    Double GetEfficiencyApproximateVal(Double lambda, Double theta);

    std::vector<std::string> PutXmlPath() const { return _XmlPathList; }
    UInt4 PutNumOfBodyManagers() const { return _MNG == NULL ? 0 : static_cast<UInt4>(_MNG->size()); }

private:
    std::string _SASMessageTag;
    UInt4 _SASNumOfMulTh;
};

#endif
