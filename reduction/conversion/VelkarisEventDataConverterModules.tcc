// Counting of several modules' frames by one team (a monitor's update brings
// a few hundred frames of each of dozens of modules). Each frame is counted
// exactly as PreIncrement counts it; only the team and its rounds are
// shared. Included by the converter's header.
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
    const Int8 frames = firsts.back();
    const Double frameLength = _EventDecoder->_MicroSec_Par_Frame;
    const UInt8 es = _EventSize;
    // The module of global frame J, and J within it.
    auto at = [&](Int8 J, Int8* j) {
        const size_t m = static_cast<size_t>(std::upper_bound(firsts.begin(), firsts.end(), J) - firsts.begin()) - 1;
        *j = J - firsts[m];
        return counted[m];
    };
    _CountFrames(
        frames,
        [&](Int8 J) {
            Int8 j = 0;
            const ModuleFrames& f = *at(J, &j);
            return f.T0Table[static_cast<size_t>(j) + 1] - f.T0Table[static_cast<size_t>(j)];
        },
        [&](Int8 J, UInt4 th, std::vector<Double>& offset) {
            Int8 j = 0;
            const ModuleFrames& f = *at(J, &j);
            velkaris_conversion_detail::FrameClockOffsets(f.ClockTable.data(), f.ClockTable.size() - f.T0Table.size(),
                                                          j, frameLength, offset);
            std::vector<UInt4>* cases = f.CaseTable.empty() ? NULL : f.CaseTable.at(static_cast<size_t>(j));
            const UInt8* T0 = f.T0Table.data() + j;
            Increment(f.daqId, f.moduleNo, f.data + T0[0] * es, static_cast<UInt4>(T0[1] - T0[0]), th, &offset,
                      cases);
        });
}
