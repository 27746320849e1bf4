#include "fitting/processing/TulvConvDeconv.hh"

#include <chrono>
#include <stdexcept>
#include <thread>

const std::string TulvConvDeconv::className = "TulvConvDeconv";
const std::string TulvConvDeconvPre::className = "TulvConvDeconvPre";

void TulvConvDeconv::execute() {
    TulvMultiDataMethod& m = requireMethod("execute()");
    executed = false;
    if (!m.checkParam(*source, domains, parameters)) return;
    m.toInnerForm(*source, domains, parameters);
    m.fit();
    if (m.isMultiThreaded())
        while (m.isFitting()) std::this_thread::sleep_for(std::chrono::seconds(1));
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
