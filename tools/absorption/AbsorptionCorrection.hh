// Absorption of a hollow cylindrical sample in a hollow cylindrical container
// (concentric vertical cylinders, beam horizontal and perpendicular to the
// axis): the four Paalman-Pings factors by the midpoint rule on polar grids,
// and the correction of energy-transfer spectra, arrays and matrices by them.
//
// The object owns its element table and its two look-up tables (about 820 kB,
// so keep one object and reuse it). Containers passed to Correct stay the
// caller's: they are corrected in place and the same pointer comes back, or
// null when nothing was changed. Every composition entry and setter makes the
// factors be computed afresh at the next need.
//
// Radii and densities carry no unit, only a consistent pair works: densities
// in kg/m^3 with radii in mm, or g/cm^3 with radii in micrometres (density /
// mass * barn * 6.022141e-5 is then a reciprocal length in the radii's unit).
// The matrix forms run each detector array in an OpenMP team of the runtime's
// default size; everything else runs in the caller's thread.
#ifndef WEXATOOLS_ABSORPTIONCORRECTION_HH
#define WEXATOOLS_ABSORPTIONCORRECTION_HH

#include "core/ElementContainer.hh"
#include "core/ElementContainerMatrix.hh"
#include "core/KoltaTypes.hh"
#include "tools/absorption/AtomicNeutronInfo.hh"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#ifndef PyObject_HEAD
struct _object;
typedef _object PyObject;
#endif

class AbsorptionCorrection {
public:
    AbsorptionCorrection();

    // Composition: weight or mol percent of each constituent; the first entry
    // fixes the unit of that body.
    bool AddCellElementInfoWeight(std::string symbol, double weight);
    bool AddCellElementInfoMol(std::string symbol, double mol);
    bool AddSampleElementInfoWeight(std::string symbol, double weight);
    bool AddSampleElementInfoMol(std::string symbol, double mol);

    // Geometry and grids, stored as given; the checks report bad values when
    // factors are requested.
    void SetCellRLarge(double r);
    void SetCellRSmalle(double r);
    void SetCellDensity(double d);
    void SetSampleRLarge(double r);
    void SetSampleRSmalle(double r);
    void SetSampleDensity(double d);
    void SetCellDivR(unsigned int n);
    void SetCellDivAlpha(unsigned int n);
    void SetSampleDivR(unsigned int n);
    void SetSampleDivAlpha(unsigned int n);

    // Macroscopic factors of both bodies; the getters compute them afresh.
    void CalcFct();
    double GetSampleSctFct();
    double GetSampleAbsFctCoef();
    double GetCellSctFct();
    double GetCellAbsFctCoef();

    // Factors for one direction (radians) and (Ei, Ef) pairs in meV; empty on
    // failure. The lists are read only.
    std::vector<Double> GetAS(double theta, double psi, std::vector<Double>& Ei, std::vector<Double>& Ef,
                              bool withCell);
    std::vector<Double> GetAC(double theta, double psi, std::vector<Double>& Ei, std::vector<Double>& Ef,
                              bool withSample);
    std::vector<Double> GetASS(double theta, double psi, double Ei, std::vector<Double>& Ef);
    std::vector<Double> GetASSC(double theta, double psi, double Ei, std::vector<Double>& Ef);
    std::vector<Double> GetACSC(double theta, double psi, double Ei, std::vector<Double>& Ef);
    std::vector<Double> GetACC(double theta, double psi, double Ei, std::vector<Double>& Ef);
    std::vector<Double> GetASS(double theta, double psi, double Ei, PyObject* Ef);
    std::vector<Double> GetASSC(double theta, double psi, double Ei, PyObject* Ef);
    std::vector<Double> GetACSC(double theta, double psi, double Ei, PyObject* Ef);
    std::vector<Double> GetACC(double theta, double psi, double Ei, PyObject* Ef);

    double Fexp(double x) const;

    // Correction of energy-transfer histograms; the container data are read
    // only. Null (nothing changed) when a spectrum cannot be corrected.
    ElementContainer* Correct(ElementContainer* ec, double Ei);
    ElementContainer* Correct(ElementContainer* sample, ElementContainer* cell, double Ei);
    ElementContainerMatrix* Correct(ElementContainerMatrix* ecm);
    ElementContainerMatrix* Correct(ElementContainerMatrix* sample, ElementContainerMatrix* cell);

    void InitialAtoms();
    bool AddElementInfo(std::string symbol, double amount, std::vector<std::string>& names,
                        std::vector<Double>& amounts);
    bool CheckParams();
    bool CheckParamsSample();

    // The element table, for inspection.
    const std::map<std::string, AtomicNeutronInfo>& PutAtoms() const { return _atoms; }
    // Exp(-x) at the midpoints of the steps of 0.0001 from 0 to 10.
    static constexpr unsigned kExpTableSize = 100000;
    double PutExpTable(unsigned i) const { return i < kExpTableSize ? _expTable[i] : 0.0; }

private:
    struct Body {
        int unit = 0;  // 0 unset, 1 weight percent, 2 mol percent
        std::vector<std::string> names;
        std::vector<Double> amounts;
    };
    bool _AddComposition(Body& body, bool weight, const std::string& symbol, double amount, const char* who);
    void _CalcBody(const Body& body, double density, double& sct, double& absCoef, const char* who);
    std::vector<Double> _Integrate(double theta, double psi, const std::vector<Double>& Ei,
                                   const std::vector<Double>& Ef, bool sampleBody, bool withOther) const;
    bool _FiniteFactors(bool sample, bool cell) const;
    bool _CorrectableSpectrum(ElementContainer* ec, ElementContainer* cell);
    ElementContainer* _CorrectOne(ElementContainer* ec, double Ei, std::size_t& masked);
    ElementContainer* _CorrectPair(ElementContainer* sample, ElementContainer* cell, double Ei, std::size_t& masked);
    std::vector<Double> _EnergyLists(const std::vector<Double>& x, double Ei, std::vector<Double>& eiList) const;

    std::map<std::string, AtomicNeutronInfo> _atoms;
    Body _cell;
    double CellRLarge, CellRSmall, CellDensity, CellSctFct, CellAbsFctCoef;
    Body _sample;
    double SampleRLarge, SampleRSmall, SampleDensity, SampleSctFct, SampleAbsFctCoef;
    unsigned int CellDivR, CellDivAlpha, SampleDivR, SampleDivAlpha;
    bool _factorsReady;
    std::vector<std::uint64_t> _mantissas;
    std::vector<Double> _expTable;
};

#endif
