/*
 * Defines the key strings, the two constraint labels and the default numbers that are declared in
 * the class. The strings are built during this unit's dynamic initialisation, so static
 * initialisers in other source files must not read them.
 */
#include "fitting/annealing/TulvSimulatedAnnealingConsts.hh"

const std::string TulvSimulatedAnnealingConsts::className = "TulvSimulatedAnnealingConsts";
// Indexed by the constraint enum, so the order must follow it: entry 0 is NO_CONSTRAIN and entry 1
// is BOX.
const std::string TulvSimulatedAnnealingConsts::CONSTRAIN_STR[2] = {"no constrain", "box"};

// The tests look up several of these keys by their literal text, so changing a spelling here
// breaks those lookups even though code using the constants still compiles.
const std::string TulvSimulatedAnnealingConsts::CONSTRAIN = "constrain";
const std::string TulvSimulatedAnnealingConsts::USE_DATA_WEIGHTS = "use data weights";
const std::string TulvSimulatedAnnealingConsts::OUTPUT_INTERVAL = "output interval";
const std::string TulvSimulatedAnnealingConsts::N_TRIES = "n_tries";
const std::string TulvSimulatedAnnealingConsts::ITERS_FIXED_T = "iters_fixed_t";
const std::string TulvSimulatedAnnealingConsts::STEP_SIZE = "step_size";
const std::string TulvSimulatedAnnealingConsts::K = "k";
const std::string TulvSimulatedAnnealingConsts::T_INITIAL = "t_initial";
const std::string TulvSimulatedAnnealingConsts::MU_T = "mu_t";
const std::string TulvSimulatedAnnealingConsts::T_MIN = "t_min";
const std::string TulvSimulatedAnnealingConsts::FUNCTIONS = "functions";
const std::string TulvSimulatedAnnealingConsts::PARAMETER_VALUES = "parameter values";
const std::string TulvSimulatedAnnealingConsts::INITIAL_PARAM_VALUES = "initial param values";
const std::string TulvSimulatedAnnealingConsts::LOWER_BOUNDS = "lower bounds";
const std::string TulvSimulatedAnnealingConsts::UPPER_BOUNDS = "upper bounds";
const std::string TulvSimulatedAnnealingConsts::REFERENCE_VALUES = "reference values";
const std::string TulvSimulatedAnnealingConsts::BOX_WEIGHTS = "box weights";
const std::string TulvSimulatedAnnealingConsts::ITERATION_COUNT = "iteration count";
const std::string TulvSimulatedAnnealingConsts::PARAM_ERRORS = "param errors";
const std::string TulvSimulatedAnnealingConsts::FUNCTION_EVALUATIONS = "function evaluations";
const std::string TulvSimulatedAnnealingConsts::ITERATION_TIME = "iteration time";

const Int4 TulvSimulatedAnnealingConsts::DEFAULT_CONSTRAIN = TulvSimulatedAnnealingConsts::BOX;
const Bool TulvSimulatedAnnealingConsts::DEFAULT_USE_DATA_WEIGHTS = true;
const UInt4 TulvSimulatedAnnealingConsts::DEFAULT_OUTPUT_INTERVAL = 1000;
const Int4 TulvSimulatedAnnealingConsts::DEFAULT_N_TRIES = 200;
const Int4 TulvSimulatedAnnealingConsts::DEFAULT_ITERS_FIXED_T = 1000;
const Double TulvSimulatedAnnealingConsts::DEFAULT_STEP_SIZE = 1.0;
const Double TulvSimulatedAnnealingConsts::DEFAULT_K = 1.0;
const Double TulvSimulatedAnnealingConsts::DEFAULT_T_INITIAL = 0.008;
// GSL divides the temperature by this after each block of fixed-temperature steps, so it must
// exceed 1 for the cooling to end. From 0.008 down to 2.0e-6 takes ln(4000)/ln(1.003), about 2769
// temperatures; with 1000 steps at each, that is some 2.8 million steps.
const Double TulvSimulatedAnnealingConsts::DEFAULT_MU_T = 1.003;
const Double TulvSimulatedAnnealingConsts::DEFAULT_T_MIN = 2.0e-6;
