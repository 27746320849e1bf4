/*
 * Turns a neutron energy and a body description into cross sections, using a text table of atomic
 * data. The constructors settle the table's path in atomic_datapath, and each lookup then opens
 * that file afresh and scans it for one atom. SetInfoData fills the wall and body records from a
 * description file, weighing atoms with the same table, so the path must be right before it runs.
 * The sigma methods convert energy to velocity and sum over a record's atoms, passing each result
 * through the scratch row dataCS. The optional coefficients change only the total cross section,
 * and only once all three are set.
 */
#include "facility/efficiency/TulvScatAbsoBodyManagerYXA.hh"

#include "core/StringTools.hh"
#include "facility/YxaPhysicalConstants.hh"

#include <gsl/gsl_errno.h>
#include <gsl/gsl_interp.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <limits>
#include <sstream>

namespace {

const char* const kNistTextName = "all_nist_data.dat";
// Lines longer than this stop a pass through a text file, as the files'
// readers always did.
const size_t kMaxLine = 255;

bool Opens(const std::string& path) {
    std::ifstream f(path.c_str());
    return f.good();
}

std::string EnvText(const char* name) {
    const char* v = std::getenv(name);
    return v == NULL ? std::string() : std::string(v);
}

// Blank-separated fields of a line.
std::vector<std::string> Fields(const std::string& line) {
    std::vector<std::string> out;
    std::istringstream in(line);
    std::string f;
    while (in >> f) out.push_back(f);
    return out;
}

// Reads lines of at most kMaxLine characters; false at the end or at a longer
// line.
bool NextLine(std::istream& in, std::string& line) {
    // A last line without a line end is still delivered. The carriage return goes before the
    // length test, so it does not count towards the limit.
    if (!std::getline(in, line)) return false;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line.size() <= kMaxLine;
}

// The fields of the atom's line, empty when the file holds none.
std::vector<std::string> FindAtomLine(std::istream& in, const std::string& atomname) {
    std::string line;
    while (NextLine(in, line)) {
        std::vector<std::string> f = Fields(line);
        if (!f.empty() && f[0] == atomname) {
            // Short lines are padded with "0" so that callers can index fields 1 to 6 without a
            // check; a line of four fields reads as 0 in fields 4 to 6. The name must match
            // exactly, case included.
            f.resize(7 > f.size() ? 7 : f.size(), "0");
            return f;
        }
    }
    return std::vector<std::string>();
}

std::string Basename(const char* path) {
    const char* slash = std::strrchr(path, '/');
    return slash == NULL ? path : slash + 1;
}

// Tokens of a description line: cut at blanks, equals signs and commas.
std::vector<std::string> DescriptionTokens(const std::string& line) {
    StringTools st;
    return st.SplitString(line, " \t=,", false);
}

}  // namespace

// Tries the table under KOLTA_PATH, then YXASOFT_PATH, then three levels above KOLTA_PATH, and
// stops at the first file that opens. An unset or empty variable adds no candidate. When none
// opens, the path is still empty and SearchDataBase makes the last attempt, under HOME.
TulvScatAbsoBodyManagerYXA::TulvScatAbsoBodyManagerYXA()
    : epsilon(1.0e-5), epsilonRatio(1.0e-4), _CohCSF(-1.0), _IncCSF(-1.0), _AbsCSF(-1.0) {
    const std::string kolta = EnvText("KOLTA_PATH");
    const std::string yxasoft = EnvText("YXASOFT_PATH");
    std::string found;
    std::vector<std::string> candidates;
    if (!kolta.empty()) candidates.push_back(kolta + "/share/Kolta/YXA/database/" + kNistTextName);
    if (!yxasoft.empty()) candidates.push_back(yxasoft + "/share/Kolta/YXA/database/" + kNistTextName);
    if (!kolta.empty()) candidates.push_back(kolta + "/../../../share/Kolta/YXA/database/" + kNistTextName);
    for (size_t i = 0; i < candidates.size() && found.empty(); ++i) {
        if (Opens(candidates[i])) {
            found = candidates[i];
        } else {
            std::cout << "WARNING : TulvScatAbsoBodyManagerYXA constructer >> not found (" << candidates[i] << ") "
                      << std::endl;
        }
    }
    if (found.empty()) {
        std::cerr << "WARNING :: TulvScatAbsoBodyManagerYxa::constructor >> not found atomic data file." << std::endl;
    } else {
        atomic_datapath = found;
        std::cout << "TulvScatAbsoBodyManagerYxa::constructor >> found atomic data file = " << found << std::endl;
    }
    if (!SearchDataBase()) {
        std::cerr << "ERROR :: TulvScatAbsoBodyManagerYXA constructure >> atomic datapath is not found " << std::endl;
    }
}

// A path that does not open is replaced by the copy under HOME, or emptied if that fails too. The
// closing message therefore shows the path in effect, which may differ from the argument.
TulvScatAbsoBodyManagerYXA::TulvScatAbsoBodyManagerYXA(std::string path)
    : atomic_datapath(path), epsilon(1.0e-5), epsilonRatio(1.0e-4), _CohCSF(-1.0), _IncCSF(-1.0), _AbsCSF(-1.0) {
    if (!SearchDataBase()) {
        std::cerr << "TulvScatAbsoBodyManagerYXA::TulvScatAbsoBodyManagerYXA(" << path
                  << ") >> atomic datapath is not found " << std::endl;
    }
    std::cout << "TulvScatAbsoBodyManagerYXA::TulvScatAbsoBodyManagerYXA >> atomic_datapath = " << atomic_datapath
              << std::endl;
}

TulvScatAbsoBodyManagerYXA::~TulvScatAbsoBodyManagerYXA() {}

// True means that some table was found, not that filepath was: the fallback under HOME also
// counts, and then atomic_datapath names that one.
bool TulvScatAbsoBodyManagerYXA::SetDataBaseFile(std::string filepath) {
    atomic_datapath = filepath;
    return SearchDataBase();
}

// Unlike SetDataBaseFile this neither opens the file nor falls back, so a wrong path shows up only
// at the next lookup, which reports it and yields 0.
void TulvScatAbsoBodyManagerYXA::SetAtomicDataFile(std::string filepath) {
    atomic_datapath = filepath;
    std::cout << "atomic_datapath(  new  ) = " << atomic_datapath << std::endl;
}

// Keeps the current path if it opens, else tries the fixed place under HOME. On failure the path
// is emptied, so the old name is lost to later calls.
bool TulvScatAbsoBodyManagerYXA::SearchDataBase() {
    if (!atomic_datapath.empty() && Opens(atomic_datapath)) return true;
    const std::string home = EnvText("HOME");
    if (!home.empty()) {
        const std::string path = home + "/ana/setup/database/" + kNistTextName;
        if (Opens(path)) {
            atomic_datapath = path;
            return true;
        }
    }
    atomic_datapath.clear();
    return false;
}

// Returns the second field of the atom's line. A result of 0 stands for an unreadable file or an
// unknown atom, and callers that divide by the weight have to allow for it.
Double TulvScatAbsoBodyManagerYXA::GetAtomicWeight(std::string atomname) {
    std::ifstream in(atomic_datapath.c_str());
    if (!in.good()) {
        std::cerr << "Error ScatAbsoBase::GetAtomicWeight: can't open file: " << atomic_datapath << std::endl;
        return 0.0;
    }
    std::vector<std::string> f = FindAtomLine(in, atomname);
    if (f.empty()) {
        std::cout << "Error TulvScatAbsoBodyManagerYXA::GetAtomicWeight: somethign wrong in atom name" << std::endl;
        std::cout << "Error TulvScatAbsoBodyManagerYXA::GetAtomicWeight: atomname=" << atomname << std::endl;
        return 0.0;
    }
    return std::atof(f[1].c_str());
}

// dataCS holds one row of two values, the reference velocity and the cross section. Only missing
// parts are added here; values already present stay.
void TulvScatAbsoBodyManagerYXA::_EnsureDataCS() {
    if (dataCS.empty()) dataCS.push_back(std::vector<Double>(2, 0.0));
    if (dataCS[0].size() < 2) dataCS[0].resize(2, 0.0);
}

// Picks the cross section by the first marker found in typeCS, tried in the order _t, _a, _s, _c,
// _i. Absorption follows the 1/v law from the reference velocity in the table: 10 barn at 2200
// becomes 20 barn at 1100. Both velocities must be in the same unit, and velocity must not be 0.
bool TulvScatAbsoBodyManagerYXA::_FillDataCS(Double velocity, const std::string& typeCS, Double vref, Double coh,
                                               Double inc, Double sca, Double abs) {
    _EnsureDataCS();
    dataCS[0][0] = vref;
    if (typeCS.find("_t") != std::string::npos) {
        if (SigmaCoefficientIsReady()) {
            // With all coefficients set, the total is a weighted sum of the coherent, incoherent
            // and absorption parts, and the table's own scattering sum is not used.
            dataCS[0][1] = coh * _CohCSF + inc * _IncCSF + abs * _AbsCSF * vref / velocity;
        } else {
            dataCS[0][1] = sca + abs * vref / velocity;
        }
    } else if (typeCS.find("_a") != std::string::npos) {
        dataCS[0][1] = abs * vref / velocity;
    } else if (typeCS.find("_s") != std::string::npos) {
        dataCS[0][1] = sca;
    } else if (typeCS.find("_c") != std::string::npos) {
        dataCS[0][1] = coh;
    } else if (typeCS.find("_i") != std::string::npos) {
        dataCS[0][1] = inc;
    } else {
        // An unknown marker leaves a cross section of 0, which is what callers see when they
        // ignore the return value.
        std::cerr << "error exit" << std::endl;
        dataCS[0][1] = 0.0;
        return false;
    }
    return true;
}

void TulvScatAbsoBodyManagerYXA::SetSigmaDataNIST(Double velocity, std::string atomname, std::string typeCS) {
    _EnsureDataCS();
    // Cleared first so that an unreadable file or an unknown atom leaves zeros rather than the
    // values of the previous lookup.
    dataCS[0][0] = 0.0;
    dataCS[0][1] = 0.0;
    std::ifstream in(atomic_datapath.c_str());
    if (!in.good()) {
        std::cerr << "TulvScatAbsoBodyManagerYXA::SetSigmaDataNist: " << Basename(__FILE__) << ":" << __LINE__ << ": "
                  << "can't open file: " << atomic_datapath << std::endl;
        return;
    }
    std::vector<std::string> f = FindAtomLine(in, atomname);
    if (f.empty()) {
        std::cerr << "cannot find " << typeCS << " in database " << atomic_datapath << std::endl;
        std::cerr << "error exit" << std::endl;
        return;
    }
    _FillDataCS(velocity, typeCS, std::atof(f[2].c_str()), std::atof(f[3].c_str()), std::atof(f[4].c_str()),
                std::atof(f[5].c_str()), std::atof(f[6].c_str()));
}

// Builds the marker from the state letter, so 'a' for atom X asks for "X_a", and converts the
// table's barns to square metres: 5 barn gives 5e-28. The row in dataCS is made and dropped within
// the call, so calls on one object must not overlap.
Double TulvScatAbsoBodyManagerYXA::GetAtomSigmaFromVelocityRule(std::string atomname, Char state, Double velocity) {
    const std::string typeCS = atomname + "_" + std::string(1, state);
    dataCS.assign(1, std::vector<Double>(2, 0.0));
    SetSigmaDataNIST(velocity, atomname, typeCS);
    const Double value = dataCS.empty() || dataCS[0].size() < 2 ? 0.0 : dataCS[0][1] * YXA_BARN2M2;
    DeleteXsDataObject();
    return value;
}

// Energy is in joules, since the mass is in kilograms, and the velocity comes out in m/s. All
// three result pointers must be valid; they are zeroed first, so a null record leaves its sums at
// 0.
void TulvScatAbsoBodyManagerYXA::GetSigmaFromVelocityRule(ScatAbsoInfo* wInfo, ScatAbsoInfo* bInfo, Double energy,
                                                          Double* sigmaBA, Double* sigmaWA, Double* sigmaWS) {
    const Double velocity = std::sqrt(2.0 * energy / YXA_MASS_NEUTRON);
    *sigmaBA = 0.0;
    *sigmaWA = 0.0;
    *sigmaWS = 0.0;
    if (wInfo != NULL) {
        // The shorter list sets the count, so that an atom without a ratio, or a ratio without an
        // atom, is left out.
        const size_t n = std::min(wInfo->atomname.size(), wInfo->atomDensityRatio.size());
        // The ratios act as weights: 0.75 of an atom with 4 and 0.25 of one with 8 give 5. The
        // result is a mean per atom only if the ratios add up to 1, as SetInfoData makes them.
        for (size_t i = 0; i < n; ++i) {
            *sigmaWA += wInfo->atomDensityRatio[i] * GetAtomSigmaFromVelocityRule(wInfo->atomname[i], 'a', velocity);
            *sigmaWS += wInfo->atomDensityRatio[i] * GetAtomSigmaFromVelocityRule(wInfo->atomname[i], 's', velocity);
        }
    }
    if (bInfo != NULL) {
        const size_t n = std::min(bInfo->atomname.size(), bInfo->atomDensityRatio.size());
        for (size_t i = 0; i < n; ++i) {
            *sigmaBA += bInfo->atomDensityRatio[i] * GetAtomSigmaFromVelocityRule(bInfo->atomname[i], 'a', velocity);
        }
    }
}

// The same weighted sum for one record and one state letter. With 't' it also takes in the
// coefficients set by SetSigmaCoefficient, which the letters 'a' and 's' ignore.
Double TulvScatAbsoBodyManagerYXA::ReturnSigmaFromVelocityRule(ScatAbsoInfo* info, Double energy, Char state) {
    const Double velocity = std::sqrt(2.0 * energy / YXA_MASS_NEUTRON);
    Double sum = 0.0;
    if (info == NULL) return sum;
    const size_t n = std::min(info->atomname.size(), info->atomDensityRatio.size());
    for (size_t i = 0; i < n; ++i) {
        sum += info->atomDensityRatio[i] * GetAtomSigmaFromVelocityRule(info->atomname[i], state, velocity);
    }
    return sum;
}

void TulvScatAbsoBodyManagerYXA::DeleteXsDataObject() { dataCS.clear(); }

// Reads the file once per record, so the wall and body sections may stand in either order. Atoms
// are appended to the record, which should therefore come in with empty atom lists. Fields without
// a line in the section keep their value, and totalDensity is not touched.
void TulvScatAbsoBodyManagerYXA::SetInfoData(std::string filename, ScatAbsoInfo* wallInfo, ScatAbsoInfo* bodyInfo) {
    std::ifstream in(filename.c_str());
    if (!in.good()) {
        std::cerr << "TulvScatAbsoBodyManagerYXA::SetInfoData: " << Basename(__FILE__) << ":" << __LINE__
                  << ": could not open file: " << filename << std::endl;
        return;
    }
    ScatAbsoInfo* records[2] = {wallInfo, bodyInfo};
    const char* heads[2] = {"// wall", "// body"};
    for (int part = 0; part < 2; ++part) {
        ScatAbsoInfo* info = records[part];
        // The previous pass may have ended at the end of the file; without clearing that state the
        // rewind and the reads after it would fail.
        in.clear();
        in.seekg(0);
        std::string line;
        bool inSection = false;
        while (NextLine(in, line)) {
            if (line.compare(0, 7, heads[part]) == 0) {
                inSection = true;
                break;
            }
        }
        if (info == NULL) continue;
        Double massSum = 0.0;
        while (inSection && NextLine(in, line)) {
            std::vector<std::string> t = DescriptionTokens(line);
            if (t.empty()) continue;
            const std::string& key = t[0];
            // Any line whose first token is "//" ends the section, the next heading as well as a
            // plain remark.
            if (key == "//") break;
            const std::string v1 = t.size() > 1 ? t[1] : std::string();
            if (key == "atom") {
                // An atom line needs the key, the name, the kind of ratio and the value; a shorter
                // one is skipped.
                if (t.size() < 4) continue;
                const Double a = GetAtomicWeight(t[1]);
                const Double x = std::atof(t[3].c_str());
                info->atomname.push_back(t[1]);
                if (t[2] == "wt%") {
                    // Weight percent over atomic weight gives a relative number of atoms. For 20
                    // wt% of weight 10 and 80 wt% of weight 40 both entries become 2, and massSum
                    // reaches 100.
                    info->atomDensityRatio.push_back(x / a);
                    massSum += x;
                } else {
                    info->atomDensityRatio.push_back(x);
                    // A number ratio times the atomic weight adds the same kind of mass as the
                    // branch above, so the two kinds may be mixed only if their scales agree.
                    massSum += x * a;
                }
            } else if (key == "form") {
                if (v1.find("slab") != std::string::npos) {
                    info->form = slab;
                } else if (v1.find("cylinder") != std::string::npos) {
                    info->form = cylinder;
                } else if (v1.find("column") != std::string::npos) {
                    info->form = column;
                } else if (part == 0) {
                    std::cout << "wrong wall body type :: " << v1 << std::endl;
                } else {
                    std::cout << "wrong detector body type :: " << v1 << std::endl;
                }
            } else if (key == "r_large") {
                // Lengths are written in millimetres and stored in metres; the temperature,
                // pressure and weight values further down are stored as written.
                info->rl = std::atof(v1.c_str()) * 0.001;
            } else if (key == "r_small") {
                info->rs = std::atof(v1.c_str()) * 0.001;
            } else if (key == "height") {
                info->height = std::atof(v1.c_str()) * 0.001;
            } else if (key == "width") {
                info->width = std::atof(v1.c_str()) * 0.001;
            } else if (key == "ratio_T") {
                info->ratioT = std::atof(v1.c_str());
            } else if (key == "temperature") {
                info->temperature = std::atof(v1.c_str());
            } else if (key == "gas_pressure") {
                info->gasPressure = std::atof(v1.c_str());
            } else if (key == "weight_per_volume") {
                info->weightPerVolume = std::atof(v1.c_str());
            }
        }
        // Scales the ratios to a sum of 1 and takes the mean atomic weight from the unscaled sum.
        // In the weight percent example r is 4, the ratios become 0.5 each and the weight is 100 /
        // 4 = 25.
        Double r = 0.0;
        for (size_t i = 0; i < info->atomDensityRatio.size(); ++i) r += info->atomDensityRatio[i];
        for (size_t i = 0; i < info->atomDensityRatio.size(); ++i) info->atomDensityRatio[i] /= r;
        info->effectiveAtomicWeight = massSum / r;
    }
}

// A negative value marks a coefficient as not set. A curve loaded by the other overload stays in
// place, and GetQDepCohCSF goes on reading it instead of coh.
void TulvScatAbsoBodyManagerYXA::SetSigmaCoefficient(Double coh, Double inc, Double abs) {
    _CohCSF = coh;
    _IncCSF = inc;
    _AbsCSF = abs;
}

void TulvScatAbsoBodyManagerYXA::SetSigmaCoefficient(ElementContainerArray& eca, Double inc, Double abs) {
    // The coherent coefficient is unset until SetQForSigmaCoefficient picks a point on the new
    // curve; until then totals use the table's plain sum.
    _CohCSF = -1.0;
    _IncCSF = inc;
    _AbsCSF = abs;
    _QDepCohCSFq.clear();
    _QDepCohCSF.clear();
    Double total = 0.0;
    for (UInt4 i = 0; i < eca.PutSize(); ++i) {
        ElementContainer* ec = eca.PutPointer(i);
        if (ec == NULL) continue;
        Double s = 0.0;
        std::vector<Double> y = ec->PutY();
        for (size_t k = 0; k < y.size(); ++k) s += y[k];
        total += s;
        // Without a usable XRANGE the container's index serves as q. The q values must rise
        // strictly from container to container, or LinearInterpolation returns NaN.
        Double q = static_cast<Double>(i);
        HeaderBase* h = ec->PutHeaderPointer();
        if (h != NULL && h->CheckKey("XRANGE") == 1) {
            std::vector<Double> xr = h->PutDoubleVector("XRANGE");
            if (xr.size() >= 2) q = (xr[0] + xr[1]) / 2.0;
        }
        _QDepCohCSFq.push_back(q);
        _QDepCohCSF.push_back(s * q);
    }
    // Each point is its container's sum times q over the sum of all containers. Sums 2 and 6 at q
    // 1 and 2 give 2 / 8 = 0.25 and 12 / 8 = 1.5. A total of 0 gives a flat curve of zeros.
    for (size_t k = 0; k < _QDepCohCSF.size(); ++k) _QDepCohCSF[k] = total == 0.0 ? 0.0 : _QDepCohCSF[k] / total;
}

// Stores the curve's value as the coherent coefficient for later totals, so it must be called
// again for each new q. Without a curve the coefficient stays as it is.
void TulvScatAbsoBodyManagerYXA::SetQForSigmaCoefficient(Double q) {
    if (!_QDepCohCSFq.empty() && _QDepCohCSFq.size() == _QDepCohCSF.size()) {
        _CohCSF = LinearInterpolation(_QDepCohCSFq, _QDepCohCSF, q);
    }
}

// Reads the curve without storing anything. With no curve it returns the plain coefficient, which
// is -1 while unset.
Double TulvScatAbsoBodyManagerYXA::GetQDepCohCSF(Double q) {
    if (!_QDepCohCSFq.empty() && _QDepCohCSFq.size() == _QDepCohCSF.size()) {
        return LinearInterpolation(_QDepCohCSFq, _QDepCohCSF, q);
    }
    return _CohCSF;
}

bool TulvScatAbsoBodyManagerYXA::SigmaCoefficientIsReady() {
    // Written as negated comparisons, so NaN counts as set: after a q outside the curve the total
    // becomes NaN instead of quietly falling back to the table's sum.
    return !(_CohCSF < 0.0) && !(_IncCSF < 0.0) && !(_AbsCSF < 0.0);
}

// Linear between neighbouring points and never extrapolated: points (1, 0.25) and (2, 1.5) give
// 0.875 at q 1.5, while q 2.1 gives NaN. Empty input gives 0, a single point NaN.
Double TulvScatAbsoBodyManagerYXA::LinearInterpolation(std::vector<Double> x, std::vector<Double> y, Double q) {
    if (x.empty()) return 0.0;
    const Double nan = std::numeric_limits<Double>::quiet_NaN();
    // GSL reports these through its error handler, whose default aborts.
    if (x.size() < 2 || y.size() < x.size()) return nan;
    for (size_t i = 1; i < x.size(); ++i) {
        // The negated form also rejects NaN among the x values, as the range test below does for
        // q.
        if (!(x[i] > x[i - 1])) return nan;
    }
    if (!(q >= x.front() && q <= x.back())) return nan;
    gsl_interp* interp = gsl_interp_alloc(gsl_interp_linear, x.size());
    gsl_interp_accel* acc = gsl_interp_accel_alloc();
    Double value = nan;
    if (interp != NULL && acc != NULL && gsl_interp_init(interp, x.data(), y.data(), x.size()) == GSL_SUCCESS) {
        // The _e form hands back a status, so a failed evaluation can be turned into NaN here.
        if (gsl_interp_eval_e(interp, x.data(), y.data(), q, acc, &value) != GSL_SUCCESS) value = nan;
    }
    if (acc != NULL) gsl_interp_accel_free(acc);
    if (interp != NULL) gsl_interp_free(interp);
    return value;
}
