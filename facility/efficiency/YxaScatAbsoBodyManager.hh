// Body manager fed by two XML documents: the cross-section database
// (NistXsectData.xml) and the detector-structure section of a
// detector-information file, which describes the wall and the gas of one kind
// of tube. Cross sections of the atoms met are cached in the _Xtable_* lists.
// On top sit the gas-tube efficiency model and the chemical-formula tools.
// The manager owns its XML store; it serves one thread at a time.
#ifndef YXA_YXASCATABSOBODYMANAGER_HH
#define YXA_YXASCATABSOBODYMANAGER_HH

#include "facility/efficiency/TulvScatAbsoBodyManagerYXA.hh"

#include <string>
#include <utility>
#include <vector>

class BoostXmlParser;

class YxaScatAbsoBodyManager : public TulvScatAbsoBodyManagerYXA {
protected:
    std::string _MessageTag;
    BoostXmlParser* _parser;
    std::string _detectorStructureInfo;
    bool _isDefaultNistData;

    // Leading mass number and symbol of an atom name: 10B -> (10, "B").
    static void _SplitAtomName(const std::string& atomname, UInt4& massNumber, std::string& symbol);
    // Path of the atom's element, and of its isotope when it is one.
    std::string _AtomPath(const std::string& atomname, bool withIsotope);
    void _Say(const std::string& text);

public:
    ScatAbsoInfo wallInfo;
    ScatAbsoInfo detectorInfo;
    std::vector<std::string> _Xtable_name;
    std::vector<Double> _Xtable_velocity;
    std::vector<Double> _Xtable_cohCS;
    std::vector<Double> _Xtable_incCS;
    std::vector<Double> _Xtable_scaCS;
    std::vector<Double> _Xtable_absCS;
    bool Status;
    std::string _XML_NAME_NISTDATA;
    bool isDebug;

    static const std::string KEY_NISTDATA;
    static const std::string KEY_DETDATA;

    YxaScatAbsoBodyManager();
    YxaScatAbsoBodyManager(std::string _detectInfoPath, std::string _nistDataPath = "");
    virtual ~YxaScatAbsoBodyManager();
    YxaScatAbsoBodyManager(const YxaScatAbsoBodyManager&) = delete;
    YxaScatAbsoBodyManager& operator=(const YxaScatAbsoBodyManager&) = delete;

    bool Initialize();
    bool SetXmlInfoFile(std::string detectorInfoPath, std::string _nistDataPath = "");
    bool SetNistXmlFile(std::string _nistDataPath);
    bool SetDetectorInfoFile(std::string detectorInfoPath);
    bool _SetDefaultNistData();
    // Reads one detector structure (the first for an empty name) into
    // wallInfo and detectorInfo, which are reset first, and computes their
    // number densities.
    bool SetDetName(std::string det_name = "");
    std::string PutDetectorStructureInfo() { return _detectorStructureInfo; }

    virtual void SetInfoData(std::string det_name, ScatAbsoInfo* wallInfo, ScatAbsoInfo* bodyInfo);
    virtual Double GetAtomicWeight(std::string atomname);
    virtual void SetSigmaDataNIST(Double velocity, std::string atomname, std::string typeCS);
    bool AddSigmaToXtable(std::string atomname);
    void DumpXtable();
    // Cross section in m^2 at an energy in meV or a wavelength in Angstrom;
    // the first character of xstype is the kind ('a', 's', 't', 'c', 'i').
    Double GetAtomSigmaWithEnergy(std::string atomname, std::string xstype, Double energy);
    Double GetAtomSigmaWithLambda(std::string atomname, std::string xstype, Double lambda);
    void SetDebugMode(bool _isDebug = true) { isDebug = _isDebug; }

    // Gas-tube efficiency: energies in meV (GetEfficiency) or J (GetSigmas),
    // angles in degrees, except theta of the integrand in radians.
    Double GetEfficiency(Double eneNeutron, Double thetaDetector);
    void GetSigmas(Double energy, Double* sigmaDA, Double* sigmaWA, Double* sigmaWS);
    Double CalcEfficiencyDetector(Double thetaDetector, Double sigmaDA, Double sigmaWS, Double sigmaWA);
    Double ReturnAbsorptionByDetector(Double x, Double theta, Double sigmaDA, Double sigmaWS, Double sigmaWA,
                                      Double radiusDetector, Double radiusInnerDetector, Double radiusWall,
                                      Double n3He, Double nwall, Double T);
    // Integrand evaluations made by this manager's efficiency calls.
    UInt8 PutNumOfIntegrandCalls() { return _integrandCalls; }

    // Chemical formulas written as atom groups joined by "-" (Al2-O3).
    bool _Transform(std::string form, std::vector<std::pair<std::string, Double>>& parts);
    bool _GetAtomInfo(std::string atomname, std::vector<Double>& info);
    Double GetMolecularWeight(std::string form);
    Double GetTotalXsectAve(std::string form);
    Double GetNumberDensity(std::string form, Double dencity);

private:
    UInt8 _integrandCalls;
};

#endif
