/*
 * Runs a multi-data method to completion inside execute, which checks and fits, waits for the fit,
 * then evaluates, and only after all that sets the flag that lets the getResult overloads copy
 * values out.
 */
#include "fitting/processing/TulvConvDeconv.hh"

#include <stdexcept>

const std::string TulvConvDeconv::className = "TulvConvDeconv";
const std::string TulvConvDeconvPre::className = "TulvConvDeconvPre";

void TulvConvDeconv::execute() {
    TulvMultiDataMethod& m = requireMethod("execute()");
    // Cleared first, so a refused check or an exception before the end cannot leave a previous
    // run's results on offer.
    executed = false;
    if (!checkAndFit(m, *source, domains)) return;
    waitWhileFitting(m);
    m.eval();
    executed = true;
}

ElementContainerArray TulvConvDeconv::getResult() {
    TulvMultiDataMethod& m = requireMethod("getResult()");
    ElementContainerArray out(source->PutHeader());
    if (executed) m.toElementContainerArray(*source, out);
    return out;
}

ElementContainer TulvConvDeconv::getResult(UInt4 i) {
    TulvMultiDataMethod& m = requireMethod("getResult(UInt4)");
    ElementContainer out(source->PutHeader());
    if (executed) m.toElementContainer(*source, i, out);
    return out;
}

ElementContainerArray TulvConvDeconv::getResultComponents(UInt4 i) {
    if (source == nullptr || i >= source->PutSize())
        throw std::out_of_range(className + "::getResultComponents(UInt4): no histogram " + std::to_string(i));
    return ElementContainerArray();
}
