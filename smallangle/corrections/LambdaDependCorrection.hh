// Divides, in place, the spectra of each bank of a small-angle matrix by a
// wavelength factor of that bank: a straight line A + B lambda, or a curve
// from a text file interpolated linearly. Banks are named through a fixed
// table indexed by the arrays' "BANKID"; "SM" names SMBL16 and SMBL14
// together, "ALL" every bank. The target is the caller's.
#ifndef SANSRED_LAMBDADEPENDCORRECTION_HH
#define SANSRED_LAMBDADEPENDCORRECTION_HH

#include "core/ElementContainerMatrix.hh"
#include "core/ManipulatorBase.hh"

#include <istream>
#include <map>
#include <string>
#include <utility>
#include <vector>

class LambdaDependCorrection : public ManipulatorBase<ElementContainerMatrix> {
public:
    static const std::string DEP_GIVENCURVE;
    static const std::string DEP_SINGLELINE;

    LambdaDependCorrection(ElementContainerMatrix* ecm = NULL);
    ~LambdaDependCorrection();

    bool CheckBankName(std::string name);
    std::vector<std::string> PutPresetBankName() const { return _BankNames; }
    bool SetCurveTextDep(std::string bankName, std::string path);
    bool SetSingleLineDep(std::string bankName, std::string params);
    void ClearParams(std::string bankName = "ALL");
    bool Execute(ElementContainerMatrix* ecm = NULL);

    Double _calFact(double x1, double y1, double x2, double y2, double x) const;

    // The stored (type, values) of a bank; ("", []) when it has none.
    std::pair<std::string, std::vector<Double> > PutParams(std::string bankName) const;

    // Curve points, flattened x0, y0, x1, y1, ...; false with a reason when
    // the stream gives fewer than two points or x does not rise.
    static bool ReadCurve(std::istream& in, std::vector<Double>& flat, std::string& reason);

private:
    std::string _MessageTag;
    std::vector<std::string> _BankNames;
    std::map<std::string, std::pair<std::string, std::vector<Double> > > _Params;
    bool _Debug;

    void _addToParams(const std::string& name, const std::string& type, const std::vector<Double>& values);
};

#endif
