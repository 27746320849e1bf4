// Arbitrary bytes as the raw event file of one readout type, indexed by its
// T0 tools (first byte: 0 Nodrik, 1 MWPC/RPMT readout, 2 WLSF32): the index is
// made, saved, read back (also as a run of two files), cut by time ranges and
// walked in slices, as the converters and case decoders use it.
#include "fuzz/ReductionFuzzing.hh"
#include "reduction/events/T0TreatToolsNodrik.hh"
#include "reduction/events/T0TreatToolsReadout.hh"
#include "reduction/events/T0TreatToolsReadoutWLSF32.hh"

#include <memory>

using record_builders::ReadoutClock;
using record_builders::ReadoutT0;

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    reduction_fuzz::QuietEnvironment();
    std::string readout, wls;
    // Each of the six frames has a T0 and two filler events; the readout frames also carry a clock
    // that advances by 40000 in its second argument.
    for (uint32_t f = 0; f < 6; ++f) {
        readout += ReadoutT0(1000 + f) + ReadoutClock(1700000000u, 40000 * f);
        readout += std::string("\x01\x02\x03\x04\x05\x06\x07\x08", 8) + std::string("\x11\x12\x13\x14\x15\x16\x17\x18", 8);
        wls += record_builders::WlsfT0(500 + f, 0) + std::string("\x01\x02\x03\x04", 4) + std::string("\x05\x06\x07\x08", 4);
    }
    reduction_fuzz::Seed(*argc, *argv,
                         reduction_fuzz::Seeds{{"seed-nodrik", std::string(1, '\0') + reduction_fuzz::NodrikRun(6, 3)},
                                               {"seed-readout", std::string(1, '\1') + readout},
                                               {"seed-wlsf32", std::string(1, '\2') + wls}});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const std::string dir = reduction_fuzz::WorkDir();
    const std::string evt = dir + "/run.edb", evt1 = dir + "/run_000.edb", evt2 = dir + "/run_001.edb";
    const std::string idx = dir + "/run.t0b";
    // The selector has to be taken before data moves on to the event bytes.
    const uint8_t sel = data[0];
    ++data;
    --size;
    reduction_fuzz::WriteFile(evt, data, size);
    // Halves by bytes, not by records, so a record can straddle the two files: 20 bytes become 10
    // and 10, which splits the second 8-byte record.
    const size_t cut = size / 2;
    reduction_fuzz::WriteFile(evt1, data, cut);
    reduction_fuzz::WriteFile(evt2, data + cut, size - cut);

    // Both objects get the same type, and back sees nothing of made except through the saved index
    // file.
    std::unique_ptr<T0TreatToolsBase> made, back;
    // The type depends on the whole byte, not on bits of its own, so it is tied to the options
    // below. For 43, 43 % 3 = 1 picks the readout tools, bit 3 turns slicing on with 0.03 and
    // 0.07, and 43 >> 4 passes 2 clocks.
    switch (sel % 3) {
        case 0: made.reset(new T0TreatToolsNodrik()); back.reset(new T0TreatToolsNodrik()); break;
        case 1: made.reset(new T0TreatToolsReadout()); back.reset(new T0TreatToolsReadout()); break;
        default: made.reset(new T0TreatToolsReadoutWLSF32()); back.reset(new T0TreatToolsReadoutWLSF32()); break;
    }
    // The result of the two-file scan is ignored; the same object then scans the whole file, and
    // that scan decides whether the test goes on.
    made->readOrgEvent(std::vector<std::string>{evt1, evt2});
    if (made->readOrgEvent(evt) != 0) return 0;
    if (made->saveT0IndexEvent(idx) != 0) return 0;
    // Set before the index is read. The first argument runs from 0 to 0.07 and the second from
    // 0.02 to 0.37, so it is never zero.
    if ((sel & 8) != 0) back->SetRangeOfSingleTimeSlicing(0.01 * (sel & 7), 0.02 + 0.05 * (sel >> 5));
    if (back->readT0IndexEvent(idx) != 0) return 0;
    back->PutT0Index();
    back->PutPulseId();
    back->setNumOfClocksBeforeFirstT0(sel >> 4);
    back->putMeasPeriodFromT0();
    back->putT0SecVector();
    back->PutT0ClockDiff();
    UInt8 limit = 5;
    back->putSlicedT0IndexEvent(1, idx, &limit);
    std::vector<UInt8> counts, indices, pids;
    std::vector<Double> diffs;
    // The same index given twice stands in for a run of two files, so the pulse ids of the second
    // repeat those of the first.
    back->putSlicedT0EventInfo(0, std::vector<std::string>{idx, idx}, counts, indices, pids, diffs);
    return 0;
}
