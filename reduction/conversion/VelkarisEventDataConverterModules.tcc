// Counting of several modules' frames by one team (a monitor's update brings
// a few hundred frames of each of dozens of modules). Each frame is counted
// exactly as PreIncrement counts it; only the team is shared. Included by
// the converter's header.
#include <algorithm>

VELKARIS_CONV_TEMPLATE
void VELKARIS_CONV::PreIncrementModules(const std::vector<ModuleFrames>& modules) {
    // First global frame of every module counted (a module PreIncrement
    // would leave alone gets none), closed by the total.
    std::vector<const ModuleFrames*> counted;
    std::vector<Int8> firsts(1, 0);
    for (size_t m = 0; m < modules.size(); ++m) {
        const ModuleFrames& f = modules[m];
        if (f.T0Table.size() < 2) continue;
        if (f.ClockTable.size() < f.T0Table.size()) {
            VelkarisError(_MessageTag + "PreIncrement >> Invalid size between T0Table and ClockTable");
            continue;
        }
        counted.push_back(&f);
        firsts.push_back(firsts.back() + static_cast<Int8>(f.T0Table.size()) - 1);
    }
    if (counted.empty()) return;
    if (_gslHist == NULL || _gslHist->empty()) {
        VelkarisError(_MessageTag + "PreIncrement >> no histograms: SetHistAllocation must be done first");
        return;
    }
    const UInt4 team = _TeamSize();
    _EventDecoder->SetNumOfThreadSlots(team);
    const Int8 frames = firsts.back();
    const Double frameLength = _EventDecoder->_MicroSec_Par_Frame;
    const size_t numOffsets = std::max<size_t>(_NumOfFrameOffsets, 3);
    const UInt8 es = _EventSize;

    velkaris_conversion_detail::DecodingPass<Decoder> pass(_EventDecoder);
    _CountSlots.resize(std::max<size_t>(_CountSlots.size(), team));
    _CountSlotsActive = true;
    const Int8 grain = velkaris_conversion_detail::FrameGrain(frames, team);
#pragma omp parallel num_threads(team)
    {
        const UInt4 th = static_cast<UInt4>(omp_get_thread_num());
        _MakeCountSlots(th);
        std::vector<Double> offset(numOffsets, 0.0);
#pragma omp for schedule(dynamic, grain)
        for (Int8 J = 0; J < frames; ++J) {
            const size_t m = static_cast<size_t>(std::upper_bound(firsts.begin(), firsts.end(), J) - firsts.begin()) - 1;
            const ModuleFrames& f = *counted[m];
            const Int8 j = J - firsts[m];
            try {
                // The clock offsets of PreIncrement, from the module's own table.
                const size_t s = f.ClockTable.size() - f.T0Table.size();
                const Double* F = f.ClockTable.data();
                std::fill(offset.begin(), offset.end(), 0.0);
                const size_t g = s + static_cast<size_t>(j);
                offset[1] = F[g];
                if (j == 0) {
                    offset[2] = (s > 0) ? F[g] + F[g - 1] : F[g];
                } else if (j == 1) {
                    offset[2] = F[g] + F[g - 1];
                } else {
                    // A gap longer than a frame means a missing pulse.
                    offset[2] = (offset[1] > frameLength + 1000.0) ? offset[1] : F[g] + F[g - 1];
                }
                std::vector<UInt4>* cases = f.CaseTable.empty() ? NULL : f.CaseTable.at(static_cast<size_t>(j));
                const UInt8* T0 = f.T0Table.data() + j;
                Increment(f.daqId, f.moduleNo, f.data + T0[0] * es, static_cast<UInt4>(T0[1] - T0[0]), th, &offset,
                          cases);
            } catch (...) {
                VelkarisError(_MessageTag + "PreIncrement >> Increment Error; ThNum=" + _Str(th));
            }
        }
    }
    _CountSlotsActive = false;
    if (!_ReadingModule) _ReportIncrementWarnings();
}
