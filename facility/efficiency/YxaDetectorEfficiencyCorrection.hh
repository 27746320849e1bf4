// Divides the intensities of a matrix in energy transfer by the efficiency of
// its gas detector tubes at each bin's final energy and the pixel's angle to
// the plane across the tube axis. The efficiency comes from a table (the
// EffiApproxBox, read from an approximate efficiency file) or from the tube
// model, with one body manager per worker thread. The object owns its body
// managers, its table and its string tool; matrices stay the caller's.
// No virtual functions: derived classes use the members directly.
#ifndef YXA_YXADETECTOREFFICIENCYCORRECTION_HH
#define YXA_YXADETECTOREFFICIENCYCORRECTION_HH

#include "core/KoltaHeader.hh"
#include "core/ElementContainerMatrix.hh"
#include "core/StringTools.hh"
#include "facility/efficiency/YxaScatAbsoBodyManager.hh"

#include <string>
#include <vector>

class YxaDetectorEfficiencyCorrection {
protected:
    UInt4 _NumOfMulTh;
    std::vector<std::string> _XmlPathList;
    std::string _MessageTag;
    std::string _DetName;
    StringTools* _st;
    std::vector<YxaScatAbsoBodyManager*>* _MNG;
    // Row i: wavelength _EffiApproxLambdaOrigin + i * _EffiApproxLambdaStep
    // (from the highest energy down); column j: angle _EffiApproxThetaOrigin
    // + j * _EffiApproxThetaStep.
    std::vector<std::vector<Double>>* _EffiApproxBox;
    UInt4 _EffiApproxBoxRowNum;
    UInt4 _EffiApproxBoxColNum;
    Double _EffiApproxLambdaOrigin;
    Double _EffiApproxLambdaStep;
    Double _EffiApproxThetaOrigin;
    Double _EffiApproxThetaStep;

    void _ClearApproxBox();
    // Table value at wavelength lambda and angle position v (in columns)
    // without messages: code 0, or -1 (Ef out of range), -2 (theta out of
    // range), -100 (an unfilled cell is used).
    Double _ApproxVal(Double lambda, Double v, Int4& code) const;
    Double _ApproxValReported(Double Ef, Double lambda, Double theta, Double v) const;
    void _CorrectMatrix(ElementContainerMatrix* ecm, bool replace);

public:
    YxaDetectorEfficiencyCorrection();
    YxaDetectorEfficiencyCorrection(std::string detInfo, std::string detName, std::string xsecFile = "",
                                    std::string searchDir = "");
    YxaDetectorEfficiencyCorrection(std::string approxDataFile);
    ~YxaDetectorEfficiencyCorrection();
    YxaDetectorEfficiencyCorrection(const YxaDetectorEfficiencyCorrection&) = delete;
    YxaDetectorEfficiencyCorrection& operator=(const YxaDetectorEfficiencyCorrection&) = delete;

    bool Initialize();
    bool Initialize(std::string detInfo, std::string detName, std::string xsecFile = "");
    void SetXmlPath(std::string path);
    void SetXmlPath(std::vector<std::string> paths);
    void AddXmlPath(std::string path);
    void ClearMNG();

    Double GetEfficiency(Double Ef, Double theta);
    Double GetEfficiencyApproximateVal(Double Ef, Double theta);
    Double EToLambda(Double E) const;
    Double LambdaToE(Double lambda) const;

    // Bins without a usable efficiency keep their intensity and are masked
    // (negative error); errors are otherwise left as they are.
    void Execute(ElementContainerMatrix* ecm);
    void ReplaceWithEfficiency(ElementContainerMatrix* ecm);

    // Approximate efficiency file: grid evenly spaced in wavelength between
    // Ef_max and Ef_min (meV) and in angle (degrees).
    bool MakeApproximateData(std::string path, Double Ef_min, Double Ef_max, UInt4 Ef_num, Double th_min,
                             Double th_max, UInt4 th_num);
    bool LoadApproximateData(std::string path);
    std::vector<Double> PutApproximateDataRange(std::string path = "");
};

#endif
