/*
 * Holds what the annealing run works on: solver settings, model functions, data, random generator,
 * and the running record of current and best parameters. A caller takes the set from
 * setDefaultParam, adds functions and start values, has checkParam test it, and lets toInnerForm
 * copy it into the members. The run then reads those members and updates the record, and
 * getBestParam turns the record back into a parameter set. The mutex covers the copying and the
 * record; the check methods work on the passed set alone.
 */
#include "fitting/annealing/TulvSimulatedAnnealingArgs.hh"

#include <cstdio>
#include <limits>

typedef TulvSimulatedAnnealingConsts C;

const std::string TulvSimulatedAnnealingArgs::className = "TulvSimulatedAnnealingArgs";

// Format string: its one %s takes the missing key.
static const char* const kMissing = "does not contain the parameter with the key \"%s\"\n";

TulvSimulatedAnnealingArgs::TulvSimulatedAnnealingArgs()
    : numFitParam(0), numData(0), evalCount(0), bestChi2(std::numeric_limits<Double>::max()),
      constrain(C::DEFAULT_CONSTRAIN), useDataWeights(C::DEFAULT_USE_DATA_WEIGHTS),
      outputInterval(C::DEFAULT_OUTPUT_INTERVAL), rng(nullptr), chi2Mode(WEIGHTED) {
    // Reads the generator type and seed from GSL's environment variables, so it must come before
    // gsl_rng_default is used. The generator is created once per object and not reseeded by
    // toInnerForm, so a second fit on the same object continues the random sequence.
    gsl_rng_env_setup();
    rng = gsl_rng_alloc(gsl_rng_default);
    schedule.n_tries = C::DEFAULT_N_TRIES;
    schedule.iters_fixed_T = C::DEFAULT_ITERS_FIXED_T;
    schedule.step_size = C::DEFAULT_STEP_SIZE;
    schedule.k = C::DEFAULT_K;
    schedule.t_initial = C::DEFAULT_T_INITIAL;
    schedule.mu_t = C::DEFAULT_MU_T;
    schedule.t_min = C::DEFAULT_T_MIN;
}

TulvSimulatedAnnealingArgs::~TulvSimulatedAnnealingArgs() {
    if (rng) gsl_rng_free(rng);
}

// Fills in solver settings and switches. Start values, functions and bounds have no default, so
// the set does not pass checkParam until the caller has added the first two, and the bounds as
// well for BOX.
TulvParamSet TulvSimulatedAnnealingArgs::setDefaultParam(ElementContainer&) {
    TulvParamSet s;
    // Stored as Int4 because getConstrain reads it back with getInt4.
    s.add(C::CONSTRAIN, static_cast<Int4>(C::DEFAULT_CONSTRAIN));
    s.add(C::USE_DATA_WEIGHTS, C::DEFAULT_USE_DATA_WEIGHTS);
    s.add(C::OUTPUT_INTERVAL, C::DEFAULT_OUTPUT_INTERVAL);
    s.add(C::N_TRIES, C::DEFAULT_N_TRIES);
    s.add(C::ITERS_FIXED_T, C::DEFAULT_ITERS_FIXED_T);
    s.add(C::STEP_SIZE, C::DEFAULT_STEP_SIZE);
    s.add(C::K, C::DEFAULT_K);
    s.add(C::T_INITIAL, C::DEFAULT_T_INITIAL);
    s.add(C::MU_T, C::DEFAULT_MU_T);
    s.add(C::T_MIN, C::DEFAULT_T_MIN);
    return s;
}

Bool TulvSimulatedAnnealingArgs::checkParam(ElementContainer&, TulvDomain&, TulvParamSet& set) {
    Bool ok = checkConstrainType(set);
    // The check stands left of &&, so it runs and reports its own message even after an earlier
    // one failed; swapping the operands would hide later problems.
    ok = checkUseDataWeights(set) && ok;
    ok = checkNumberOfFittingParam(set) && ok;
    if (getConstrain(set) == C::BOX) ok = checkBoxies(set) && ok;
    return ok;
}

Bool TulvSimulatedAnnealingArgs::checkParam(ElementContainerArray& src, std::vector<TulvDomain>& domains,
                                            TulvParamSet& set) {
    if (src.PutSize() == 0 || domains.empty()) return false;
    ElementContainer none;
    TulvDomain d;
    return checkParam(none, d, set);
}

Bool TulvSimulatedAnnealingArgs::checkConstrainType(TulvParamSet& set) {
    if (set.contain(C::CONSTRAIN)) return true;
    errorMessage(className, "checkConstrainType(TulvParamSet &)", kMissing, C::CONSTRAIN.c_str());
    return false;
}

Bool TulvSimulatedAnnealingArgs::checkUseDataWeights(TulvParamSet& set) {
    if (set.contain(C::USE_DATA_WEIGHTS)) return true;
    errorMessage(className, "checkUseDataWeights(TulvParamSet &)", kMissing, C::USE_DATA_WEIGHTS.c_str());
    return false;
}

// Requires as many start values as the functions take, no more and no fewer. For function rows
// that disagree, setNumberOfRequiredParam returns 0, so a non-empty list of values fails here too.
Bool TulvSimulatedAnnealingArgs::checkNumberOfFittingParam(TulvParamSet& set) {
    const std::string fn = "checkNumberOfFittingParam(TulvParamSet &)";
    if (!set.contain(C::PARAMETER_VALUES)) {
        errorMessage(className, fn, kMissing, C::PARAMETER_VALUES.c_str());
        return false;
    }
    if (!set.contain(C::FUNCTIONS)) {
        errorMessage(className, fn, kMissing, C::FUNCTIONS.c_str());
        return false;
    }
    const UInt4 n = setNumberOfFittingParam(set);
    const UInt4 req = setNumberOfRequiredParam(set);
    if (n == req) return true;
    errorMessage(className, fn,
                 "the number of the fitting parmeters in not equal to the number of paramters that the fitting "
                 "functions require.");
    errorMessage(className, fn, "the number of the fitting parameters:  %d\n", static_cast<Int4>(n));
    errorMessage(className, fn, "the number of the required parameters: %d\n", static_cast<Int4>(req));
    return false;
}

Bool TulvSimulatedAnnealingArgs::checkBoxies(TulvParamSet& set) {
    const std::string fn = "checkBoxies(TulvParamSet &)";
    for (const std::string* k : {&C::LOWER_BOUNDS, &C::UPPER_BOUNDS, &C::FUNCTIONS}) {
        if (!set.contain(*k)) {
            errorMessage(className, fn, kMissing, k->c_str());
            return false;
        }
    }
    const UInt4 n = setNumberOfRequiredParam(set);
    for (const std::string* k : {&C::LOWER_BOUNDS, &C::UPPER_BOUNDS}) {
        const UInt4 len = set.getVectorSize(*k);
        // Longer bound lists pass and shorter ones are refused: with 5 parameters, 4 lower bounds
        // fail and 6 are accepted.
        if (len < n) {
            errorMessage(className, fn,
                         "the number of %s is not equal to the number of parameters that functions required\n",
                         k->c_str());
            errorMessage(className, fn, "the number of the %s : %u ", k->c_str(), len);
            errorMessage(className, fn, "the number of the required paameter : %u ", n);
            return false;
        }
    }
    return true;
}

Int4 TulvSimulatedAnnealingArgs::getConstrain(TulvParamSet& set) { return set.getInt4(C::CONSTRAIN); }

UInt4 TulvSimulatedAnnealingArgs::setNumberOfFittingParam(TulvParamSet& set) {
    return set.getVectorSize(C::PARAMETER_VALUES);
}

// Despite its name it stores nothing: it counts the parameters that the functions in the set need.
// A plain list is tried first, then a matrix with one row of functions per histogram.
UInt4 TulvSimulatedAnnealingArgs::setNumberOfRequiredParam(TulvParamSet& set) {
    const std::vector<TulvFuncBase*> list = set.getFuncList(C::FUNCTIONS);
    if (!list.empty()) {
        UInt4 n = 0;
        for (TulvFuncBase* f : list) n += f->getNumberOfParam();
        return n;
    }
    const std::vector<std::vector<TulvFuncBase*> > m = set.getFuncMatrix(C::FUNCTIONS);
    std::printf("funcMatrix.size() = %zu\n", m.size());
    std::fflush(stdout);
    if (m.empty()) {
        std::printf("No FUNCTIONS are defined in parameter set.\n");
        std::fflush(stdout);
        return 0;
    }
    UInt4 prev = 0, sum = 0;
    for (size_t i = 0; i < m.size(); ++i) {
        // The sum restarts for each row because the histograms share one vector: rows of 2 + 3 and
        // of 5 parameters need 5 values, not 10.
        sum = 0;
        for (TulvFuncBase* f : m[i]) {
            std::printf("(*fp)->getNumberOfParam() = %u\n", f->getNumberOfParam());
            sum += f->getNumberOfParam();
        }
        std::fflush(stdout);
        // Rows needing 5 and 4 cannot share a vector, so the count is given up as 0.
        if (i > 0 && prev != 0 && prev != sum) {
            std::printf("Error: Numbers of parameters are different in multi-data multi-function fittion\n");
            std::fflush(stdout);
            return 0;
        }
        prev = sum;
    }
    return sum;
}

std::vector<TulvFuncBase*> TulvSimulatedAnnealingArgs::setFuncList(TulvParamSet& set) {
    return set.getFuncList(C::FUNCTIONS);
}

std::vector<std::vector<TulvFuncBase*> > TulvSimulatedAnnealingArgs::setFuncMatrix(TulvParamSet& set) {
    return set.getFuncMatrix(C::FUNCTIONS);
}

// Copies the settings and start values, and leaves the data to the overloads below. It takes for
// granted that the needed keys are present, so checkParam belongs before it.
void TulvSimulatedAnnealingArgs::toInnerForm(const TulvParamSet& set) {
    // The mutex is not recursive. The overloads call this method before taking the lock
    // themselves; the other order would deadlock.
    std::lock_guard<std::mutex> g(mutex);
    funcList = set.getFuncList(C::FUNCTIONS);
    funcMatrix = set.getFuncMatrix(C::FUNCTIONS);
    const std::vector<Double> p = set.getVector(C::PARAMETER_VALUES);
    numFitParam = static_cast<UInt4>(p.size());
    initialParam = p;
    currentParam = p;
    // Starting the best point at the initial values gives getBestParam a full vector before
    // anything has been evaluated.
    bestParam = p;
    useDataWeights = set.getBool(C::USE_DATA_WEIGHTS);
    // Weighted chi-square with the data's errors, plain squares otherwise.
    chi2Mode = useDataWeights ? WEIGHTED : UNWEIGHTED;
    constrain = set.getInt4(C::CONSTRAIN);
    if (constrain == C::BOX) {
        lowerBounds = set.getVector(C::LOWER_BOUNDS);
        upperBounds = set.getVector(C::UPPER_BOUNDS);
    }
    outputInterval = set.getUInt4(C::OUTPUT_INTERVAL);
    // The solver makes iters_fixed_T steps at each temperature, then divides by mu_t until it
    // falls below t_min. From 8 with mu_t 2 and t_min 1 that is four temperatures: 8, 4, 2 and 1.
    // A mu_t of 1 or less would not cool at all.
    schedule.n_tries = set.getInt4(C::N_TRIES);
    schedule.iters_fixed_T = set.getInt4(C::ITERS_FIXED_T);
    schedule.step_size = set.getDouble(C::STEP_SIZE);
    schedule.k = set.getDouble(C::K);
    schedule.t_initial = set.getDouble(C::T_INITIAL);
    schedule.mu_t = set.getDouble(C::MU_T);
    schedule.t_min = set.getDouble(C::T_MIN);
}

// Copies one histogram into slot i. The caller holds the mutex and has already sized the vectors.
void TulvSimulatedAnnealingArgs::fillData(UInt4 i, ElementContainer& ec) {
    xValues[i] = ec.PutX();
    std::vector<Double>& c = binCentres[i];
    c.clear();
    // The x values are bin edges, and the functions are evaluated at the midpoints: edges 0, 1 and
    // 3 give centres 0.5 and 2. Starting at 1 leaves an empty or one-edge histogram with no
    // centres.
    for (size_t j = 1; j < xValues[i].size(); ++j) c.push_back((xValues[i][j - 1] + xValues[i][j]) / 2.0);
    numPoints[i] = static_cast<Int4>(c.size());
    yValues[i] = ec.PutY();
    errors[i] = ec.PutE();
}

void TulvSimulatedAnnealingArgs::toInnerForm(ElementContainer& src, TulvDomain&, TulvParamSet& set) {
    toInnerForm(set);
    std::lock_guard<std::mutex> g(mutex);
    numData = 1;
    xValues.resize(1);
    binCentres.resize(1);
    yValues.resize(1);
    errors.resize(1);
    numPoints.resize(1);
    // Drops the curves of an earlier fit, so they cannot be read as the result for the new data.
    fittedCurves.assign(1, std::vector<Double>());
    fillData(0, src);
}

void TulvSimulatedAnnealingArgs::toInnerForm(ElementContainerArray& src, std::vector<TulvDomain>&,
                                             TulvParamSet& set) {
    toInnerForm(set);
    std::lock_guard<std::mutex> g(mutex);
    numData = static_cast<Int4>(src.PutSize());
    // This form is for two or more histograms; a single one goes through the other overload.
    if (numData <= 1) {
        std::printf("Error: toInnerForm: ElementContainerArray contains less than 2 ElementContainer\n");
        std::fflush(stdout);
        return;
    }
    const size_t n = static_cast<size_t>(numData);
    xValues.resize(n);
    binCentres.resize(n);
    yValues.resize(n);
    errors.resize(n);
    numPoints.resize(n);
    fittedCurves.assign(n, std::vector<Double>());
    // The data is copied, so the run does not touch src afterwards.
    for (UInt4 i = 0; i < n; ++i) fillData(i, *src.PutPointer(i));
}

// Reports the best parameters under the same key that held the start values, with the start values
// under a key of their own. Bounds and schedule are not included, so the result is not a complete
// input for toInnerForm.
TulvParamSet TulvSimulatedAnnealingArgs::getBestParam() const {
    std::lock_guard<std::mutex> g(mutex);
    TulvParamSet s;
    s.add(C::CONSTRAIN, constrain);
    s.add(C::USE_DATA_WEIGHTS, useDataWeights);
    s.add(C::OUTPUT_INTERVAL, static_cast<Int4>(outputInterval));
    // The set refuses an empty list: a several-data-set run reports its matrix.
    if (!funcList.empty()) s.add(C::FUNCTIONS, funcList);
    else if (!funcMatrix.empty()) s.add(C::FUNCTIONS, funcMatrix);
    std::vector<Double> init = initialParam, best = bestParam;
    s.add(C::INITIAL_PARAM_VALUES, init);
    s.add(C::PARAMETER_VALUES, best);
    return s;
}

void TulvSimulatedAnnealingArgs::SetCurParam(Double* values, Int4 n) {
    std::lock_guard<std::mutex> g(mutex);
    // A count of zero or less empties the vector. The numFitParam member is left as it was.
    currentParam.assign(values, values + (n > 0 ? n : 0));
}

void TulvSimulatedAnnealingArgs::SetCurParamBest() {
    std::lock_guard<std::mutex> g(mutex);
    // Moves the parameters alone; bestChi2 keeps its value.
    bestParam = currentParam;
}
