#include "fitting/processing/TulvSmoothing.hh"

const std::string TulvSmoothing::className = "TulvSmoothing";

void TulvSmoothing::execute() {
    TulvMethod& m = requireMethod("execute()");
    if (!m.checkParam(*source, domain, parameters)) return;
    m.toInnerForm(*source, domain, parameters);
    m.fit();
    m.eval();
}
