// Arbitrary bytes as the T0 index of a trigger run, through the case sorting
// of the cases decoder: the first byte picks the use (0: index of the trigger
// file, 1: index of the neutron files the case table is matched with, 2:
// index whose frames a time slicing cuts); the trigger run and the other
// index are a small fixed run of the library's tests.
#include "fuzz/ReductionFuzzing.hh"
#include "reduction/cases/VelkarisFilterKwistel.hh"
#include "reduction/cases/tests/KwistelTestSupport.hh"
#include "reduction/events/T0TreatToolsNodrik.hh"
#include "reduction/events/VelkarisEventCasesDecoderTemplate.hh"

namespace {

typedef VelkarisEventCasesDecoderTemplate<T0TreatToolsNodrik, VelkarisFilterKwistel> Cases;

const kwistel_test::DioRun& Run() {
    static const kwistel_test::DioRun run = kwistel_test::MakeDioRun(30, 77);
    return run;
}

std::string Bytes(const kwistel_test::Bytes& b) { return std::string(b.begin(), b.end()); }

std::string Index() {
    kwistel_test::IndexWriter w;
    const kwistel_test::DioRun& run = Run();
    return Bytes(w.Make(run.t0Positions, run.firstPid, run.firstClock, run.data.size() / 8));
}

const std::string kSlicing =
    "<?xml version=\"1.0\"?>\n<caseInfo><timeSlicing><time caseId=\"1\">0,0.3</time>"
    "<time caseId=\"2\">0.3,0.9</time></timeSlicing></caseInfo>";

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    reduction_fuzz::QuietEnvironment();
    const std::string dir = reduction_fuzz::WorkDir();
    reduction_fuzz::WriteFile(dir + "/trig.edb", Bytes(Run().data));
    reduction_fuzz::WriteFile(dir + "/trig.t0b", Index());
    reduction_fuzz::Seeds seeds;
    for (char sel = 0; sel < 3; ++sel) seeds.push_back(std::make_pair("seed-" + std::to_string(int(sel)), sel + Index()));
    // Frames of another run, and an index cut inside a record.
    kwistel_test::IndexWriter w;
    seeds.push_back(std::make_pair("seed-other", std::string(1, '\1') + Bytes(w.Make({0, 5, 9, 14}, 90, 2000.0, 20))));
    seeds.push_back(std::make_pair("seed-cut", std::string(1, '\0') + Index().substr(0, 61)));
    reduction_fuzz::Seed(*argc, *argv, seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const std::string dir = reduction_fuzz::WorkDir();
    const std::string evt = dir + "/trig.edb", good = dir + "/trig.t0b", fuzzed = dir + "/input.t0b";
    reduction_fuzz::WriteFile(fuzzed, data + 1, size - 1);
    Cases cases;
    switch (data[0] % 3) {
        case 0:
            cases.ReadCaseInfoFile(kwistel_test::DioCaseInfo());
            cases.ReadT0IndexEventFile(good);
            cases.ReadCaseEvent(0, {evt}, {fuzzed});
            break;
        case 1:
            cases.ReadCaseInfoFile(kwistel_test::DioCaseInfo());
            cases.ReadT0IndexEventFile(fuzzed);
            cases.ReadCaseEvent(0, {evt}, {good});
            cases.isCheckedPulseId = !cases.isCheckedPulseId;
            cases.CheckCaseTableWithT0Index();
            break;
        default:
            cases.ReadCaseInfoFile(kSlicing);
            cases.ReadCaseEvent(0, {evt}, {fuzzed});
            break;
    }
    cases.PutNumOfT0ListInCases(1.0);
    cases.PutNumOfT0ListInCases(20000.0);
    cases.PutMeasPeriodFromT0();
    return 0;
}
