// The MuNid converter over a run tree: layout and keys of the matrix, the
// counts of every pixel, T0 indexes made with the MuNid tools, masked
// modules, case 0 and the result codes; the front end's refusals.
#include "core/ElementContainerArray.hh"
#include "smallangle/conversion/EventDataConverterMuNid.hh"
#include "smallangle/conversion/GetMuNidHistogram.hh"
#include "smallangle/conversion/tests/MuNidTestSupport.hh"

#include <gtest/gtest.h>

#include <filesystem>

using namespace sansred_munid_test;

namespace {

// Fixture that writes matching parameter files and a small synthetic run into the run tree.
// Prepare must come before a load that is meant to succeed, and the MuNidStream objects filled by
// WriteRun keep the expected counts the tests compare with.
class MuNidConverterTest : public RunTreeTest {
protected:
    void SetUp() override {
        RunTreeTest::SetUp();
        // Set here so that it is in place before a test body constructs its converter.
        env.Set("VELKARIS_MULTH", "2");
        wiring = root + "/wiring.xml";
        detector = root + "/detector.xml";
    }
    // Both files are written from the same detector list, so wiring and geometry agree unless a
    // test writes them itself. An ASSERT inside the lambda leaves only the lambda: the failure is
    // recorded, but the test body still goes on.
    void Prepare(EventDataConverterMuNid& conv, const std::vector<Det>& dets = DefaultDets(),
                 const std::string& tofBins = TofBins(15)) {
        WriteFile(wiring, Wiring(dets, {}, tofBins));
        WriteFile(detector, Detector(dets));
        Captured([&] {
            // Success is nonzero here, while the event loads and SetElementContainerMatrix report
            // success as 0.
            ASSERT_NE(conv.LoadParamFiles(wiring, detector), 0);
            conv.SetHistAllocation(2);
        });
    }
    // Run 1234: six frames of both detectors.
    void WriteRun(MuNidStream* det0, MuNidStream* det1) {
        // Each frame starts with the same pulse id in both streams, so the two modules can be
        // matched frame by frame.
        for (UInt8 p = 1; p <= 6; ++p) {
            det0->T0(p);
            det1->T0(p);
            for (UInt4 k = 0; k < 5; ++k) {
                // The remainders keep x in 0-3 and y in 0-2, the window of detector 0. For p = 1
                // and k = 0 they give x 1, y 2, pixel 1 * 3 + 2 = 5 and a TOF of 500 + 3001 =
                // 3501; no TOF here exceeds 39499.
                const UInt4 x = (p + k) % 4, y = (p * 2 + k) % 3;
                det0->N(500.0 + ((p * 3001 + k * 1777) % 39000), x, y, static_cast<Int4>(x * 3 + y));
            }
            // Detector 1 has its window at x 10 and y 20, so odd frames hit x 11, y 21, pixel 12 +
            // 2 + 1 = 15, and even frames hit x 10, y 21, pixel 13.
            det1->N(4096.5 + p * 500, 10 + p % 2, 21, 12 + (p % 2) * 2 + 1);
            det0->N(100.0, 9, 9, -1);  // outside every window
        }
        // The group 000 or 001 after the DAQ number is the module, which ties each stream to its
        // detector.
        PutRunFile("XUR001234_00_000_000.edb", det0->bytes);
        PutRunFile("XUR001234_00_001_000.edb", det1->bytes);
    }
    std::string wiring, detector;
};

// Walks the whole matrix of a two-detector run: one array per detector column, one container per
// pixel of that column, with spectra compared to the tallies kept by the streams.
TEST_F(MuNidConverterTest, MatrixLayoutKeysAndCounts) {
    EventDataConverterMuNid conv;
    Prepare(conv);
    MuNidStream det0, det1;
    WriteRun(&det0, &det1);
    ElementContainerMatrix ecm;
    Captured([&] { ASSERT_EQ(conv.SetElementContainerMatrix(&ecm, 1234u, ""), 0); });
    // The T0 indexes were made beside the event files by the MuNid tools.
    EXPECT_TRUE(std::filesystem::exists(RunFolder("XUR001234") + "/XUR001234_00_000_000.t0b"));

    // Four columns of detector 0 and two of detector 1.
    ASSERT_EQ(ecm.PutSize(), 6u);
    HeaderBase* mh = ecm.PutHeaderPointer();
    EXPECT_EQ(mh->PutString(VELKARIS_KEY_HEAD_RUNNUMBER), "1234");
    EXPECT_EQ(mh->PutStringVector(VELKARIS_KEY_HEAD_DATAPROCESSED),
              (std::vector<std::string>{"E2H", "EVENTS TO TOF"}));
    // The banks in use, as the averages read them.
    EXPECT_EQ(mh->PutInt4Vector(VELKARIS_KEY_HEAD_BANKIDLIST), (std::vector<Int4>{0}));
    EXPECT_EQ(mh->PutStringVector(VELKARIS_KEY_HEAD_BANKNAMELIST), (std::vector<std::string>{"all"}));
    EXPECT_EQ(mh->PutInt4Vector(VELKARIS_KEY_HEAD_BANKSIZELIST), (std::vector<Int4>{2}));
    // Expected shape of each detector; the head pixel id of detector 1 is 12 because detector 0
    // takes 4 * 3 pixels.
    struct D {
        Int4 id, head, nx, ny;
        const MuNidStream* s;
    } dets[] = {{0, 0, 4, 3, &det0}, {1, 12, 2, 2, &det1}};
    // The slot is not reset between detectors: detector 0 fills slots 0-3 and detector 1 slots 4
    // and 5.
    UInt4 slot = 0;
    for (const D& d : dets) {
        for (Int4 x = 0; x < d.nx; ++x, ++slot) {
            ElementContainerArray* eca = ecm.PutPointer(slot);
            HeaderBase* ah = eca->PutHeaderPointer();
            const std::string where = "det " + std::to_string(d.id) + " x " + std::to_string(x);
            EXPECT_EQ(ah->PutInt4(VELKARIS_KEY_HEAD_MASKED), 0) << where;
            // The column id counts in the detector's own width and is not the slot: detector 1, x
            // 1 gives 1 * 2 + 1 = 3, in slot 5.
            EXPECT_EQ(ah->PutInt4("PSDID"), d.id * d.nx + x) << where;
            EXPECT_EQ(ah->PutInt4(VELKARIS_KEY_HEAD_DETID), d.id * d.nx + x) << where;
            // XPOS counts from the window start, so the records at x 10 and 11 of detector 1
            // appear as 0 and 1.
            EXPECT_EQ(ah->PutInt4(VELKARIS_KEY_HEAD_XPOS), x) << where;
            EXPECT_EQ(ah->PutInt4(VELKARIS_KEY_HEAD_BANKID), 0) << where;
            EXPECT_EQ(ah->PutInt4(VELKARIS_KEY_HEAD_INDEXINBANK), d.id) << where;
            EXPECT_EQ(ah->PutDoubleVector(VELKARIS_KEY_HEAD_DETPOSINFO).size(), 13u) << where;
            ASSERT_EQ(eca->PutSize(), static_cast<UInt4>(d.ny)) << where;
            for (Int4 y = 0; y < d.ny; ++y) {
                ElementContainer* ec = eca->PutPointer(static_cast<UInt4>(y));
                HeaderBase* ch = ec->PutHeaderPointer();
                // Pixels run along y first: detector 1, x 1, y 1 is 12 + 1 * 2 + 1 = 15.
                const UInt4 p = static_cast<UInt4>(d.head + x * d.ny + y);
                const std::string at = where + " y " + std::to_string(y);
                EXPECT_EQ(ch->PutInt4(VELKARIS_KEY_HEAD_PIXELID), static_cast<Int4>(p)) << at;
                // The same key means the detector here, but the column id in the header of the
                // array above.
                EXPECT_EQ(ch->PutInt4(VELKARIS_KEY_HEAD_DETID), d.id) << at;
                EXPECT_EQ(ch->PutInt4(VELKARIS_KEY_HEAD_YPOS), y) << at;
                EXPECT_EQ(ch->PutString(VELKARIS_KEY_HEAD_LABEL),
                          "Run1234(" + std::to_string(d.id) + "," + std::to_string(x) + "," + std::to_string(y) + ")")
                    << at;
                EXPECT_EQ(ch->PutDoubleVector(VELKARIS_KEY_HEAD_PIXELPOSITION).size(), 3u) << at;
                EXPECT_EQ(ch->CheckKey(VELKARIS_KEY_HEAD_PIXELSOLIDANGLE), 1) << at;
                EXPECT_EQ(ec->PutY(), d.s->CountsOf(p)) << at;
                Double sum = 0.0;
                for (Double c : d.s->CountsOf(p)) sum += c;
                EXPECT_EQ(ch->PutDouble(VELKARIS_KEY_HEAD_TOTALCOUNTS), sum) << at;
            }
        }
    }
}

// One detector lacks both geometry and event data, yet the conversion must still succeed: its
// columns are masked and its pixels keep their place in the matrix.
TEST_F(MuNidConverterTest, RectangularDetectorsRefusedGeometryAndFailedModules) {
    // Detector 1 is 3 x 2; it has no position parameters; its module has no files.
    std::vector<Det> dets = {{0, 0, 0, 0, 4, 0, 3, 0}, {0, 1, 1, 10, 3, 20, 2, 12}};
    EventDataConverterMuNid conv;
    // 17 is the last pixel id, 12 + 3 * 2 - 1; the default setup ends at 15.
    WriteFile(wiring, Wiring(dets, {}, TofBins(17)));
    // Only detector 0 gets position parameters, which makes the geometry refuse detector 1.
    WriteFile(detector, Detector(std::vector<Det>(1, dets[0])));
    Captured([&] {
        ASSERT_NE(conv.LoadParamFiles(wiring, detector), 0);
        conv.SetHistAllocation(2);
    });
    MuNidStream det0;
    det0.T0(1);
    // x 3, y 2 is pixel 3 * 3 + 2 = 11, the last one of detector 0.
    det0.N(5000.0, 3, 2, 11);
    PutRunFile("XUR001234_00_000_000.edb", det0.bytes);
    ElementContainerMatrix ecm;
    // The result stays 0 although module 1 cannot be read, so the log lines and the mask are what
    // tell of the failure.
    const std::string said = Captured([&] { ASSERT_EQ(conv.SetElementContainerMatrix(&ecm, 1234u, ""), 0); });
    for (const std::string line :
         {"Message : EventDataConverterMuNid >> LoadEventDataFiles >> Load event data file for daq,mod=0,1\n",
          "ERROR : EventDataConverterMuNid >> ReadEventDataFiles >>> fails to read Event data (daq=0,1\n",
          "Message : EventDataConverterMuNid >> ReadEventData >>> masked on detId=1\n",
          "ERROR : EventDataConverterMuNid >> LoadEventDataFiles >>> fails to read some event data files \n"})
        EXPECT_NE(said.find(line), std::string::npos) << line << said;
    // Four columns of detector 0 plus three of detector 1, whose slots start at 4.
    ASSERT_EQ(ecm.PutSize(), 7u);
    for (UInt4 s = 0; s < 7; ++s) {
        ElementContainerArray* eca = ecm.PutPointer(s);
        const bool second = s >= 4;
        EXPECT_EQ(eca->PutHeaderPointer()->PutInt4(VELKARIS_KEY_HEAD_MASKED), second ? 1 : 0) << s;
        EXPECT_EQ(eca->PutSize(), second ? 2u : 3u) << s;
        // Detector 1 is three columns wide, so its ids start at 1 * 3 and slot 6 has id 5.
        EXPECT_EQ(eca->PutHeaderPointer()->PutInt4(VELKARIS_KEY_HEAD_DETID), second ? 3 + (Int4)(s - 4) : (Int4)s);
        HeaderBase* ch = eca->PutPointer(0)->PutHeaderPointer();
        // The mask sits on the array header alone; the pixel header stays at 0 even in a masked
        // column.
        EXPECT_EQ(ch->PutInt4(VELKARIS_KEY_HEAD_MASKED), 0) << s;
        // The refused detector's pixels keep their spectra without position.
        EXPECT_EQ(ch->CheckKey(VELKARIS_KEY_HEAD_PIXELPOSITION), second ? 0 : 1) << s;
        EXPECT_EQ(ch->CheckKey(VELKARIS_KEY_HEAD_PIXELSOLIDANGLE), second ? 0 : 1) << s;
        EXPECT_EQ(eca->PutPointer(0)->PutY().size(), 4u) << s;
    }
    // Slot 3, y 2 is pixel 11, and its single neutron at 5000 falls in the first of the four bins.
    EXPECT_EQ(ecm.PutPointer(3)->PutPointer(2)->PutY(), (std::vector<Double>{1, 0, 0, 0}));
}

// Pins the result codes: 0 for run 0, for an empty run list and for a good load, -1 for a run
// without event files, -2 for a load before the parameter files, -3 for a conversion before a
// load.
TEST_F(MuNidConverterTest, CaseZeroRunZeroAndResultCodes) {
    EventDataConverterMuNid conv;
    Prepare(conv);
    MuNidStream det0, det1;
    WriteRun(&det0, &det1);
    ElementContainerMatrix ecm;
    Captured([&] {
        EXPECT_EQ(conv.LoadEventDataFiles(std::vector<UInt4>(1, 0)), 0);
        EXPECT_EQ(conv._RunNumbers, std::vector<UInt4>(1, 0));
        EXPECT_EQ(conv.LoadEventDataFiles(std::vector<UInt4>()), 0);
        EXPECT_EQ(conv.LoadEventDataFiles(999u), -1);
        // The good load follows the refused one on the same converter, so a -1 must not block
        // later loads.
        ASSERT_EQ(conv.LoadEventDataFiles(1234u), 0);
        ASSERT_EQ(conv.SetElementContainerMatrixForPseudOnLineMon(&ecm, 0), 0);
    });
    // Case 0 leaves the containers with their header keys only.
    ElementContainer* ec = ecm.PutPointer(0)->PutPointer(0);
    EXPECT_EQ(ec->PutSize(), 0u);
    // The label shows run 999999 on this path, although run 1234 was loaded.
    EXPECT_EQ(ec->PutHeaderPointer()->PutString(VELKARIS_KEY_HEAD_LABEL), "Run999999(0,0,0)");

    // This converter never sees parameter files, so the run that loaded above is refused here.
    EventDataConverterMuNid empty;
    Captured([&] {
        EXPECT_EQ(empty.LoadEventDataFiles(1234u), -2);
        ElementContainerMatrix none;
        EXPECT_EQ(empty.SetElementContainerMatrix(&none, 1), -3);
    });
}

// A bin pattern of type 20 must change the processing record and put the incident energy into the
// headers; the first number of the pattern, 50, is the value expected as EI.
TEST_F(MuNidConverterTest, EnergyTransferTypeAddsEi) {
    EventDataConverterMuNid conv;
    Prepare(conv, DefaultDets(),
            "<tofBinInfo><tofBin patternId=\"0\" offsetBin=\"0\">0-15</tofBin></tofBinInfo><tofBinPatternList>"
            "<tofBinPattern patternId=\"0\" type=\"20\">50,-10,40,1</tofBinPattern></tofBinPatternList>");
    MuNidStream det0, det1;
    WriteRun(&det0, &det1);
    ElementContainerMatrix ecm;
    Captured([&] { ASSERT_EQ(conv.SetElementContainerMatrix(&ecm, 1234u, ""), 0); });
    // The entry is compared as the last of the list, where the layout test expects EVENTS TO TOF.
    EXPECT_EQ(ecm.PutHeaderPointer()->PutStringVector(VELKARIS_KEY_HEAD_DATAPROCESSED).back(),
              "TOF TO ENERGY TRANSFER");
    EXPECT_DOUBLE_EQ(ecm.PutHeaderPointer()->PutDouble(VELKARIS_KEY_HEAD_EI), 50.0);
    EXPECT_DOUBLE_EQ(ecm.PutPointer(0)->PutHeaderPointer()->PutDouble(VELKARIS_KEY_HEAD_EI), 50.0);
}

// Calls made too early must return false or an empty answer with a message, and must not need a
// converter to exist.
TEST_F(MuNidConverterTest, FrontEndRefusalsBeforeALoad) {
    GetMuNidHistogram f;
    ElementContainerMatrix ecm;
    std::string said = Captured([&] {
        EXPECT_FALSE(f.SetElementContainerMatrix(&ecm, 1));
        EXPECT_TRUE(f.PutListOfCases().empty());
    });
    EXPECT_NE(said.find("GetMuNidHistogram >> SetElementContainerMatrix( ecm, caseId ) >> LoadEventDataFiles is "
                        "required."),
              std::string::npos);
    // The refused calls above have not created a converter either.
    EXPECT_EQ(f.PutEventDataConverterMuNid(), nullptr);
    SASWiringInfoEditorMuNid w;
    said = Captured([&] { EXPECT_FALSE(w.SetDetParam()); });
    EXPECT_NE(said.find("SASWiringInfoEditorMuNid::SetDetParam >> SetRunNo must be done at first."),
              std::string::npos);
    // SetDetParam returns before it assigns _DetType, so the type is still the one the facade
    // started with.
    EXPECT_EQ(w._DetType, "PSD");
    said = Captured([&] { EXPECT_FALSE(f.LoadEventDataFiles()); });
    EXPECT_NE(said.find("LoadEventDataFiles >> Not found file = "), std::string::npos) << said;
}

// A failed load must leave the matrix empty and the front end usable: the same object then
// converts the run twice.
TEST_F(MuNidConverterTest, FrontEndRunFormRefusesParameterFilesThatCannotBeLoaded) {
    MuNidStream det0, det1;
    WriteRun(&det0, &det1);
    WriteFile(wiring, Wiring(DefaultDets(), {}, TofBins(15)));
    WriteFile(detector, Detector());
    GetMuNidHistogram f;
    ElementContainerMatrix ecm;
    Captured([&] {
        EXPECT_FALSE(f.SetElementContainerMatrix(&ecm, std::vector<UInt4>(1, 1234), root + "/none.xml", detector,
                                                 false, ""));
    });
    EXPECT_EQ(ecm.PutSize(), 0u);
    ElementContainerMatrix a, b;
    Captured([&] {
        // The two calls differ only in the flag before the last argument, and the spectra must be
        // equal either way.
        ASSERT_TRUE(f.SetElementContainerMatrix(&a, std::vector<UInt4>(1, 1234), wiring, detector, false, ""));
        ASSERT_TRUE(f.SetElementContainerMatrix(&b, std::vector<UInt4>(1, 1234), wiring, detector, true, ""));
    });
    ASSERT_EQ(a.PutSize(), 6u);
    ASSERT_EQ(b.PutSize(), 6u);
    EXPECT_EQ(a.PutPointer(1)->PutPointer(2)->PutY(), b.PutPointer(1)->PutPointer(2)->PutY());
    // Slot 1, y 2 is pixel 1 * 3 + 2 = 5, which the first neutron of the run hits, so the compared
    // spectrum is not empty.
    EXPECT_EQ(a.PutPointer(1)->PutPointer(2)->PutY(), det0.CountsOf(5));
    // Pixel angles were written.
    EXPECT_EQ(a.PutPointer(0)->PutPointer(0)->PutHeaderPointer()->CheckKey("PixelPolarAngle"), 1);
}

}  // namespace
