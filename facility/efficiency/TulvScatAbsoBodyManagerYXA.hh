// Atomic cross sections from the text database (all_nist_data.dat), the two
// bodies of a text description file (a wall and what it holds), and the
// velocity rule that scales absorption as 1/v. The base of every body
// manager: subclasses replace the three readers. A manager serves one thread
// at a time (each lookup goes through its one-row table dataCS). Failures
// print a message and give the neutral value; nothing ends the process.
#ifndef YXA_TULVSCATABSOBODYMANAGERYXA_HH
#define YXA_TULVSCATABSOBODYMANAGERYXA_HH

#include "core/KoltaHeader.hh"
#include "core/ElementContainerArray.hh"
#include "facility/efficiency/ScatAbsoInfo.hh"

#include <string>
#include <vector>

class TulvScatAbsoBodyManagerYXA {
public:
    std::string atomic_datapath;
    // One row (reference velocity in m/s, value in barns) during a lookup.
    std::vector<std::vector<Double>> dataCS;

protected:
    Double epsilon;
    Double epsilonRatio;
    Double _CohCSF;
    Double _IncCSF;
    Double _AbsCSF;
    std::vector<Double> _QDepCohCSFq;
    std::vector<Double> _QDepCohCSF;

    // The row of dataCS for the kind named in typeCS ("_t", "_a", ...);
    // false with "error exit" when it names none.
    bool _FillDataCS(Double velocity, const std::string& typeCS, Double vref, Double coh, Double inc,
                     Double sca, Double abs);
    void _EnsureDataCS();

public:
    TulvScatAbsoBodyManagerYXA();
    TulvScatAbsoBodyManagerYXA(std::string path);
    virtual Double GetAtomicWeight(std::string atomname);
    virtual ~TulvScatAbsoBodyManagerYXA();
    virtual void SetInfoData(std::string filename, ScatAbsoInfo* wallInfo, ScatAbsoInfo* bodyInfo);
    virtual void SetSigmaDataNIST(Double velocity, std::string atomname, std::string typeCS);

    bool SetDataBaseFile(std::string filepath);
    void SetAtomicDataFile(std::string filepath);
    bool SearchDataBase();
    bool isFoundAtomicDataFile() { return !atomic_datapath.empty(); }
    bool isReady() { return !atomic_datapath.empty(); }

    // Cross sections in m^2; energies in J, velocities in m/s. state is one
    // of 'a', 's', 't', 'c', 'i'.
    Double GetAtomSigmaFromVelocityRule(std::string atomname, Char state, Double velocity);
    void GetSigmaFromVelocityRule(ScatAbsoInfo* wInfo, ScatAbsoInfo* bInfo, Double energy, Double* sigmaBA,
                                  Double* sigmaWA, Double* sigmaWS);
    Double ReturnSigmaFromVelocityRule(ScatAbsoInfo* info, Double energy, Char state);
    void DeleteXsDataObject();

    void SetSigmaCoefficient(Double coh, Double inc, Double abs);
    void SetSigmaCoefficient(ElementContainerArray& eca, Double inc, Double abs);
    void SetQForSigmaCoefficient(Double q);
    Double GetQDepCohCSF(Double q);
    std::vector<Double> GetQDepCohCSF() { return _QDepCohCSF; }
    std::vector<Double> GetQDepCohCSFq() { return _QDepCohCSFq; }
    Double GetCohCSF() { return _CohCSF; }
    Double GetIncCSF() { return _IncCSF; }
    Double GetAbsCSF() { return _AbsCSF; }
    bool SigmaCoefficientIsReady();
    // Linear interpolation through (x, y) at q. 0 for an empty x; NaN
    // outside [x front, x back], with fewer than two strictly rising x, or
    // fewer y than x.
    Double LinearInterpolation(std::vector<Double> x, std::vector<Double> y, Double q);

    Double GetIntegThresholdValue() { return epsilon; }
    Double GetIntegThresholdRatio() { return epsilonRatio; }
    void SetIntegThresholdValue(Double a) { epsilon = a; }
    void SetIntegThresholdRatio(Double a) { epsilonRatio = a; }
};

#endif
