/*
 * Checks the inputs of a constrained least-squares fit and converts them into the raw arrays,
 * counts and callback data a minimiser takes. The checkParam methods test keys, sizes, links,
 * domains, gradients and constraints, and stop at the first failure. The toInnerForm methods then
 * fill the object in a fixed order, since later steps read the function list and the counts set by
 * earlier ones. This object owns the arrays and the callback data until clear, which also runs
 * before each new conversion. The readers and output methods show what was converted.
 */
#include "fitting/lmfit/TulvLevmarArgs.hh"

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <iostream>
#include <sstream>
#include <stdexcept>

const std::string TulvLevmarArgs::className = "TulvLevmarArgs";

namespace {

// Shared format for a missing key; its one %s takes the key's name.
const char* const kMissing = "does not contain the parameter with the key \"%s\"\n";

// Rank of the coefficient rows by elimination with partial pivoting.
UInt4 rowRank(std::vector<std::vector<Double> > a, UInt4 cols) {
    // The matrix comes in by value because elimination overwrites it. Its rows need at least cols
    // entries; anything after them, such as the constant of an equation, plays no part in the
    // rank.
    Double scale = 0.0;
    for (const std::vector<Double>& r : a)
        for (UInt4 j = 0; j < cols && j < r.size(); ++j) scale = std::max(scale, std::fabs(r[j]));
    // The tolerance is relative to the largest coefficient, so multiplying the whole matrix by a
    // constant does not change the rank.
    const Double tol = 1e-12 * scale;
    UInt4 rank = 0;
    for (UInt4 c = 0; c < cols && rank < a.size(); ++c) {
        UInt4 piv = rank;
        for (UInt4 i = rank; i < a.size(); ++i)
            if (std::fabs(a[i][c]) > std::fabs(a[piv][c])) piv = i;
        // No usable pivot in this column, so the same rank is tried on the next one. The negated
        // test also skips a NaN pivot. Rows {1, 1} and {2, 2} leave {0, 0} after the first column,
        // so the second finds no pivot and the rank is 1.
        if (!(std::fabs(a[piv][c]) > tol)) continue;
        std::swap(a[piv], a[rank]);
        for (UInt4 i = rank + 1; i < a.size(); ++i) {
            const Double f = a[i][c] / a[rank][c];
            for (UInt4 j = c; j < cols; ++j) a[i][j] -= f * a[rank][j];
        }
        ++rank;
    }
    return rank;
}

}  // namespace

// Null pointers let clear run on an object that was never filled, since deleting null does
// nothing.
TulvLevmarArgs::TulvLevmarArgs()
    : nSeries(0), nParam(0), nRef(0), param(NULL), linkids(NULL), ref(NULL), lb(NULL), ub(NULL), boxWeights(NULL),
      nEq(0), eqCoeff(NULL), eqConst(NULL), nIneq(0), ineqCoeff(NULL), ineqConst(NULL), opts(NULL), nOpts(0),
      additionalData(NULL) {}

TulvLevmarArgs::~TulvLevmarArgs() { clear(); }

void TulvLevmarArgs::clear() {
    // Listing the addresses lets the loop both free each array and null the member, so a second
    // clear is harmless. A new array member has to be added here as well.
    Double** arrays[] = {&param, &linkids, &ref, &lb, &ub, &boxWeights, &eqCoeff, &eqConst, &ineqCoeff, &ineqConst,
                         &opts};
    for (Double** a : arrays) {
        delete[] *a;
        *a = NULL;
    }
    // The callback data's linklist points at the linkids array freed above; its destructor does
    // not read that pointer, so this order works.
    delete additionalData;
    additionalData = NULL;
    funcList.clear();
    nSeries = 0;
    nParam = nRef = nEq = nIneq = nOpts = 0;
}

// Adds up the parameters of one function list, counting a null entry as none. Functions with 3 and
// 2 parameters need 5, whether or not some are tied, because linked parameters keep their own
// places in the vector.
UInt4 TulvLevmarArgs::required(const std::vector<TulvFuncBase*>& funcs) {
    UInt4 n = 0;
    for (const TulvFuncBase* f : funcs) n += f != NULL ? f->getNumberOfParam() : 0;
    return n;
}

// ---- checks -----------------------------------------------------------------------------------------------

Bool TulvLevmarArgs::checkFittingKeys(TulvParamSet& set, const std::string& fn, const char* missingLinks) {
    // These keys are tested ahead of the link ids, so callers can read parameters and functions
    // once this returns true. missingLinks is the caller's own wording, with one %s for the key.
    const std::string* keys[] = {&TulvLevmarConsts::PARAMETER_VALUES, &TulvLevmarConsts::FUNCTIONS};
    for (const std::string* k : keys) {
        if (!set.contain(*k)) {
            errorMessage(className, fn, kMissing, k->c_str());
            return false;
        }
    }
    if (!set.contain(TulvLevmarConsts::LINK_IDS)) {
        errorMessage(className, fn, missingLinks, TulvLevmarConsts::LINK_IDS.c_str());
        return false;
    }
    return true;
}

Bool TulvLevmarArgs::checkNumberOfFittingParam(TulvParamSet& set) {
    const std::string fn = "checkNumberOfFittingParam(TulvParamSet &)";
    if (!checkFittingKeys(set, fn, "does not contain the link ids with the key \"%s\"\n")) return false;
    const UInt4 size = set.getVectorSize(TulvLevmarConsts::PARAMETER_VALUES);
    const UInt4 req = required(set.getFuncList(TulvLevmarConsts::FUNCTIONS));
    if (size != req) {
        errorMessage(className, fn,
                     "the number of the fitting parmeters in not equal to the number of paramters that the fitting "
                     "functions require.");
        errorMessage(className, fn, "the number of the fitting parameters:  %d\n", size);
        errorMessage(className, fn, "the number of the required parameters: %d\n", req);
        return false;
    }
    // The two counts are equal at this point, so zero here means there are neither parameters nor
    // functions.
    if (req == 0) {
        errorMessage(className, fn, "no function to fit: \"%s\" is empty\n", TulvLevmarConsts::FUNCTIONS.c_str());
        return false;
    }
    return true;
}

Bool TulvLevmarArgs::checkFuncSet(TulvParamSet& set) {
    if (set.contain(TulvLevmarConsts::FUNCTIONS)) return true;
    errorMessage(className, "checkFuncSet(TulvParamSet &)", kMissing, TulvLevmarConsts::FUNCTIONS.c_str());
    return false;
}

Bool TulvLevmarArgs::checkNumberOfFittingParamForMultiFunc(TulvParamSet& set, UInt4 nData) {
    const std::string fn = "checkNumberOfFittingParamForMultiFunc(TulvParamSet &)";
    if (!checkFittingKeys(set, fn, "does not contain the link id with the key \"%s\"\n")) return false;
    const std::vector<std::vector<TulvFuncBase*> > m = set.getFuncMatrix(TulvLevmarConsts::FUNCTIONS);
    // Every data set needs its own function list.
    if (m.size() != nData) {
        errorMessage(className, fn, "%u function lists for %u data sets\n", static_cast<UInt4>(m.size()), nData);
        return false;
    }
    // The data sets share one parameter vector, so each function list must need exactly that many
    // values. With 5 parameters, lists that need 5 and 4 are refused at the second one.
    const UInt4 size = set.getVectorSize(TulvLevmarConsts::PARAMETER_VALUES);
    for (UInt4 i = 0; i < m.size(); ++i) {
        const UInt4 req = required(m[i]);
        if (req != size) {
            errorMessage(className, fn,
                         "the number of the fitting parmeters in not equal to the number of paramters that the %u-th. "
                         "fitting function sequence require.",
                         i);
            errorMessage(className, fn, "the number of the fitting parameters:  %d\n", size);
            errorMessage(className, fn, "the number of the required parameters: %d\n", req);
            return false;
        }
    }
    // Lists that need nothing match an empty parameter vector in the loop above, so this case
    // needs its own test.
    if (size == 0) {
        errorMessage(className, fn, "no function to fit: \"%s\" is empty\n", TulvLevmarConsts::FUNCTIONS.c_str());
        return false;
    }
    return true;
}

Bool TulvLevmarArgs::checkLinkIds(TulvParamSet& set) {
    const std::string fn = "checkLinkIds(TulvParamSet &)";
    const std::vector<Double> links = set.getVector(TulvLevmarConsts::LINK_IDS);
    const UInt4 m = set.getVectorSize(TulvLevmarConsts::PARAMETER_VALUES);
    if (links.size() != m) {
        errorMessage(className, fn, "the number of %s %u is not equal to the number of the fitting parameters %u\n",
                     TulvLevmarConsts::LINK_IDS.c_str(), static_cast<UInt4>(links.size()), m);
        return false;
    }
    for (UInt4 i = 0; i < links.size(); ++i) {
        const Double L = links[i];
        // Ids are positions counted from 1 and stored as Double. For 3 parameters 0, 4 and 2.5 are
        // refused, and so is NaN, since the range test is negated. A parameter that is not tied
        // carries its own position.
        if (!(L >= 1.0 && L <= static_cast<Double>(m)) || L != std::floor(L)) {
            errorMessage(className, fn, "%s[%u] = %g is not a parameter position (1 to %u)\n",
                         TulvLevmarConsts::LINK_IDS.c_str(), i, L, m);
            return false;
        }
    }
    return true;
}

Bool TulvLevmarArgs::checkPoints(const std::vector<TulvDomain*>& domains, UInt4 req) {
    for (UInt4 i = 0; i < domains.size(); ++i) {
        const UInt4 n = domains[i]->getNumberOfBin();
        // The scaling divides by the square root of points minus parameters, computed unsigned.
        // Equality would divide by zero and fewer points would wrap round to a huge number, so 5
        // parameters need at least 6 points.
        if (n <= req) {
            errorMessage(className, "checkPoints(std::vector<TulvDomain> &)",
                         "the %u-th. domain has %u points, not more than the %u fitting parameters\n", i, n, req);
            return false;
        }
    }
    return true;
}

// The domain's bins must lie inside the data's values and errors; a domain
// made on a longer histogram would be read past their end.
Bool TulvLevmarArgs::checkDomainInData(ElementContainer& src, TulvDomain& domain, UInt4 i) {
    const std::vector<Double>* y = src.PutP(src.PutYKey());
    const std::vector<Double>* e = src.PutP(src.PutEKey());
    const UInt4 ny = y != NULL ? static_cast<UInt4>(y->size()) : 0;
    const UInt4 ne = e != NULL ? static_cast<UInt4>(e->size()) : 0;
    // Scaling reads the value and the error at the same index, so the shorter vector sets the
    // limit. A null vector counts as length 0.
    const UInt4 n = std::min(ny, ne);
    if (domain.getUpperBinBoundID() > n) {
        errorMessage(className, "checkDomainInData(ElementContainer &, TulvDomain &)",
                     "the %u-th. domain runs to bin %u, beyond the %u bins of its data\n", i,
                     domain.getUpperBinID(), n);
        return false;
    }
    return true;
}

Bool TulvLevmarArgs::checkGradients(const std::vector<std::vector<TulvFuncBase*> >& lists,
                                    const std::vector<TulvDomain*>& domains, TulvParamSet& set) {
    const std::vector<Double> p = set.getVector(TulvLevmarConsts::PARAMETER_VALUES);
    for (UInt4 s = 0; s < lists.size() && s < domains.size(); ++s) {
        std::vector<Double>* xc = domains[s]->createXC();
        // One point per domain is enough, because what is tested is the length of the gradient and
        // not its values.
        const Double x = xc->empty() ? 0.0 : xc->front();
        delete xc;
        size_t offset = 0;
        for (TulvFuncBase* f : lists[s]) {
            const UInt4 n = f->getNumberOfParam();
            // Each function gets its own slice of the vector: with 3 and 2 parameters the slices
            // are p[0] to p[2] and p[3] to p[4]. The min calls keep the iterators inside p if it
            // is shorter than the functions need.
            std::vector<Double> q(p.begin() + std::min(offset, p.size()), p.begin() + std::min(offset + n, p.size()));
            offset += n;
            // A function that returns fewer derivatives than it has parameters would leave
            // Jacobian columns unfilled, so the user is pointed to numerical differentiation.
            if (f->gradient(x, q).size() < n) {
                errorMessage(className, "checkGradients(TulvParamSet &)",
                             "the function \"%s\" gives no full gradient; set \"%s\" true\n", f->getName().c_str(),
                             TulvLevmarConsts::USE_NUMERICAL_DIFF.c_str());
                return false;
            }
        }
    }
    return true;
}

Bool TulvLevmarArgs::checkBoxies(TulvParamSet& set, UInt4 req) {
    const std::string fn = "checkBoxies(TulvParamSet &)";
    // The two bound keys come first because the size loop below indexes only entries 0 and 1.
    const std::string* keys[] = {&TulvLevmarConsts::LOWER_BOUNDS, &TulvLevmarConsts::UPPER_BOUNDS,
                                 &TulvLevmarConsts::FUNCTIONS};
    for (const std::string* k : keys) {
        if (!set.contain(*k)) {
            errorMessage(className, fn, kMissing, k->c_str());
            return false;
        }
    }
    for (int b = 0; b < 2; ++b) {
        const std::string& key = *keys[b];
        const UInt4 size = set.getVectorSize(key);
        if (size != req) {
            errorMessage(className, fn, "the number of %s is not equal to the number of parameters that functions required\n",
                         key.c_str());
            errorMessage(className, fn, "the number of the %s : %u ", key.c_str(), size);
            errorMessage(className, fn, "the number of the required paameter : %u ", req);
            return false;
        }
    }
    const std::vector<Double> lo = set.getVector(TulvLevmarConsts::LOWER_BOUNDS);
    const std::vector<Double> hi = set.getVector(TulvLevmarConsts::UPPER_BOUNDS);
    for (UInt4 i = 0; i < req; ++i) {
        // Equal bounds pass. Indexing up to req relies on the size test above.
        if (lo[i] > hi[i]) {
            errorMessage(className, fn, "the lower bound %g of parameter %u is above its upper bound %g\n", lo[i], i,
                         hi[i]);
            return false;
        }
    }
    return true;
}

Bool TulvLevmarArgs::checkBosWeight(TulvParamSet& set, UInt4 req) {
    const std::string fn = "checkBosWeight(paramSet &)";
    // Weights are optional: without the key set1dArray later returns null and boxWeights stays
    // null. A vector that is present must still have one value per parameter.
    if (!set.contain(TulvLevmarConsts::BOX_WEIGHTS)) {
        infoMessage(className, fn, "no box specified. default weight values are used\n");
        return true;
    }
    const UInt4 size = set.getVectorSize(TulvLevmarConsts::BOX_WEIGHTS);
    if (size != req) {
        const char* k = TulvLevmarConsts::BOX_WEIGHTS.c_str();
        errorMessage(className, fn, "the number of %s is not equal to the number of parameters that functions required\n", k);
        errorMessage(className, fn, "the number of %s : %u\n", k, size);
        errorMessage(className, fn, "the number of required parametar : %u\n", req);
        return false;
    }
    return true;
}

// The named constraint matrix and the functions are present, and every row
// holds the required coefficients and a constant.
Bool TulvLevmarArgs::checkRowWidths(TulvParamSet& set, const std::string& key, UInt4 req, const std::string& fn) {
    if (!set.contain(key) || !set.contain(TulvLevmarConsts::FUNCTIONS)) {
        errorMessage(className, fn, kMissing, (set.contain(key) ? TulvLevmarConsts::FUNCTIONS : key).c_str());
        return false;
    }
    for (const std::vector<Double>& r : set.getMatrix(key)) {
        // A row is the coefficients followed by its constant: for 3 parameters {1, -1, 0, 2} fits
        // and {1, -1, 0} does not. rowRank and the array builders rely on this layout.
        if (r.size() != req + 1) {
            errorMessage(className, fn,
                         "the number of prameters in %s is not equal to the number of parameters that functions required\n",
                         key.c_str());
            errorMessage(className, fn, "the number of the parameters in %s : %u ", key.c_str(),
                         static_cast<UInt4>(r.size()) - 1);
            errorMessage(className, fn, "the number of the required paameter : %u ", req);
            return false;
        }
    }
    return true;
}

Bool TulvLevmarArgs::checkEquations(TulvParamSet& set, UInt4 req) {
    const std::string fn = "checkEquations(TulvParamSet &)";
    const std::string& key = TulvLevmarConsts::EQUATIONS;
    if (!checkRowWidths(set, key, req, fn)) return false;
    const std::vector<std::vector<Double> > rows = set.getMatrix(key);
    // More rows than parameters cannot be independent, so they are refused without elimination.
    // Rows {1, 1, 2} and {2, 2, 4} for 2 parameters have rank 1 and are refused too; the constants
    // are not compared, so rows that merely repeat each other also fail.
    if (rows.size() > req || rowRank(rows, req) < rows.size()) {
        // The count goes as text: an integer there would pick the file-and-line form.
        errorMessage(className, fn, "the %s rows of %s are more than the parameters or dependent\n",
                     std::to_string(rows.size()).c_str(), key.c_str());
        return false;
    }
    return true;
}

Bool TulvLevmarArgs::checkInequalities(TulvParamSet& set, UInt4 req) {
    // There is no rank test here: inequalities may depend on each other, as when two rows with
    // opposite signs bound one combination from both sides.
    return checkRowWidths(set, TulvLevmarConsts::INEQUALITIES, req, "checkInequalities(TulvParamSet &)");
}

Bool TulvLevmarArgs::checkScalingFactor(TulvParamSet& set) {
    if (set.contain(TulvLevmarConsts::SCALING_FACTOR)) return true;
    errorMessage(className, "checkScalingFactor(TulvParamSet &)", kMissing, TulvLevmarConsts::SCALING_FACTOR.c_str());
    return false;
}

Bool TulvLevmarArgs::checkSingleThreshold(TulvParamSet& set, const std::string& key, const std::string& older) {
    if (set.contain(key)) return true;
    // The older key is still accepted, with a warning. setOptions looks the keys up in the same
    // order, so the newer one wins when both are present.
    if (set.contain(older)) {
        warningMessage(className, "checkSingleThreshold", "found the parameter with the key \"%s\".\n", older.c_str());
        warningMessage(className, "checkSingleThreshold",
                       "the key \"%s\" is deprecated. INSTEAD, USE the new key \"%s\".\n", older.c_str(), key.c_str());
        return true;
    }
    errorMessage(className, "checkSingleThreshold", kMissing, key.c_str());
    return false;
}

Bool TulvLevmarArgs::checkThresholds(TulvParamSet& set) {
    // The pairs have to match those in setOptions, or a key could pass here and then not be read.
    // The first missing threshold ends the test.
    return checkSingleThreshold(set, TulvLevmarConsts::PARAM_DIFF_THRESH, TulvLevmarConsts::TOLERANCE) &&
           checkSingleThreshold(set, TulvLevmarConsts::GRADIENT_THRESH, TulvLevmarConsts::GRADIENT_TOLERANCE) &&
           checkSingleThreshold(set, TulvLevmarConsts::RESIDU_ERR_THRESH, TulvLevmarConsts::RELATIVE_TOLERANCE);
}

Bool TulvLevmarArgs::checkDiffDelta(TulvParamSet& set) {
    if (set.contain(TulvLevmarConsts::DIFF_DELTA)) return true;
    errorMessage(className, "checkDiffDelta(TulvParamSet &)", kMissing, TulvLevmarConsts::DIFF_DELTA.c_str());
    return false;
}

Bool TulvLevmarArgs::checkConstraints(TulvParamSet& set, TulvLevmarControl& control, UInt4 req) {
    // The constraint type decides which keys are needed, so bounds or equations that the type does
    // not use are not looked at. The scaling factor and the thresholds are needed for every type.
    const Int4 c = control.getConstrain(set);
    if (TulvLevmarConsts::hasBox(c) && !checkBoxies(set, req)) return false;
    if (TulvLevmarConsts::hasBoxWeights(c) && !checkBosWeight(set, req)) return false;
    if (TulvLevmarConsts::hasEquations(c) && !checkEquations(set, req)) return false;
    if (TulvLevmarConsts::hasInequalities(c) && !checkInequalities(set, req)) return false;
    if (!checkScalingFactor(set) || !checkThresholds(set)) return false;
    // The step size matters only when derivatives are taken numerically; setOptions reads its key
    // under the same condition.
    if (control.getUseNumericalDiff(set) && !checkDiffDelta(set)) return false;
    return true;
}

Bool TulvLevmarArgs::checkParam(ElementContainer& src, TulvDomain& domain, TulvParamSet& set,
                                TulvLevmarControl& control) {
    // Comes first because the later steps read the functions and parameters and assume that the
    // counts agree.
    if (!checkNumberOfFittingParam(set) || !checkLinkIds(set)) return false;
    if (!checkDomainInData(src, domain, 0)) return false;
    const std::vector<TulvFuncBase*> funcs = set.getFuncList(TulvLevmarConsts::FUNCTIONS);
    const UInt4 req = required(funcs);
    std::vector<TulvDomain*> domains(1, &domain);
    if (!checkPoints(domains, req)) return false;
    // Analytic derivatives are tried only when they will be used. The single function list is
    // wrapped in a vector so that one check serves both kinds of fit.
    if (!control.getUseNumericalDiff(set) &&
        !checkGradients(std::vector<std::vector<TulvFuncBase*> >(1, funcs), domains, set))
        return false;
    return checkConstraints(set, control, req);
}

Bool TulvLevmarArgs::checkParam(ElementContainerArray& src, std::vector<TulvDomain>& domains, TulvParamSet& set,
                                TulvLevmarControl& control) {
    const std::string fn = "checkParam(ElementContainerArray &, std::vector<TulvDomain> &, TulvParamSet &)";
    if (src.PutSize() == 0) {
        errorMessage(className, fn, "empty source\n");
        return false;
    }
    if (domains.empty()) {
        errorMessage(className, fn, "empty domain array\n");
        return false;
    }
    // Histograms and domains are paired by index from here on, so their counts must agree before
    // the first pair is read.
    if (src.PutSize() != domains.size()) {
        errorMessage(className, fn, "the size of  the source is not agree with the size of the domain array\n");
        return false;
    }
    if (!checkFuncSet(set) || !checkNumberOfFittingParamForMultiFunc(set, src.PutSize()) || !checkLinkIds(set))
        return false;
    for (UInt4 i = 0; i < src.PutSize(); ++i) {
        ElementContainer* h = src.PutPointer(i);
        // A null histogram is refused before its data is touched.
        if (h == NULL || !checkDomainInData(*h, domains[i], i)) return false;
    }
    const std::vector<std::vector<TulvFuncBase*> > lists = set.getFuncMatrix(TulvLevmarConsts::FUNCTIONS);
    // The first list can stand for the others: the count check has shown that there is one list
    // per data set and that they all need the same number of parameters. front is valid because an
    // empty source was refused above.
    const UInt4 req = required(lists.front());
    std::vector<TulvDomain*> ds;
    for (TulvDomain& d : domains) ds.push_back(&d);
    if (!checkPoints(ds, req)) return false;
    if (!control.getUseNumericalDiff(set) && !checkGradients(lists, ds, set)) return false;
    return checkConstraints(set, control, req);
}

// ---- building -------------------------------------------------------------------------------------------------

UInt4 TulvLevmarArgs::setNumberOfRequiredParamForMultiFunc(TulvParamSet& set) const {
    // Reports the need of the first list only, which holds for the whole fit once the checks have
    // found the lists equal.
    const std::vector<std::vector<TulvFuncBase*> > m = set.getFuncMatrix(TulvLevmarConsts::FUNCTIONS);
    return m.empty() ? 0 : required(m.front());
}

// One count per data set in list order, for callers that want to see each list's own need.
std::vector<UInt4> TulvLevmarArgs::setListOfNumberOfRequiredParamForMultiFunc(TulvParamSet& set) const {
    std::vector<UInt4> out;
    for (const std::vector<TulvFuncBase*>& l : set.getFuncMatrix(TulvLevmarConsts::FUNCTIONS))
        out.push_back(required(l));
    return out;
}

Double* TulvLevmarArgs::set1dArray(TulvParamSet& set, const std::string& key) {
    // Needs nSeries, and for a single series funcList too, so toInnerForm sets both before any
    // array is built.
    const UInt4 req = nSeries == 1 ? required(funcList.empty() ? std::vector<TulvFuncBase*>() : funcList.front())
                                   : setNumberOfRequiredParamForMultiFunc(set);
    // A missing key or a wrong length gives null rather than an error, and readers of bounds and
    // weights test for that. Otherwise the array is the caller's and is freed by clear once stored
    // in a member.
    if (!set.contain(key) || set.getVectorSize(key) != req) return NULL;
    const std::vector<Double> v = set.getVector(key);
    Double* a = new Double[v.size()];
    std::copy(v.begin(), v.end(), a);
    return a;
}

Double* TulvLevmarArgs::set2dArray(TulvParamSet& set, const std::string& key, UInt4& rows) {
    const std::vector<std::vector<Double> > m = set.getMatrix(key);
    rows = static_cast<UInt4>(m.size());
    // Holds the rows one after another, nParam values each, so nParam must be set first. The extra
    // element keeps the array from having length zero when there are no rows.
    Double* a = new Double[static_cast<size_t>(rows) * nParam + 1];
    for (UInt4 r = 0; r < rows; ++r)
        for (UInt4 j = 0; j < nParam; ++j) a[static_cast<size_t>(r) * nParam + j] = j < m[r].size() ? m[r][j] : 0.0;
    return a;
}

Double* TulvLevmarArgs::setConstArray(TulvParamSet& set, const std::string& key) {
    const std::vector<std::vector<Double> > m = set.getMatrix(key);
    Double* a = new Double[m.size() + 1];
    // The constant is the last entry of its row, and an empty row gives 0. Entry r belongs to row
    // r of the coefficients made by set2dArray.
    for (size_t r = 0; r < m.size(); ++r) a[r] = m[r].empty() ? 0.0 : m[r].back();
    return a;
}

void TulvLevmarArgs::setOptions(TulvParamSet& set, TulvLevmarControl& control) {
    // The fifth entry exists only for numerical derivatives, so nOpts must be tested before
    // opts[4] is read.
    nOpts = control.useNumericalDiff ? 5 : 4;
    opts = new Double[nOpts];
    opts[0] = set.getDouble(TulvLevmarConsts::SCALING_FACTOR);
    // The order fixes the layout: gradient in opts[1], parameter difference in opts[2], residual
    // error in opts[3]. outputOptions prints its labels in this order, so the two must change
    // together.
    const std::string* pairs[3][2] = {{&TulvLevmarConsts::GRADIENT_THRESH, &TulvLevmarConsts::GRADIENT_TOLERANCE},
                                      {&TulvLevmarConsts::PARAM_DIFF_THRESH, &TulvLevmarConsts::TOLERANCE},
                                      {&TulvLevmarConsts::RESIDU_ERR_THRESH, &TulvLevmarConsts::RELATIVE_TOLERANCE}};
    for (int i = 0; i < 3; ++i) {
        if (set.contain(*pairs[i][0]))
            opts[i + 1] = set.getDouble(*pairs[i][0]);
        else if (set.contain(*pairs[i][1]))
            opts[i + 1] = set.getDouble(*pairs[i][1]);
        else
            opts[i + 1] = TulvLevmarConsts::DEFAULT_GRADIENT_THRESH;
    }
    if (control.useNumericalDiff) {
        // The sign carries the difference method, so the sign in the parameter set is dropped
        // first. A delta of -0.001 is stored as -0.001 for diffMethod 1 and as 0.001 for any other
        // value.
        const Double d = std::fabs(set.getDouble(TulvLevmarConsts::DIFF_DELTA));
        opts[4] = control.diffMethod == 1 ? -d : d;
    }
}

// ref = y / (e sqrt(dof D)) with weights, y / sqrt(S D) without, S being the
// sum of e^2 over the N points from lower on.
void TulvLevmarArgs::scaleReference(const std::vector<Double>& y, const std::vector<Double>& e, UInt4 lower, UInt4 N,
                                    Bool useWeights, UInt4 dof, UInt4 D, Double* out) {
    // The divisors must stay the same as in TulvFuncEvalBase::build, or data and model would be
    // compared on different scales. With weights each data set adds its chi-square over dof,
    // divided by D, to the sum of squares. For y = 7, e = 0.5, dof = 6 and D = 2 the entry is 7 /
    // (0.5 * 3.464) = 4.04.
    if (useWeights) {
        const Double s = std::sqrt(static_cast<Double>(static_cast<UInt4>(dof * D)));
        for (UInt4 i = 0; i < N; ++i) out[i] = y.at(lower + i) / (e.at(lower + i) * s);
    } else {
        Double S = 0.0;
        // Errors still set the overall scale here, but as one sum for the domain, so the points
        // within a data set count equally. Errors 1, 2 and 2 with D = 1 divide each value by 3.
        for (UInt4 i = 0; i < N; ++i) S += e.at(lower + i) * e.at(lower + i);
        const Double s = std::sqrt(S * D);
        for (UInt4 i = 0; i < N; ++i) out[i] = y.at(lower + i) / s;
    }
}

void TulvLevmarArgs::setReferenceDataArray(ElementContainer& src, TulvDomain& domain, Bool useWeights) {
    const UInt4 N = domain.getNumberOfBin();
    ref = new Double[N > 0 ? N : 1];
    // A single data set is the case D = 1. The parameter count comes from funcList, which has to
    // be filled before this call.
    scaleReference(src.PutY(), src.PutE(), domain.getLowerBinID(), N, useWeights, N - required(funcList.front()), 1,
                   ref);
}

void TulvLevmarArgs::setReferenceDataArray(ElementContainerArray& src, std::vector<TulvDomain>& domains,
                                           Bool useWeights) {
    // nRef and nParam must already be final: the first sizes the array and the second gives the
    // degrees of freedom of each domain.
    ref = new Double[nRef > 0 ? nRef : 1];
    const UInt4 D = src.PutSize();
    UInt4 o = 0;
    for (UInt4 d = 0; d < D && d < domains.size(); ++d) {
        ElementContainer* ec = src.PutPointer(d);
        const UInt4 N = domains[d].getNumberOfBin();
        // The sets are packed in index order, the same order in which TulvAdditionalData::eval
        // writes model values. Domains of 100 and 80 bins fill ref[0] to ref[99] and ref[100] to
        // ref[179].
        scaleReference(ec->PutY(), ec->PutE(), domains[d].getLowerBinID(), N, useWeights, N - nParam, D, ref + o);
        o += N;
    }
}

void TulvLevmarArgs::setConstrainParams(TulvParamSet& set, TulvLevmarControl& control) {
    // Reads the stored constraint type, whereas the checks ask getConstrain, so the control object
    // must hold its settings before the conversion starts.
    const Int4 c = control.constrain;
    if (TulvLevmarConsts::hasBox(c)) {
        lb = set1dArray(set, TulvLevmarConsts::LOWER_BOUNDS);
        ub = set1dArray(set, TulvLevmarConsts::UPPER_BOUNDS);
    }
    if (TulvLevmarConsts::hasBoxWeights(c)) boxWeights = set1dArray(set, TulvLevmarConsts::BOX_WEIGHTS);
    if (TulvLevmarConsts::hasEquations(c)) {
        // Coefficients and constants come from the same matrix, in two arrays with matching row
        // order; set2dArray also sets the row count nEq.
        eqCoeff = set2dArray(set, TulvLevmarConsts::EQUATIONS, nEq);
        eqConst = setConstArray(set, TulvLevmarConsts::EQUATIONS);
    }
    if (TulvLevmarConsts::hasInequalities(c)) {
        ineqCoeff = set2dArray(set, TulvLevmarConsts::INEQUALITIES, nIneq);
        ineqConst = setConstArray(set, TulvLevmarConsts::INEQUALITIES);
    }
}

// nParam, the starting parameters and their link ids (a missing id links a
// parameter to itself).
void TulvLevmarArgs::setInitialParam(TulvParamSet& set) {
    const std::vector<Double> p = set.getVector(TulvLevmarConsts::PARAMETER_VALUES);
    nParam = static_cast<UInt4>(p.size());
    // The spare element keeps the allocation non-empty when there are no parameters; nParam does
    // not count it.
    param = new Double[nParam + 1];
    std::copy(p.begin(), p.end(), param);
    const std::vector<Double> links = set.getVector(TulvLevmarConsts::LINK_IDS);
    linkids = new Double[nParam + 1];
    // Three parameters with ids {1, 1} give 1, 1, 3: the second follows the first and the third
    // stands alone.
    for (UInt4 i = 0; i < nParam; ++i) linkids[i] = i < links.size() ? links[i] : i + 1.0;
}

TulvAdditionalData* TulvLevmarArgs::toInnerForm(ElementContainer& src, TulvDomain& domain, TulvParamSet& set,
                                                TulvLevmarControl& control) {
    // Makes the object reusable, but it also frees the callback data returned by an earlier call,
    // so that pointer must no longer be used.
    clear();
    // A conversion that fails half way keeps nothing: a fit never starts
    // from arrays sized for data it did not read.
    try {
        // The order matters: nSeries and funcList are read by the array builders, setInitialParam
        // supplies nParam for the constraint rows, and the callback data comes last because it
        // borrows linkids.
        nSeries = 1;
        funcList.push_back(set.getFuncList(TulvLevmarConsts::FUNCTIONS));
        setInitialParam(set);
        nRef = domain.getNumberOfBin();
        setReferenceDataArray(src, domain, control.useDataWeights);
        setConstrainParams(set, control);
        setOptions(set, control);
        additionalData = new TulvAdditionalData(control, src, domain, set);
        // Lent, not given: linkids stays with this object and is freed by clear.
        additionalData->linklist = linkids;
    } catch (...) {
        clear();
        throw;
    }
    // The pointer remains owned by this object and is valid until the next conversion, clear or
    // destruction.
    return additionalData;
}

TulvAdditionalData* TulvLevmarArgs::toInnerForm(ElementContainerArray& src, std::vector<TulvDomain>& domains,
                                                TulvParamSet& set, TulvLevmarControl& control) {
    // Tested before clear, so a refused call leaves the previous conversion intact. Extra domains
    // are accepted and not read.
    if (domains.size() < src.PutSize())
        throw std::out_of_range(className + "::toInnerForm: fewer domains than histograms");
    clear();
    try {
        nSeries = static_cast<Int4>(src.PutSize());
        funcList = set.getFuncMatrix(TulvLevmarConsts::FUNCTIONS);
        setInitialParam(set);
        nRef = 0;
        // The total has to be known before the reference array is allocated, since the data sets
        // share a single block.
        for (UInt4 d = 0; d < src.PutSize(); ++d) nRef += domains[d].getNumberOfBin();
        setReferenceDataArray(src, domains, control.useDataWeights);
        setConstrainParams(set, control);
        setOptions(set, control);
        additionalData = new TulvAdditionalData(control, src, domains, set);
        additionalData->linklist = linkids;
    } catch (...) {
        // Frees whatever was built so far and passes the original exception on unchanged.
        clear();
        throw;
    }
    return additionalData;
}

// ---- readers ---------------------------------------------------------------------------------------------------

std::string* TulvLevmarArgs::getFunctionStr() const {
    // With no functions the result is an empty string and not null. In both cases the string is
    // new and the caller deletes it.
    if (funcList.empty()) return new std::string();
    return getFunctionStrForMultiData(0);
}

std::string* TulvLevmarArgs::getFunctionStrForMultiData(UInt4 i) const {
    if (static_cast<Int4>(i) >= nSeries || i >= funcList.size())
        throw std::out_of_range(className + "::getFunctionStrForMultiData(UInt4): index out of range");
    std::string* s = new std::string();
    // Symbols are joined by single blanks with none in front, so symbols a and b give "a b".
    for (size_t k = 0; k < funcList[i].size(); ++k) *s += (k ? " " : "") + funcList[i][k]->getSymbol();
    return s;
}

std::vector<std::vector<Double> >* TulvLevmarArgs::extended(UInt4 k, const Double* coeff,
                                                            const Double* constants) const {
    // Undoes the split made by set2dArray and setConstArray: coefficients 1, -1, 0 and constant 2
    // become the row {1, -1, 0, 2} again. With k = 0 neither pointer is read and the result is an
    // empty matrix, which the caller deletes.
    std::vector<std::vector<Double> >* m = new std::vector<std::vector<Double> >();
    for (UInt4 r = 0; r < k; ++r) {
        std::vector<Double> row(coeff + static_cast<size_t>(r) * nParam, coeff + static_cast<size_t>(r + 1) * nParam);
        row.push_back(constants[r]);
        m->push_back(row);
    }
    return m;
}

// ---- printing ----------------------------------------------------------------------------------------------------

namespace {
// Text is formatted in a separate stream and written in one piece, so the widths and precision set
// there do not stay behind on std::cout.
void emit(const std::ostringstream& os) { std::cout << os.str() << std::flush; }
}  // namespace

void TulvLevmarArgs::outputConstrainBox(TulvLevmarConsts::Constrain type) const {
    std::ostringstream os;
    // The weight column needs both the matching constraint type and an array, because the weights
    // are optional and may be null.
    const bool weights = type == TulvLevmarConsts::BOX_AND_LINEAR_EQUATIONS && boxWeights != NULL;
    os << std::setw(4) << "" << std::setw(4) << "" << std::setw(5) << "No." << std::setw(23) << "lower"
       << std::setw(23) << "upper";
    if (weights) os << std::setw(23) << "weight";
    os << "\n";
    // One line per parameter. A missing bound array prints as 0, which cannot be told from a real
    // bound of 0 in the table.
    for (UInt4 i = 0; i < nParam; ++i) {
        os << std::setw(4) << "" << std::setw(4) << "" << std::setw(5) << i << std::setw(23)
           << (lb != NULL ? lb[i] : 0.0) << std::setw(23) << (ub != NULL ? ub[i] : 0.0);
        if (weights) os << std::setw(23) << boxWeights[i];
        os << "\n";
    }
    emit(os);
}

void TulvLevmarArgs::outputConstrainExpressions(Int4 k, Int4 m, const Double* coeff, const Double* constants) const {
    std::ostringstream os;
    // Fifteen digits show nearly the full precision of a double, so small differences between
    // coefficients stay visible.
    os << std::setprecision(15);
    for (Int4 r = 0; r < k; ++r) {
        // The row number is right aligned and the coefficients left aligned; alignment is sticky,
        // so it is switched back at the end of each row.
        os << std::setw(4) << "" << std::setw(4) << "" << std::setw(5) << r << std::left;
        // m is also the row stride, so it must equal the width the array was built with, which is
        // nParam for the arrays of this object.
        for (Int4 j = 0; j < m; ++j) os << std::setw(23) << coeff[static_cast<size_t>(r) * m + j];
        os << std::setw(23) << constants[r] << std::right << "\n";
    }
    os << "\n";
    emit(os);
}

void TulvLevmarArgs::outputInitialFittingParam() const {
    std::ostringstream os;
    if (funcList.empty()) {
        emit(os);
        return;
    }
    // The first data set's list fixes the number of blocks and the parameters in each; the other
    // lists only add their function names.
    const std::vector<TulvFuncBase*>& first = funcList.front();
    UInt4 s = 0;
    for (UInt4 b = 0; b < first.size(); ++b) {
        os << std::setw(8) << "function" << std::setw(5) << b;
        if (funcList.size() == 1) {
            os << ": " << first[b]->getName();
        } else {
            os << ":";
            // With several data sets each name is followed by its set's index, as in "name(0)
            // name(1)". A shorter list leaves the name blank.
            for (UInt4 j = 0; j < funcList.size(); ++j)
                os << " " << (b < funcList[j].size() ? funcList[j][b]->getName() : std::string()) << "(" << j << ")";
        }
        os << "\n";
        const UInt4 n = first[b]->getNumberOfParam();
        os << std::setw(8) << "" << std::setw(9) << "seq. No.";
        for (UInt4 k = 0; k < n; ++k) os << " " << std::setw(23) << s + k;
        os << "\n" << std::setw(8) << "" << std::setw(9) << "parameter" << std::setprecision(15);
        // s + k is the position in the shared vector. Positions beyond nParam print as 0 instead
        // of reading past the array.
        for (UInt4 k = 0; k < n; ++k) os << " " << std::setw(23) << (s + k < nParam ? param[s + k] : 0.0);
        os << "\n\n";
        // Moves on to the next function's slice: after a function with 3 parameters the next block
        // is numbered from 3.
        s += n;
    }
    emit(os);
}

void TulvLevmarArgs::outputOptions(const TulvLevmarControl& control) const {
    // The options exist only after a conversion, so an early call is refused before opts[0] is
    // read.
    if (opts == NULL) throw std::runtime_error(className + "::outputOptions(): toInnerForm must come first");
    std::ostringstream os;
    auto line = [&](const char* label, Double v) {
        os << std::setw(8) << "" << std::left << std::setw(44) << label << std::right << " : " << v << "\n";
    };
    line("initial value of scaling factor", opts[0]);
    os << "\n";
    line("inf. norm of gradient (Jacobian)", opts[1]);
    line("L2   norm of difference of fittingParameters", opts[2]);
    line("L2   norm of residual error", opts[3]);
    // The control passed here need not be the one used for the conversion, so nOpts is tested as
    // well before the fifth entry is read.
    if (control.useNumericalDiff && nOpts > 4) line("delta for numerical differentiation", opts[4]);
    os << "\n";
    emit(os);
}

void TulvLevmarArgs::outputAdditionalData() const {
    if (additionalData != NULL) additionalData->output(8);
}

void TulvLevmarArgs::outputReferenceData() const {
    std::ostringstream os;
    os << std::setprecision(15);
    UInt4 o = 0;
    // Without callback data the loop does not start, and ref is not touched.
    for (UInt4 s = 0; additionalData != NULL && s < additionalData->getNumberOfSeries(); ++s) {
        const std::vector<Double>& x = *additionalData->getX(s);
        const std::vector<Double>& w = *additionalData->getWeight(s);
        // The second bound keeps ref from being read past nRef if the centres outnumber the bins
        // counted during conversion.
        for (UInt4 i = 0; i < x.size() && o + i < nRef; ++i)
            os << std::setw(8) << "" << std::setw(5) << i << " " << std::setw(24) << x[i] << " " << std::setw(24)
               << w[i] << " " << std::setw(24) << ref[o + i] << " " << std::setw(24) << ref[o + i] / w[i] << "\n";
        os << "\n";
        // Moves past this data set's block, so that o + i keeps pointing at the reference value
        // that goes with x[i].
        o += static_cast<UInt4>(x.size());
    }
    os << "\n";
    emit(os);
}
