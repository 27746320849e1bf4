/*
 * Takes a scaled background off the spectra of a sample matrix, in place. Null matrices, the
 * number of arrays and the kicker counts are checked first, so a refusal there leaves the sample
 * as it was. The walk then pairs spectra by array and position, not by any id, and checks each
 * pair just before changing it. A mismatch found later therefore leaves the earlier spectra
 * already subtracted, and a second run on that matrix would subtract from them again.
 */
#include "reduction/steps/VelkarisSubtractDarkBackground.hh"

#include "reduction/steps/VelkarisStepsTools.hh"

#include <cmath>

using velkaris_steps::Vec;

VelkarisSubtractDarkBackground::VelkarisSubtractDarkBackground() : _MessageTag("VelkarisSubtractDarkBackground::") {}

VelkarisSubtractDarkBackground::~VelkarisSubtractDarkBackground() {}

Bool VelkarisSubtractDarkBackground::Execute(ElementContainerMatrix* sam, ElementContainerMatrix* bak) {
    const std::string mismatch = _MessageTag + "Execute >>> Not same data structure.";
    if (sam == NULL || bak == NULL) {
        VelkarisError(_MessageTag + "Execute >>> No data is set.");
        return false;
    }
    if (sam->PutSize() != bak->PutSize()) {
        VelkarisError(mismatch);
        return false;
    }
    HeaderBase* hs = sam->PutHeaderPointer();
    HeaderBase* hb = bak->PutHeaderPointer();
    if (!hs->CheckKey(VELKARIS_KEY_HEAD_KICKERCOUNT) || !hb->CheckKey(VELKARIS_KEY_HEAD_KICKERCOUNT)) {
        VelkarisError(_MessageTag + "Execute >>> Data does not include kicker counts.");
        return false;
    }
    // As Double, the counts divide without truncation: 150 over 100 gives a ratio of 1.5, not 1.
    const Double Ks = static_cast<Double>(hs->PutInt4(VELKARIS_KEY_HEAD_KICKERCOUNT));
    const Double Kb = static_cast<Double>(hb->PutInt4(VELKARIS_KEY_HEAD_KICKERCOUNT));
    // A negative count would add the background instead of taking it off.
    if (Ks < 0.0 || Kb < 0.0) {
        VelkarisError(_MessageTag + "Execute >>> A kicker count is negative (sample " +
                      std::to_string(static_cast<Int4>(Ks)) + ", background " + std::to_string(static_cast<Int4>(Kb)) +
                      ").");
        return false;
    }
    if (Kb == 0.0) {
        VelkarisError(_MessageTag + "Execute >>> The kicker count of the background is 0.");
        return false;
    }
    const Double ratio = Ks / Kb;

    for (UInt4 j = 0; j < sam->PutSize(); ++j) {
        ElementContainerArray* as = sam->PutPointer(j);
        ElementContainerArray* ab = bak->PutPointer(j);
        if (as == NULL || ab == NULL || as->PutSize() != ab->PutSize()) {
            VelkarisError(mismatch);
            return false;
        }
        for (UInt4 k = 0; k < as->PutSize(); ++k) {
            ElementContainer* es = as->PutPointer(k);
            ElementContainer* eb = ab->PutPointer(k);
            std::vector<Double>* ys = es == NULL ? NULL : Vec(es, es->PutYKey());
            std::vector<Double>* ss = es == NULL ? NULL : Vec(es, es->PutEKey());
            std::vector<Double>* yb = eb == NULL ? NULL : Vec(eb, eb->PutYKey());
            std::vector<Double>* sb = eb == NULL ? NULL : Vec(eb, eb->PutEKey());
            // The null tests come first because the sizes are read through the same pointers. An
            // error vector may be longer than its intensities; its surplus entries are not
            // touched.
            if (ys == NULL || ss == NULL || yb == NULL || sb == NULL || ys->size() != yb->size() ||
                ss->size() < ys->size() || sb->size() < yb->size()) {
                VelkarisError(mismatch);
                return false;
            }
            for (size_t i = 0; i < ys->size(); ++i) {
                (*ys)[i] -= ratio * (*yb)[i];
                // With a ratio of 2, intensities 10 and 3 give 4, and errors -3 and 2 give sqrt(9
                // + 16) = 5, stored as -5. Squaring drops the sign of the background's error.
                const Double eb2 = ratio * (*sb)[i];
                const Double err = std::sqrt((*ss)[i] * (*ss)[i] + eb2 * eb2);
                (*ss)[i] = ((*ss)[i] < 0.0) ? -err : err;
            }
        }
    }
    return true;
}
