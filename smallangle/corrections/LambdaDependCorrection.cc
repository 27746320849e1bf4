/*
 * Scales the spectra of a matrix bank by bank. The setters check the bank name, parse a straight
 * line or a curve and store it in _Params under the upper-case bank name, so they have to run
 * before Execute. Execute turns each array's BANKID into a name through _BankNames, looks that
 * name up in _Params and divides intensity and error by the factor at each wavelength. Arrays
 * without a stored entry stay as they are. The division is done in place, so a second Execute
 * divides again.
 */
#include "smallangle/corrections/LambdaDependCorrection.hh"

#include "core/StringTools.hh"
#include "smallangle/corrections/SasMask.hh"
#include "reduction/environment/VelkarisEnvironment.hh"
#include "reduction/environment/VelkarisLogger.hh"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iostream>

const std::string LambdaDependCorrection::DEP_GIVENCURVE = "GIVENCURVE";
const std::string LambdaDependCorrection::DEP_SINGLELINE = "SINGLELINE";

namespace {

std::string Upper(std::string s) {
    // toupper is undefined for negative values other than EOF, so each char goes through unsigned
    // char first.
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// '\r' counts as blank so that empty lines of a file with CRLF line ends are skipped too.
bool Blank(const std::string& s) {
    for (char c : s)
        if (c != ' ' && c != '\t' && c != '\r') return false;
    return true;
}

// A factor not above 0 (or not finite) would flip or blow up the bin: the
// bin keeps its value and is masked. True when masked.
inline bool DivideOrMask(Double f, Double& y, Double& e) {
    if (!(f > 0.0) || !std::isfinite(f)) {
        e = SasMaskedError(e);
        return true;
    }
    // The factor counts as exact, so value and error scale alike and the relative error stays:
    // with f = 0.5, 10 +- 1 becomes 20 +- 2.
    y /= f;
    e /= f;
    return false;
}

}  // namespace

// The position in _BankNames is the BANKID, so the order is fixed, and the empty strings keep
// later names at their index: SCC has to stay at 15. Inserting or removing an entry would move
// corrections to other banks.
LambdaDependCorrection::LambdaDependCorrection(ElementContainerMatrix* ecm)
    : _MessageTag("LambdaDependCorrection::"),
      _BankNames({"SD", "SU", "SMBL16", "SMBL14", "SC", "MD", "MU", "ML", "MR", "", "HU", "HL", "HD", "BW", "",
                  "SCC", "", "", "", ""}),
      _Debug(VelkarisEnvGetDebugMode()) {
    SetTarget(ecm);
}

LambdaDependCorrection::~LambdaDependCorrection() {}

// Case does not matter. ALL and SM are accepted although the table lacks them, because
// _addToParams and ClearParams expand them.
bool LambdaDependCorrection::CheckBankName(std::string name) {
    name = Upper(name);
    if (name == "ALL" || name == "SM") return true;
    return std::find(_BankNames.begin(), _BankNames.end(), name) != _BankNames.end();
}

// The name has to be upper case already, since _Params is matched exactly. An existing entry is
// replaced, so the last setter call for a bank wins: ALL followed by SD leaves SD with its own
// values, while SD followed by ALL loses them.
void LambdaDependCorrection::_addToParams(const std::string& name, const std::string& type,
                                          const std::vector<Double>& values) {
    if (name == "SM") {
        _Params["SMBL16"] = std::make_pair(type, values);
        _Params["SMBL14"] = std::make_pair(type, values);
        return;
    }
    if (name == "ALL") {
        // The empty names of the table are stored too, under one shared key, so ALL also reaches
        // arrays whose BANKID, such as 9, has no name.
        for (const std::string& b : _BankNames) _Params[b] = std::make_pair(type, values);
        return;
    }
    _Params[name] = std::make_pair(type, values);
}

// Collects the points in a local vector and swaps it into flat only at the end, so a rejected
// curve leaves flat untouched.
bool LambdaDependCorrection::ReadCurve(std::istream& in, std::vector<Double>& flat, std::string& reason) {
    std::vector<Double> pts;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line[0] == '#') continue;
        if (Blank(line)) continue;
        const size_t comma = line.find(',');
        const std::string xs = comma == std::string::npos ? line : line.substr(0, comma);
        const std::string ys = comma == std::string::npos ? line : line.substr(comma + 1);
        pts.push_back(std::atof(xs.c_str()));
        pts.push_back(std::atof(ys.c_str()));
    }
    // Two points make four values, the least that _calFact needs for one segment.
    if (pts.size() < 4) {
        reason = "fewer than two points";
        return false;
    }
    // Each x is compared with the one before it, two places back. Equal values are refused as well
    // because _calFact divides by x1 - x2: x = 1, 2, 2 fails at k = 4.
    for (size_t k = 2; k < pts.size(); k += 2) {
        if (!(pts[k] > pts[k - 2]) || !std::isfinite(pts[k]) || !std::isfinite(pts[k + 1])) {
            reason = "x values do not rise";
            return false;
        }
    }
    // The loop starts at the second point, so the first is checked here; a first x of minus
    // infinity would pass the rising test above.
    if (!std::isfinite(pts[0]) || !std::isfinite(pts[1])) {
        reason = "x values do not rise";
        return false;
    }
    flat.swap(pts);
    return true;
}

bool LambdaDependCorrection::SetCurveTextDep(std::string bankName, std::string path) {
    if (!CheckBankName(bankName)) {
        VelkarisError(_MessageTag + "SetCurveTextDep >>> invalid bank name");
        return false;
    }
    const std::string name = Upper(bankName);
    std::ifstream in(path.c_str());
    if (!in.is_open()) {
        VelkarisError(_MessageTag + "SetCurveTextDep >>> Failed to open such a filepath = " + path);
        return false;
    }
    std::vector<Double> flat;
    std::string reason;
    // Nothing is stored until the whole file has passed, so a failure keeps the bank's earlier
    // entry.
    if (!ReadCurve(in, flat, reason)) {
        VelkarisError(_MessageTag + "SetCurveTextDep >>> invalid curve (" + reason + ") in " + path);
        return false;
    }
    _addToParams(name, DEP_GIVENCURVE, flat);
    return true;
}

bool LambdaDependCorrection::SetSingleLineDep(std::string bankName, std::string params) {
    if (!CheckBankName(bankName)) {
        VelkarisError(_MessageTag + "SetSingleLineDep >>> invalid bank name");
        return false;
    }
    const std::string name = Upper(bankName);
    StringTools st;
    // For example, "1.0,0.02" gives A = 1.0 and B = 0.02, hence a factor of 1.1 at lambda 5.
    const std::vector<std::string> f = st.SplitString(params, ",");
    if (f.size() != 2) {
        VelkarisError(_MessageTag + "SetSingleLineDep >>> invalid parameter [<A>,<B>] for A+B*(Lambda)");
        return false;
    }
    std::vector<Double> ab(2);
    ab[0] = std::atof(f[0].c_str());
    ab[1] = std::atof(f[1].c_str());
    _addToParams(name, DEP_SINGLELINE, ab);
    return true;
}

// ALL and SM clear silently even when nothing was stored; a single name without an entry gives a
// warning.
void LambdaDependCorrection::ClearParams(std::string bankName) {
    if (!CheckBankName(bankName)) {
        VelkarisError(_MessageTag + "ClearParams >>> invalid bank name");
        return;
    }
    const std::string name = Upper(bankName);
    if (name == "ALL") {
        _Params.clear();
        return;
    }
    if (name == "SM") {
        _Params.erase("SMBL16");
        _Params.erase("SMBL14");
        return;
    }
    if (_Params.erase(name) == 0) VelkarisWarning(_MessageTag + "ClearParams >>> Not found such a bank name " + name);
}

// ALL and SM give the empty pair, since they are expanded on storing and never become keys; ask
// for SMBL16 or SMBL14 instead.
std::pair<std::string, std::vector<Double> > LambdaDependCorrection::PutParams(std::string bankName) const {
    auto it = _Params.find(Upper(bankName));
    if (it == _Params.end()) return std::make_pair(std::string(), std::vector<Double>());
    return it->second;
}

// Value at x of the straight line through (x1, y1) and (x2, y2), extrapolated when x lies outside
// them. Through (1, 2) and (3, 6), x = 2 gives (6 - 6 - 8) / (-2) = 4. x1 and x2 must differ,
// which ReadCurve ensures for stored curves.
Double LambdaDependCorrection::_calFact(double x1, double y1, double x2, double y2, double x) const {
    return (x1 * y2 - y1 * x2 + (y1 - y2) * x) / (x1 - x2);
}

bool LambdaDependCorrection::Execute(ElementContainerMatrix* ecm) {
    if (ecm == NULL) ecm = _Target;
    if (ecm == NULL) {
        VelkarisError(_MessageTag + "Execute >>> no matrix");
        return false;
    }
    size_t masked = 0;
    for (UInt4 i = 0; i < ecm->PutSize(); ++i) {
        ElementContainerArray* arr = ecm->PutPointer(i);
        if (arr == NULL || arr->PutSize() == 0) continue;
        const Int4 id = arr->PutHeaderPointer()->PutInt4("BANKID");
        // An ID outside the table would index past _BankNames, so such arrays are left
        // uncorrected.
        if (id < 0 || id >= static_cast<Int4>(_BankNames.size())) continue;
        auto it = _Params.find(_BankNames[static_cast<size_t>(id)]);
        if (it == _Params.end()) continue;
        const std::string& type = it->second.first;
        const std::vector<Double>& v = it->second.second;
        if (type == DEP_GIVENCURVE) {
            // A curve is evaluated once per array on the first pixel's wavelengths, and the other
            // pixels reuse the factors by bin index, so the pixels of an array have to share that
            // grid. The straight line below reads each pixel's own wavelengths instead.
            ElementContainer* first = arr->PutPointer(0);
            const std::vector<Double>* lp = first == NULL ? NULL : first->PutP("Lamb");
            if (lp == NULL) continue;
            const size_t np = v.size() / 2;
            std::vector<Double> fact(lp->size(), 0.0);
            for (size_t k = 0; k < lp->size(); ++k) {
                const Double lam = (*lp)[k];
                size_t a;
                // Outside the curve the nearest end segment is extended. With points (2, 1), (4,
                // 3), (6, 4), lambda 8 uses the last segment and gives 5, while lambda 1 gives 0
                // on the first one, so that bin is masked.
                if (lam < v[0]) {
                    a = 0;
                } else if (lam >= v[2 * (np - 1)]) {
                    // The last x belongs to no half-open segment, so its y is taken directly.
                    if (lam == v[2 * (np - 1)]) {
                        fact[k] = v[2 * (np - 1) + 1];
                        continue;
                    }
                    a = np - 2;
                } else {
                    // Segments include their lower x but not their upper one: in the same curve
                    // lambda 5 passes over 2 to 4, stops at a = 1 and gives 3.5.
                    a = 0;
                    while (a + 1 < np && !(v[2 * a] <= lam && lam < v[2 * (a + 1)])) ++a;
                    if (a + 1 >= np) a = np - 2;  // NaN: no interval; its factor is skipped below
                }
                fact[k] = _calFact(v[2 * a], v[2 * a + 1], v[2 * a + 2], v[2 * a + 3], lam);
            }
            if (_Debug && i == 0) {
                std::string line;
                for (Double f : fact) line += std::to_string(f) + ",";
                std::cout << line << std::endl;
            }
            for (UInt4 j = 0; j < arr->PutSize(); ++j) {
                ElementContainer* ec = arr->PutPointer(j);
                if (ec == NULL) continue;
                std::vector<Double>* Y = ec->PutP(ec->PutYKey());
                std::vector<Double>* E = ec->PutP(ec->PutEKey());
                if (Y == NULL || E == NULL) continue;
                // The shortest vector sets the limit, so bins without a factor or an error stay
                // unchanged.
                const size_t n = std::min(fact.size(), std::min(Y->size(), E->size()));
                for (size_t k = 0; k < n; ++k) masked += DivideOrMask(fact[k], (*Y)[k], (*E)[k]) ? 1 : 0;
            }
        } else if (type == DEP_SINGLELINE && v.size() >= 2) {
            for (UInt4 j = 0; j < arr->PutSize(); ++j) {
                ElementContainer* ec = arr->PutPointer(j);
                if (ec == NULL) continue;
                const std::vector<Double>* lp = ec->PutP("Lamb");
                std::vector<Double>* Y = ec->PutP(ec->PutYKey());
                std::vector<Double>* E = ec->PutP(ec->PutEKey());
                if (lp == NULL || Y == NULL || E == NULL) continue;
                const size_t n = std::min(lp->size(), std::min(Y->size(), E->size()));
                for (size_t k = 0; k < n; ++k) masked += DivideOrMask(v[0] + v[1] * (*lp)[k], (*Y)[k], (*E)[k]) ? 1 : 0;
            }
        }
    }
    // Masked bins do not count as a failure: the run warns with their total over the whole matrix
    // and still returns true.
    if (masked > 0)
        VelkarisWarning(_MessageTag + "Execute >>> " + std::to_string(masked) +
                        " bins whose factor is not above 0 are kept undivided and masked");
    return true;
}
