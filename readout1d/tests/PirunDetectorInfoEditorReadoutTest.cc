// The efficiency list of the detector information and the correction that
// applies it.
#include "core/ElementContainerMatrix.hh"
#include "readout1d/EfficiencyCorrectionVosker.hh"
#include "readout1d/PirunDetectorInfoEditorReadout.hh"
#include "readout1d/tests/PirunTestSupport.hh"

#include <gtest/gtest.h>

#include <functional>

using namespace pirun_test;

namespace {

// Fixture for tests driven by small detector files. Put writes a file below the test's root folder
// and returns its path; Said runs a step and returns what it printed, line by line and without the
// stamp, so expected texts can be written out.
class PirunEditorTest : public RunTreeTest {
protected:
    std::string Put(const std::string& text, const std::string& name = "det.xml") {
        const std::string path = root + "/" + name;
        WriteFile(path, text);
        return path;
    }
    std::vector<std::string> Said(const std::function<void()>& f) {
        std::vector<std::string> out;
        for (const std::string& l : Lines(Captured(f))) out.push_back(AfterStamp(l));
        return out;
    }
};

// A substring match on any one line is enough, so a test can name just the part of a message it
// cares about.
bool Has(const std::vector<std::string>& lines, const std::string& text) {
    for (const std::string& l : lines)
        if (l.find(text) != std::string::npos) return true;
    return false;
}

// Param takes the ordinal, the pixel id and the factor. The expected sizes equal the larger of the
// entry count and the largest accepted pixel id plus one: pixels 5, 1 and 0 give 6, while three
// entries of which just pixel 1 is accepted give 3. In the case with ordinals 0 and 7, two entries
// mean that ordinals 0 and 1 are looked up, so the factor for pixel 4 is not taken.
TEST_F(PirunEditorTest, EfficiencyListIsIndexedByPixelAndLookedUpByOrdinal) {
    struct Case {
        const char* what;
        std::string params;
        std::vector<Double> want;
        size_t size;
    } cases[] = {
        // Entries out of file order; the pixels between them stay at 1.0.
        {"pixels 5, 1, 0", Param(0, 5, 0.5) + Param(2, 0, 0.25) + Param(1, 1, 0.75), {0.25, 0.75, 1, 1, 1, 0.5}, 6},
        {"same pixel twice: the larger ordinal wins", Param(1, 2, 0.9) + Param(0, 2, 0.8), {1, 1, 0.9}, 3},
        {"a far pixel grows the list", Param(0, 1000, 0.5) + Param(1, 0, 2.0) + Param(2, 3, 3.0), {}, 1001},
        {"a pixel id above the bound is skipped", Param(0, 10000001ULL, 0.5) + Param(1, 1, 0.6), {1, 0.6}, 2},
        {"an ordinal no entry carries is skipped", Param(0, 0, 0.5) + Param(7, 4, 0.1), {0.5, 1}, 2},
        {"a pixel id that is no number is skipped",
         "<param i=\"0\" pixId=\"-3\">0.5</param><param i=\"1\" pixId=\"x\">0.5</param>" + Param(2, 1, 0.3),
         {1, 0.3, 1}, 3},
    };
    for (const Case& c : cases) {
        const std::string path = Put(Detector1d(c.params));
        std::vector<std::string> said;
        PirunDetectorInfoEditorReadout* e = NULL;
        // The editor is made inside the captured step so that its constructor's messages are
        // caught, and on the heap so that it outlives the step.
        said = Said([&] { e = new PirunDetectorInfoEditorReadout(path, true); });
        EXPECT_TRUE(e->_Status) << c.what;
        // An assertion rather than an expectation, since the far-pixel case indexes up to element
        // 1000 below.
        ASSERT_EQ(e->efficiencyParam.size(), c.size) << c.what;
        // The far-pixel case leaves its expected list empty and is checked at four chosen elements
        // instead of all 1001.
        if (!c.want.empty()) { EXPECT_EQ(e->efficiencyParam, c.want) << c.what; }
        EXPECT_TRUE(Has(said, "PirunDetectorInfoEditorReadout::Num of efficiency: ")) << c.what;
        if (c.size == 1001) {
            EXPECT_EQ(e->efficiencyParam[1000], 0.5);
            EXPECT_EQ(e->efficiencyParam[0], 2.0);
            EXPECT_EQ(e->efficiencyParam[3], 3.0);
            EXPECT_EQ(e->efficiencyParam[500], 1.0);
        }
        delete e;
    }
}

TEST_F(PirunEditorTest, ReaderNeedsTheEfficiencySectionAndReadNeedsTheInstrument) {
    // One file lacks the efficiency section and the other has it without entries; both have to
    // fail a reader in the same way.
    const std::string none = Put(Detector1d("", false), "none.xml");
    const std::string empty = Put(Detector1d("", true), "empty.xml");
    for (const std::string& path : {none, empty}) {
        std::vector<std::string> said;
        said = Said([&] {
            PirunDetectorInfoEditorReadout reader(path, true);
            EXPECT_FALSE(reader._Status) << path;
            EXPECT_TRUE(reader.efficiencyParam.empty());
            // Without the reader flag the file reads.
            PirunDetectorInfoEditorReadout plain(path, false);
            // The same file succeeds without the reader flag, which shows that the list alone made
            // the reader fail.
            EXPECT_TRUE(plain._Status) << path;
            EXPECT_EQ(plain.PutInstL1(), 18000.0);
        });
        EXPECT_TRUE(Has(said, "Num of efficiency: 0")) << path;
    }
    std::vector<std::string> said = Said([&] {
        PirunDetectorInfoEditorReadout missing(root + "/nothing.xml", true);
        EXPECT_FALSE(missing._Status);
    });
    EXPECT_TRUE(Has(said, "PirunDetectorInfoEditorReadout::::Read >> failed to open file = " + root + "/nothing.xml"));
    EXPECT_TRUE(Has(said, "PirunDetectorInfoEditorReadout::constructor Base:Read fails"));
    // An instrument section without L1 fails Read.
    const std::string noL1 = Put(
        "<?xml version=\"1.0\"?><detectorInfo inst=\"XUR\"><instrumentInfo><TypicalL2>2</TypicalL2>"
        "</instrumentInfo><efficiency>" + Param(0, 0, 1.0) + "</efficiency></detectorInfo>",
        "nol1.xml");
    said = Said([&] {
        PirunDetectorInfoEditorReadout e(noL1, true);
        EXPECT_FALSE(e._Status);
    });
    EXPECT_TRUE(Has(said, "::Read >> failed to import InstInfo "));
}

// Writes a loaded editor, clears it, and reads the written file back, to show which parts survive
// each step.
TEST_F(PirunEditorTest, WriteLeavesTheListOutAndClearKeepsIt) {
    const std::string path = Put(Detector1d(Param(0, 2, 0.5)));
    PirunDetectorInfoEditorReadout* e = NULL;
    Captured([&] { e = new PirunDetectorInfoEditorReadout(path, true); });
    ASSERT_TRUE(e->_Status);
    const std::string out = root + "/out.xml";
    bool written = false, refused = true;
    Captured([&] {
        written = e->Write(out);
        // A file that cannot be made is reported as not written.
        refused = !e->Write(root + "/no/such/folder/out.xml");
    });
    EXPECT_TRUE(written);
    EXPECT_TRUE(refused);
    // The base's records go; the list stays.
    e->Clear();
    e->ClearReader();
    EXPECT_EQ(e->InstInfo, nullptr);
    // Pixel 2 alone is in the file, so the list is padded with 1.0 for pixels 0 and 1.
    EXPECT_EQ(e->efficiencyParam, (std::vector<Double>{1, 1, 0.5}));
    delete e;
    const std::string text = ReadFile(out);
    EXPECT_EQ(text.find("efficiency"), std::string::npos);
    EXPECT_NE(text.find("18000"), std::string::npos);
    bool ok = false;
    Double L1 = 0.0;
    Captured([&] {
        // Read back without the reader flag, because a file without the list would fail as a
        // reader.
        PirunDetectorInfoEditorReadout back(out, false);
        ok = back._Status;
        L1 = back.PutInstL1();
    });
    EXPECT_TRUE(ok);
    EXPECT_EQ(L1, 18000.0);
}

// ---- the correction ----

ElementContainer* Spectrum(Int4 pixel, bool withPixel = true) {
    // Three bins between four edges, with errors unlike the intensities so that a mix-up shows.
    // withPixel false leaves the key out altogether, which is a different case from a key holding
    // -1.
    ElementContainer* ec = new ElementContainer();
    if (withPixel) ec->PutHeaderPointer()->Add("PIXELID", pixel);
    ec->Add("TOF", std::vector<Double>{0, 1, 2, 3});
    ec->Add("Intensity", std::vector<Double>{10, 20, 30});
    ec->Add("Error", std::vector<Double>{1, 2, 3});
    ec->SetKeys("TOF", "Intensity", "Error");
    return ec;
}

// The two entries give the list 1, 1, 0.5, 1, 1, 0.9. The spectra are out of pixel order, so a
// factor applied by position in the array instead of by pixel id would show.
TEST_F(PirunEditorTest, CorrectionScalesEachPixelByItsFactor) {
    const std::string path = Put(Detector1d(Param(0, 5, 0.9) + Param(1, 2, 0.5)));
    ElementContainerMatrix ecm;
    ecm.Allocate(2);
    ElementContainerArray* a0 = new ElementContainerArray();
    a0->Allocate(3);
    a0->Set(0, Spectrum(5));
    a0->Set(1, Spectrum(3));    // in the list's range, not in the file: 1.0
    a0->Set(2, Spectrum(6));    // beyond the list
    ElementContainerArray* a1 = new ElementContainerArray();
    a1->Allocate(3);
    a1->Set(0, Spectrum(-1));
    a1->Set(1, Spectrum(0, false));  // no pixel id: unchanged, not pixel 0's factor
    a1->Set(2, Spectrum(2));
    ecm.Set(0, a0);
    ecm.Set(1, a1);
    // Expected factor by array and spectrum; the negative, absent and out-of-range pixel ids all
    // stay at 1.0.
    const Double f[2][3] = {{0.9, 1.0, 1.0}, {1.0, 1.0, 0.5}};

    EfficiencyCorrectionVosker corr;
    // Runs before SetTarget, so the refusal is due to the missing matrix and not to the file.
    std::vector<std::string> said = Said([&] { EXPECT_FALSE(corr.Execute(path)); });
    EXPECT_TRUE(Has(said, "EffCorrVosker>> ElementContainerMatrix is not set."));
    corr.SetTarget(&ecm);
    Captured([&] { EXPECT_TRUE(corr.Execute(path)); });
    for (UInt4 a = 0; a < 2; ++a)
        for (UInt4 c = 0; c < 3; ++c) {
            ElementContainer* ec = ecm.PutPointer(a)->PutPointer(c);
            // Exact comparison works because the expected value is the same single product. The
            // errors take the factor itself, not its square.
            EXPECT_EQ(ec->PutY(), (std::vector<Double>{10 * f[a][c], 20 * f[a][c], 30 * f[a][c]})) << a << "," << c;
            EXPECT_EQ(ec->PutE(), (std::vector<Double>{1 * f[a][c], 2 * f[a][c], 3 * f[a][c]})) << a << "," << c;
            // The spectrum without a pixel id must not have gained one from the correction.
            EXPECT_EQ(ec->PutHeaderPointer()->CheckKey("PIXELID"), (a == 1 && c == 1) ? 0u : 1u);
        }
    // Twice applies the factors twice.
    Captured([&] { EXPECT_TRUE(corr.Execute(path)); });
    // 10 * 0.9 * 0.9 is 8.1. Two roundings may differ from one, hence the tolerance.
    EXPECT_NEAR(ecm.PutPointer(0)->PutPointer(0)->PutY()[0], 10 * 0.81, 1e-12);
    // A file without an efficiency section corrects nothing.
    const std::string none = Put(Detector1d("", false), "none.xml");
    Captured([&] { EXPECT_FALSE(corr.Execute(none)); });
    // Still 8.1 after the refused call, so a failing file leaves the earlier result untouched.
    EXPECT_NEAR(ecm.PutPointer(0)->PutPointer(0)->PutY()[0], 10 * 0.81, 1e-12);
}

// A factor that cannot be used must mark its pixel and leave the counts as they were, while the
// call as a whole still succeeds.
TEST_F(PirunEditorTest, FactorsThatAreNoPositiveNumbersMaskTheirPixelsAndNameThem) {
    // Pixel 1: 0, pixel 2: negative, pixel 3: not a number, pixel 4: 2.
    const std::string path = Put(Detector1d(Param(0, 1, 0.0) + Param(1, 2, -0.5) +
                                            "<param i=\"2\" pixId=\"3\">nan</param>" + Param(3, 4, 2.0)));
    ElementContainerMatrix ecm;
    ecm.Allocate(1);
    ElementContainerArray* a = new ElementContainerArray();
    a->Allocate(5);
    for (UInt4 c = 0; c < 5; ++c) a->Set(c, Spectrum(static_cast<Int4>(c)));
    // Pixel 2 already carries the key with 0, so the correction has to change an existing value
    // there, whereas pixels 1 and 3 start without the key.
    a->PutPointer(2)->PutHeaderPointer()->Add("MASKED", 0);
    ecm.Set(0, a);
    EfficiencyCorrectionVosker corr;
    corr.SetTarget(&ecm);
    std::vector<std::string> said = Said([&] { EXPECT_TRUE(corr.Execute(path)); });
    EXPECT_TRUE(Has(said, "EffCorrVosker>> no usable efficiency factor (0, negative or not a number) for pixels "
                          "1, 2, 3; masked, not corrected"));
    const Double want[5] = {1.0, 1.0, 1.0, 1.0, 2.0};  // by hand: only 0 (default) and 4 are corrected
    for (UInt4 c = 0; c < 5; ++c) {
        ElementContainer* ec = a->PutPointer(c);
        EXPECT_EQ(ec->PutY(), (std::vector<Double>{10 * want[c], 20 * want[c], 30 * want[c]})) << c;
        EXPECT_EQ(ec->PutE(), (std::vector<Double>{1 * want[c], 2 * want[c], 3 * want[c]})) << c;
        HeaderBase* h = ec->PutHeaderPointer();
        const bool masked = c >= 1 && c <= 3;
        // CheckKey comes first so that a missing key is not read; an absent key and a 0 both count
        // as unmasked.
        EXPECT_EQ(h->CheckKey("MASKED") == 1 && h->PutInt4("MASKED") == 1, masked) << c;
    }
}

}  // namespace
