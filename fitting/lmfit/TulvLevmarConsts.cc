/*
 * Gives the constants of the class their single definition: first the keys, then the defaults,
 * then three name tables. The keys are the exact texts by which entries of a parameter set are
 * found, and the control class also prints them as labels. The tables are indexed by integer
 * codes, so their order has to follow those codes. The strings are constructed at run time during
 * start-up, whereas the numeric defaults are constants; a static initialiser in another source
 * file may therefore run before the strings exist.
 */
#include "fitting/lmfit/TulvLevmarConsts.hh"

const std::string TulvLevmarConsts::className = "TulvLevmarConsts";

// Lookup goes by exact text, so changing a single character makes existing sets fail the presence
// tests. Code should name the constant rather than repeat its text.
const std::string TulvLevmarConsts::CONSTRAIN = "constrain";
const std::string TulvLevmarConsts::USE_NUMERICAL_DIFF = "use numerical diff";
const std::string TulvLevmarConsts::DIFF_METHOD = "diff method";
const std::string TulvLevmarConsts::DIFF_DELTA = "diff delta";
const std::string TulvLevmarConsts::USE_DATA_WEIGHTS = "use data weights";
const std::string TulvLevmarConsts::MAX_ITERATIONS = "max iterations";
const std::string TulvLevmarConsts::OUTPUT_INTERVAL = "output interval";
const std::string TulvLevmarConsts::HISTORY_CAPACITY = "history capacity";
const std::string TulvLevmarConsts::SCALING_FACTOR = "scaling factor";
const std::string TulvLevmarConsts::GRADIENT_THRESH = "gradient thresh";
const std::string TulvLevmarConsts::PARAM_DIFF_THRESH = "param. diff. thresh";
const std::string TulvLevmarConsts::RESIDU_ERR_THRESH = "residu. err. thresh";
const std::string TulvLevmarConsts::GRADIENT_TOLERANCE = "gradient tolerance";
const std::string TulvLevmarConsts::TOLERANCE = "tolerance";
const std::string TulvLevmarConsts::RELATIVE_TOLERANCE = "relative tolerance";
const std::string TulvLevmarConsts::FUNCTIONS = "functions";
const std::string TulvLevmarConsts::PARAMETER_VALUES = "parameter values";
const std::string TulvLevmarConsts::LINK_IDS = "link ids";
const std::string TulvLevmarConsts::LOWER_BOUNDS = "lower bounds";
const std::string TulvLevmarConsts::UPPER_BOUNDS = "upper bounds";
const std::string TulvLevmarConsts::BOX_WEIGHTS = "box weights";
const std::string TulvLevmarConsts::EQUATIONS = "equations";
const std::string TulvLevmarConsts::INEQUALITIES = "inequalites";

// Keys for results and snapshots. No text here equals a setting key above, so both kinds can stand
// in one set without one replacing the other.
const std::string TulvLevmarConsts::ITERATION_COUNT = "iteration count";
const std::string TulvLevmarConsts::TERMINATION_STAT = "termination stat";
const std::string TulvLevmarConsts::R_FACTOR = "R factor";
const std::string TulvLevmarConsts::RESIDUAL_ERR_NORM = "residual error norm";
const std::string TulvLevmarConsts::GRADIENT_NORM = "gradiend norm";
const std::string TulvLevmarConsts::PARAM_DIFF_NORM = "param diff norm";
const std::string TulvLevmarConsts::MU_RATIO = "mu ratio";
const std::string TulvLevmarConsts::FUNCTION_EVALUATIONS = "function evaluations";
const std::string TulvLevmarConsts::JACOBIAN_EVALUATIONS = "Jacobian evaluations";
const std::string TulvLevmarConsts::LINEAR_SYSTEMS_SOLVED = "linear systems solved";
const std::string TulvLevmarConsts::ITERATION_TIME = "iteration time";
const std::string TulvLevmarConsts::PARAM_ERRORS = "param errors";
const std::string TulvLevmarConsts::COVARIANCE_MATRIX = "covariance matrix";
const std::string TulvLevmarConsts::INITIAL_PARAM_VALUES = "initial param values";
const std::string TulvLevmarConsts::REFERENCE_VALUES = "reference values";
const std::string TulvLevmarConsts::MASK = "maxk";

// Type 1, for which hasBox is true while hasBoxWeights, hasEquations and hasInequalities are
// false.
const TulvLevmarConsts::Constrain TulvLevmarConsts::DEFAULT_CONSTRAIN = TulvLevmarConsts::BOX;
const bool TulvLevmarConsts::DEFAULT_USE_NUMERICAL_DIFF = true;
const bool TulvLevmarConsts::DEFAULT_USE_DATA_WEIGHTS = true;
// Index 0 of DIFF_METHOD_STR, so "forward".
const Int4 TulvLevmarConsts::DEFAULT_DIFF_METHOD = 0;
const Int4 TulvLevmarConsts::DEFAULT_MAX_ITERATIONS = 1000;
// Has to stay below the iteration limit, or checkOutputInterval warns: 50 against 1000 passes
// quietly.
const Int4 TulvLevmarConsts::DEFAULT_OUTPUT_INTERVAL = 50;
// Within the range of 2 to 1000 that checkHistoryCapacity accepts.
const Int4 TulvLevmarConsts::DEFAULT_HISTORY_CAPACITY = 50;
const Double TulvLevmarConsts::DEFAULT_SCALING_FACTOR = 1e-3;
// The value lies below the spacing of doubles near 1, about 2.2e-16, so 1.0 + 1e-17 is still 1.0.
// As a relative change it is finer than the arithmetic can resolve; raise it where a fit should
// stop earlier.
const Double TulvLevmarConsts::DEFAULT_GRADIENT_TOLERANCE = 1e-17;
const Double TulvLevmarConsts::DEFAULT_TOLERANCE = 1e-17;
const Double TulvLevmarConsts::DEFAULT_RELATIVE_TOLERANCE = 1e-17;
const Double TulvLevmarConsts::DEFAULT_RESIDU_ERR_THRESH = 1e-17;
const Double TulvLevmarConsts::DEFAULT_GRADIENT_THRESH = 1e-17;
const Double TulvLevmarConsts::DEFAULT_PARAM_DIFF_THRESH = 1e-17;
// A finite-difference step is a compromise: a smaller one loses digits when two nearly equal
// values are subtracted, a larger one lets curvature distort the slope.
const Double TulvLevmarConsts::DEFAULT_DIFF_DELTA = 1e-6;

// Entry n names the Constrain value n: 5 is BOX_AND_LINEAR_INEQUALITIES and yields "box and linear
// inequalities". Reordering either side alone would mislabel the output without any compile error.
const std::string TulvLevmarConsts::CONSTRAIN_STR[8] = {"no constrain",
                                                        "box",
                                                        "linear equation",
                                                        "linear inequalities",
                                                        "box and linear equations",
                                                        "box and linear inequalities",
                                                        "linear equations and linear inequalities",
                                                        "box, linear equations and linear inequalities"};

// The two entries match the only values checkDiffMethod lets through, 0 and 1.
const std::string TulvLevmarConsts::DIFF_METHOD_STR[2] = {"forward", "central"};

// Indexed by LevmarStat, so SMALL_RESIDUAL, 6, gives "small L2 norm of residual error". Entry 0 is
// empty because NONE has no reason to report, and it must stay to keep the later entries in place.
const std::string TulvLevmarConsts::TERMINATION_REASON[11] = {
    "",
    "small inf. norm for gradient (J^T e)",
    "small L2 norm for parameter difference",
    "maximum iteraion",
    "singular matrix. Restart from current p with increased scaling factor",
    "no further error reduction is possible. Restart with increased scaling factor",
    "small L2 norm of residual error",
    "invalid (i.e. NaN or Inf) \"func\" values",
    "continue",
    "force-quit by user",
    "suspend"};
