/*
 * Computes how much of the scattering from a solid or hollow cylindrical sample, and from the
 * container around it, survives absorption, and corrects measured spectra with these factors.
 * Compositions and densities become attenuation coefficients in CalcFct; GetAS and GetAC check the
 * geometry and hand over to _Integrate, which averages exp(-path times coefficient) over a polar
 * grid. The Correct methods divide a spectrum by the factors and, given a container spectrum,
 * subtract its share. Setters mark the coefficients stale through _factorsReady, and the next
 * integral recalculates them. The matrix versions finish the checks and this calculation before
 * starting threads, because both can write to members.
 */
#include "tools/absorption/AbsorptionCorrection.hh"

#include "core/CppToPython.hh"
#include "core/ElementContainerArray.hh"
#include "core/KoltaHeader.hh"
#include "tools/absorption/AbsorptionFexp.hh"
#include "tools/absorption/ElementTableData.hh"
#include "tools/utility/WexaSpectrumTools.hh"

#include <omp.h>

#include <cmath>
#include <iostream>
#include <limits>

using wexatools::FirstOfDoubleVector;
using wexatools::kScalingKey;
using wexatools::MaskedError;

namespace {

// This factor turns density times cross section over atomic mass into attenuation per unit length.
// Density and radii must therefore be given in the units it assumes, since no other conversion is
// made.
const double kAvogadroBarn = 6.022141e-5;
// Scales the tabulated absorption by about 5.03 to its value at energy 1. _Integrate then divides
// by the square root of the energy to reach the value at each energy.
const double kAbsToOneMeV = 2200.0 / 437.3905;
const double kTwoPi = 6.28318530717958;
const double kPi = 3.14159265358979;
// With a step of 0.0001, the range up to 10 takes 100000 table entries. The step is used both to
// fill the table and to look it up, so the two stay in agreement.
const double kTableStep = 0.0001;
const double kTableEnd = 10.0;

// Half chord of the circle of radius R at distance d from the axis.
inline double HalfChord(double R, double d) { return std::sqrt(R * R - d * d); }

// Exp(-x) is drawn from the table up to this exponent; a term beyond it is
// below exp(-10) of its weight.
const double kTableTail = 4.5399929762484854e-05;  // exp(-10)
// A pair whose dropped weight could move its factor by more than this
// fraction is summed again relative to its largest term. The table's own
// half step is 5e-5 of each term, so ordinary samples keep the plain sum.
const double kLostTolerance = 1.0e-5;

// Path lengths and weight of one grid point.
struct GridPoint {
    // w is the point's share of the scattering area. The s lengths run through the sample and the
    // c lengths through the container, before (In) and after (Out) scattering; the Out lengths
    // already include the tilt out of the plane.
    double w, sIn, cIn, cOut, sOut;
};

// The attenuation exponent of one point and pair: the four
// path-times-coefficient terms in a fixed order. The bodies that the factor
// leaves out are compiled away rather than multiplied by zero, so that an
// infinite coefficient of an absent body cannot turn X into NaN.
template <bool kSampleIn, bool kCell>
inline double Exponent(const GridPoint& g, double musIn, double mucIn, double mucOut, double musOut) {
    double X = 0.0;
    if (kSampleIn) X = g.sIn * musIn;
    // Without the sample the sum starts from the container's own term, and the sample coefficients
    // are never read.
    if (kCell) X = (kSampleIn ? X + g.cIn * mucIn : g.cIn * mucIn) + g.cOut * mucOut;
    if (kSampleIn) X = X + g.sOut * musOut;
    return X;
}

// Truncation picks the bin, and the table holds exp at the middle of the bin: X = 0.00025 gives q
// = 2.5, entry 2, which is exp(-0.00025). Negative X, which rounding of a zero path can give, and
// NaN go to entry 0. Callers keep X below 10, so the cast cannot overflow.
inline std::size_t TableIndex(double X) {
    const double q = X / kTableStep;
    const std::size_t i = q > 0.0 ? static_cast<std::size_t>(q) : 0;
    return i < AbsorptionCorrection::kExpTableSize ? i : AbsorptionCorrection::kExpTableSize - 1;
}

// Weighted exp(-X) of one grid point added to every pair; the weight of the
// terms dropped beyond the table (or not a number) goes to lost.
template <bool kSampleIn, bool kCell>
inline void AccumulatePoint(const GridPoint& g, const double* musIn, const double* mucIn, const double* mucOut,
                            const double* musOut, std::size_t n, const double* table, double* result,
                            double* lost) {
    for (std::size_t k = 0; k < n; ++k) {
        const double X = Exponent<kSampleIn, kCell>(g, musIn[k], mucIn[k], mucOut[k], musOut[k]);
        // The test must stay in this form: NaN fails it and is counted as lost, whereas a test for
        // X >= kTableEnd would send NaN to the table.
        if (X < kTableEnd)
            result[k] += g.w * table[TableIndex(X)];
        else
            lost[k] += g.w;
    }
}

// The pairs summed over every grid point that forEachPoint visits. A pair
// whose terms fell beyond the table with enough weight to matter (a body that
// absorbs nearly everything) is summed again relative to its smallest
// exponent: terms within 10 of it are kept and the sum is scaled by exp of
// that exponent, so the least attenuated points still carry the factor. The
// grid is walked again only for such pairs, and nothing is stored per point.
template <bool kSampleIn, bool kCell, class ForEachPoint>
void IntegratePairs(const ForEachPoint& forEachPoint, const double* musIn, const double* mucIn, const double* mucOut,
                    const double* musOut, std::size_t n, const double* table, double* result) {
    // result must come in as zeros, because the first walk adds to it. lost collects, for each
    // pair, the weight of the points that the table did not cover.
    std::vector<double> lost(n, 0.0);
    forEachPoint([&](const GridPoint& g) {
        AccumulatePoint<kSampleIn, kCell>(g, musIn, mucIn, mucOut, musOut, n, table, result, lost.data());
    });
    std::vector<std::size_t> again;
    // A dropped term is at most exp(-10) of its weight, so lost times kTableTail bounds what is
    // missing. With lost 0.1 and result 0.5 the bound 4.5e-6 is below 5e-6 and the plain sum
    // stands; with result 0 a pair with lost weight is repeated.
    for (std::size_t k = 0; k < n; ++k)
        if (lost[k] * kTableTail > kLostTolerance * result[k]) again.push_back(k);
    if (again.empty()) return;
    const std::size_t m = again.size();
    std::vector<double> xmin(m, std::numeric_limits<double>::infinity()), sum(m, 0.0);
    forEachPoint([&](const GridPoint& g) {
        for (std::size_t i = 0; i < m; ++i) {
            const std::size_t k = again[i];
            const double X = Exponent<kSampleIn, kCell>(g, musIn[k], mucIn[k], mucOut[k], musOut[k]);
            // A comparison with NaN is false, so such a point never replaces the minimum. If no
            // point has a finite exponent, xmin stays infinite.
            if (X < xmin[i]) xmin[i] = X;
        }
    });
    // This needs a walk of its own, since the smallest exponent is known only after all points
    // have been seen. With xmin = 50, a point at 50.2 adds its weight times exp(-0.2), and one at
    // 61 is left out.
    forEachPoint([&](const GridPoint& g) {
        for (std::size_t i = 0; i < m; ++i) {
            // Subtracting an infinite minimum would give NaN. Such a pair is skipped here and in
            // the final loop, and keeps its plain sum.
            if (!std::isfinite(xmin[i])) continue;
            const std::size_t k = again[i];
            const double X = Exponent<kSampleIn, kCell>(g, musIn[k], mucIn[k], mucOut[k], musOut[k]) - xmin[i];
            if (X < kTableEnd) sum[i] += g.w * table[TableIndex(X)];
        }
    });
    // The new sum replaces the plain one instead of adding to it, because it already covers the
    // whole grid. For a very large xmin the exponential underflows to 0, and the Correct methods
    // then mask the bin.
    for (std::size_t i = 0; i < m; ++i)
        if (std::isfinite(xmin[i])) result[again[i]] = sum[i] * std::exp(-xmin[i]);
}

}  // namespace

// The radii start at 0, so the geometry checks refuse to integrate until they are set. The grid
// counts have usable defaults.
AbsorptionCorrection::AbsorptionCorrection()
    : CellRLarge(0.0), CellRSmall(0.0), CellDensity(0.0), CellSctFct(0.0), CellAbsFctCoef(0.0),
      SampleRLarge(0.0), SampleRSmall(0.0), SampleDensity(0.0), SampleSctFct(0.0), SampleAbsFctCoef(0.0),
      CellDivR(10), CellDivAlpha(72), SampleDivR(20), SampleDivAlpha(72), _factorsReady(false),
      _mantissas(wexatools::kFexpTableSize), _expTable(kExpTableSize) {
    InitialAtoms();
    // The mantissas have to be filled before the loop below, which calls Fexp. Entry i holds the
    // value at the middle of its bin, as TableIndex expects.
    wexatools::FillFexpMantissas(_mantissas.data());
    for (unsigned i = 0; i < kExpTableSize; ++i) _expTable[i] = Fexp(-(i + 0.5) * kTableStep);
}

void AbsorptionCorrection::InitialAtoms() {
    // A second call does nothing, so the table is loaded once per object. The keys stored here are
    // the element names that AddElementInfo accepts.
    if (!_atoms.empty()) return;
    for (unsigned i = 0; i < kElementTableSize; ++i) {
        const ElementTableRow& r = kElementTableRows[i];
        _atoms.emplace(r.key, AtomicNeutronInfo(r.key, r.sctxs, r.absxs, r.mass));
    }
}

double AbsorptionCorrection::Fexp(double x) const { return wexatools::Fexp(x, _mantissas.data()); }

// ---- composition ------------------------------------------------------------

bool AbsorptionCorrection::_AddComposition(Body& body, bool weight, const std::string& symbol, double amount,
                                           const char* who) {
    _factorsReady = false;
    // Unit 0 means that nothing has been added yet, 1 is weight% and 2 is mol%. A body keeps to
    // one of them, because _CalcBody reads all its amounts by the same formula.
    const int unit = weight ? 1 : 2;
    if (body.unit != 0 && body.unit != unit) {
        std::cout << "The constituent elements of the " << who << " has been already set other than "
                  << (weight ? "weight%." : "mol%.") << std::endl;
        return false;
    }
    body.unit = unit;
    return AddElementInfo(symbol, amount, body.names, body.amounts);
}

bool AbsorptionCorrection::AddCellElementInfoWeight(std::string symbol, double weight) {
    return _AddComposition(_cell, true, symbol, weight, "cell");
}
bool AbsorptionCorrection::AddCellElementInfoMol(std::string symbol, double mol) {
    return _AddComposition(_cell, false, symbol, mol, "cell");
}
bool AbsorptionCorrection::AddSampleElementInfoWeight(std::string symbol, double weight) {
    return _AddComposition(_sample, true, symbol, weight, "sample");
}
bool AbsorptionCorrection::AddSampleElementInfoMol(std::string symbol, double mol) {
    return _AddComposition(_sample, false, symbol, mol, "sample");
}

bool AbsorptionCorrection::AddElementInfo(std::string symbol, double amount, std::vector<std::string>& names,
                                          std::vector<Double>& amounts) {
    // names and amounts grow together, since _CalcBody pairs them by index. Adding the same
    // element twice makes two entries whose contributions add up.
    if (_atoms.find(symbol) != _atoms.end()) {
        names.push_back(symbol);
        amounts.push_back(amount);
        return true;
    }
    // The symbol is tried as given first, and then without one leading 0, so 012C would be looked
    // up as 12C. The name that was found is the one stored, because _CalcBody looks it up with
    // at(), which throws for an unknown key.
    if (symbol.size() >= 2 && symbol[0] == '0') {
        const std::string shortened = symbol.substr(1);
        if (_atoms.find(shortened) != _atoms.end()) {
            names.push_back(shortened);
            amounts.push_back(amount);
            return true;
        }
    }
    std::cout << "The element(" << symbol << ") was not found." << std::endl;
    return false;
}

// ---- setters ----------------------------------------------------------------

void AbsorptionCorrection::SetCellRLarge(double r) { CellRLarge = r; _factorsReady = false; }
void AbsorptionCorrection::SetCellRSmalle(double r) { CellRSmall = r; _factorsReady = false; }
void AbsorptionCorrection::SetCellDensity(double d) { CellDensity = d; _factorsReady = false; }
void AbsorptionCorrection::SetSampleRLarge(double r) { SampleRLarge = r; _factorsReady = false; }
void AbsorptionCorrection::SetSampleRSmalle(double r) { SampleRSmall = r; _factorsReady = false; }
void AbsorptionCorrection::SetSampleDensity(double d) { SampleDensity = d; _factorsReady = false; }
void AbsorptionCorrection::SetCellDivR(unsigned int n) { CellDivR = n; _factorsReady = false; }
void AbsorptionCorrection::SetCellDivAlpha(unsigned int n) { CellDivAlpha = n; _factorsReady = false; }
void AbsorptionCorrection::SetSampleDivR(unsigned int n) { SampleDivR = n; _factorsReady = false; }
void AbsorptionCorrection::SetSampleDivAlpha(unsigned int n) { SampleDivAlpha = n; _factorsReady = false; }

// ---- macroscopic factors ------------------------------------------------------

void AbsorptionCorrection::_CalcBody(const Body& body, double density, double& sct, double& absCoef,
                                     const char* who) {
    // A body without a composition ends here with coefficients of 0. It then attenuates nothing,
    // but its radii still shape the paths.
    sct = 0.0;
    absCoef = 0.0;
    if (body.names.empty()) return;
    // For weight% an element's density is its percentage of the total: 50 at density 2 gives 50 *
    // 2 * 0.01 = 1, which is then divided by its atomic mass.
    if (body.unit == 1) {
        for (std::size_t i = 0; i < body.names.size(); ++i) {
            const AtomicNeutronInfo& a = _atoms.at(body.names[i]);
            const double w = body.amounts[i];
            sct += a.sctxs * (w * density * 0.01) / a.mass * kAvogadroBarn;
            absCoef += a.absxs * (density * w * 0.01) / a.mass * kAvogadroBarn * kAbsToOneMeV;
        }
    } else {
        // For mol% the sums are divided by the mass D of the whole formula, so the scale of the
        // amounts cancels: 2 and 1 give the same coefficients as 66.67 and 33.33.
        double S = 0.0, A = 0.0, D = 0.0;
        for (std::size_t i = 0; i < body.names.size(); ++i) {
            const AtomicNeutronInfo& a = _atoms.at(body.names[i]);
            const double x = body.amounts[i];
            S += x * density * a.sctxs * kAvogadroBarn;
            A += density * x * a.absxs * kAvogadroBarn * kAbsToOneMeV;
            D += a.mass * x;
        }
        sct = S / D;
        absCoef = A / D;
    }
    // The total is only reported and does not change the coefficients. Mol amounts of 2 and 1 sum
    // to 3 and bring the warning although their ratio is what counts. The small margin keeps
    // rounding in the sum from triggering it at the limits.
    double sum = 0.0;
    for (double v : body.amounts) sum += v;
    if (sum < 99.9 - 0.000001)
        std::cout << "WARNING: The constitution of the " << who << " is less than 99.9%." << std::endl;
    if (sum > 100.1 + 0.000001)
        std::cout << "WARNING: The constitution of the " << who << " exceed 100.1%." << std::endl;
}

// Both bodies are calculated even when the caller needs one, so a single flag can stand for all
// four values.
void AbsorptionCorrection::CalcFct() {
    _CalcBody(_cell, CellDensity, CellSctFct, CellAbsFctCoef, "cell");
    _CalcBody(_sample, SampleDensity, SampleSctFct, SampleAbsFctCoef, "sample");
    _factorsReady = true;
}

// A mol% composition whose amounts times masses sum to 0 (amounts of 0), or a
// density that is not a number, leaves a body without attenuation
// coefficients; its factors would come out 0 and be divided by.
bool AbsorptionCorrection::_FiniteFactors(bool sample, bool cell) const {
    const char* err = nullptr;
    // Only the bodies that take part are checked. A container without scattering or absorption
    // values does not stop a calculation for the sample alone, since Exponent leaves its terms
    // out.
    if (sample && !(std::isfinite(SampleSctFct) && std::isfinite(SampleAbsFctCoef)))
        err = "ERROR: finite factors of the sample are required (a composition with amounts, a finite density).";
    else if (cell && !(std::isfinite(CellSctFct) && std::isfinite(CellAbsFctCoef)))
        err = "ERROR: finite factors of the cell are required (a composition with amounts, a finite density).";
    if (err == nullptr) return true;
    std::cout << err << std::endl;
    return false;
}

// The getters recalculate on each call, whatever _factorsReady says, and so print the composition
// warnings again.
double AbsorptionCorrection::GetSampleSctFct() { CalcFct(); return SampleSctFct; }
double AbsorptionCorrection::GetSampleAbsFctCoef() { CalcFct(); return SampleAbsFctCoef; }
double AbsorptionCorrection::GetCellSctFct() { CalcFct(); return CellSctFct; }
double AbsorptionCorrection::GetCellAbsFctCoef() { CalcFct(); return CellAbsFctCoef; }

// ---- checks -------------------------------------------------------------------

bool AbsorptionCorrection::CheckParamsSample() {
    const char* err = nullptr;
    // The comparisons are written as !(a > b) so that NaN is refused too; a <= b would let it
    // through.
    if (!(SampleRLarge > 0.0)) err = "ERROR: SampleRLarge > 0 is required.";
    else if (!(SampleRLarge > SampleRSmall)) err = "ERROR: SampleRLarge > SampleRSmall is required.";
    if (err == nullptr) {
        // A negative inner radius means a solid sample and is stored as 0. This changes the
        // member, so the integration that follows sees the corrected value.
        if (SampleRSmall < 0.0) SampleRSmall = 0.0;
        if (SampleDivR == 0) err = "ERROR: SampleDivR > 0 is required.";
        else if (SampleDivAlpha == 0) err = "ERROR: SampleDivAlpha > 0 is required.";
    }
    if (err != nullptr) {
        std::cout << err << std::endl;
        return false;
    }
    return true;
}

bool AbsorptionCorrection::CheckParams() {
    const char* err = nullptr;
    // The radii must nest from outside in: container outer, sample outer, sample inner, container
    // inner. The last rule applies to a hollow sample only; with a sample inner radius of 0 or
    // less the inner wall is left out of the integral. The first rule broken is the one reported.
    if (!(CellRLarge > 0.0)) err = "ERROR: CellRLarge > 0 is required.";
    else if (!(CellRLarge > CellRSmall)) err = "ERROR: CellRLarge > CellRSmall is required.";
    else if (!(SampleRLarge > 0.0)) err = "ERROR: SampleRLarge > 0 is required.";
    else if (!(SampleRLarge > SampleRSmall)) err = "ERROR: SampleRLarge > SampleRSmall is required.";
    else if (!(CellRLarge > SampleRLarge)) err = "ERROR: CellRLarge > SampleRLarge is required.";
    else if (SampleRSmall > 0.0 && !(SampleRSmall > CellRSmall)) err = "ERROR: SampleRSmall > CellRSmall is required.";
    if (err == nullptr) {
        // Both inner radii are clamped only after the order checks have passed, so radii that are
        // refused stay as they were set.
        if (SampleRSmall < 0.0) SampleRSmall = 0.0;
        if (CellRSmall < 0.0) CellRSmall = 0.0;
        if (CellDivR == 0) err = "ERROR: CellDivR > 0 is required.";
        else if (CellDivAlpha == 0) err = "ERROR: CellDivAlpha > 0 is required.";
        else if (SampleDivR == 0) err = "ERROR: SampleDivR > 0 is required.";
        else if (SampleDivAlpha == 0) err = "ERROR: SampleDivAlpha > 0 is required.";
    }
    if (err != nullptr) {
        std::cout << err << std::endl;
        return false;
    }
    return true;
}

// ---- integrals ----------------------------------------------------------------

std::vector<Double> AbsorptionCorrection::GetAS(double theta, double psi, std::vector<Double>& Ei,
                                                std::vector<Double>& Ef, bool withCell) {
    // An empty vector means refusal, so callers compare the size with what they asked for. Without
    // the container its radii are not looked at and may be unset.
    if (!(withCell ? CheckParams() : CheckParamsSample())) return std::vector<Double>();
    if (Ei.size() != Ef.size()) {
        std::cout << "ERROR: the same size of ei & ef vectors is required." << std::endl;
        return std::vector<Double>();
    }
    if (!_factorsReady) CalcFct();
    if (!_FiniteFactors(true, withCell)) return std::vector<Double>();
    return _Integrate(theta, psi, Ei, Ef, true, withCell);
}

std::vector<Double> AbsorptionCorrection::GetAC(double theta, double psi, std::vector<Double>& Ei,
                                                std::vector<Double>& Ef, bool withSample) {
    // The full geometry is needed even without the sample's attenuation: the scattering points lie
    // in the container walls, and the space taken by the sample is still cut out of their paths.
    if (!CheckParams()) return std::vector<Double>();
    if (Ei.size() != Ef.size()) {
        std::cout << "ERROR: the same size of ei & ef vectors is required." << std::endl;
        return std::vector<Double>();
    }
    if (!_factorsReady) CalcFct();
    // With withSample false the sample's coefficients may be unusable, because the integral does
    // not read them.
    if (!_FiniteFactors(withSample, true)) return std::vector<Double>();
    return _Integrate(theta, psi, Ei, Ef, false, withSample);
}

// The four named forms use one initial energy for all final energies, repeated to the length of
// Ef. GetASS and GetASSC take the sample as scatterer, without and with attenuation in the
// container; GetACSC and GetACC take the container, with and without attenuation in the sample.
std::vector<Double> AbsorptionCorrection::GetASS(double theta, double psi, double Ei, std::vector<Double>& Ef) {
    std::vector<Double> ei(Ef.size(), Ei);
    return GetAS(theta, psi, ei, Ef, false);
}
std::vector<Double> AbsorptionCorrection::GetASSC(double theta, double psi, double Ei, std::vector<Double>& Ef) {
    std::vector<Double> ei(Ef.size(), Ei);
    return GetAS(theta, psi, ei, Ef, true);
}
std::vector<Double> AbsorptionCorrection::GetACSC(double theta, double psi, double Ei, std::vector<Double>& Ef) {
    std::vector<Double> ei(Ef.size(), Ei);
    return GetAC(theta, psi, ei, Ef, true);
}
std::vector<Double> AbsorptionCorrection::GetACC(double theta, double psi, double Ei, std::vector<Double>& Ef) {
    std::vector<Double> ei(Ef.size(), Ei);
    return GetAC(theta, psi, ei, Ef, false);
}
// The Python forms turn the list into a named vector first, because the vector forms take a
// non-const reference and cannot bind to a temporary.
std::vector<Double> AbsorptionCorrection::GetASS(double theta, double psi, double Ei, PyObject* Ef) {
    std::vector<Double> ef = __gCppToPython.ListToDoubleVector(Ef);
    return GetASS(theta, psi, Ei, ef);
}
std::vector<Double> AbsorptionCorrection::GetASSC(double theta, double psi, double Ei, PyObject* Ef) {
    std::vector<Double> ef = __gCppToPython.ListToDoubleVector(Ef);
    return GetASSC(theta, psi, Ei, ef);
}
std::vector<Double> AbsorptionCorrection::GetACSC(double theta, double psi, double Ei, PyObject* Ef) {
    std::vector<Double> ef = __gCppToPython.ListToDoubleVector(Ef);
    return GetACSC(theta, psi, Ei, ef);
}
std::vector<Double> AbsorptionCorrection::GetACC(double theta, double psi, double Ei, PyObject* Ef) {
    std::vector<Double> ef = __gCppToPython.ListToDoubleVector(Ef);
    return GetACC(theta, psi, Ei, ef);
}

// Midpoint rule over the polar grid of the scattering body (the sample when
// sampleBody, else the container's walls); withOther adds the attenuation of
// the other body. Path lengths are worked out once per grid point, the pairs
// loop innermost.
std::vector<Double> AbsorptionCorrection::_Integrate(double theta, double psi, const std::vector<Double>& Ei,
                                                     const std::vector<Double>& Ef, bool sampleBody,
                                                     bool withOther) const {
    const std::size_t n = Ei.size();
    std::vector<Double> result(n, 0.0);
    if (n == 0) return result;
    std::vector<Double> musIn(n), musOut(n), mucIn(n), mucOut(n);
    for (std::size_t k = 0; k < n; ++k) {
        // Absorption falls with the square root of the energy: at 25 it is a fifth of its value at
        // 1. A negative energy makes the coefficient NaN; its terms never reach the table, the
        // factor stays 0, and the Correct methods mask that bin.
        const double si = std::sqrt(Ei[k]), sf = std::sqrt(Ef[k]);
        musIn[k] = SampleSctFct + SampleAbsFctCoef / si;
        musOut[k] = SampleSctFct + SampleAbsFctCoef / sf;
        mucIn[k] = CellSctFct + CellAbsFctCoef / si;
        mucOut[k] = CellSctFct + CellAbsFctCoef / sf;
    }
    // The incoming beam lies in the plane of the cross section, while the outgoing one is tilted
    // by psi. Its paths grow by 1 / |cos psi|, so 60 degrees doubles them. Both angles are in
    // radians.
    const double cosPsi = std::fabs(std::cos(psi));
    const double CRL = CellRLarge, CRS = CellRSmall, SRL = SampleRLarge, SRS = SampleRSmall;
    const bool innerWall = SRS > 0.0;
    const double* T = _expTable.data();
    double* res = result.data();

    // Chords through the inner wall and through the sample at distance d.
    auto W = [&](double d) {
        // W is the whole chord through the ring between the two inner radii. With SRS = 5 and CRS
        // = 3, d = 0 gives 10 - 6 = 4, and d = 4 misses the cavity and gives 6. The tests on d
        // also keep HalfChord from taking the root of a negative number.
        if (d < CRS) return 2.0 * HalfChord(SRS, d) - 2.0 * HalfChord(CRS, d);
        if (d < SRS) return 2.0 * HalfChord(SRS, d);
        return 0.0;
    };
    auto S = [&](double d) {
        // The same construction for the sample's ring. With a solid sample SRS is 0, the first
        // case never applies, and the full chord is used.
        if (d < SRS) return 2.0 * HalfChord(SRL, d) - 2.0 * HalfChord(SRS, d);
        if (d < SRL) return 2.0 * HalfChord(SRL, d);
        return 0.0;
    };

    // One region: rings from r0 outward, nr rings of width dr, na sectors;
    // each point's paths are worked out once and handed to visit.
    auto region = [&](double r0, double dr, unsigned nr, unsigned na, double area, int kind, const auto& visit) {
        const double da = kTwoPi / na;
        for (unsigned i = 0; i < nr; ++i) {
            const double r = r0 + dr * (i + 0.5);
            // The weight is the area of the grid cell over the total. Midpoint radii make the ring
            // areas add up exactly: r0 = 0, dr = 1 and two rings give 2 pi * (0.5 + 1.5) = 4 pi,
            // the area of a circle of radius 2. Without attenuation the factor therefore comes out
            // at about 1.
            const double w = da * dr * r / area;
            for (unsigned j = 0; j < na; ++j) {
                const double a = da * (j + 0.5);
                // The beam travels along +x, so x is the point's position along the beam and d the
                // beam line's distance from the axis. p and q are the same two quantities for the
                // outgoing direction theta.
                const double x = r * std::cos(a);
                const double d = std::fabs(r * std::sin(a));
                const double p = r * std::cos(theta - a);
                const double q = std::fabs(r * std::sin(theta - a));
                double sIn = 0.0, cIn = 0.0, cOut = 0.0, sOut = 0.0;
                if (kind == 0) {  // sample point
                    // The way in runs from the near side of the circle to the point, and the way
                    // out from the point to the far side. For SRL = 5, x = 3, d = 0 and theta = 0
                    // that is 8 and 2, together the diameter.
                    sIn = x + HalfChord(SRL, d);
                    // Only a point behind the axis has had the hole in front of it, so its chord
                    // is taken off for x > 0. On the way out the hole lies ahead when p < 0.
                    if (x > 0.0 && d < SRS) sIn -= 2.0 * HalfChord(SRS, d);
                    sOut = HalfChord(SRL, q) - p;
                    if (p < 0.0 && q < SRS) sOut -= 2.0 * HalfChord(SRS, q);
                    if (withOther) {
                        // The beam crosses the outer wall once on its way to a sample point, which
                        // is the difference of the two half chords. The inner wall is added if the
                        // line has passed through the centre region first.
                        cIn = HalfChord(CRL, d) - HalfChord(SRL, d);
                        if (innerWall && x > 0.0) cIn += W(d);
                        cOut = HalfChord(CRL, q) - HalfChord(SRL, q);
                        if (innerWall && p < 0.0) cOut += W(q);
                    }
                } else if (kind == 1) {  // outer wall point
                    cIn = x + HalfChord(CRL, d);
                    // The whole sample cylinder is cut out of the path and the inner wall inside
                    // it is put back. For CRL = 6, SRL = 5 and a point at x = 5.5, d = 0 this
                    // leaves 6 + 5.5 - 10 = 1.5: the front wall of 1 and 0.5 of the back wall.
                    if (x > 0.0 && d < SRL) cIn -= 2.0 * HalfChord(SRL, d);
                    if (innerWall && x > 0.0) cIn += W(d);
                    cOut = HalfChord(CRL, q) - p;
                    if (p < 0.0 && q < SRL) cOut -= 2.0 * HalfChord(SRL, q);
                    if (innerWall && p < 0.0) cOut += W(q);
                    if (withOther) {
                        // A point in the outer wall has the sample in its path only when it lies
                        // on the far side, and then it is the full chord.
                        sIn = x > 0.0 ? S(d) : 0.0;
                        sOut = p < 0.0 ? S(q) : 0.0;
                    }
                } else {  // inner wall point
                    // The path has two parts: the outer wall on the entry side, then the stretch
                    // inside the inner wall up to the point, less the cavity if that was crossed.
                    // Points here lie within SRS, so the chords of the larger circles are real.
                    cIn = HalfChord(CRL, d) - HalfChord(SRL, d) + x + HalfChord(SRS, d);
                    if (x > 0.0 && d < CRS) cIn -= 2.0 * HalfChord(CRS, d);
                    cOut = HalfChord(CRL, q) - HalfChord(SRL, q) + HalfChord(SRS, q) - p;
                    if (p < 0.0 && q < CRS) cOut -= 2.0 * HalfChord(CRS, q);
                    if (withOther) {
                        // From the inner wall the beam crosses the sample's ring once on each
                        // side, so half chords are enough.
                        sIn = HalfChord(SRL, d) - HalfChord(SRS, d);
                        sOut = HalfChord(SRL, q) - HalfChord(SRS, q);
                    }
                }
                // The division by cosPsi is done here, once for all three kinds of point, and for
                // the outgoing lengths only.
                visit(GridPoint{w, sIn, cIn, cOut / cosPsi, sOut / cosPsi});
            }
        }
    };

    auto forEachPoint = [&](const auto& visit) {
        if (sampleBody) {
            const double area = kPi * (SRL * SRL - SRS * SRS);
            region(SRS, (SRL - SRS) / SampleDivR, SampleDivR, SampleDivAlpha, area, 0, visit);
        } else {
            // Both walls are weighted by their common area, so the two regions together add up to
            // 1 and a thicker wall counts for more.
            const double area = kPi * ((CRL * CRL - SRL * SRL) + (innerWall ? SRS * SRS - CRS * CRS : 0.0));
            region(SRL, (CRL - SRL) / CellDivR, CellDivR, CellDivAlpha, area, 1, visit);
            if (innerWall) region(CRS, (SRS - CRS) / CellDivR, CellDivR, CellDivAlpha, area, 2, visit);
        }
    };
    // The two flags pick the template that leaves out the absent body. They must agree with the
    // path lengths that region fills in, which stay 0 for a body that is not used.
    const bool useSample = sampleBody || withOther;
    const bool useCell = !sampleBody || withOther;
    if (useSample && useCell)
        IntegratePairs<true, true>(forEachPoint, musIn.data(), mucIn.data(), mucOut.data(), musOut.data(), n, T, res);
    else if (useSample)
        IntegratePairs<true, false>(forEachPoint, musIn.data(), mucIn.data(), mucOut.data(), musOut.data(), n, T, res);
    else
        IntegratePairs<false, true>(forEachPoint, musIn.data(), mucIn.data(), mucOut.data(), musOut.data(), n, T, res);
    return result;
}

// ---- correction of spectra ------------------------------------------------------

// Everything a spectrum needs before it is touched: both angles, a histogram,
// a "Scaling" long enough, and (with a container) a container spectrum of the
// same length.
bool AbsorptionCorrection::_CorrectableSpectrum(ElementContainer* ec, ElementContainer* cell) {
    if (ec == nullptr) return false;
    Double v;
    HeaderBase* h = ec->PutHeaderPointer();
    if (!FirstOfDoubleVector(h, "PixelPolarAngle", v) || !FirstOfDoubleVector(h, "PixelAzimAngle", v)) return false;
    if (!wexatools::IsHistogram(ec)) return false;
    const UInt4 n = ec->PutSize(ec->PutYKey());
    // A longer Scaling is accepted, since the correction loops touch its first n values; a shorter
    // one would be read past its end.
    if (ec->CheckKey(kScalingKey) == 1 && ec->PutSize(kScalingKey) < n) return false;
    // The container's key and error lengths are checked because _CorrectPair reads both by the
    // sample's bin index. A null container means that none is needed, so _CorrectPair rejects null
    // itself.
    if (cell != nullptr) {
        if (cell->CheckKey(cell->PutYKey()) != 1 || cell->CheckKey(cell->PutEKey()) != 1) return false;
        if (cell->PutSize(cell->PutYKey()) != n || cell->PutSize(cell->PutEKey()) != n) return false;
    }
    return true;
}

std::vector<Double> AbsorptionCorrection::_EnergyLists(const std::vector<Double>& x, double Ei,
                                                       std::vector<Double>& eiList) const {
    // x holds the bin edges of the energy transfer, one more than there are bins, and must not be
    // empty because the size is unsigned. The final energy is the initial one less the bin centre:
    // Ei = 50 with edges 10 and 12 gives 39. A transfer above Ei gives a negative value, which is
    // masked later.
    const std::size_t n = x.size() - 1;
    std::vector<Double> ef(n);
    for (std::size_t k = 0; k < n; ++k) ef[k] = Ei - (x[k] + x[k + 1]) / 2.0;
    eiList.assign(n, Ei);
    return ef;
}

namespace {

bool PositiveFinite(double v) { return std::isfinite(v) && v > 0.0; }

// A divisor whose reciprocal is a finite number.
bool UsableFactor(double a) { return a > 0.0 && std::isfinite(1.0 / a); }

void ReportMaskedBins(std::size_t masked) {
    if (masked == 0) return;
    std::cout << "WARNING: " << masked
              << " bins without a positive final energy or a usable absorption factor were left uncorrected and "
                 "masked."
              << std::endl;
}

}  // namespace

// The spectrum is changed in place and the same pointer is returned. Null means a refusal; the
// values are written back only at the end, so a refused spectrum keeps what it had.
ElementContainer* AbsorptionCorrection::Correct(ElementContainer* ec, double Ei) {
    if (!PositiveFinite(Ei)) return nullptr;
    std::size_t masked = 0;
    ElementContainer* r = _CorrectOne(ec, Ei, masked);
    ReportMaskedBins(masked);
    return r;
}

ElementContainer* AbsorptionCorrection::Correct(ElementContainer* sample, ElementContainer* cell, double Ei) {
    if (!PositiveFinite(Ei)) return nullptr;
    std::size_t masked = 0;
    ElementContainer* r = _CorrectPair(sample, cell, Ei, masked);
    ReportMaskedBins(masked);
    return r;
}

// A bin without a final energy, or whose factor is 0 (no neutron gets out)
// or not finite, keeps its values and is masked; masked counts them.
ElementContainer* AbsorptionCorrection::_CorrectOne(ElementContainer* ec, double Ei, std::size_t& masked) {
    if (!_CorrectableSpectrum(ec, nullptr)) return nullptr;
    HeaderBase* h = ec->PutHeaderPointer();
    Double polar = 0.0, azim = 0.0;
    FirstOfDoubleVector(h, "PixelPolarAngle", polar);
    FirstOfDoubleVector(h, "PixelAzimAngle", azim);
    const double theta = polar / 180.0 * kPi, psi = azim / 180.0 * kPi;
    std::vector<Double> X = ec->PutX(), Y = ec->PutY(), E = ec->PutE();
    const std::size_t n = Y.size();
    std::vector<Double> eiList;
    std::vector<Double> efList = _EnergyLists(X, Ei, eiList);
    std::vector<Double> A = GetAS(theta, psi, eiList, efList, false);
    // GetAS reports a refusal with an empty vector. Stopping here comes before any write to the
    // container.
    if (A.size() != n) return nullptr;
    std::vector<bool> usable(n);
    for (std::size_t k = 0; k < n; ++k) {
        usable[k] = PositiveFinite(efList[k]) && UsableFactor(A[k]);
        if (usable[k]) {
            // Value and error are divided by the same factor, so the relative error stays: a
            // factor of 0.5 doubles both.
            Y[k] = Y[k] / A[k];
            E[k] = E[k] / A[k];
        } else {
            E[k] = MaskedError(E[k]);
            ++masked;
        }
    }
    if (ec->CheckKey(kScalingKey) == 1) {
        std::vector<Double> S = ec->Put(kScalingKey);
        for (std::size_t k = 0; k < n; ++k)
            if (usable[k]) S[k] *= A[k];
        wexatools::WriteBackScaling(ec, S);
    }
    wexatools::WriteBackYE(ec, Y, E);
    return ec;
}

ElementContainer* AbsorptionCorrection::_CorrectPair(ElementContainer* sample, ElementContainer* cell, double Ei,
                                                     std::size_t& masked) {
    if (cell == nullptr || !_CorrectableSpectrum(sample, cell)) return nullptr;
    HeaderBase* h = sample->PutHeaderPointer();
    Double polar = 0.0, azim = 0.0;
    FirstOfDoubleVector(h, "PixelPolarAngle", polar);
    FirstOfDoubleVector(h, "PixelAzimAngle", azim);
    const double theta = polar / 180.0 * kPi, psi = azim / 180.0 * kPi;
    std::vector<Double> X = sample->PutX(), Ys = sample->PutY(), Es = sample->PutE();
    std::vector<Double> Yc = cell->PutY(), Ec = cell->PutE();
    const std::size_t n = Ys.size();
    std::vector<Double> eiList;
    std::vector<Double> efList = _EnergyLists(X, Ei, eiList);
    // Three factors are needed: the sample attenuated by both bodies, the container attenuated by
    // itself alone, as in its own measurement, and the container attenuated by both.
    std::vector<Double> Assc = GetAS(theta, psi, eiList, efList, true);
    std::vector<Double> Acc = GetAC(theta, psi, eiList, efList, false);
    std::vector<Double> Acsc = GetAC(theta, psi, eiList, efList, true);
    if (Assc.size() != n || Acc.size() != n || Acsc.size() != n) return nullptr;
    std::vector<bool> usable(n);
    for (std::size_t k = 0; k < n; ++k) {
        // The product is tested as well as the first factor, because it is a divisor below and can
        // underflow to 0 when both factors are small. The third factor is a multiplier and may be
        // 0.
        usable[k] = PositiveFinite(efList[k]) && UsableFactor(Assc[k]) && UsableFactor(Assc[k] * Acc[k]) &&
                    std::isfinite(Acsc[k]);
        if (!usable[k]) {
            Es[k] = MaskedError(Es[k]);
            ++masked;
            continue;
        }
        const double es = Es[k] / Assc[k], ecc = Ec[k] * Acsc[k] / (Assc[k] * Acc[k]);
        // The container's counts are first freed from its own attenuation, then reduced as they
        // are behind the sample, and corrected like the sample's. For 100 and 20 counts with Assc
        // = 0.5, Acc = 0.8 and Acsc = 0.4 this gives 200 - 20 * 0.4 / 0.4 = 180.
        Ys[k] = Ys[k] / Assc[k] - Yc[k] * Acsc[k] / (Assc[k] * Acc[k]);
        // The squares drop the sign: a bin masked in either spectrum stays masked.
        const double e = std::sqrt(es * es + ecc * ecc);
        Es[k] = (Es[k] < 0.0 || Ec[k] < 0.0) ? MaskedError(e) : e;
    }
    if (sample->CheckKey(kScalingKey) == 1) {
        std::vector<Double> S = sample->Put(kScalingKey);
        for (std::size_t k = 0; k < n; ++k)
            if (usable[k]) S[k] *= Assc[k];
        wexatools::WriteBackScaling(sample, S);
    }
    wexatools::WriteBackYE(sample, Ys, Es);
    return sample;
}

namespace {

// Arrays of another type, or without a header, are passed over by the matrix versions and stay as
// they are.
bool IsPsdArray(ElementContainerArray* a) {
    return a != nullptr && a->PutHeaderPointer() != nullptr && a->PutHeaderPointer()->PutString("TYPE") == "PSD";
}

}  // namespace

ElementContainerMatrix* AbsorptionCorrection::Correct(ElementContainerMatrix* ecm) {
    if (ecm == nullptr) return nullptr;
    Double Ei = 0.0;
    if (!wexatools::PositiveEi(ecm, Ei)) return nullptr;
    // Every spectrum that would be corrected is checked first, so that a
    // refusal leaves the whole matrix as it was.
    bool anyWork = false;
    for (UInt4 i = 0; i < ecm->PutSize(); ++i) {
        ElementContainerArray* a = ecm->PutPointer(i);
        if (!IsPsdArray(a)) continue;
        for (UInt4 j = 0; j < a->PutSize(); ++j) {
            if (!_CorrectableSpectrum(a->PutPointer(j), nullptr)) return nullptr;
            anyWork = true;
        }
    }
    // A matrix with nothing to correct is returned unchanged, before the sample's geometry is
    // looked at, so that geometry need not be set.
    if (!anyWork) return ecm;
    // The check may clamp the inner radius and CalcFct writes the coefficients. Done here, they
    // leave the threads below with nothing to write to this object when _CorrectOne repeats the
    // check.
    if (!CheckParamsSample()) return nullptr;
    if (!_factorsReady) CalcFct();
    if (!_FiniteFactors(true, false)) return nullptr;
    std::size_t masked = 0;
    for (UInt4 i = 0; i < ecm->PutSize(); ++i) {
        ElementContainerArray* a = ecm->PutPointer(i);
        if (!IsPsdArray(a)) continue;
        const int n = static_cast<int>(a->PutSize());
        bool failed = false;
#pragma omp parallel for schedule(static) reduction(+ : masked)
        for (int j = 0; j < n; ++j) {
            // An exception must not leave an OpenMP loop, or the program ends. It is turned into
            // the flag, which is read after all threads have finished.
            try {
                if (_CorrectOne(a->PutPointer(static_cast<UInt4>(j)), Ei, masked) == nullptr) {
#pragma omp atomic write
                    failed = true;
                }
            } catch (...) {
#pragma omp atomic write
                failed = true;
            }
        }
        if (failed) {
            ReportMaskedBins(masked);
            return nullptr;
        }
    }
    ReportMaskedBins(masked);
    return ecm;
}

ElementContainerMatrix* AbsorptionCorrection::Correct(ElementContainerMatrix* sample, ElementContainerMatrix* cell) {
    if (sample == nullptr || cell == nullptr) return nullptr;
    HeaderBase* h = sample->PutHeaderPointer();
    const bool hasEi = h != nullptr && h->CheckKey("Ei") == 1;
    const Double Ei = h != nullptr ? h->PutDouble("Ei") : 0.0;
    // Matrices of different length, or empty ones, give back the sample unchanged. This comes
    // before the energy check, so it also holds for a sample without Ei.
    if (sample->PutSize() != cell->PutSize() || sample->PutSize() == 0) return sample;
    if (!hasEi || !std::isfinite(Ei) || !(Ei > 0.0)) return nullptr;
    // Arrays up to the first count mismatch are the ones the call corrects.
    UInt4 last = 0;
    bool anyWork = false;
    for (; last < sample->PutSize(); ++last) {
        ElementContainerArray* a = sample->PutPointer(last);
        ElementContainerArray* c = cell->PutPointer(last);
        // The loop stops at the first pair of arrays that do not match, and last keeps its index:
        // a mismatch at index 3 means that arrays 0 to 2 are corrected and the rest stay as they
        // are.
        if (a == nullptr || c == nullptr || a->PutSize() != c->PutSize()) break;
        if (!IsPsdArray(a)) continue;
        for (UInt4 j = 0; j < a->PutSize(); ++j) {
            if (!_CorrectableSpectrum(a->PutPointer(j), c->PutPointer(j))) return nullptr;
            anyWork = true;
        }
    }
    if (!anyWork) return sample;
    // As in the version without a container, the clamping and the coefficients must be finished
    // before the threads start.
    if (!CheckParams()) return nullptr;
    if (!_factorsReady) CalcFct();
    if (!_FiniteFactors(true, true)) return nullptr;
    std::size_t masked = 0;
    // The first loop has shown that both arrays exist and have equal size for every index below
    // last, so the pointers are used here without another test.
    for (UInt4 i = 0; i < last; ++i) {
        ElementContainerArray* a = sample->PutPointer(i);
        ElementContainerArray* c = cell->PutPointer(i);
        if (!IsPsdArray(a)) continue;
        const int n = static_cast<int>(a->PutSize());
        bool failed = false;
#pragma omp parallel for schedule(static) reduction(+ : masked)
        for (int j = 0; j < n; ++j) {
            try {
                if (_CorrectPair(a->PutPointer(static_cast<UInt4>(j)), c->PutPointer(static_cast<UInt4>(j)), Ei,
                                 masked) == nullptr) {
#pragma omp atomic write
                    failed = true;
                }
            } catch (...) {
#pragma omp atomic write
                failed = true;
            }
        }
        if (failed) {
            ReportMaskedBins(masked);
            return nullptr;
        }
    }
    ReportMaskedBins(masked);
    return sample;
}
