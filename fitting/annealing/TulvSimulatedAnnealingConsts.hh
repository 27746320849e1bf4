// Keys and defaults of the simulated-annealing settings in a TulvParamSet.
#ifndef OPTRELL_TULVSIMULATEDANNEALINGCONSTS_HH
#define OPTRELL_TULVSIMULATEDANNEALINGCONSTS_HH

#include "core/KoltaTypes.hh"

#include <string>

// Holds only static members, so no instance is needed to use the keys and defaults.
class TulvSimulatedAnnealingConsts {
public:
    static const std::string className;

    // The value is stored in a parameter set as an Int4 under CONSTRAIN and also indexes
    // CONSTRAIN_STR, so the numbers must stay 0 and 1 unless the label array changes with them.
    enum { NO_CONSTRAIN = 0, BOX = 1 };
    static const std::string CONSTRAIN_STR[2];

    static const std::string CONSTRAIN;
    static const std::string USE_DATA_WEIGHTS;
    static const std::string OUTPUT_INTERVAL;
    static const std::string N_TRIES;
    static const std::string ITERS_FIXED_T;
    static const std::string STEP_SIZE;
    static const std::string K;
    static const std::string T_INITIAL;
    static const std::string MU_T;
    static const std::string T_MIN;
    static const std::string FUNCTIONS;
    static const std::string PARAMETER_VALUES;
    static const std::string INITIAL_PARAM_VALUES;
    static const std::string LOWER_BOUNDS;
    static const std::string UPPER_BOUNDS;
    static const std::string REFERENCE_VALUES;
    static const std::string BOX_WEIGHTS;
    static const std::string ITERATION_COUNT;
    static const std::string PARAM_ERRORS;
    static const std::string FUNCTION_EVALUATIONS;
    static const std::string ITERATION_TIME;

    // The defaults have no initialiser here, so a change of value recompiles only the defining
    // source file. For the same reason other files cannot use them as compile-time constants, such
    // as array sizes or case labels.
    static const Int4 DEFAULT_CONSTRAIN;
    static const Bool DEFAULT_USE_DATA_WEIGHTS;
    static const UInt4 DEFAULT_OUTPUT_INTERVAL;
    static const Int4 DEFAULT_N_TRIES;
    static const Int4 DEFAULT_ITERS_FIXED_T;
    static const Double DEFAULT_STEP_SIZE;
    static const Double DEFAULT_K;
    static const Double DEFAULT_T_INITIAL;
    static const Double DEFAULT_MU_T;
    static const Double DEFAULT_T_MIN;
};

#endif
