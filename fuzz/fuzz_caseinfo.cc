// Arbitrary bytes as a case-information file: read by the Kwistel reader and
// dumped case by case, then read by the filter, whose conditions sort a
// small fixed trigger run (and whose time slicing cuts its frames).
#include "fuzz/ReductionFuzzing.hh"
#include "reduction/cases/VelkarisFilterKwistel.hh"
#include "reduction/cases/tests/KwistelTestSupport.hh"

namespace {

// Filters of every kind of condition, then the counters of the reader tests.
const std::string kFilters = std::string(
    "<caseAmbiguity><value>3</value><params><tofrange>100, 200</tofrange></params></caseAmbiguity>"
    "<initialCase>2</initialCase>"
    "<filters n=\"3\">"
    " <filter i=\"0\" case=\"1\">"
    "  <signal n=\"2\" cnd=\"AND\">"
    "   <kwistel i=\"0\" index=\"0\" io=\"DIO1R\" type=\"DIO\">1,0,x,x,x,x,x,1</kwistel>"
    "   <kwistel i=\"1\" index=\"1\" io=\"DIO2R\" type=\"LADC1\">10,20</kwistel>"
    "  </signal>"
    "  <timeRange type=\"DATE\">2008,1,1,9,0,10,0, 2008,1,1,9,0,20,0, 2008,1,1,9,0,30,0, 2008,1,1,9,0,40,0</timeRange>"
    "  <tofRange>1,2,3</tofRange>"
    "  <timeRange/></filter>"
    " <filter i=\"1\" case=\"2\"><signal n=\"1\"><kwistel i=\"0\" index=\"0\" io=\"DIO2R\"/></signal>"
    "  <timeRange/></filter>"
    "</filters>") + record_builders::kKwistelCounters;

std::string CaseInfo(const std::string& body) { return "<?xml version=\"1.0\"?>\n<caseInfo>" + body + "</caseInfo>"; }

// The trigger run is built at the first call and shared by all later inputs, so nothing may alter
// it; code that needs a longer table takes a copy.
const kwistel_test::DioRun& Run() {
    static const kwistel_test::DioRun run = kwistel_test::MakeDioRun(21, 77);
    return run;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    reduction_fuzz::QuietEnvironment();
    // Each seed leads to another part of the format: DIO cases, filters with an ambiguity rule,
    // time slicing in two forms, and a counter with conditions.
    reduction_fuzz::Seed(*argc, *argv,
                         reduction_fuzz::Seeds{
                             {"seed-dio", kwistel_test::DioCaseInfo(1)},
                             {"seed-filters", CaseInfo(kFilters)},
                             {"seed-slicing", CaseInfo("<timeSlicing><time caseId=\"3\">0,0.2</time>"
                                                       "<time caseId=\"1\">0.2,0.5,9</time></timeSlicing>")},
                             {"seed-slicing2", CaseInfo("<timeSlicing type=\"2\"><time>0,0.8,0.1</time></timeSlicing>")},
                             {"seed-counter", CaseInfo("<counters n=\"1\"><counter i=\"0\" type=\"NORMAL\">"
                                                       "<signal n=\"1\"><kwistel i=\"0\" io=\"DIO2R\"/></signal>"
                                                       "<conditions type=\"2\"><cond>0,3,1</cond></conditions>"
                                                       "</counter></counters>")},
                         });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text = reduction_fuzz::XmlSource(reduction_fuzz::Text(data, size));
    {
        VelkarisCaseInfoReaderKwistel reader;
        // Zero means the text was read. A refusal only skips the dumps: the filter below still
        // gets the same text.
        if (reader.ImportCaseInfo(text) == 0) {
            const UInt4 n = reader.PutNumOfCases();
            reader.PutNumOfEachCases();
            // Case numbers run from 0 through n, so n = 2 asks for 0, 1 and 2. The limit of 64
            // bounds the output when a file asks for a great many cases: n = 1000 stops after 63.
            for (UInt4 c = 0; c <= n && c < 64; ++c) {
                reader.DumpCases(c);
                reader.DumpCases2(c);
            }
            reader.DumpKwistelCounter();
        }
    }
    VelkarisFilterKwistel filter;
    if (filter.ReadCaseInfoFile(text) != 0) return 0;
    filter.PutListOfCases();
    filter.PutListOfCounterConditions();
    const kwistel_test::DioRun& run = Run();
    // Slicing works from one time per frame, while conditions need the trigger records themselves,
    // hence the two branches.
    if (filter.isTimeSlicing()) {
        std::vector<Double> seconds;
        // Frames lie 0.04 apart, so frame 5 is at firstClock + 0.2; 0.2 is also a boundary in
        // seed-slicing.
        for (size_t f = 0; f < run.pids.size(); ++f) seconds.push_back(run.firstClock + 0.04 * f);
        filter.MakeTimeSlicingCases(run.pids, seconds);
    } else {
        std::vector<UInt8> table = run.t0Positions;
        // The run length in units of 8 closes the table, so the last frame has an end too: a data
        // size of 800 gives the entry 100.
        table.push_back(run.data.size() / 8);
        filter.PreCaseSorting(run.data.data(), table, 0);
        filter.MakeCaseTable(false);
        filter.CheckAmbiguousFrame();
    }
    // Neither the table nor the list of a frame is taken for granted, so both are tested before
    // GetCaseFromTof gets a pointer.
    if (filter.filterCaseTable != NULL) {
        Double tof = 500.0;
        for (std::vector<UInt4>* l : *filter.filterCaseTable)
            if (l != NULL) filter.GetCaseFromTof(0, &tof, l);
    }
    return 0;
}
