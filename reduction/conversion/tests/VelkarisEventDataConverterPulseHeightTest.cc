// The pulse-height converters, and the trigger-case pieces the Nodrik
// converters share, on the small instrument of FrontEndTestSupport.hh.
#include "reduction/conversion/VelkarisCaseTableTools.hh"
#include "reduction/conversion/VelkarisEventDataConverterNodrik.hh"
#include "reduction/conversion/VelkarisEventDataConverterNodrikWithPH.hh"
#include "reduction/conversion/VelkarisEventDataConverterNodrikWithPHDep.hh"
#include "reduction/frontend/tests/FrontEndTestSupport.hh"

#include <functional>
#include <memory>
#include <numeric>
#include <type_traits>

using namespace velkaris_frontend_test;

namespace {

// The third byte triple shows both readings of bytes 5 to 7. Without dovrel the 24 bits are two
// 12-bit values that are added, so 0x12 0x34 0x56 gives 0x123 + 0x456 = 1401. With it, the low 12
// bits are kept and the top two bits of byte 5 go above them, so 0xC0 0x0F 0xFF gives 0x3000 +
// 0xFFF = 16383.
TEST(NodrikPulseHeight, OfRecords) {
    struct Case {
        UChar b5, b6, b7;
        bool dovrel;
        UInt4 expected;
    };
    const Case cases[] = {
        {0x12, 0x34, 0x56, false, 0x123 + 0x456}, {0x12, 0x34, 0x56, true, 0x456},
        {0xC0, 0x0F, 0xFF, true, 16383},          {0xFF, 0xFF, 0xFF, false, 8190},
    };
    for (const Case& c : cases) {
        const UChar r[8] = {0x5A, 0, 0, 0, 0, c.b5, c.b6, c.b7};
        EXPECT_EQ(VelkarisNodrikPulseHeight(r, c.dovrel), c.expected) << int(c.b5) << (c.dovrel ? " dovrel" : "");
    }
}

// Holds what the tests of the pulse-height converters share: a way to give a converter its
// description files, and the text it printed while doing so.
class PulseHeightTest : public FrontEndTest {
protected:
    template <class Conv>
    void Load(Conv& c, const std::string& limits = "100,3000") {
        // The ASSERT sits in a lambda, so a failure ends only that lambda. The test is marked as
        // failed but carries on after Load.
        output = Captured([&] { ASSERT_TRUE(c.LoadParamFiles(Wiring(false, limits), Detector())); });
    }
    // Each capture replaces this text, so the messages of one call must be checked before the next
    // call is captured.
    std::string output;
};

// Module 0's stream over `frames` pulses: the neutrons (slot, pixel, TOF,
// pulse height) spread over the frames.
struct PhHit {
    UInt4 slot, k;
    Double tof;
    UInt4 ph;
};
// The neutrons are dealt out in turn, so within the stream they don't keep the order of the list.
// Tests should compare totals and bins, not sequences.
std::string PhStream(const std::vector<PhHit>& hits, UInt4 frames) {
    std::string s;
    for (UInt4 f = 0; f < frames; ++f) {
        s += Pulse(0, f + 1);
        // Frame f takes hits f, f + frames, f + 2 * frames and so on. With 12 hits over 4 frames,
        // frame 0 gets hits 0, 4 and 8, and each hit lands in exactly one frame.
        for (size_t i = f; i < hits.size(); i += frames) s += Neutron(hits[i].slot, hits[i].k, hits[i].tof, hits[i].ph);
    }
    // One more pulse follows the last frame, so each neutron lies between two pulses. An empty
    // list of hits gives a stream of pulses alone.
    return s + Pulse(0, frames + 1);
}

TEST_F(PulseHeightTest, SpectraCountTheNeutronsOfTheTofHistograms) {
    std::vector<PhHit> hits(10, PhHit{1, 2, 1500.0, 300});  // tube 1: ten of 300
    hits.push_back({0, 0, 800.0, 500});                      // outside the bins: in no spectrum
    hits.push_back({0, 0, 2500.0, 2500});                    // beyond 1000 channels: TOF only
    PutRunFile("XUR001234_00_000_000.edb", PhStream(hits, 4));
    VelkarisEventDataConverterNodrikWithPH c;
    // The member starts at 10000, while the setter called without an argument puts 4096, so
    // calling it bare is not the same as leaving it out.
    EXPECT_EQ(c._MaxOfChannels, 10000u);
    c.SetMaxOfChannels();
    EXPECT_EQ(c._MaxOfChannels, 4096u);
    // With 1000 channels the neutron of pulse height 2500 has no channel, which separates being
    // counted in time of flight from being counted in the spectrum.
    c.SetMaxOfChannels(1000);
    Load(c);
    std::vector<Int4> early;
    output = Captured([&] { early = c.PutPulseHeight(0); });
    // Before allocation the answer is still a full-length vector of zeros, so callers can't tell
    // "no spectra" from an empty spectrum by its size. Only the message says so.
    EXPECT_EQ(early, std::vector<Int4>(1000, 0));
    EXPECT_TRUE(Has(output, "PutPulseHeight >> no spectra: SetHistAllocation() must be done first")) << output;

    c.SetHistAllocation();
    // There are two entries for three detectors, so the store must not be indexed as if it held
    // one entry per detector.
    ASSERT_EQ(c._PulseHeightStore->size(), 2u);
    // Starts at a value the loader is not expected to return, so a call that never assigned it
    // can't pass for success.
    Int4 r = 99;
    output = Captured([&] { r = c.LoadEventDataFiles(1234, data); });
    ASSERT_EQ(r, 0) << output;
    // Module 1 has no files: masked, as the plain converter does.
    EXPECT_TRUE(Has(output, "VelkarisEventDataConverterNodrikWithPH >> ReadEventData >>> fails to read Event data "
                            "(daq=0,1"))
        << output;
    // Slot 1 of module 0 is detector 1. Its ten neutrons of 300 must all be in channel 300, and
    // the sum over the spectrum shows that none went elsewhere.
    const std::vector<Int4> tube1 = c.PutPulseHeight(1), tube0 = c.PutPulseHeight(0);
    EXPECT_EQ(tube1[300], 10);
    EXPECT_EQ(std::accumulate(tube1.begin(), tube1.end(), 0), 10);
    // Both neutrons of tube 0 are missing here for different reasons: 800 lies before the first
    // time bin, and 2500 is past the last of the 1000 channels.
    EXPECT_EQ(std::accumulate(tube0.begin(), tube0.end(), 0), 0);
    // The neutron at 2500.0 is still in the second time bin, 2000 to 3000. The channel limit cuts
    // the spectrum and not the histogram.
    EXPECT_EQ(c.PutHist(0)[1], 1.0);
    // Ids run from 0 to 2, so 3 is the first one out of range. It is answered with zeros and a
    // message instead of a failure.
    output = Captured([&] { early = c.PutPulseHeight(3); });
    EXPECT_EQ(early, std::vector<Int4>(1000, 0));
    EXPECT_TRUE(Has(output, "VelkarisEventDataConverterTemplatePH::PutPulseHeight >> detId is invalid(3:3)"))
        << output;

    ElementContainerMatrix m;
    output = Captured([&] { r = c.SetElementContainerMatrix(&m); });
    ASSERT_EQ(r, 0) << output;
    ASSERT_EQ(m.PutSize(), 3u);
    // Only detector 2 is masked. It belongs to module 1, whose data could not be read, although
    // the load as a whole returned 0.
    const Int4 masked[] = {0, 0, 1};
    for (UInt4 d = 0; d < 3; ++d) {
        HeaderBase* h = m.PutPointer(d)->PutHeaderPointer();
        EXPECT_EQ(h->PutInt4("MASKED"), masked[d]) << d;
        EXPECT_EQ(h->PutString("TYPE"), "PSD");
        EXPECT_EQ(h->PutInt4Vector("PulseHeight"), c.PutPulseHeight(d)) << d;
        EXPECT_EQ(m(d, 0)->PutHeaderPointer()->CheckKey("PixelCoverage"), 0u);
    }
    // Tube 1, pixel 2 took all ten neutrons at 1500.0, which is in the first bin, 1000 to 2000.
    EXPECT_EQ(m(1, 2)->PutY()[0], 10.0);
    EXPECT_EQ(m.PutHeaderPointer()->PutStringVector("DATAPROCESSED"),
              (std::vector<std::string>{"E2H", "EVENTS TO TOF"}));
    EXPECT_TRUE(Has(output, "VelkarisEventDataConverterNodrikWithPH >>  Create Bank Info")) << output;
    // The time itself changes from run to run, so only the words before it are compared.
    EXPECT_TRUE(Has(output, "VelkarisEventDataConverterNodrikWithPH >> >> Cost of time=")) << output;

    // One container per array, in matrix order (its arrays carry no "DetId").
    ElementContainerArray all = c.PutPulseHeightAll(&m, 100);
    ASSERT_EQ(all.PutSize(), 3u);
    EXPECT_EQ(all.PutPointer(1)->PutHeaderPointer()->PutInt4("DetId"), 1);
    // With 100 channels to a bin, channel 300 falls in bin 300 / 100 = 3.
    EXPECT_EQ(all.PutPointer(1)->PutY()[3], 10.0);
}

// A header as its stored text, without the keys one converter adds and
// another does not.
std::string Text(const HeaderBase* h, const std::vector<std::string>& without = {}) {
    // Keys are erased from a copy, so comparing headers leaves the matrices under test as they
    // were.
    HeaderBase copy(*h);
    for (const std::string& k : without)
        if (copy.CheckKey(k) == 1) copy.Erase(k);
    return copy.DumpToString();
}

// The pulse-height converters fill the plain converter's matrix: the same
// run through all three gives the same counts and header keys, but for the
// spectra (and the pixel coverage that only the plain one writes), and the
// dependence converter splits every pixel into its ranges.
TEST_F(PulseHeightTest, PulseHeightMatricesAreThePlainMatrixSplitOrWithSpectra) {
    // Module 1 has no files: tube 2 is masked by the converters that mask.
    std::vector<PhHit> hits;
    // Eight neutrons, one for each pixel of tubes 0 and 1, each with its own time and pulse
    // height. The last, pixel 3 of slot 1, has 1200 + 2700 + 300 = 4200 and 400 + 2100 + 100 =
    // 2600, so all are inside the time bins and below 3000.
    for (UInt4 k = 0; k < 4; ++k)
        for (UInt4 slot = 0; slot < 2; ++slot)
            hits.push_back({slot, k, 1200.0 + 900.0 * k + 300.0 * slot, 400 + 700 * k + 100 * slot});
    // Just inside both upper edges, 5000 in time and 3000 in pulse height, so it must be counted
    // by all three converters.
    hits.push_back({1, 3, 4999.0, 2999});
    // Just before the first edge at 1000, this is the one neutron that no histogram may hold. The
    // total at the end of the test relies on it.
    hits.push_back({0, 2, 999.0, 100});
    PutRunFile("XUR001234_00_000_000.edb", PhStream(hits, 3));

    VelkarisEventDataConverterNodrik plain;
    VelkarisEventDataConverterNodrikWithPH ph;
    VelkarisEventDataConverterNodrikWithPHDep dep;
    Load(plain);
    Load(ph);
    Load(dep);
    plain.SetHistAllocation(0);
    ph.SetHistAllocation();
    // The ranges must be set before the allocation, because the number of histograms depends on
    // them and SetHistAllocation refuses to go on without them.
    ASSERT_TRUE(dep.SetPulseHeightRange(0, 3000, 1000));
    dep.SetHistAllocation();
    ElementContainerMatrix mp, mph, mdep;
    Int4 r[3] = {9, 9, 9};
    output = Captured([&] {
        // Given a run number and a folder, this form loads the events and fills the matrix in one
        // call, so no LoadEventDataFiles comes first.
        r[0] = plain.SetElementContainerMatrix(&mp, 1234, data);
        r[1] = ph.SetElementContainerMatrix(&mph, 1234, data);
        r[2] = dep.SetElementContainerMatrix(&mdep, 1234, data);
    });
    ASSERT_EQ(r[0], 0) << output;
    ASSERT_EQ(r[1], 0) << output;
    ASSERT_EQ(r[2], 0) << output;

    ASSERT_EQ(mp.PutSize(), 3u);
    ASSERT_EQ(mph.PutSize(), 3u);
    // Three tubes of four pixels give twelve arrays here. The other two matrices have one array
    // per tube with the pixels inside.
    ASSERT_EQ(mdep.PutSize(), 12u);
    EXPECT_EQ(Text(mph.PutHeaderPointer()), Text(mp.PutHeaderPointer()));
    EXPECT_EQ(Text(mdep.PutHeaderPointer()), Text(mp.PutHeaderPointer()));
    EXPECT_EQ(mp.PutHeaderPointer()->PutInt4Vector("BANKIDLIST"), (std::vector<Int4>{0, 1}));
    Double total = 0.0;
    for (UInt4 d = 0; d < 3; ++d) {
        const HeaderBase* a = mp.PutPointer(d)->PutHeaderPointer();
        EXPECT_EQ(Text(mph.PutPointer(d)->PutHeaderPointer(), {"PulseHeight"}), Text(a)) << "detector " << d;
        EXPECT_EQ(mph.PutPointer(d)->PutHeaderPointer()->PutInt4Vector("PulseHeight"), ph.PutPulseHeight(d)) << d;
        for (UInt4 k = 0; k < 4; ++k) {
            // Pixel ids run through the tubes in order. Tube 1, pixel 2 is 4 * 1 + 2 = 6, which is
            // also the index of its array in the dependence matrix.
            const UInt4 pixel = 4 * d + k;
            SCOPED_TRACE("pixel " + std::to_string(pixel));
            ElementContainer* p = mp(d, k);
            ElementContainer* q = mph(d, k);
            EXPECT_EQ(Text(q->PutHeaderPointer()), Text(p->PutHeaderPointer(), {"PixelCoverage"}));
            EXPECT_EQ(q->PutX(), p->PutX());
            EXPECT_EQ(q->PutY(), p->PutY());
            EXPECT_EQ(q->PutE(), p->PutE());
            total += p->Sum();

            // The dependence converter: one array per pixel, never masked,
            // whose ranges hold the pixel's counts between them.
            ElementContainerArray* split = mdep.PutPointer(pixel);
            EXPECT_EQ(Text(split->PutHeaderPointer(), {"MASKED"}), Text(a, {"MASKED"}));
            EXPECT_EQ(split->PutHeaderPointer()->PutInt4("MASKED"), 0);
            ASSERT_EQ(split->PutSize(), 3u);
            std::vector<Double> sum(p->PutY().size(), 0.0);
            for (UInt4 rg = 0; rg < 3; ++rg) {
                ElementContainer* s = split->PutPointer(rg);
                // TotalCounts is left out on both sides because a range holds only part of the
                // pixel's counts. It is checked against the range's own sum instead.
                EXPECT_EQ(Text(s->PutHeaderPointer(), {"XRANGE", "TotalCounts"}),
                          Text(p->PutHeaderPointer(), {"PixelCoverage", "TotalCounts"}))
                    << "range " << rg;
                EXPECT_EQ(s->PutHeaderPointer()->PutDouble("TotalCounts"), s->Sum());
                EXPECT_EQ(s->PutX(), p->PutX());
                const std::vector<Double> y = s->PutY();
                // Bounded by both lengths, so a range of another length can't be read or added
                // past its end.
                for (size_t b = 0; b < y.size() && b < sum.size(); ++b) sum[b] += y[b];
            }
            // The sums agree only because every neutron in the time bins has a pulse height below
            // 3000. One at or above the last bound would be in the plain matrix but in no range.
            EXPECT_EQ(sum, p->PutY());
        }
    }
    // Every neutron in the bins but the one outside them, counted once.
    EXPECT_EQ(total, static_cast<Double>(hits.size() - 1));
}

// The lines a converter says under its own tag, without their times.
std::vector<std::string> Said(const std::string& out, const std::string& tag) {
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < out.size()) {
        size_t end = out.find('\n', at);
        // Text that doesn't end in a newline still gives its last line, and the position then
        // moves past the end and stops the loop.
        if (end == std::string::npos) end = out.size();
        const std::string line = out.substr(at, end - at);
        at = end + 1;
        // The " >> " after the tag matters, since the plain converter's name is the beginning of
        // the other two. Without it, the tag of the plain one would match their lines as well.
        if (line.find(tag + " >> ") == std::string::npos) continue;
        // What comes before the first "] " is the time stamp and is cut. A line without it is kept
        // whole.
        const size_t stamp = line.find("] ");
        lines.push_back(stamp == std::string::npos ? line : line.substr(stamp + 2));
    }
    return lines;
}

// The histograms of each converter as its own script makes them.
void Allocate(VelkarisEventDataConverterNodrik* c) { c->SetHistAllocation(0); }
// The overloads differ only in the pointer type, so the generic loader can allocate any of the
// converters with the same call.
void Allocate(VelkarisEventDataConverterNodrikWithPH* c) { c->SetHistAllocation(); }
void Allocate(VelkarisEventDataConverterNodrikWithPHDep* c) {
    c->SetPulseHeightRange(0, 3000, 1000);
    c->SetHistAllocation();
}

// What each Nodrik converter says while it loads a run whose module 1 has
// no files, a run that is not there, and a run without wiring information:
// scripts and operators read these lines, and they differ from converter to
// converter.
TEST_F(PulseHeightTest, EachConverterReportsTheLoadingOfARunInItsOwnWords) {
    PutRunFile("XUR001234_00_000_000.edb", PhStream({{1, 2, 1500.0, 300}}, 2));
    // A converter made (and, with the description files, allocated) ahead,
    // whose loading alone is heard.
    typedef std::function<Int4(UInt4)> Loader;
    struct Case {
        std::string tag;
        std::function<Loader(bool)> make;  // with the description files
        std::vector<std::string> run, absent, bare;
    };
    const std::string M = "Message : ", E = "ERROR : ";
    // The argument only carries the converter's type. It is a null pointer and is never
    // dereferenced.
    auto loader = [this](auto* type) {
        using Conv = typename std::remove_pointer<decltype(type)>::type;
        return [this](bool loaded) -> Loader {
            // Each loader gets a new converter, so no step sees the state left by another. It is
            // shared because a std::function must be copyable, and the loader keeps the converter
            // alive after this lambda has returned.
            std::shared_ptr<Conv> c(new Conv());
            if (loaded) {
                Load(*c);
                Captured([&] { Allocate(c.get()); });
            }
            return [this, c](UInt4 run) { return c->LoadEventDataFiles(run, data); };
        };
    };
    // The differences to keep are small. The plain converter adds a closing error line, the WithPH
    // one reports the unread module as a message and not as an error, and the marks before the
    // text vary between ">", ">>" and ">>>".
    const std::vector<Case> cases = {
        {"VelkarisEventDataConverterNodrik",
         loader(static_cast<VelkarisEventDataConverterNodrik*>(nullptr)),
         {M + "VelkarisEventDataConverterNodrik >> LoadEventDataFiles >> Load event data file for daq,mod=0,0",
          M + "VelkarisEventDataConverterNodrik >> LoadEventDataFiles >> Load event data file for daq,mod=0,1",
          E + "VelkarisEventDataConverterNodrik >> ReadEventDataFiles >>> fails to read Event data (daq=0,1",
          M + "VelkarisEventDataConverterNodrik >> ReadEventData >>> masked on detId=2",
          E + "VelkarisEventDataConverterNodrik >> LoadEventDataFiles >>> fails to read some event data files "},
         {E + "VelkarisEventDataConverterNodrik >> LoadEventDataFiles >>> Not Found Data Folder."},
         {E + "VelkarisEventDataConverterNodrik >> LoadEventDataFiles > There is no information about pixels from "
              "WiringInfo.xml"}},
        {"VelkarisEventDataConverterNodrikWithPH",
         loader(static_cast<VelkarisEventDataConverterNodrikWithPH*>(nullptr)),
         {M + "VelkarisEventDataConverterNodrikWithPH >> ReadEventData >> Load event data file for daq,mod=0,0",
          M + "VelkarisEventDataConverterNodrikWithPH >> ReadEventData >> Load event data file for daq,mod=0,1",
          M + "VelkarisEventDataConverterNodrikWithPH >> ReadEventData >>> fails to read Event data (daq=0,1",
          M + "VelkarisEventDataConverterNodrikWithPH >> ReadEventData >>> masked on detId=2"},
         {E + "VelkarisEventDataConverterNodrikWithPH >> LoadEventDataFiles >>> fails to SetDataPath "},
         {E + "VelkarisEventDataConverterNodrikWithPH >> ReadEventData > There is no information about pixels from "
              "WiringInfo.xml"}},
        {"VelkarisEventDataConverterNodrikWithPHDep",
         loader(static_cast<VelkarisEventDataConverterNodrikWithPHDep*>(nullptr)),
         {M + "VelkarisEventDataConverterNodrikWithPHDep >> ReadEventData >> Load event data file for daq,mod=0,0",
          M + "VelkarisEventDataConverterNodrikWithPHDep >> ReadEventData >> Load event data file for daq,mod=0,1",
          E + "VelkarisEventDataConverterNodrikWithPHDep >> ReadEventData >>> fails to read Event data (daq=0,1",
          M + "VelkarisEventDataConverterNodrikWithPHDep >> ReadEventData >>> masked on detId=2"},
         {E + "VelkarisEventDataConverterNodrikWithPHDep >> LoadEventDataFiles >>> Not Found Data Folder."},
         {E + "VelkarisEventDataConverterNodrikWithPHDep >> ReadEventData >>> There is no information about pixels "
              "from WiringInfo.xml"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.tag);
        // The result codes are the same for all three converters: 0 although module 1 could not be
        // read, -1 for a run without files, and -2 for an existing run when the description files
        // were not loaded.
        const struct {
            UInt4 run;
            bool loaded;
            Int4 result;
            std::vector<std::string> said;
        } steps[] = {{1234, true, 0, k.run}, {1299, true, -1, k.absent}, {1234, false, -2, k.bare}};
        for (const auto& step : steps) {
            SCOPED_TRACE(step.run);
            // The converter is made outside the capture, so the lines of its setup don't mix with
            // those of the loading.
            const Loader load = k.make(step.loaded);
            Int4 r = 99;
            const std::string out = Captured([&] { r = load(step.run); });
            EXPECT_EQ(r, step.result);
            // Whole lists are compared, so an extra, missing or reordered line under the
            // converter's tag fails as well as a changed word.
            EXPECT_EQ(Said(out, k.tag), step.said) << out;
        }
    }
}

// An array whose "PulseHeight" holds 1, 2, ..., 10 and whose "DETID" is 12.
ElementContainerArray TenChannels() {
    ElementContainerArray a;
    std::vector<Int4> v(10);
    std::iota(v.begin(), v.end(), 1);
    a.PutHeaderPointer()->Add("PulseHeight", v);
    a.PutHeaderPointer()->Add("DETID", 12);
    return a;
}

TEST_F(PulseHeightTest, SpectrumContainersKeepEveryWholeBin) {
    struct Case {
        UInt4 binSize;
        std::vector<Double> edges, counts;
    };
    // Channels left over after the last whole bin are dropped. With a bin size of 3 the bins hold
    // 1+2+3 = 6, 4+5+6 = 15 and 7+8+9 = 24, and the tenth channel is in none. A size of 11 leaves
    // no bin, only the edge 0.
    const std::vector<Case> cases = {
        {1, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
        {3, {0, 3, 6, 9}, {6, 15, 24}},
        {5, {0, 5, 10}, {15, 40}},
        {10, {0, 10}, {55}},
        {11, {0}, {}},
    };
    VelkarisEventDataConverterNodrikWithPH c;
    ElementContainerArray a = TenChannels();
    for (const Case& k : cases) {
        SCOPED_TRACE(k.binSize);
        ElementContainer ec;
        ASSERT_TRUE(c.PutPulseHeightOfDet(&a, &ec, k.binSize));
        // A spectrum without bins cannot be the container's histogram: its
        // vectors are there, the keys stay unset.
        EXPECT_EQ(ec.Put(std::string("PulseHeight")), k.edges);
        EXPECT_EQ(ec.Put(std::string("Counts")), k.counts);
        std::vector<Double> err;
        // The error of a bin is the square root of its summed counts, not a sum of the channels'
        // errors.
        for (Double n : k.counts) err.push_back(std::sqrt(n));
        EXPECT_EQ(ec.Put(std::string("Error")), err);
        if (!k.counts.empty()) {
            EXPECT_EQ(ec.PutXKey(), "PulseHeight");
        }
        EXPECT_EQ(ec.PutHeaderPointer()->PutInt4("DetId"), 12);
        EXPECT_EQ(ec.PutHeaderPointer()->PutString("Label"), "DetId=12");
    }
    // A bin size of 0 is refused, never a loop.
    ElementContainer untouched;
    output = Captured([&] { EXPECT_FALSE(c.PutPulseHeightOfDet(&a, &untouched, 0)); });
    EXPECT_EQ(untouched.PutSize(), 0u);
    EXPECT_TRUE(Has(output, "PutPulseHeightOfDet >> binSize must be at least 1")) << output;

    // An array without a spectrum: no bins.
    ElementContainerArray bare;
    ElementContainer ec;
    // A missing spectrum is no failure: the call returns true and leaves the single edge 0, the
    // same shape as a bin size larger than the spectrum.
    Captured([&] { EXPECT_TRUE(c.PutPulseHeightOfDet(&bare, &ec, 1)); });
    EXPECT_EQ(ec.Put(std::string("PulseHeight")), std::vector<Double>{0});
}

TEST_F(PulseHeightTest, AllSpectraOfAMatrix) {
    VelkarisEventDataConverterNodrikWithPH c;
    ElementContainerMatrix empty;
    ElementContainerArray out;
    // An empty matrix makes the form with an output pointer return false, while the form that
    // returns the array gives an empty one.
    EXPECT_FALSE(c.PutPulseHeightAll(&empty, &out, 1));
    EXPECT_EQ(c.PutPulseHeightAll(&empty).PutSize(), 0u);

    // Arrays that carry "DetId" come out in detector-id order, found by it.
    ElementContainerMatrix m;
    // Added out of order on purpose, so an output in matrix order would fail the check for 3, 5,
    // 7.
    for (Int4 id : {7, 3, 5}) {
        ElementContainerArray a = TenChannels();
        a.PutHeaderPointer()->Add("DetId", id);
        // TenChannels has already set "DETID" to 12, so it is overwritten here, whereas "DetId" is
        // a new key.
        a.PutHeaderPointer()->OverWrite("DETID", id);
        m.Add(a);
    }
    m.PutHeaderPointer()->Add("RUNNUMBER", std::string("1234"));
    ElementContainerArray all = c.PutPulseHeightAll(&m, 5);
    ASSERT_EQ(all.PutSize(), 3u);
    for (UInt4 i = 0; i < 3; ++i) EXPECT_EQ(all.PutPointer(i)->PutHeaderPointer()->PutInt4("DetId"), Int4(3 + 2 * i));
    EXPECT_EQ(all.PutHeaderPointer()->PutString("RUNNUMBER"), "1234");
    // The second argument is a detector id, not a position: the array with id 5 was added last.
    // One bin of ten channels holds 1 + ... + 10 = 55.
    ElementContainer one = c.PutPulseHeightOfDet(&m, 5, 10);
    EXPECT_EQ(one.PutY(), std::vector<Double>{55});
    // An id that no array carries gives an empty container.
    EXPECT_EQ(c.PutPulseHeightOfDet(&m, 4, 10).PutSize(), 0u);
}

std::vector<UInt4> Bounds(UInt4 lo, UInt4 hi, UInt4 bin) {
    std::vector<UInt4> b;
    // The counter is wider than the bounds, so the step past a bound near 2^32 can't wrap round to
    // a small value. A bin of 0 would never end.
    for (UInt8 v = lo; v <= hi; v += bin) b.push_back(static_cast<UInt4>(v));
    return b;
}

TEST_F(PulseHeightTest, RangesOfThePulseHeightDependence) {
    struct Case {
        UInt4 lo, hi, bin;
        std::vector<UInt4> bounds;
    };
    // Bounds given the wrong way round are swapped, and a remainder is dropped: 0 to 105 by 10
    // ends at 100. In the case by 0x80000000 the next bound would be 2^32, which no UInt4 can
    // hold, so there is one range. A width of 0, or one larger than the span, is refused.
    const std::vector<Case> cases = {
        {0, 100, 10, {0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100}},
        {100, 0, 25, {0, 25, 50, 75, 100}},
        {0, 105, 10, {0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100}},
        {0, 0xFFFFFFFFu, 0x80000000u, {0, 0x80000000u}},
        {0, 100, 0, {}},
        {0, 5, 10, {}},
        // One range per possible pulse height at most: a width of 1 up to
        // 2^31 - 1 is refused before its list is made.
        {0, 16384, 1, Bounds(0, 16384, 1)},
        {0, 16385, 1, {}},
        {0, 0x7FFFFFFFu, 3, {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::to_string(k.lo) + "," + std::to_string(k.hi) + "," + std::to_string(k.bin));
        VelkarisEventDataConverterNodrikWithPHDep c;
        bool ok = false;
        output = Captured([&] { ok = c.SetPulseHeightRange(k.lo, k.hi, k.bin); });
        EXPECT_EQ(ok, !k.bounds.empty()) << output;
        // The span is taken in the wider type and from the larger bound, so it is right for
        // swapped bounds as well.
        const UInt8 span = k.hi > k.lo ? UInt8(k.hi) - k.lo : UInt8(k.lo) - k.hi;
        // Only a list with too many ranges must be explained by this message. The test for a zero
        // width comes first because the span is divided by it.
        if (k.bin > 0 && span / k.bin > 16384u) {
            EXPECT_TRUE(Has(output, "SetPulseHeightRange >> ")) << output;
        }
        EXPECT_EQ(c._PHRangeList, k.bounds);
        // There is one range fewer than there are bounds, and a refused call leaves no ranges at
        // all.
        EXPECT_EQ(c._NumOfPHRanges, k.bounds.empty() ? 0u : UInt4(k.bounds.size() - 1));
        if (!k.bounds.empty()) {
            // The maximum is the last bound made, not the limit asked for: 100 for the case of 0
            // to 105.
            EXPECT_EQ(c._PHMax, k.bounds.back());
        }
    }
}

TEST_F(PulseHeightTest, PulseHeightDependenceSplitsEveryPixel) {
    // Pixel 6 (tube 1, pixel 2): one neutron in each range, one above them.
    const std::vector<PhHit> hits = {{1, 2, 1500.0, 500}, {1, 2, 2500.0, 1500}, {1, 2, 3500.0, 2500},
                                     {1, 2, 1500.0, 2999}, {1, 2, 1500.0, 3000}};
    PutRunFile("XUR001234_00_000_000.edb", PhStream(hits, 2));
    VelkarisEventDataConverterNodrikWithPHDep c;
    Load(c, "100,4000");
    output = Captured([&] { c.SetHistAllocation(); });
    EXPECT_TRUE(Has(output, "SetHistAllocation >> SetPulseHeightRange must be done first")) << output;
    ASSERT_TRUE(c.SetPulseHeightRange(0, 3000, 1000));
    Captured([&] { c.SetHistAllocation(); });
    // Twelve pixels times three ranges. The slot of a range is 3 * pixel + range, so pixel 6 uses
    // slots 18 to 20.
    ASSERT_EQ(c._gslHist->size(), 36u);

    // Without a run every container holds the dummy 1.0.
    ElementContainerMatrix dummy;
    Captured([&] { c._SetElementContainerMatrix(&dummy, 1); });
    EXPECT_EQ(dummy(0, 0)->PutY(), std::vector<Double>(4, 1.0));

    // Range 3 of pixel 0 is no range of it (slot 3 is pixel 1's range 0).
    ElementContainer beyond;
    output = Captured([&] { c.SetElementContainerNodrikWithPHDep(0, &beyond, 3); });
    EXPECT_EQ(beyond.PutSize(), 0u);
    EXPECT_TRUE(Has(output, "SetElementContainerNodrikWithPHDep >> range 3 of 3")) << output;

    // A neutron of case 2 is beyond the one case.
    const std::string frame = Pulse(0, 1) + Neutron(0, 3, 1500.0, 500);
    std::vector<Double> offsets(3, 0.0);
    std::vector<UInt4> case2(1, 2);
    output = Captured([&] {
        c.Increment(0, 0, reinterpret_cast<const UChar*>(frame.data()), 3, 0, &offsets, &case2);
    });
    EXPECT_TRUE(Has(output, " Increment : histId is too large; histId(size)=39(12)")) << output;

    Int4 r = 99;
    ElementContainerMatrix m;
    output = Captured([&] { r = c.SetElementContainerMatrix(&m, 1234, data); });
    ASSERT_EQ(r, 0) << output;
    ASSERT_EQ(m.PutSize(), 12u);
    EXPECT_EQ(m.PutHeaderPointer()->PutDouble("L1"), 18000.0);
    ElementContainerArray* a = m.PutPointer(6);
    ASSERT_EQ(a->PutSize(), 3u);
    EXPECT_EQ(a->PutHeaderPointer()->PutInt4("DETID"), 1);
    // Rows are ranges and columns are time bins. Range 2 holds 2500 in its third bin and 2999 in
    // its first. The neutron of 3000 appears in no row, because the upper bound of a range is not
    // part of it.
    const std::vector<Double> expected[] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {1, 0, 1, 0}};
    for (UInt4 r2 = 0; r2 < 3; ++r2) {
        HeaderBase* h = a->PutPointer(r2)->PutHeaderPointer();
        EXPECT_EQ(h->PutDoubleVector("XRANGE"), (std::vector<Double>{1000.0 * r2, 1000.0 * (r2 + 1)}));
        EXPECT_EQ(h->PutInt4("PIXELID"), 6);
        EXPECT_EQ(h->PutString("Label"), "Run1234(1,2)");
        EXPECT_EQ(a->PutPointer(r2)->PutY(), expected[r2]) << "range " << r2;
    }
}

TEST_F(PulseHeightTest, PulseHeightDependenceInOneCall) {
    PutRunFile("XUR001234_00_000_000.edb", PhStream({{1, 2, 1500.0, 1500}}, 2));
    // Module 1 gets a file with pulses but no neutrons, so here, unlike in the tests above, both
    // modules can be read.
    PutRunFile("XUR001234_00_001_000.edb", PhStream({}, 2));
    VelkarisEventDataConverterNodrikWithPHDep c;
    ElementContainerMatrix m;
    bool ok = false;
    // No description files are loaded first: tubes 0 to 1 of four pixels, the pulse-height ranges
    // and the time bins all come in as arguments. This form returns a bool and not a code.
    output = Captured([&] { ok = c.SetElementContainerMatrix(&m, 1234, 0, 1, 4, 0, 3000, 1000, "tof,1000,5000,1000",
                                                           data); });
    ASSERT_TRUE(ok) << output;
    // Tubes 0 and 1: eight pixels of three ranges.
    ASSERT_EQ(m.PutSize(), 8u);
    // Pixel 6 is tube 1, pixel 2. A pulse height of 1500 belongs to range 1, and the time 1500.0
    // to the first bin.
    EXPECT_EQ(m(6, 1)->PutY()[0], 1.0);
}

// ---- the trigger-case pieces ----

// A converter stand-in that records what it hands to the cases decoder.
struct SpyConverter {
    Map<std::vector<std::string> > _DataFiles, _T0DataFiles;
    std::vector<std::pair<UInt4, std::vector<std::string> > > calls;
    // The lists arrive by value, so joining them changes only the copy. A recorded call holds the
    // event files first and the T0 files after them.
    void ReadCaseEvent(UInt4 index, std::vector<std::string> evt, std::vector<std::string> t0) {
        evt.insert(evt.end(), t0.begin(), t0.end());
        calls.push_back(std::make_pair(index, evt));
    }
};

TEST(TriggerModules, AreHandedOnByStoreIndex) {
    SpyConverter c;
    c._DataFiles.Add("00_000", {"n.edb"});
    c._T0DataFiles.Add("00_000", {"n.t0b"});
    c._DataFiles.Add("01_000", {"a.edb"});
    c._T0DataFiles.Add("01_000", {"a.t0b"});
    c._DataFiles.Add("01_002", {"b.edb"});
    c._T0DataFiles.Add("01_002", {"b.t0b"});
    WiringInfoEditorBase w;
    // The NULL in the middle stands for an index without a trigger module. It is skipped, but the
    // entry after it must keep index 2 and not move up to 1.
    w.TrigInfoStore = new std::vector<std::vector<Int4>*>{new std::vector<Int4>{1, 1, 0}, NULL,
                                                         new std::vector<Int4>{1, 1, 2}};
    EXPECT_TRUE(VelkarisReadTriggerModules(&c, &w, "T >> ", "", false));
    ASSERT_EQ(c.calls.size(), 2u);
    EXPECT_EQ(c.calls[0], std::make_pair(0u, std::vector<std::string>{"a.edb", "a.t0b"}));
    EXPECT_EQ(c.calls[1], std::make_pair(2u, std::vector<std::string>{"b.edb", "b.t0b"}));

    // Without trigger modules: the given key, else the first module, or an error.
    WiringInfoEditorBase none;
    struct Case {
        std::string key;
        bool fallback;
        std::vector<std::string> files;
        std::string said;
    };
    // A key that is known selects its own files, and an empty or unknown one falls back to 00_000.
    // All of them are handed on as index 0 with a warning. Without the fallback the call reports
    // an error, returns false and reads nothing.
    const std::vector<Case> cases = {
        {"01_002", true, {"b.edb", "b.t0b"}, "Warning : T >> LoadTrigEventFiles >>> caseInfoStore is NULL "},
        {"", true, {"n.edb", "n.t0b"}, "Warning : T >> LoadTrigEventFiles >>> caseInfoStore is NULL "},
        {"09_009", true, {"n.edb", "n.t0b"}, "Warning : T >> LoadTrigEventFiles >>> caseInfoStore is NULL "},
        {"", false, {}, "ERROR : T >> LoadTrigEventFiles >>> caseInfoStore is NULL "},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.key + (k.fallback ? " with fallback" : ""));
        c.calls.clear();
        bool ok = false;
        const std::string out = Captured([&] { ok = VelkarisReadTriggerModules(&c, &none, "T >> ", k.key, k.fallback); });
        EXPECT_EQ(ok, k.fallback);
        EXPECT_TRUE(Has(out, k.said)) << out;
        if (k.fallback) {
            ASSERT_EQ(c.calls.size(), 1u);
            EXPECT_EQ(c.calls[0], std::make_pair(0u, k.files));
        } else {
            EXPECT_TRUE(c.calls.empty());
        }
    }
}

TEST(TriggerModules, CaseTableViews) {
    std::string out = Captured([] { EXPECT_TRUE(VelkarisDumpCaseTable(NULL, 0, 0, true, false).empty()); });
    EXPECT_EQ(out, "@@@@ NULL\n");
    // The values are read in rows of two: b has the rows {2, 0} and {3, 400}, a has one row, and
    // the single value of the last vector makes none.
    std::vector<UInt4> a{2, 0}, b{2, 0, 3, 400}, one{2};
    std::vector<std::vector<UInt4>*> table{&a, &b, &one};
    struct Case {
        UInt4 i1, i2;
        bool s1, s2;
        std::vector<UInt4> expected;
    };
    // The first flag asks for the number of vectors, so the index 5 is ignored and the answer is
    // 3. The second asks for the number of rows in one vector. With neither, row i2 of vector i1
    // is returned, and an index past the end gives an empty list.
    const std::vector<Case> cases = {
        {5, 0, true, false, {3}}, {0, 0, false, true, {1}},   {1, 1, false, false, {3, 400}},
        {1, 2, false, false, {}}, {2, 0, false, false, {}},   {2, 0, false, true, {0}},
        {3, 0, false, true, {}},
    };
    for (const Case& k : cases)
        EXPECT_EQ(VelkarisDumpCaseTable(&table, k.i1, k.i2, k.s1, k.s2), k.expected)
            << k.i1 << "," << k.i2 << "," << k.s1 << k.s2;
    // The pairs are laid end to end, and a bound shared by two neighbours stays in twice.
    EXPECT_EQ(VelkarisFlattenCounterConditions({{10, 20}, {20, 30}}), (std::vector<Double>{10, 20, 20, 30}));
}

}  // namespace
