#include "readout1d/EfficiencyCorrectionVosker.hh"

#include "readout1d/PirunDetectorInfoEditorReadout.hh"
#include "reduction/environment/VelkarisEnvironment.hh"

#include <omp.h>

EfficiencyCorrectionVosker::EfficiencyCorrectionVosker()
    : ManipulatorBase<ElementContainerMatrix>(), _MessageTag("EffCorrVosker>> "), _NumOfMulTh(VelkarisGetNumOfMulTh()) {}

EfficiencyCorrectionVosker::~EfficiencyCorrectionVosker() {}

bool EfficiencyCorrectionVosker::Execute(std::string detectorInfoPath) {
    PirunDetectorInfoEditorReadout editor(detectorInfoPath, true);
    if (!editor._Status) return false;
    if (_Target == NULL) {
        VelkarisMessage(_MessageTag + "ElementContainerMatrix is not set.");
        return false;
    }
    const std::vector<Double>& factors = editor.efficiencyParam;
    const Int8 size = static_cast<Int8>(factors.size());
    const int team = static_cast<int>(_NumOfMulTh == 0 ? 1 : _NumOfMulTh);
    for (UInt4 a = 0; a < _Target->PutSize(); ++a) {
        ElementContainerArray* eca = _Target->PutPointer(a);
        if (eca == NULL) continue;
        const Int4 n = static_cast<Int4>(eca->PutSize());
#pragma omp parallel for num_threads(team) schedule(static)
        for (Int4 i = 0; i < n; ++i) {
            ElementContainer* ec = eca->PutPointer(static_cast<UInt4>(i));
            if (ec == NULL) continue;
            HeaderBase* h = ec->PutHeaderPointer();
            // Read-only test first: a missing key must not be entered from
            // several threads, and such a spectrum has no pixel to scale by.
            if (h->PutKeyLocation("PIXELID") == 0) continue;
            const Int4 p = h->PutInt4("PIXELID");
            if (p < 0 || static_cast<Int8>(p) >= size) continue;
            ec->MulMySelf(factors[static_cast<size_t>(p)]);
        }
    }
    return true;
}
