/*
 * Fits once, then evaluates the curve only if checkAndFit accepts the settings.
 */
#include "fitting/processing/TulvSmoothing.hh"

const std::string TulvSmoothing::className = "TulvSmoothing";

void TulvSmoothing::execute() {
    TulvMethod& m = requireMethod("execute()");
    if (checkAndFit(m, *source, domain)) m.eval();
}
