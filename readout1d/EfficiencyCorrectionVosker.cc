#include "readout1d/EfficiencyCorrectionVosker.hh"

#include "readout1d/PirunDetectorInfoEditorReadout.hh"
#include "reduction/environment/VelkarisEnvironment.hh"

#include <omp.h>

#include <cmath>
#include <string>
#include <vector>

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
    // A factor of 0, below 0 or no finite number would blank the spectrum,
    // flip its sign (a negative error reads as a mask) or fill it with NaN:
    // such pixels keep their data, are masked, and are named.
    std::vector<char> unusable(factors.size(), 0);
    std::string named;
    size_t bad = 0;
    for (size_t p = 0; p < factors.size(); ++p) {
        if (std::isfinite(factors[p]) && factors[p] > 0.0) continue;
        unusable[p] = 1;
        if (++bad <= 20) named += (bad == 1 ? "" : ", ") + std::to_string(p);
    }
    if (bad > 0)
        VelkarisMessage(_MessageTag + "no usable efficiency factor (0, negative or not a number) for pixel" +
                        (bad == 1 ? " " : "s ") + named + (bad > 20 ? ", ... (" + std::to_string(bad) + " in all)" : "") +
                        "; masked, not corrected");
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
            if (unusable[static_cast<size_t>(p)]) {
                if (h->CheckKey("MASKED") == 1)
                    h->OverWrite("MASKED", static_cast<Int4>(1));
                else
                    h->Add("MASKED", static_cast<Int4>(1));
                continue;
            }
            ec->MulMySelf(factors[static_cast<size_t>(p)]);
        }
    }
    return true;
}
