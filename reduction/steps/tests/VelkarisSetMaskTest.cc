/*
 * Checks how VelkarisSetMask turns text and XML mask files into marks on a matrix of spectra. Most
 * tests write a mask file into a temporary directory, build a small matrix with Instrument(), run
 * ReadFile or Execute, and read back the MASKED header values and the error vectors. Whole
 * detectors and pixels are marked in their headers, while a range on the axis makes the errors
 * inside it negative and leaves MASKED alone. Many log lines are compared in full, so rewording a
 * message breaks tests here.
 */
#include "reduction/steps/VelkarisSetMask.hh"

#include "reduction/steps/tests/StepsTestData.hh"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

using namespace steps_test;
using velkaris_test::EnvGuard;

namespace {

// Detectors with DETID 1..n, each of `pixels` spectra on the edges
// [0, 1000, 2000, 3000] with errors [1, 0, 2]; pixel ids 100 d + p.
ElementContainerMatrix Instrument(UInt4 detectors = 4, UInt4 pixels = 8) {
    ElementContainerMatrix m;
    for (UInt4 d = 1; d <= detectors; ++d) {
        std::vector<ElementContainer> px;
        // The middle error is 0 on purpose: a mere change of sign would not show on it, so these
        // tests see whether a masked bin gets a tiny negative error instead.
        for (UInt4 p = 0; p < pixels; ++p) px.push_back(Pixel({0, 1000, 2000, 3000}, {5, 6, 7}, {1, 0, 2}, 100 * d + p));
        // The matrix index is one below the DETID, so Masked(m, 2) asks about detector 3.
        m.Add(Detector(static_cast<Int4>(d), px));
    }
    return m;
}

// -1 stands for a header without the key, which keeps "never marked" apart from the 0 that
// UnmaskAll writes.
Int4 Masked(HeaderBase* h) { return h->CheckKey("MASKED") ? h->PutInt4("MASKED") : -1; }
// The array header of a detector and the headers of its pixels carry separate marks; masking a
// whole detector sets both.
Int4 Masked(ElementContainerMatrix& m, UInt4 d) { return Masked(m.PutPointer(d)->PutHeaderPointer()); }
Int4 Masked(ElementContainerMatrix& m, UInt4 d, UInt4 p) { return Masked(m(d, p)->PutHeaderPointer()); }

class VelkarisSetMaskTest : public velkaris_test::TempDirTest {
protected:
    std::string Write(const std::string& name, const std::string& text) {
        const std::string path = Path(name);
        // The unnamed stream closes at the end of this statement, so the text is written out
        // before a reader gets the path.
        std::ofstream(path.c_str()) << text;
        return path;
    }
};

}  // namespace

TEST_F(VelkarisSetMaskTest, ReadFileChoosesTheFormByName) {
    const std::string txt = Write("mask.txt", "1\n");
    const std::string txtx = Write("mask.txtx", "1\n");
    const std::string upper = Write("mask.TXT", "1\n");
    const std::string bak = Write("mask.txt.bak", "1\n");
    const std::string xml = Write("mask.xml", "<maskInfo><masklist/></maskInfo>");
    const std::string broken = Write("broken.xml", "<maskInfo><masklist>");
    struct Case { std::string name; bool ok; std::string message; };
    // An empty message means that the log is not checked. The ending after the last dot decides
    // and its case matters: .txtx passes as text, while .TXT is refused, and so is .txt.bak
    // although it contains .txt.
    const Case cases[] = {
        {"", true, ""},
        {txt, true, ""},
        {txtx, true, ""},
        {xml, true, ""},
        {broken, false, ""},
        {dir + "/nodot", false, ""},
        {upper, false, "ERROR : _VelkarisSetMask >>ReadFile fails to read " + upper},
        {bak, false, "ERROR : _VelkarisSetMask >>ReadFile fails to read " + bak},
        {dir + "/missing.txt", false, "ERROR : _VelkarisSetMask >>ReadFile >>  Failed to read " + dir + "/missing.txt"},
    };
    // With the temporary directory and a made-up instrument code in the environment, files of an
    // installation on the machine do not decide the cases that must fail.
    EnvGuard env("VELKARIS_BASE_DIR", dir.c_str());
    env.Set("VELKARIS_INST_CODE", "XYZ");
    env.Set("VELKARIS_USR_DIR", dir.c_str());
    for (const Case& c : cases) {
        VelkarisSetMask sm;
        // Starting from the opposite of the expected result makes the check fail if the lambda
        // never assigns ok.
        bool ok = !c.ok;
        const std::vector<std::string> log = LogOf([&] { ok = sm.ReadFile(c.name); });
        EXPECT_EQ(ok, c.ok) << c.name;
        if (!c.message.empty()) {
            EXPECT_TRUE(Contains(log, c.message)) << c.name;
        }
    }
}

TEST_F(VelkarisSetMaskTest, TextMaskFoundInTheParameterFolder) {
    const std::string folder = dir + "/XYZ";
    // mkdir creates one level at a time, so the parents come first; the rmdir calls below run the
    // other way because a directory must be empty to go.
    mkdir(folder.c_str(), 0700);
    mkdir((folder + "/ana").c_str(), 0700);
    mkdir((folder + "/ana/xml").c_str(), 0700);
    const std::string path = folder + "/ana/xml/mask_found.txt";
    std::ofstream(path.c_str()) << "2\n";
    EnvGuard env("VELKARIS_BASE_DIR", dir.c_str());
    env.Set("VELKARIS_INST_CODE", "XYZ");
    ElementContainerMatrix m = Instrument();
    VelkarisSetMask sm(&m);
    EXPECT_TRUE(sm.ReadFile("mask_found.txt"));
    // The file changes from detector 2 to detector 3 between the two calls. The mark at index 2
    // therefore shows that Execute reads the text itself, from the path that ReadFile found.
    std::remove(path.c_str());
    std::ofstream(path.c_str()) << "3\n";
    EXPECT_TRUE(sm.Execute());
    EXPECT_EQ(Masked(m, 2), 1) << "the path found is the one used";
    EXPECT_EQ(Masked(m, 1), -1);
    std::remove(path.c_str());
    rmdir((folder + "/ana/xml").c_str());
    rmdir((folder + "/ana").c_str());
    rmdir(folder.c_str());

    // A name that only the shared /tmp holds is not taken from there.
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof(cwd)), nullptr);
    // Run from /tmp, the bare name would be found as a relative path and the refusal below would
    // prove nothing.
    ASSERT_NE(std::string(cwd), "/tmp");
    // The process id keeps test runs that share /tmp from touching each other's file.
    const std::string inTmp = "velkaris_mask_in_tmp_" + std::to_string(getpid()) + ".txt";
    std::ofstream(("/tmp/" + inTmp).c_str()) << "1\n";
    VelkarisSetMask fromTmp(&m);
    bool read = true;
    Captured([&] { read = fromTmp.ReadFile(inTmp); });
    std::remove(("/tmp/" + inTmp).c_str());
    EXPECT_FALSE(read);
}

TEST_F(VelkarisSetMaskTest, TextMaskDetectorsAndPixels) {
    // A # opens a comment only in the first column. A number alone on its line is a whole
    // detector, and 4.7 is pixel 7 of detector 4. 2.999 points beyond the eight pixels of detector
    // 2 and is passed over, so Execute still succeeds.
    const std::string path = Write("m.txt", "# comment 1\n3\n  #2 is not a comment\n4.7 2.999\t\n");
    ElementContainerMatrix m = Instrument();
    VelkarisSetMask sm(&m, path);
    ASSERT_TRUE(sm.Execute());
    EXPECT_EQ(Masked(m, 2), 1) << "detector 3";
    for (UInt4 p = 0; p < 8; ++p) EXPECT_EQ(Masked(m, 2, p), 1) << "pixel " << p << " of detector 3";
    EXPECT_EQ(Masked(m, 3, 7), 1) << "pixel 7 of detector 4";
    EXPECT_EQ(Masked(m, 3), -1);
    EXPECT_EQ(Masked(m, 3, 6), -1);
    EXPECT_EQ(Masked(m, 1), -1) << "'#2' after a blank reads as detector 0, which no array carries";
    EXPECT_EQ(Masked(m, 0), -1);
    EXPECT_EQ(m(2, 0)->PutE(), (Vec{1, 0, 2})) << "errors and intensities stay";
}

TEST_F(VelkarisSetMaskTest, TextMaskStopsAtAnInvalidToken) {
    // Entries are applied as they are read: detector 1 is marked before 1.2.3 stops the run, and
    // the 2 behind it on the same line is not reached. After a false result the matrix may thus be
    // partly masked.
    const std::string path = Write("m.txt", "1\n1.2.3 2\n");
    ElementContainerMatrix m = Instrument();
    VelkarisSetMask sm(&m, path);
    std::vector<std::string> log = LogOf([&] { EXPECT_FALSE(sm.Execute()); });
    EXPECT_EQ(log, (std::vector<std::string>{"ERROR : _VelkarisSetMask >>ExecuteTxtMask > mask format (1.2.3) is invalid "}));
    EXPECT_EQ(Masked(m, 0), 1) << "earlier lines stay applied";
    EXPECT_EQ(Masked(m, 1), -1);

    // ReadFile succeeds here without setting a mask file, so the failure shows only at Execute.
    VelkarisSetMask empty(&m);
    EXPECT_TRUE(empty.ReadFile(""));
    log = LogOf([&] { EXPECT_FALSE(empty.Execute()); });
    EXPECT_EQ(log, (std::vector<std::string>{"ERROR : _VelkarisSetMask >>ExecuteTxtMask > Mask file is not set"}));

    // This object has neither a matrix nor a file; the exact log shows that the matrix is asked
    // for first and that the run ends there.
    VelkarisSetMask noTarget;
    log = LogOf([&] { EXPECT_FALSE(noTarget.Execute()); });
    EXPECT_EQ(log, (std::vector<std::string>{"ERROR : _VelkarisSetMask >>Execute >> No data is set."}));
    log = LogOf([&] { noTarget.UnmaskAll(); });
    EXPECT_EQ(log, (std::vector<std::string>{"ERROR : _VelkarisSetMask >>UnmaskAll >> No data is set."}));
}

TEST_F(VelkarisSetMaskTest, XmlMaskEntries) {
    // Pixel id 105 is 100 * 1 + 5, position 5 of detector 1, and it wins over the detector 3 named
    // beside it. Positions 1,3-4 mark pixels 1, 3 and 4 of detector 2. The last entry has an axis,
    // so it changes errors of pixel 0 of detector 1 and sets no mark.
    const std::string path = Write("m.xml",
                                   "<maskInfo><masklist>"
                                   "<mask><pixelid>105</pixelid><detector>3</detector></mask>"
                                   "<mask><detector>2</detector><pixelno>1,3-4</pixelno></mask>"
                                   "<mask><detector>4</detector></mask>"
                                   "<mask><pixelid>ALL</pixelid><detector>1</detector><pixelno>0</pixelno>"
                                   "<axis key=\"TOF\">500:2100</axis></mask>"
                                   "</masklist></maskInfo>");
    ElementContainerMatrix m = Instrument();
    VelkarisSetMask sm(&m, path);
    std::vector<std::string> log = LogOf([&] { EXPECT_TRUE(sm.Execute()); });
    EXPECT_EQ(log, (std::vector<std::string>{"Warning : _VelkarisSetMask >>Execute >> MASK pid_info is empty"}));
    EXPECT_EQ(Masked(m, 0, 5), 1) << "pixel id 105";
    EXPECT_EQ(Masked(m, 2, 5), -1) << "its detector is not read";
    EXPECT_EQ(Masked(m, 1, 1), 1);
    EXPECT_EQ(Masked(m, 1, 3), 1);
    EXPECT_EQ(Masked(m, 1, 4), 1);
    EXPECT_EQ(Masked(m, 1, 2), -1);
    EXPECT_EQ(Masked(m, 1), -1) << "pixel positions leave the array header";
    EXPECT_EQ(Masked(m, 3), 1) << "a whole detector";
    EXPECT_EQ(Masked(m, 3, 0), 1);
    EXPECT_EQ(m(0, 0)->PutE(), (Vec{1, -1e-32, 2})) << "only the bin 1000..2000 lies inside 500:2100";
    EXPECT_EQ(Masked(m, 0, 0), -1);
}

TEST_F(VelkarisSetMaskTest, XmlAxisOnlyMasksTheRangeEverywhere) {
    // Without a detector or pixel the range applies to every spectrum. The bin from 1000 to 2000
    // coincides with the range and is masked, so a bin may touch both bounds.
    const std::string path = Write("m.xml", "<maskInfo><masklist><mask><axis>1000:2000</axis></mask></masklist></maskInfo>");
    ElementContainerMatrix m = Instrument(2, 2);
    VelkarisSetMask sm(&m, path);
    ASSERT_TRUE(sm.Execute());
    for (UInt4 d = 0; d < 2; ++d) {
        EXPECT_EQ(Masked(m, d), -1);
        for (UInt4 p = 0; p < 2; ++p) {
            EXPECT_EQ(m(d, p)->PutE(), (Vec{1, -1e-32, 2}));
            EXPECT_EQ(Masked(m, d, p), -1);
        }
    }

    // Both files are well-formed XML; it is Execute that reports the missing tag, naming the outer
    // one or the list.
    const std::string bad = Write("bad.xml", "<other/>");
    const std::string nolist = Write("nolist.xml", "<maskInfo><x/></maskInfo>");
    VelkarisSetMask a(&m, bad), b(&m, nolist);
    std::vector<std::string> log = LogOf([&] { EXPECT_FALSE(a.Execute()); });
    EXPECT_EQ(log, (std::vector<std::string>{"ERROR : _VelkarisSetMask >> Mask file has no maskInfo tag."}));
    log = LogOf([&] { EXPECT_FALSE(b.Execute()); });
    EXPECT_EQ(log, (std::vector<std::string>{"ERROR : _VelkarisSetMask >> Mask file has no maskInfo/masklist tag."}));
}

TEST(VelkarisSetMask, MaskRangeOnPointsAndBins) {
    struct Case { const char* what; Vec x; Vec range; Vec e; };
    // X as long as Y means points, one value longer means bin edges. The range is read as pairs of
    // lower and upper bound: {0, 1, 2, 3} masks the bins 0 to 1 and 2 to 3, while in {0, 1, 2} the
    // 2 has no partner and is ignored. A point must lie strictly between the bounds; a bin must
    // lie wholly inside but may touch them, so 0.5:2 masks 1 to 2 and not 0 to 1.
    const Case cases[] = {
        {"points, bounds excluded", {1, 2, 3}, {1, 3}, {1, -1, 1}},
        {"single value range on points", {1, 2, 3}, {7, 7}, {1, 1, 1}},
        {"bins inside 0.5:2", {0, 1, 2, 3}, {0.5, 2}, {1, -1, 1}},
        {"two ranges", {0, 1, 2, 3}, {0, 1, 2, 3}, {-1, 1, -1}},
        {"last value without partner", {0, 1, 2, 3}, {0, 1, 2}, {-1, 1, 1}},
        {"a lone value", {0, 1, 2, 3}, {2}, {1, 1, 1}},
    };
    VelkarisSetMask sm;
    for (const Case& c : cases) {
        ElementContainer ec;
        ec.Add("X", c.x, "s");
        ec.Add("Y", Vec{5, 6, 7}, "c");
        ec.Add("E", Vec{1, 1, 1}, "c");
        ec.SetKeys("X", "Y", "E");
        sm.MaskRange(&ec, "", c.range);
        EXPECT_EQ(ec.PutE(), c.e) << c.what;
        EXPECT_EQ(ec.PutY(), (Vec{5, 6, 7})) << c.what;
        EXPECT_EQ(ec.PutUnit("E"), "c") << c.what;
        EXPECT_EQ(ec.PutXYEKeys(), "X,Y,E") << c.what;
        // A second pass must not turn the errors positive again, so masking has to give minus the
        // magnitude and not just flip the sign.
        sm.MaskRange(&ec, "", c.range);
        EXPECT_EQ(ec.PutE(), c.e) << c.what << ": masking twice";
        EXPECT_FALSE(ec.PutHeaderPointer()->CheckKey("MASKED")) << c.what;
    }
    ElementContainer ec = Pixel({0, 1, 2}, {1, 1}, {1, 1});
    // An empty range marks the whole pixel, as the next call shows, so the missing mark here comes
    // from the unknown key alone.
    sm.MaskRange(&ec, "Other", {});
    EXPECT_FALSE(ec.PutHeaderPointer()->CheckKey("MASKED")) << "a key the spectrum lacks does nothing";
    sm.MaskRange(&ec, "", {});
    EXPECT_EQ(ec.PutHeaderPointer()->PutInt4("MASKED"), 1) << "no range masks the pixel";
}

TEST(VelkarisSetMask, UnmaskAllClearsEveryMark) {
    ElementContainerMatrix m = Instrument(2, 2);
    VelkarisSetMask sm(&m);
    sm.MaskRange(m(0, 0), "", {0, 3000});
    m.PutPointer(1)->AddToHeader("MASKED", 1);
    m(1, 1)->AddToHeader("MASKED", 1);
    sm.UnmaskAll();
    // Unmasking takes the magnitude of each error. The bin that began with error 0 went to -1e-32
    // and comes back as 1e-32, so the exact 0 is not restored.
    EXPECT_EQ(m(0, 0)->PutE(), (Vec{1, 1e-32, 2}));
    EXPECT_EQ(Masked(m, 1), 0);
    EXPECT_EQ(Masked(m, 1, 1), 0);
    // The key is written as 0 even in headers that never carried it, hence 0 here and not -1.
    EXPECT_EQ(Masked(m, 0), 0);
    EXPECT_EQ(Masked(m, 0, 0), 0);
}

TEST_F(VelkarisSetMaskTest, ListOfTheTextMask) {
    // The outer index is the detector id and the inner one the pixel position; a non-null inner
    // slot means a listed pixel. The highest id, 6, gives 7 slots, and the # 9 line would make it
    // 10 if it were read. A lone entry counts as a whole detector and yields an empty inner list.
    const std::string path = Write("m.txt", "5.3\n2 4.1 6.0\n# 9\n4.3\n");
    VelkarisSetMask sm;
    ASSERT_TRUE(sm.ReadFile(path));
    std::vector<std::vector<std::vector<Double>*>*> list;
    ASSERT_TRUE(sm.PutListOfTxtMask(&list));
    ASSERT_EQ(list.size(), 7u);
    EXPECT_EQ(list[2], nullptr) << "a plain detector on a line of pixels is passed over";
    ASSERT_NE(list[5], nullptr);
    EXPECT_TRUE(list[5]->empty()) << "'5.3' alone reads as detector 5";
    ASSERT_NE(list[4], nullptr);
    ASSERT_EQ(list[4]->size(), 2u) << "'4.3' alone reads as detector 4, which is already listed";
    EXPECT_EQ((*list[4])[0], nullptr);
    EXPECT_NE((*list[4])[1], nullptr);
    ASSERT_NE(list[6], nullptr);
    ASSERT_EQ(list[6]->size(), 1u);
    EXPECT_NE((*list[6])[0], nullptr);
    // The caller owns both levels of the filled list. Detectors that were not listed are null and
    // must be skipped before their slots are walked; deleting a null slot does nothing.
    for (auto* d : list) {
        if (d == nullptr) continue;
        for (auto* p : *d) delete p;
        delete d;
    }
}

TEST_F(VelkarisSetMaskTest, ListOfTheTextMaskRefusesIdsBeyondAnyInstrument) {
    // Each listed slot is allocated: one id of 4e9 asked for 32 GB.
    struct Case {
        const char* what;
        std::string text;
        std::string message;
    } cases[] = {
        {"a detector id", "2.1\n99999999999\n", "id beyond 10000000"},
        {"a pixel position", "2.1 3.4000000000\n", "id beyond 10000000"},
        {"many large positions", "1.9000000 2.9000000\n", "more than 10000000 pixel positions listed"},
    };
    // In the last case each position is below the limit by itself, but the slots are added up over
    // the detectors: 9000001 + 9000001 = 18000002.
    for (const Case& c : cases) {
        const std::string path = Write("big.txt", c.text);
        VelkarisSetMask sm;
        ASSERT_TRUE(sm.ReadFile(path)) << c.what;
        // Two null slots at the start let the test notice a call that resizes or fills the list
        // before it refuses. In the first case the valid 2.1 comes before the bad id and must
        // still leave no trace.
        std::vector<std::vector<std::vector<Double>*>*> list(2, nullptr);
        bool ok = true;
        const std::vector<std::string> log = LogOf([&] { ok = sm.PutListOfTxtMask(&list); });
        EXPECT_FALSE(ok) << c.what;
        EXPECT_TRUE(Contains(log, "ERROR : _VelkarisSetMask >>PutListOfTxtMask > " + c.message + " in " + path))
            << c.what << ": " << (log.empty() ? std::string() : log[0]);
        EXPECT_EQ(list, (std::vector<std::vector<std::vector<Double>*>*>(2, nullptr))) << c.what << ": left unchanged";
    }
    // The largest detector id is kept.
    const std::string path = Write("edge.txt", "10000000.3 4.1000\n");
    VelkarisSetMask sm;
    ASSERT_TRUE(sm.ReadFile(path));
    std::vector<std::vector<std::vector<Double>*>*> list;
    ASSERT_TRUE(sm.PutListOfTxtMask(&list));
    ASSERT_EQ(list.size(), 10000001u);
    ASSERT_NE(list[10000000], nullptr);
    EXPECT_EQ(list[10000000]->size(), 4u);
    ASSERT_NE(list[4], nullptr);
    EXPECT_EQ(list[4]->size(), 1001u);
    for (auto* d : list) {
        if (d == nullptr) continue;
        for (auto* p : *d) delete p;
        delete d;
    }
}

TEST_F(VelkarisSetMaskTest, XmlRangesAreTestedNotExpanded) {
    // "0-4000000000" once asked for a list of 4e9 ids (16 GB).
    const std::string path = Write("wide.xml",
                                   "<maskInfo><masklist>"
                                   "<mask><detector>2:4000000000</detector><pixelno>6-4294967295,0</pixelno></mask>"
                                   "<mask><pixelid>0-4000000000</pixelid><axis key=\"TOF\">500:2100</axis></mask>"
                                   "<mask><detector>1</detector><pixelno>3-1,5:5</pixelno></mask>"
                                   "</masklist></maskInfo>");
    ElementContainerMatrix m = Instrument();
    VelkarisSetMask sm(&m, path);
    ASSERT_TRUE(sm.Execute());
    for (UInt4 d = 1; d < 4; ++d) {
        for (UInt4 p = 0; p < 8; ++p) {
            // 6-4294967295,0 meets only positions 0, 6 and 7 of the eight pixels.
            const bool masked = p == 0 || p >= 6;
            EXPECT_EQ(Masked(m, d, p), masked ? 1 : -1) << "detector " << d + 1 << " pixel " << p;
        }
    }
    EXPECT_EQ(Masked(m, 0, 5), 1) << "a range of one position";
    EXPECT_EQ(Masked(m, 0, 3), -1) << "a reversed range lists nothing";
    EXPECT_EQ(Masked(m, 0, 1), -1);
    // No position list above names pixel 2, so its negative error can come only from the pixel id
    // entry; the ids looked at are 102, 202, 302 and 402.
    for (UInt4 d = 0; d < 4; ++d)
        EXPECT_EQ(m(d, 2)->PutE(), (Vec{1, -1e-32, 2})) << "every pixel id lies in the range, detector " << d + 1;
}
