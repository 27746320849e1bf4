/*
 * Keeps the run's settings as public fields and also offers getters that read the same settings
 * from a parameter set by key. The getters neither read nor change the fields, so the two can
 * differ until toInnerForm has run. The fit works from the fields, not the set: TulvLevmarFit uses
 * them to size its arrays, pick the minimiser and cut the run into chunks.
 */
#ifndef OPTRELL_TULVLEVMARCONTROL_HH
#define OPTRELL_TULVLEVMARCONTROL_HH

// The seven control settings of one damped least-squares run, checked from a
// parameter set and kept as plain fields for the fit and report threads.

#include "core/KoltaTypes.hh"
#include "fitting/common/TulvMessage.hh"
#include "fitting/framework/TulvParamSet.hh"
#include "fitting/lmfit/TulvLevmarConsts.hh"

#include <string>

class TulvLevmarControl : public TulvMessage {
public:
    static const std::string className;

    // Used as the case number, 0 to 7, in the switches of TulvLevmarFit::initialise and runChunk,
    // which must agree on its meaning.
    TulvLevmarConsts::Constrain constrain;
    Bool useNumericalDiff;
    Int4 diffMethod;
    Bool useDataWeights;
    Int4 maxIterations;
    // Iterations per chunk. At zero or below, the fit runs maxIterations as one chunk.
    Int4 outputInterval;
    UInt4 historyCapacity;

    // With maxIterations at 0, Run pushes a start and a final snapshot without calling the
    // minimiser.
    TulvLevmarControl()
        : constrain(TulvLevmarConsts::NO_CONSTRAIN), useNumericalDiff(false), diffMethod(0), useDataWeights(false),
          maxIterations(0), outputInterval(0), historyCapacity(0) {}

    Bool checkParam(const TulvParamSet& set) const;
    Bool checkConstrainType(const TulvParamSet& set) const;
    Bool checkUseNumericalDiff(const TulvParamSet& set) const;
    Bool checkDiffMethod(const TulvParamSet& set) const;
    Bool checkUseDataWeights(const TulvParamSet& set) const;
    Bool checkMaxIterations(const TulvParamSet& set) const;
    Bool checkOutputInterval(const TulvParamSet& set) const;
    Bool checkHistoryCapacity(const TulvParamSet& set) const;

    void toInnerForm(const TulvParamSet& set);

    Int4 getConstrain(const TulvParamSet& set) const { return set.getInt4(TulvLevmarConsts::CONSTRAIN); }
    Int4 getDiffMethod(const TulvParamSet& set) const { return set.getInt4(TulvLevmarConsts::DIFF_METHOD); }
    Int4 getMaxIterations(const TulvParamSet& set) const { return set.getInt4(TulvLevmarConsts::MAX_ITERATIONS); }
    Int4 getOutputInterval(const TulvParamSet& set) const { return set.getInt4(TulvLevmarConsts::OUTPUT_INTERVAL); }
    UInt4 getHistoryCapacity(const TulvParamSet& set) const {
        return set.getUInt4(TulvLevmarConsts::HISTORY_CAPACITY);
    }
    Bool getUseNumericalDiff(const TulvParamSet& set) const {
        return set.getBool(TulvLevmarConsts::USE_NUMERICAL_DIFF);
    }
    Bool getUseDataWeights(const TulvParamSet& set) const { return set.getBool(TulvLevmarConsts::USE_DATA_WEIGHTS); }

    void output() const;

private:
    Bool present(const TulvParamSet& set, const std::string& key, const std::string& func) const;
};

#endif
