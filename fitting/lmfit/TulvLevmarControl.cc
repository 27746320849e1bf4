/*
 * Checks the general settings of a fit in a parameter set, copies them into fields and prints
 * them. The calls belong in that order: checkParam looks at the set without changing any field,
 * toInnerForm then copies the values without testing them, and output shows the fields and not the
 * set. Each check first asks present() for its key and only then reads the value, reporting a
 * failure by message and a false result.
 */
#include "fitting/lmfit/TulvLevmarControl.hh"

const std::string TulvLevmarControl::className = "TulvLevmarControl";

namespace {
// A format with exactly one %s, which present() fills with the key.
const char* const kMissing = "does not contain the parameter with the key \"%s\"\n";
}

// Shared first step of the checks. The func argument only labels the message, so that the report
// names the check that failed and not this helper.
Bool TulvLevmarControl::present(const TulvParamSet& set, const std::string& key, const std::string& func) const {
    if (set.contain(key)) return true;
    errorMessage(className, func, kMissing, key.c_str());
    return false;
}

// The chain stops at the first failure, so later settings are neither tested nor reported until
// the earlier one is right. checkMaxIterations must stay ahead of checkOutputInterval, which reads
// the iteration limit without testing that its key is there.
Bool TulvLevmarControl::checkParam(const TulvParamSet& set) const {
    return checkConstrainType(set) && checkUseNumericalDiff(set) && checkDiffMethod(set) &&
           checkUseDataWeights(set) && checkMaxIterations(set) && checkOutputInterval(set) &&
           checkHistoryCapacity(set);
}

Bool TulvLevmarControl::checkConstrainType(const TulvParamSet& set) const {
    const std::string fn = "checkConstrainType(TulvParamSet &)";
    if (!present(set, TulvLevmarConsts::CONSTRAIN, fn)) return false;
    const Int4 c = getConstrain(set);
    // Only the eight listed types have a name, arrays and a routine.
    if (c < 0 || c > 7) {
        errorMessage(className, fn, "%s %d is not a constraint type (0 to 7).\n", TulvLevmarConsts::CONSTRAIN.c_str(),
                     c);
        return false;
    }
    return true;
}

// Presence is enough, since both values of a switch are valid; checkUseDataWeights works the same
// way.
Bool TulvLevmarControl::checkUseNumericalDiff(const TulvParamSet& set) const {
    return present(set, TulvLevmarConsts::USE_NUMERICAL_DIFF, "checkUseNumericalDiff(TulvParamSet &)");
}

Bool TulvLevmarControl::checkDiffMethod(const TulvParamSet& set) const {
    const std::string fn = "checkDiffMethod(TulvParamSet &)";
    if (!present(set, TulvLevmarConsts::DIFF_METHOD, fn)) return false;
    const Int4 d = getDiffMethod(set);
    // Tested even when numerical differentiation is switched off, so the set needs a valid method
    // in either case.
    if (d != 0 && d != 1) {
        errorMessage(className, fn, "%s %d is neither 0 (forward) nor 1 (central).\n",
                     TulvLevmarConsts::DIFF_METHOD.c_str(), d);
        return false;
    }
    return true;
}

Bool TulvLevmarControl::checkUseDataWeights(const TulvParamSet& set) const {
    return present(set, TulvLevmarConsts::USE_DATA_WEIGHTS, "checkUseDataWeights(TulvParamSet &)");
}

Bool TulvLevmarControl::checkMaxIterations(const TulvParamSet& set) const {
    const std::string fn = "checkMaxIterations(TulvParamSet &)";
    if (!present(set, TulvLevmarConsts::MAX_ITERATIONS, fn)) return false;
    const Int4 v = getMaxIterations(set);
    // At least one iteration is required: 0 is refused just like a negative number.
    if (v <= 0) {
        errorMessage(className, fn, "%s %d is zero of negative number: .\n", TulvLevmarConsts::MAX_ITERATIONS.c_str(),
                     v);
        return false;
    }
    return true;
}

Bool TulvLevmarControl::checkOutputInterval(const TulvParamSet& set) const {
    const std::string fn = "checkOutputInterval(TulvParamSet &)";
    if (!present(set, TulvLevmarConsts::OUTPUT_INTERVAL, fn)) return false;
    const Int4 v = getOutputInterval(set);
    if (v <= 0) {
        errorMessage(className, fn, "%s %d is zero of negative number: .\n",
                     TulvLevmarConsts::OUTPUT_INTERVAL.c_str(), v);
        return false;
    }
    // Reads a second setting, whose presence is not tested here. A caller that uses this check on
    // its own has to make sure of that key first.
    const Int4 mx = getMaxIterations(set);
    // Equality counts too: an interval of 50 with a limit of 50 produces the warnings. They do not
    // fail the check, since the fit can run without intermediate output.
    if (v >= mx) {
        warningMessage(className, fn, "no output in convergence loop, because %s < %s\n",
                       TulvLevmarConsts::MAX_ITERATIONS.c_str(), TulvLevmarConsts::OUTPUT_INTERVAL.c_str());
        warningMessage(className, fn, "%s : %d\n", TulvLevmarConsts::MAX_ITERATIONS.c_str(), mx);
        warningMessage(className, fn, "%s : %d\n", TulvLevmarConsts::OUTPUT_INTERVAL.c_str(), v);
    }
    return true;
}

Bool TulvLevmarControl::checkHistoryCapacity(const TulvParamSet& set) const {
    const std::string fn = "checkHistoryCapacity(TulvParamSet &)";
    if (!present(set, TulvLevmarConsts::HISTORY_CAPACITY, fn)) return false;
    const UInt4 v = getHistoryCapacity(set);
    // A queue of capacity 1 is empty after every push: its readers would wait for ever.
    if (v <= 1) {
        errorMessage(className, fn, "value is invalid as capacity. \"%u\"\n", v);
        return false;
    }
    // The largest accepted capacity is 1000; 1001 makes the whole checkParam fail, although the
    // message is issued as a warning.
    if (v >= 1001) {
        warningMessage(className, fn, "too large capacity for convergence history \"%u\"\n", v);
        return false;
    }
    return true;
}

// Overwrites all seven fields from the set. Nothing is tested here, so checkParam should have
// returned true for the same set.
void TulvLevmarControl::toInnerForm(const TulvParamSet& set) {
    // The cast accepts any integer. Only the range test in checkConstrainType ensures that the
    // result is one of the eight named types.
    constrain = static_cast<TulvLevmarConsts::Constrain>(getConstrain(set));
    useNumericalDiff = getUseNumericalDiff(set);
    diffMethod = getDiffMethod(set);
    useDataWeights = getUseDataWeights(set);
    maxIterations = getMaxIterations(set);
    outputInterval = getOutputInterval(set);
    historyCapacity = getHistoryCapacity(set);
}

// Prints what toInnerForm stored, so it has to be called after it; later changes to the set do not
// show.
void TulvLevmarControl::output() const {
    // The two blanks padded to four columns each make an indent of eight, and %-23s pads the key
    // so that the colons line up.
    const char* text = "%4s%4s%-23s : %s\n";
    const char* number = "%4s%4s%-23s : %d\n";
    // The string returned by constrainText is a temporary that lives until the end of this
    // statement, so its c_str() may be used in the call but not stored for later.
    message(text, " ", " ", TulvLevmarConsts::CONSTRAIN.c_str(), TulvLevmarConsts::constrainText(constrain).c_str());
    message(text, " ", " ", TulvLevmarConsts::USE_NUMERICAL_DIFF.c_str(), useNumericalDiff ? "true" : "false");
    // The method has no effect on analytic derivatives, so it is left out when numerical
    // differentiation is off.
    if (useNumericalDiff)
        message(text, " ", " ", TulvLevmarConsts::DIFF_METHOD.c_str(),
                TulvLevmarConsts::diffMethodText(diffMethod).c_str());
    message(text, " ", " ", TulvLevmarConsts::USE_DATA_WEIGHTS.c_str(), useDataWeights ? "true" : "false");
    message("\n");
    message(number, " ", " ", TulvLevmarConsts::MAX_ITERATIONS.c_str(), maxIterations);
    message(number, " ", " ", TulvLevmarConsts::OUTPUT_INTERVAL.c_str(), outputInterval);
    // The capacity is unsigned while the format expects %d, hence the cast; accepted capacities of
    // at most 1000 fit easily.
    message(number, " ", " ", TulvLevmarConsts::HISTORY_CAPACITY.c_str(), static_cast<Int4>(historyCapacity));
    message("\n");
}
