/*
 * Ties together integer codes, the texts that describe them and the keys under which values are
 * stored. The enums fix the codes, the has functions split a constraint code into its parts, and
 * the text functions turn a code into a printable name behind a range test. Everything is static,
 * so the class can be used without an object. A new code touches several places at once: the enum,
 * the table with its size, the bound in the text function and, for constraints, the has functions.
 */
#ifndef OPTRELL_TULVLEVMARCONSTS_HH
#define OPTRELL_TULVLEVMARCONSTS_HH

// The vocabulary of the damped least-squares fits: setting, result and
// snapshot keys, their defaults and the name tables. No instance data; the
// fit methods derive from it to name the keys unqualified.

#include "core/KoltaTypes.hh"

#include <string>

class TulvLevmarConsts {
public:
    static const std::string className;

    // The values are plain numbers, not bit flags: BOX | LINEAR_EQUATION is 1 | 2 = 3, which means
    // inequalities alone. Test a code with the has functions, never with a mask.
    enum Constrain {
        NO_CONSTRAIN = 0,
        BOX = 1,
        LINEAR_EQUATION = 2,
        LINEAR_INEQUALITIES = 3,
        BOX_AND_LINEAR_EQUATIONS = 4,
        BOX_AND_LINEAR_INEQUALITIES = 5,
        LINEAR_EQUATIONS_AND_INEQUALITIES = 6,
        BOX_LINEAR_EQUATIONS_AND_INEQUALITIES = 7
    };
    // The numbers are positions in TERMINATION_REASON, so a value may not be inserted in the
    // middle without moving the texts as well.
    enum LevmarStat {
        NONE = 0,
        SMALL_GRADIENT = 1,
        SMALL_PARAM_DIFF = 2,
        MAX_ITERATION = 3,
        SINGULAR_MATRIX = 4,
        NO_FURTHER_REDUCTION = 5,
        SMALL_RESIDUAL = 6,
        INVALID_FUNC_VALUES = 7,
        CONTINUE = 8,
        FORCE_QUIT = 9,
        SUSPEND = 10
    };

    static const std::string CONSTRAIN;
    static const std::string USE_NUMERICAL_DIFF;
    static const std::string DIFF_METHOD;
    static const std::string DIFF_DELTA;
    static const std::string USE_DATA_WEIGHTS;
    static const std::string MAX_ITERATIONS;
    static const std::string OUTPUT_INTERVAL;
    static const std::string HISTORY_CAPACITY;
    static const std::string SCALING_FACTOR;
    static const std::string GRADIENT_THRESH;
    static const std::string PARAM_DIFF_THRESH;
    static const std::string RESIDU_ERR_THRESH;
    static const std::string GRADIENT_TOLERANCE;
    static const std::string TOLERANCE;
    static const std::string RELATIVE_TOLERANCE;
    static const std::string FUNCTIONS;
    static const std::string PARAMETER_VALUES;
    static const std::string LINK_IDS;
    static const std::string LOWER_BOUNDS;
    static const std::string UPPER_BOUNDS;
    static const std::string BOX_WEIGHTS;
    static const std::string EQUATIONS;
    static const std::string INEQUALITIES;

    static const std::string ITERATION_COUNT;
    static const std::string TERMINATION_STAT;
    static const std::string R_FACTOR;
    static const std::string RESIDUAL_ERR_NORM;
    static const std::string GRADIENT_NORM;
    static const std::string PARAM_DIFF_NORM;
    static const std::string MU_RATIO;
    static const std::string FUNCTION_EVALUATIONS;
    static const std::string JACOBIAN_EVALUATIONS;
    static const std::string LINEAR_SYSTEMS_SOLVED;
    static const std::string ITERATION_TIME;
    static const std::string PARAM_ERRORS;
    static const std::string COVARIANCE_MATRIX;
    static const std::string INITIAL_PARAM_VALUES;
    static const std::string REFERENCE_VALUES;
    static const std::string MASK;

    // The checks in TulvLevmarControl do not fall back on these: a missing key fails there.
    // Whoever builds a parameter set has to put the defaults in.
    static const Constrain DEFAULT_CONSTRAIN;
    static const bool DEFAULT_USE_NUMERICAL_DIFF;
    static const bool DEFAULT_USE_DATA_WEIGHTS;
    static const Int4 DEFAULT_DIFF_METHOD;
    static const Int4 DEFAULT_MAX_ITERATIONS;
    static const Int4 DEFAULT_OUTPUT_INTERVAL;
    static const Int4 DEFAULT_HISTORY_CAPACITY;
    static const Double DEFAULT_SCALING_FACTOR;
    static const Double DEFAULT_GRADIENT_TOLERANCE;
    static const Double DEFAULT_TOLERANCE;
    static const Double DEFAULT_RELATIVE_TOLERANCE;
    static const Double DEFAULT_RESIDU_ERR_THRESH;
    static const Double DEFAULT_GRADIENT_THRESH;
    static const Double DEFAULT_PARAM_DIFF_THRESH;
    static const Double DEFAULT_DIFF_DELTA;

    // The sizes 8, 2 and 11 return as literal bounds in the text functions below, and the two must
    // be changed together.
    static const std::string CONSTRAIN_STR[8];
    static const std::string DIFF_METHOD_STR[2];
    static const std::string TERMINATION_REASON[11];

    // Membership in the box, equation and inequality types; a value outside
    // 0 to 7 has none of them.
    static bool hasBox(Int4 c) { return c == 1 || c == 4 || c == 5 || c == 7; }
    // Narrower than hasBox: types 1, 5 and 7 have a box but no weights for it.
    static bool hasBoxWeights(Int4 c) { return c == 4; }
    // Overlaps with hasInequalities for the mixed types: 6 and 7 answer true to both, 4 only to
    // this one.
    static bool hasEquations(Int4 c) { return c == 2 || c == 4 || c == 6 || c == 7; }
    static bool hasInequalities(Int4 c) { return c == 3 || c == 5 || c == 6 || c == 7; }
    // The range test comes before the indexing, so -1 or 8 gives an empty string instead of a read
    // outside the table. The result is a copy the caller may keep.
    static std::string constrainText(Int4 c) { return c >= 0 && c < 8 ? CONSTRAIN_STR[c] : std::string(); }
    static std::string diffMethodText(Int4 d) { return d >= 0 && d < 2 ? DIFF_METHOD_STR[d] : std::string(); }
    // An empty result is ambiguous: NONE gives it, and so does a code outside 0 to 10.
    static std::string terminationText(Int4 s) { return s >= 0 && s < 11 ? TERMINATION_REASON[s] : std::string(); }
};

#endif
