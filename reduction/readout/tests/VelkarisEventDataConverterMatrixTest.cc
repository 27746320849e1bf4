// The matrices of the MWPC, RPMT and WLSF32 converters: layout and keys,
// banks, masked detectors, the conversion tags and the result codes.
#include "core/ElementContainerArray.hh"
#include "reduction/readout/VelkarisEventDataConverterMWPC.hh"
#include "reduction/readout/VelkarisEventDataConverterRPMT.hh"
#include "reduction/readout/VelkarisEventDataConverterWLSF32.hh"
#include "reduction/readout/tests/ReadoutTestSupport.hh"

#include <gtest/gtest.h>

#include <functional>

using namespace velkaris_readout_test;

namespace {

// Runs f with its output captured and returns one string per printed line, with the leading stamp
// removed so that tests can match the message text alone.
std::vector<std::string> Said(const std::function<void()>& f) {
    std::vector<std::string> out;
    for (const std::string& l : Lines(Captured(f))) out.push_back(AfterStamp(l));
    return out;
}

// Counts matching lines, not occurrences: a line that holds the text twice still adds one.
size_t CountOf(const std::vector<std::string>& lines, const std::string& text) {
    size_t n = 0;
    for (const std::string& l : lines)
        if (l.find(text) != std::string::npos) ++n;
    return n;
}

// Whether the header lists key a before key b (keys of one kind keep their order).
bool Before(HeaderBase* h, const std::string& a, const std::string& b) {
    // Compares the first place each text appears in the dump. A missing key makes the result
    // false, so an order check cannot pass on an absent key.
    const std::string dump = Captured([&] { h->Dump(); });
    const size_t pa = dump.find(a), pb = dump.find(b);
    return pa != std::string::npos && pb != std::string::npos && pa < pb;
}

// Gives each test a run tree and the paths of its wiring and detector files. A test calls Prepare
// to write and load them and, if it needs events, WriteRun to add the run files and record the
// expected counts.
class ReadoutMatrixTest : public RunTreeTest {
protected:
    void SetUp() override {
        RunTreeTest::SetUp();
        env.Set("VELKARIS_MULTH", "2");
        wiring = root + "/wiring.xml";
        detector = root + "/detector.xml";
    }
    // The default wiring has no gate module, unlike the default of Wiring itself, which puts one
    // on DAQ 2. The files are written before the converter loads them, and its output is swallowed
    // so that it stays out of what a test later collects with Said.
    template <class Conv>
    void Prepare(Conv& conv, const std::string& w = Wiring(DefaultDets(), {}),
                 const std::string& d = Detector()) {
        WriteFile(wiring, w);
        WriteFile(detector, d);
        Captured([&] {
            ASSERT_TRUE(conv.LoadParamFiles(wiring, detector));
            conv.SetHistAllocation(2);
        });
    }
    // Run 1234 without a gate: a few frames of each detector in the family's format.
    void WriteRun(Family f, ModuleStream* det0, ModuleStream* det1) {
        // Each T0 carries the upper TOF value 1, which WLSF32 adds as 1 << 12 = 4096. The TOFs
        // below lie between 4096 and 8191, so their low 12 bits plus 4096 give the same TOF back
        // and all three families expect equal counts.
        for (UInt8 p = 1; p <= 6; ++p) {
            det0->T0(p, 1);
            det1->T0(p, 1);
            for (UInt4 k = 0; k < 5; ++k) {
                const UInt4 x = (p + k) % 4, y = (p * 2 + k) % 3;
                // For p = 1 and k = 0 this is x 1, y 2, TOF 4096 + 3001 = 7097 and pixel 1 * 3 + 2
                // = 5. Every TOF of the run is below 10000, so all counts belong in the first bin.
                det0->N(4096 + ((p * 3001 + k * 1777) % 4096), x, y, static_cast<Int4>(x * 3 + y));
            }
            // Raw positions start at X 10 and Y 20 on this detector. Odd p gives X 11, Y 21 and
            // pixel 12 + 2 + 1 = 15; even p gives pixel 13. Pixels 12 and 14 get nothing, so empty
            // spectra are checked as well.
            det1->N(4096 + p * 500, 10 + p % 2, 21, 12 + (p % 2) * 2 + 1);
        }
        // The names carry run 001234, DAQ 00 and the module number, which must agree with
        // DefaultDets for the converter to pair each stream with its detector.
        PutRunFile("XUR001234_00_000_000.edb", det0->bytes);
        PutRunFile("XUR001234_00_001_000.edb", det1->bytes);
    }
    std::string wiring, detector;
};

// Walks the matrix in wiring order and compares keys, positions and counts with the streams that
// wrote the run. The wlsf flag switches the expectations that differ: the bank lists, their
// messages and the position keys. It expects the default detectors and bank, so another wiring
// needs its own checks.
template <class Conv>
void CheckLayout(Conv& conv, ElementContainerMatrix& ecm, const ModuleStream& det0, const ModuleStream& det1,
                 bool wlsf, const std::vector<std::string>& said, const char* what) {
    // One array per X column: 4 of detector 0 and 2 of detector 1. The check is fatal because the
    // loops below index the arrays without testing again.
    ASSERT_EQ(ecm.PutSize(), 6u) << what;
    HeaderBase* mh = ecm.PutHeaderPointer();
    EXPECT_EQ(mh->PutString(VELKARIS_KEY_HEAD_RUNNUMBER), "1234") << what;
    EXPECT_EQ(mh->PutInt4(VELKARIS_KEY_HEAD_CASEID), 1) << what;
    EXPECT_EQ(mh->PutStringVector(VELKARIS_KEY_HEAD_DATAPROCESSED),
              (std::vector<std::string>{"E2H", "EVENTS TO TOF"}))
        << what;
    EXPECT_EQ(mh->CheckKey(VELKARIS_KEY_HEAD_BANKIDLIST), wlsf ? 0 : 1) << what;
    if (!wlsf) {
        EXPECT_EQ(mh->PutInt4Vector(VELKARIS_KEY_HEAD_BANKIDLIST), std::vector<Int4>{0}) << what;
        EXPECT_EQ(mh->PutStringVector(VELKARIS_KEY_HEAD_BANKNAMELIST), std::vector<std::string>{"all"}) << what;
        // The bank size counts detectors, not pixels or columns: bank 0 lists 0-1, hence 2.
        EXPECT_EQ(mh->PutInt4Vector(VELKARIS_KEY_HEAD_BANKSIZELIST), std::vector<Int4>{2}) << what;
    }
    EXPECT_EQ(CountOf(said, " Create Bank Info"), wlsf ? 0u : 1u) << what;
    EXPECT_EQ(CountOf(said, ">> Cost of time="), wlsf ? 0u : 1u) << what;

    // This local Det hides the namespace's Det inside the function. Its sizes and head pixels
    // repeat DefaultDets and must change with it.
    struct Det {
        Int4 id, head, nx, ny;
        const ModuleStream* s;
    } dets[] = {{0, 0, 4, 3, &det0}, {1, 12, 2, 2, &det1}};
    // The slot keeps running across detectors, so the columns of detector 1 are arrays 4 and 5.
    UInt4 slot = 0;
    for (const Det& d : dets) {
        for (Int4 x = 0; x < d.nx; ++x, ++slot) {
            ElementContainerArray* eca = ecm.PutPointer(slot);
            HeaderBase* ah = eca->PutHeaderPointer();
            const std::string where = std::string(what) + ", det " + std::to_string(d.id) + " x " + std::to_string(x);
            EXPECT_EQ(ah->PutInt4(VELKARIS_KEY_HEAD_MASKED), 0) << where;
            EXPECT_EQ(ah->PutString(VELKARIS_KEY_HEAD_DETTYPE), "PSD") << where;
            // The number uses the detector's own column count, so it is not unique in the matrix:
            // detector 0 gives 0 to 3, and detector 1 gives 1 * 2 + 0 = 2 and 3.
            EXPECT_EQ(ah->PutInt4("PSDID"), d.id * d.nx + x) << where;
            EXPECT_EQ(ah->PutInt4(VELKARIS_KEY_HEAD_DETID), d.id * d.nx + x) << where;
            EXPECT_EQ(ah->PutInt4(wlsf ? VELKARIS_KEY_HEAD_YPOS : VELKARIS_KEY_HEAD_XPOS), x) << where;
            // The other position key must be absent from the array header, not merely zero.
            EXPECT_EQ(ah->CheckKey(wlsf ? VELKARIS_KEY_HEAD_XPOS : VELKARIS_KEY_HEAD_YPOS), 0) << where;
            EXPECT_EQ(ah->PutInt4(VELKARIS_KEY_HEAD_BANKID), 0) << where;
            // The index is the detector's place within its bank. It equals the id here only
            // because bank 0 lists detectors 0 and 1 in that order.
            EXPECT_EQ(ah->PutInt4(VELKARIS_KEY_HEAD_INDEXINBANK), d.id) << where;
            EXPECT_EQ(ah->PutInt4Vector(VELKARIS_KEY_HEAD_MASKDEC), std::vector<Int4>{-1}) << where;
            ASSERT_EQ(eca->PutSize(), static_cast<UInt4>(d.ny)) << where;
            for (Int4 y = 0; y < d.ny; ++y) {
                ElementContainer* ec = eca->PutPointer(static_cast<UInt4>(y));
                HeaderBase* ch = ec->PutHeaderPointer();
                // Y runs fastest within a detector: detector 1 at x 1, y 0 is pixel 12 + 1 * 2 + 0
                // = 14.
                const UInt4 p = static_cast<UInt4>(d.head + x * d.ny + y);
                const std::string at = where + " y " + std::to_string(y);
                EXPECT_EQ(ch->PutInt4(VELKARIS_KEY_HEAD_PIXELID), static_cast<Int4>(p)) << at;
                // On a spectrum PSDID is the plain detector id, while on the array above it is the
                // column number.
                EXPECT_EQ(ch->PutInt4("PSDID"), d.id) << at;
                EXPECT_EQ(ch->PutInt4(VELKARIS_KEY_HEAD_MASKED), 0) << at;
                EXPECT_TRUE(Before(ch, "PIXELID", wlsf ? "XPOS" : "YPOS")) << at;
                EXPECT_TRUE(wlsf ? Before(ch, "XPOS", "YPOS") : Before(ch, "YPOS", "XPOS")) << at;
                // Positions count from 0 within the detector, so raw X 10 of detector 1 is
                // expected as 0.
                EXPECT_EQ(ch->PutInt4(VELKARIS_KEY_HEAD_XPOS), x) << at;
                EXPECT_EQ(ch->PutInt4(VELKARIS_KEY_HEAD_YPOS), y) << at;
                EXPECT_EQ(ch->PutString(VELKARIS_KEY_HEAD_LABEL),
                          "Run1234(" + std::to_string(d.id) + "," + std::to_string(x) + "," + std::to_string(y) + ")")
                    << at;
                EXPECT_EQ(ch->PutDoubleVector(VELKARIS_KEY_HEAD_PIXELPOSITION).size(), 3u) << at;
                // A pixel that was never hit yields four zeros, so stray counts in it fail the
                // comparison too.
                const std::vector<Double> expect = d.s->CountsOf(p);
                EXPECT_EQ(ec->PutY(), expect) << at;
                Double total = 0.0;
                for (Double v : expect) total += v;
                EXPECT_EQ(ch->PutDouble(VELKARIS_KEY_HEAD_TOTALCOUNTS), total) << at;
            }
        }
    }
}

// Each family also goes in through a different call: MWPC loads the events first and then builds
// the matrix, RPMT does both with a single run number, and WLSF32 does both with a run list. All
// must end in the layout that CheckLayout expects.
TEST_F(ReadoutMatrixTest, LayoutAndCountsOfTheThreeFamilies) {
    for (Family f : {MWPC, RPMT, WLSF}) {
        const char* what = f == MWPC ? "MWPC" : (f == RPMT ? "RPMT" : "WLSF32");
        ModuleStream det0(f), det1(f);
        WriteRun(f, &det0, &det1);
        ElementContainerMatrix ecm;
        std::vector<std::string> said;
        // Starts at a value that is not success, so a call that never assigns r cannot pass.
        Int4 r = 1;
        if (f == MWPC) {
            VelkarisEventDataConverterMWPC conv;
            Prepare(conv);
            Captured([&] { r = conv.LoadEventDataFiles(1234, data, ""); });
            ASSERT_EQ(r, 0) << what;
            // Only the matrix step is collected here, since the loading step above was captured
            // separately and its lines are dropped.
            said = Said([&] { r = conv.SetElementContainerMatrix(&ecm); });
            ASSERT_EQ(r, 0) << what;
            CheckLayout(conv, ecm, det0, det1, false, said, what);
        } else if (f == RPMT) {
            VelkarisEventDataConverterRPMT conv;
            Prepare(conv);
            said = Said([&] { r = conv.SetElementContainerMatrix(&ecm, 1234, data); });
            ASSERT_EQ(r, 0) << what;
            CheckLayout(conv, ecm, det0, det1, false, said, what);
        } else {
            VelkarisEventDataConverterWLSF32 conv;
            Prepare(conv);
            said = Said([&] { r = conv.SetElementContainerMatrix(&ecm, std::vector<UInt4>{1234}, data); });
            ASSERT_EQ(r, 0) << what;
            CheckLayout(conv, ecm, det0, det1, true, said, what);
        }
        // The next family writes its run under the same file names, so it gets a new run tree.
        // Only the base class is cycled, which is why the thread setting and the two paths are set
        // again by hand. The last SetUp is matched by the TearDown that the test framework calls.
        RunTreeTest::TearDown();
        RunTreeTest::SetUp();
        env.Set("VELKARIS_MULTH", "2");
        wiring = root + "/wiring.xml";
        detector = root + "/detector.xml";
    }
}

TEST_F(ReadoutMatrixTest, ArraysFollowTheWiringOrderAndMaskedDetectors) {
    // Detector 5 is listed first (DAQ 0 module 0), detector 3 after it.
    const std::vector<Det> dets = {{0, 0, 5, 0, 2, 0, 2, 0}, {0, 1, 3, 0, 3, 0, 1, 4}};
    VelkarisEventDataConverterMWPC conv;
    Prepare(conv, Wiring(dets, {}, TofBins(6)), Detector(dets, "<bank bankId=\"0\" i=\"0\" name=\"all\">3,5</bank>"));
    // The flags are indexed by detector id and cover 0 to 3. Detector 5 lies past their end and is
    // expected to count as unmasked.
    conv._MaskedDetIds.assign(4, false);
    conv._MaskedDetIds[3] = true;
    ElementContainerMatrix ecm;
    Int4 r = 1;
    Captured([&] { r = conv.SetElementContainerMatrixForPseudOnLineMon(&ecm); });
    ASSERT_EQ(r, 0);
    ASSERT_EQ(ecm.PutSize(), 5u);
    // Detector 5 has 2 columns of 2 pixels: 5 * 2 + 0 = 10 and 11. Detector 3 has 3 columns of 1
    // pixel: 3 * 3 + 0 = 9, 10 and 11. The ids 10 and 11 therefore occur twice, and only the array
    // order tells them apart.
    const Int4 detIds[] = {10, 11, 9, 10, 11}, masked[] = {0, 0, 1, 1, 1}, sizes[] = {2, 2, 1, 1, 1};
    for (UInt4 i = 0; i < 5; ++i) {
        HeaderBase* ah = ecm.PutPointer(i)->PutHeaderPointer();
        EXPECT_EQ(ah->PutInt4(VELKARIS_KEY_HEAD_DETID), detIds[i]) << "array " << i;
        EXPECT_EQ(ah->PutInt4(VELKARIS_KEY_HEAD_MASKED), masked[i]) << "array " << i;
        ASSERT_EQ(ecm.PutPointer(i)->PutSize(), static_cast<UInt4>(sizes[i])) << "array " << i;
        // A masked detector's spectra stay unmasked.
        EXPECT_EQ(ecm.PutPointer(i)->PutPointer(0)->PutHeaderPointer()->PutInt4(VELKARIS_KEY_HEAD_MASKED), 0);
    }
    EXPECT_EQ(ecm.PutPointer(0)->PutPointer(0)->PutHeaderPointer()->PutString(VELKARIS_KEY_HEAD_LABEL),
              "Run999999(5,0,0)");
    // The on-line form adds no conversion tag of its own.
    EXPECT_EQ(ecm.PutHeaderPointer()->PutStringVector(VELKARIS_KEY_HEAD_DATAPROCESSED),
              std::vector<std::string>{"E2H"});
}

TEST_F(ReadoutMatrixTest, BankListsKeepTheOrderOfTheDetectorInformation) {
    // Banks 0, 1 and 3 are named: the flags cover ids 0 to 2, so bank 3 is
    // reported once per array of its detector and left out; bank 1 holds no
    // detector of the matrix and is left out too.
    const std::string banks =
        "<bank bankId=\"3\" i=\"0\" name=\"back\">1</bank>"
        "<bank bankId=\"1\" i=\"1\" name=\"side\">7</bank>"
        "<bank bankId=\"0\" i=\"2\" name=\"front\">0</bank>";
    // Both converters get the same banks, so the pass with WLSF32 shows that its arrays keep their
    // bank keys although the matrix header has no lists.
    for (bool wlsf : {false, true}) {
        std::unique_ptr<VelkarisEventDataConverterMWPC> mwpc;
        std::unique_ptr<VelkarisEventDataConverterWLSF32> w;
        ElementContainerMatrix ecm;
        Int4 r = 1;
        std::vector<std::string> said;
        if (wlsf) {
            w.reset(new VelkarisEventDataConverterWLSF32());
            Prepare(*w, Wiring(DefaultDets(), {}), Detector(DefaultDets(), banks));
            said = Said([&] { r = w->SetElementContainerMatrixForPseudOnLineMon(&ecm); });
        } else {
            mwpc.reset(new VelkarisEventDataConverterMWPC());
            Prepare(*mwpc, Wiring(DefaultDets(), {}), Detector(DefaultDets(), banks));
            said = Said([&] { r = mwpc->SetElementContainerMatrixForPseudOnLineMon(&ecm); });
        }
        ASSERT_EQ(r, 0) << wlsf;
        EXPECT_EQ(ecm.PutPointer(0)->PutHeaderPointer()->PutInt4(VELKARIS_KEY_HEAD_BANKID), 0) << wlsf;
        // Array 5 is the last column of detector 1. It still carries bank 3, although that bank is
        // left out of the header lists.
        EXPECT_EQ(ecm.PutPointer(5)->PutHeaderPointer()->PutInt4(VELKARIS_KEY_HEAD_BANKID), 3) << wlsf;
        EXPECT_EQ(ecm.PutPointer(5)->PutHeaderPointer()->PutInt4(VELKARIS_KEY_HEAD_INDEXINBANK), 0) << wlsf;
        HeaderBase* mh = ecm.PutHeaderPointer();
        if (wlsf) {
            EXPECT_EQ(mh->CheckKey(VELKARIS_KEY_HEAD_BANKIDLIST), 0);
            EXPECT_EQ(CountOf(said, "bank_id"), 0u);
            continue;
        }
        // Detector 1 has two columns, hence two reports.
        EXPECT_EQ(CountOf(said, "VelkarisEventDataConverterMWPC >>  bank_id>=reqBank.size() 3,3"), 2u);
        EXPECT_EQ(mh->PutInt4Vector(VELKARIS_KEY_HEAD_BANKIDLIST), std::vector<Int4>{0});
        EXPECT_EQ(mh->PutStringVector(VELKARIS_KEY_HEAD_BANKNAMELIST), std::vector<std::string>{"front"});
        EXPECT_EQ(mh->PutInt4Vector(VELKARIS_KEY_HEAD_BANKSIZELIST), std::vector<Int4>{1});
    }
}

TEST_F(ReadoutMatrixTest, ConversionTagsAndResultCodes) {
    struct Case {
        const char* what;
        // The binning alone decides the outcome in these cases, since no event file is written and
        // the run number is set directly on the converter.
        std::string tofBins;
        Int4 result;
        std::vector<std::string> tags;
        bool ei;
    } cases[] = {
        {"time of flight", TofBins(15), 0, {"E2H", "EVENTS TO TOF"}, false},
        {"energy transfer", TofBins(15, 20, "100,-10,40,1"), 0, {"E2H", "TOF TO ENERGY TRANSFER"}, true},
        {"no pixel with a TOF binning", "<tofBinInfo></tofBinInfo><tofBinPatternList></tofBinPatternList>", -3, {},
         false},
    };
    for (const Case& c : cases) {
        VelkarisEventDataConverterRPMT conv;
        Prepare(conv, Wiring(DefaultDets(), {}, c.tofBins));
        conv._runNumber = 7;
        ElementContainerMatrix ecm;
        Int4 r = 1;
        Captured([&] { r = conv.SetElementContainerMatrix(&ecm, 1); });
        EXPECT_EQ(r, c.result) << c.what;
        HeaderBase* mh = ecm.PutHeaderPointer();
        // A refused binning must leave the caller's matrix without arrays and without header keys.
        if (c.result != 0) {
            EXPECT_EQ(ecm.PutSize(), 0u) << c.what;
            EXPECT_TRUE(mh->Empty()) << c.what;
            continue;
        }
        EXPECT_EQ(mh->PutStringVector(VELKARIS_KEY_HEAD_DATAPROCESSED), c.tags) << c.what;
        EXPECT_EQ(mh->CheckKey(VELKARIS_KEY_HEAD_EI), c.ei ? 1 : 0) << c.what;
        // The arrays must agree with the matrix header on whether EI is present.
        for (UInt4 i = 0; i < ecm.PutSize(); ++i)
            EXPECT_EQ(ecm.PutPointer(i)->PutHeaderPointer()->CheckKey(VELKARIS_KEY_HEAD_EI), c.ei ? 1 : 0) << c.what;
        if (c.ei) { EXPECT_EQ(mh->PutDouble(VELKARIS_KEY_HEAD_EI), 100.0); }
    }
}

TEST_F(ReadoutMatrixTest, CaseZeroLeavesTheSpectraEmpty) {
    VelkarisEventDataConverterMWPC conv;
    Prepare(conv);
    ElementContainer ec;
    // Pixel 0 has a TOF binning, so only the case number 0 can keep the spectrum empty here, and
    // it must do so without a message.
    std::vector<std::string> said = Said([&] { conv.SetElementContainerReadout(0, &ec, 0); });
    EXPECT_TRUE(said.empty());
    EXPECT_EQ(ec.PutSize(), 0u);
    // A pixel the wiring gives no TOF binning.
    said = Said([&] { conv.SetElementContainerReadout(500, &ec, 1); });
    EXPECT_EQ(CountOf(said, "VelkarisEventDataConverterReadoutTemplate::There is no information of tof_bin_type."),
              1u);
    EXPECT_EQ(ec.PutSize(), 0u);
}

}  // namespace
