// Arbitrary bytes as a Kwistel trigger event file: every record through the
// record decoder and its text form, then the file through the filter of a
// fixed case-information file, record by record and with a T0 index made
// from the file itself, and dumped as text.
#include "fuzz/ReductionFuzzing.hh"
#include "reduction/cases/VelkarisFilterKwistel.hh"
#include "reduction/cases/tests/KwistelTestSupport.hh"
#include "reduction/events/T0TreatToolsNodrik.hh"

namespace {

std::string Bytes(const kwistel_test::Bytes& b) { return std::string(b.begin(), b.end()); }

// Counters and a LADC filter besides the DIO filters of the test run.
const std::string kCaseInfo =
    "<?xml version=\"1.0\"?>\n<caseInfo><initialCase>1</initialCase><filters n=\"3\">"
    "<filter i=\"0\" case=\"1\"><signal n=\"1\">"
    "<kwistel i=\"0\" index=\"0\" io=\"DIO1R\" type=\"DIO\">1,x,x,x,x,x,x,x</kwistel></signal>"
    "<timeRange type=\"PASS\"></timeRange></filter>"
    "<filter i=\"1\" case=\"2\"><signal n=\"1\">"
    "<kwistel i=\"0\" index=\"0\" io=\"DIO2R\" type=\"LADC1\">10,2000</kwistel></signal>"
    "<timeRange type=\"PASS\"></timeRange><tofRange>0,20000</tofRange></filter>"
    "<filter i=\"2\" case=\"3\"><signal n=\"2\" cnd=\"AND\">"
    "<kwistel i=\"0\" index=\"0\" io=\"DIO3R\">x,x,1,x,x,x,x,x</kwistel>"
    "<kwistel i=\"1\" index=\"0\" io=\"DIO3R\">x,x,x,x,x,x,x,0</kwistel></signal>"
    "<timeRange type=\"PASS\"></timeRange></filter>"
    "</filters></caseInfo>";

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    reduction_fuzz::QuietEnvironment();
    kwistel_test::DioRun run = kwistel_test::MakeDioRun(20, 77);
    // Two frames, numbered 5 and 6, each with a clock, an ADC and a DIO record, so that one file
    // mixes the kinds the three filters ask for. The clocks lie 0.04 apart and the values differ
    // between the frames.
    kwistel_test::Bytes mixed;
    kwistel_test::PutT0(mixed, 5);
    kwistel_test::PutClock(mixed, 1000.0);
    kwistel_test::PutAdc(mixed, 1, 400, 300);
    kwistel_test::PutDio(mixed, 0, 800, 1);
    kwistel_test::PutT0(mixed, 6);
    kwistel_test::PutClock(mixed, 1000.04);
    kwistel_test::PutAdc(mixed, 1, 900, 5000);
    kwistel_test::PutDio(mixed, 2, 1200, 0x84);
    // These seeds have no selector byte: the whole input is the event file.
    reduction_fuzz::Seed(*argc, *argv,
                         reduction_fuzz::Seeds{{"seed-dio", Bytes(run.data)}, {"seed-mixed", Bytes(mixed)}});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string dir = reduction_fuzz::WorkDir();
    const std::string evt = dir + "/input.edb", idx = dir + "/input.t0b", dump = dir + "/dump.txt";
    reduction_fuzz::WriteFile(evt, data, size);

    VelkarisKwistelEventDecoderBase decoder;
    std::vector<UInt4> values(VelkarisKwistelEventDecoderBase::kNumOfValues, 0);
    // Takes whole 8-byte records only and at most 64 of them. With 20 bytes it decodes those at 0
    // and 8 and leaves the last 4, which still reach the file readers below.
    for (size_t i = 0; i + 8 <= size && i < 64 * 8; i += 8) {
        decoder.DecodeTrigEvent(data + i, &values, 0);
        // i grows by 8, so the flag is true for every second record and both forms of the text get
        // used.
        decoder.DumpTrigEvent(std::vector<UInt4>(data + i, data + i + 8), i % 16 == 0);
        VelkarisKwistelEventDecoderBase::decodePulseIdEvent(data + i);
        VelkarisKwistelEventDecoderBase::decodeInstClockEvent(data + i);
    }

    {
        // The inner scope ends this filter before the second one is made, so the pass with an
        // index starts from a fresh object.
        VelkarisFilterKwistel filter;
        // The case information is a constant, so a failure here cannot come from the input.
        // Aborting shows a broken set-up at once instead of letting each run pass without testing
        // anything.
        if (filter.ReadCaseInfoFile(kCaseInfo) != 0) std::abort();
        filter.ReadTrigEventFile(evt, 0);
        filter.DumpTrigEventFile(evt, dump, true, true);
    }
    T0TreatToolsNodrik tools;
    // The index is saved only if the events were read, as || stops at the first failure. Returning
    // here matters because the index path is the same for each input: going on could pair these
    // events with an index left by an earlier one.
    if (tools.readOrgEvent(std::vector<std::string>(1, evt)) != 0 || tools.saveT0IndexEvent(idx) != 0) return 0;
    VelkarisFilterKwistel filter;
    if (filter.ReadCaseInfoFile(kCaseInfo) != 0) std::abort();
    filter.ReadTrigEvent(evt, idx, 0);
    filter.CheckAmbiguousFrame();
    return 0;
}
