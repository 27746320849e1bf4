#include "reduction/conversion/VelkarisEventDataConverterSimpleNodrik.hh"
#include "reduction/conversion/tests/ConversionTestSupport.hh"

#include <cmath>
#include <functional>
#include <memory>
#include <sys/stat.h>

using namespace velkaris_conversion_test;

namespace {

typedef VelkarisEventDataConverterSimpleNodrik Simple;

bool Has(const std::string& out, const std::string& text) { return out.find(text) != std::string::npos; }

std::vector<Double> Edges(Double from, Double to, Double step) {
    std::vector<Double> e;
    for (Double x = from; x <= to + 1e-9; x += step) e.push_back(x);
    return e;
}

// Nodrik records of a bench module. With A, B, C = 1000, 1, 0 and position
// bins of 10 from 0, pulse heights L + R = 2000 with R = 20k + 10 put the
// event at the middle of pixel k of its tube.
class NodrikStream {
public:
    std::string bytes;
    void T0() {
        EventDataCreator creator;
        bytes += creator.encodePidClockEvent(static_cast<Int4>(pulse), 536457600.0 + 0.04 * pulse);
        ++pulse;
    }
    void N(UInt4 slot, UInt4 pixel, Double tof) {
        const UInt4 ticks = static_cast<UInt4>(tof / 0.025 + 0.5);
        const UInt4 R = 20 * pixel + 10, L = 2000 - R;
        const UChar r[8] = {0x5A,
                            UChar(ticks >> 16),
                            UChar(ticks >> 8),
                            UChar(ticks),
                            UChar(slot),
                            UChar(L >> 4),
                            UChar(((L & 0xF) << 4) | (R >> 8)),
                            UChar(R & 0xFF)};
        bytes.append(reinterpret_cast<const char*>(r), 8);
    }
    size_t Records() const { return bytes.size() / 8; }

private:
    UInt4 pulse = 100;
};

// A module stream of `frames` frames; in frame f, tube slot s gets events at
// pixel (f + s) % 10 and TOF 150 + 100 s (bin 1 + s of 0-1000 by 100).
// Expected counts (pixel id -> bins) of module m for pixels of 10.
NodrikStream Module(UInt4 frames, std::map<UInt4, std::vector<Double> >* expect, UInt4 m = 0) {
    NodrikStream s;
    // Records before the first T0 are never counted.
    s.N(0, 0, 150);
    for (UInt4 f = 0; f < frames; ++f) {
        s.T0();
        for (UInt4 slot = 0; slot < 8; ++slot) {
            const UInt4 k = (f + slot) % 10;
            s.N(slot, k, 150 + 100 * slot);
            if (expect != NULL) {
                std::vector<Double>& c = (*expect)[(8 * m + slot) * 10 + k];
                if (c.empty()) c.assign(10, 0.0);
                c[1 + slot] += 1.0;
            }
        }
    }
    // The last T0 closes the last frame.
    s.T0();
    return s;
}

class SimpleNodrikTest : public RunTreeTest {
protected:
    // One module of 8 tubes, 10 pixels each, the parameters above.
    void Prepare(Simple& c, UInt4 modules = 1, const std::string& hist = "tof,0,1000,100") {
        Captured([&] {
            c.SetNumOfMod(modules);
            c.SetNumOfPixel(10);
            c.SetPsdParam(1000.0, 1.0, 0.0);
            c.SetPsdPH(0.0, 4096.0);
            c.SetPsdInfo(10.0, 0.0);
            ASSERT_TRUE(c.SetHistParams(hist));
        });
    }
    // Counts of a pixel (case 1), empty when it has no histogram.
    std::vector<Double> CountsOf(Simple& c, UInt4 pixel) { return Counts(c, c.PutHistId(pixel, 1)); }
    void ExpectCounts(Simple& c, const std::map<UInt4, std::vector<Double> >& expect, UInt4 pixels,
                      const std::string& what) {
        for (UInt4 p = 0; p < pixels; ++p) {
            std::map<UInt4, std::vector<Double> >::const_iterator it = expect.find(p);
            const std::vector<Double> want = it == expect.end() ? std::vector<Double>(10, 0.0) : it->second;
            EXPECT_EQ(CountsOf(c, p), want) << what << ", pixel " << p;
        }
    }
    std::string Bench(const std::string& name, const std::string& bytes) {
        const std::string path = root + "/bench/" + name;
        WriteFile(path, bytes);
        return path;
    }
};

TEST_F(SimpleNodrikTest, LayoutFollowsModulesAndPixels) {
    Simple c;
    EXPECT_EQ(c.PutNumOfMod(), 1u);
    EXPECT_EQ(c.PutNumOfPixel(), 100u);
    EXPECT_EQ(c._MessageTag, "VelkarisEventDataConverterSimpleNodrik::");
    EXPECT_TRUE(c._decoder->PutSimpleMode());
    Captured([&] {
        c.SetNumOfMod(2);
        c.SetNumOfPixel(100);
        c._decoder->_wirInfo->SetInfoAsReader();
    });
    // Slot 3 of module 1: detector 11, pixels 1100-1199.
    const std::vector<Int4> tube = c._decoder->_wirInfo->PutPixelInfoStore(0, 1, 3);
    ASSERT_GE(tube.size(), 4u);
    EXPECT_EQ(tube[1], 11);
    EXPECT_EQ(tube[2], 1100);
    EXPECT_EQ(tube[3], 100);
    EXPECT_EQ(c._decoder->_wirInfo->MaxPixelId, 1599u);
}

TEST_F(SimpleNodrikTest, PsdParametersRaiseTheNumberOfModules) {
    struct Case {
        const char* name;
        UInt4 detId;
        UInt4 modules;
    } cases[] = {{"within one module", 7, 1}, {"21 entries", 20, 2}, {"33 entries", 32, 4}};
    for (const Case& k : cases) {
        Simple c;
        Captured([&] { EXPECT_TRUE(c.SetPsdParam(k.detId, 1000.0, 1.0, 0.0)); });
        EXPECT_EQ(c.PutNumOfMod(), k.modules) << k.name;
    }
    // A tube met first by SetPsdParam gets the window given last, and one met
    // first by SetPsdPH the parameters given last.
    Simple c;
    Captured([&] {
        c.SetPsdPH(100.0, 3000.0);
        c.SetPsdParam(9, 500.0, 2.0, 1.0);
    });
    EXPECT_EQ(c._decoder->_wirInfo->PutPsdParams(0), (std::vector<Double>{1000.0, 1.0, 0.0, 100.0, 3000.0}));
    EXPECT_EQ(c._decoder->_wirInfo->PutPsdParams(9), (std::vector<Double>{500.0, 2.0, 1.0, 100.0, 3000.0}));
    EXPECT_EQ(c.PutNumOfMod(), 1u);
}

TEST_F(SimpleNodrikTest, HistParamsWithoutPositionsAreTofOnly) {
    struct Case {
        const char* name;
        std::string params;
        bool ok;
        const char* text;
    } cases[] = {
        {"tof in any case", "Tof,0,40000,100", true, ""},
        {"energy needs positions", "energy,10,100,1", false,
         "SetHistParams >> You must set PsdPosition(s) at first for your histogram creation params (energy,10,100,1)"},
        {"nothing given", " , ", false, "SetHistParams >> Given params are invalid."},
        {"tof with a wrong count", "tof,0,100", false, "SetConversionParameter"},
    };
    for (const Case& k : cases) {
        Simple c;
        bool ok = !k.ok;
        const std::string out = Captured([&] { ok = c.SetHistParams(k.params); });
        EXPECT_EQ(ok, k.ok) << k.name << out;
        EXPECT_TRUE(Has(out, k.text)) << k.name << out;
        EXPECT_EQ(c._gslHist != NULL, k.ok) << k.name;
        EXPECT_FALSE(c.PutPositionsFlag()) << k.name;
    }
    Simple c;
    Captured([&] { c.SetHistParams("tof,0,40000,100"); });
    EXPECT_EQ(c._NumOfInnerPixels, 800u);
    EXPECT_EQ(c._gslHist->size(), 800u);
    EXPECT_EQ(c._EventSize, 8u);
}

// The decoder is the template's alone: Initialize() replaces it and a failed
// SetEventParams drops its tables, and every later call still works on the
// current decoder in simple mode with the layout, and counts the events.
TEST_F(SimpleNodrikTest, DecoderReplacedOrEmptiedStaysUsable) {
    struct Case {
        const char* name;
        std::function<void(Simple&)> spoil;
    } cases[] = {
        {"Initialize()", [](Simple& c) { c.Initialize(); }},
        {"failed SetEventParams", [](Simple& c) { EXPECT_FALSE(c.SetEventParams("", "")); }},
        {"Initialize() twice, then a failed SetEventParams",
         [](Simple& c) {
             c.Initialize();
             c.Initialize();
             c.SetEventParams("", "");
         }},
    };
    UInt4 n = 0;
    for (const Case& k : cases) {
        Simple c;
        Captured([&] {
            k.spoil(c);
            c.SetNumOfPixel(100);
        });
        EXPECT_EQ(c._decoder, c.PutEventDecoder()) << k.name;
        EXPECT_TRUE(c.PutEventDecoder()->PutSimpleMode()) << k.name;
        ASSERT_NE(c.PutEventDecoder()->_wirInfo, nullptr) << k.name;
        // The spoiling again right before the binning and the counting.
        Captured([&] { k.spoil(c); });
        Prepare(c);
        EXPECT_EQ(c._gslHist == NULL ? 0u : c._gslHist->size(), 80u) << k.name;
        std::map<UInt4, std::vector<Double> > expect;
        const std::string edb = Bench("SYN00000" + std::to_string(++n) + "_00_000_000.edb", Module(5, &expect).bytes);
        bool ok = false;
        Captured([&] { ok = c.ReadEventData(0, edb); });
        EXPECT_TRUE(ok) << k.name;
        ExpectCounts(c, expect, 80, k.name);
    }
    // A hist setting right after the failed set-up still bins the layout.
    Simple c;
    bool ok = false;
    Captured([&] {
        c.SetEventParams("", "");
        ok = c.SetHistParams("tof,0,40000,100");
    });
    EXPECT_TRUE(ok);
    EXPECT_EQ(c._gslHist == NULL ? 0u : c._gslHist->size(), 800u);
}

// Every call that walks the tubes walks 8 per module: a module count beyond
// the detector ids of the wiring editor is refused and the old one kept.
TEST_F(SimpleNodrikTest, ModuleCountIsBounded) {
    struct Case {
        UInt4 n, kept;
    } cases[] = {{0xFFFFFFFFu, 1}, {1250001u, 1}, {0x20000000u, 1}, {1250000u, 1250000u}, {3, 3}};
    for (const Case& k : cases) {
        Simple c;
        const std::string out = Captured([&] { c.SetNumOfMod(k.n); });
        EXPECT_EQ(c.PutNumOfMod(), k.kept) << k.n;
        EXPECT_EQ(Has(out, "VelkarisEventDataConverterSimpleNodrik::SetNumOfMod >> the number of modules must not "
                           "exceed 1250000"),
                  k.kept != k.n)
            << k.n << ": " << out;
    }
    // After a refused count the PSD parameters still reach the 8 tubes only.
    Simple c;
    Captured([&] {
        c.SetNumOfMod(0xFFFFFFFFu);
        c.SetPsdParam(500.0, 2.0, 1.0);
    });
    EXPECT_EQ(c._decoder->_wirInfo->PsdParams.size(), 8u);
}

TEST_F(SimpleNodrikTest, EventFilesAreCheckedBeforeReading) {
    Simple c;
    const std::string edb = Bench("m0.edb", Module(3, NULL).bytes);
    const std::string dat = Bench("m0.dat", Module(3, NULL).bytes);
    struct Case {
        const char* name;
        UInt4 module;
        std::string file;
        bool prepare;
        const char* text;
    } cases[] = {
        {"not .edb", 0, dat, true, "ReadEventData >> given file name has no extention edb. ("},
        {"missing", 0, root + "/bench/none.edb", true, "ReadEventData >> File not found. ("},
        {"no histograms yet", 0, edb, false, "ReadEventData >> SetHistParams must be done at first."},
        {"module outside the layout", 1, edb, true, "ReadEventData >> module 1 is not in the layout of 1 modules"},
    };
    for (const Case& k : cases) {
        Simple s;
        if (k.prepare) Prepare(s);
        bool ok = true;
        const std::string out = Captured([&] { ok = s.ReadEventData(k.module, k.file); });
        EXPECT_FALSE(ok) << k.name;
        EXPECT_TRUE(Has(out, std::string("ERROR : VelkarisEventDataConverterSimpleNodrik::") + k.text)) << k.name << out;
    }
}

TEST_F(SimpleNodrikTest, OneFileIsCountedWithItsIndexBesideIt) {
    Simple c;
    Prepare(c);
    std::map<UInt4, std::vector<Double> > expect;
    const std::string edb = Bench("SYN000001_00_000_000.edb", Module(12, &expect).bytes);
    bool ok = false;
    Captured([&] { ok = c.ReadEventData(0, edb); });
    ASSERT_TRUE(ok);
    ExpectCounts(c, expect, 80, "one file");
    // The index was made beside the event file and is taken from there next time.
    const std::string t0b = root + "/bench/SYN000001_00_000_000.t0b";
    ASSERT_TRUE(std::filesystem::exists(t0b));
    EXPECT_EQ(c._T0DataFiles.Find("00_000"), std::vector<std::string>(1, t0b));
    Simple again;
    Prepare(again);
    const std::string out = Captured([&] { ok = again.ReadEventData(0, edb); });
    ASSERT_TRUE(ok);
    EXPECT_FALSE(Has(out, "readOrgEvent")) << out;
    ExpectCounts(again, expect, 80, "index found");

    // The same file again adds nothing.
    const std::string warn = Captured([&] { EXPECT_TRUE(again.ReadEventData(0, edb)); });
    EXPECT_TRUE(Has(warn, "is counted already")) << warn;
    ExpectCounts(again, expect, 80, "same file twice");
}

// A module written as two files, the cut inside a frame: every event of both
// files is counted once, the frame over the cut whole (the way one file of
// the same records is counted).
TEST_F(SimpleNodrikTest, FilesOfAModuleAddUpToOneStream) {
    std::map<UInt4, std::vector<Double> > expect;
    const NodrikStream whole = Module(20, &expect);
    const size_t cut = 8 * (whole.Records() / 2 + 3);
    const std::string first = Bench("SYN000002_00_000_000.edb", whole.bytes.substr(0, cut));
    const std::string second = Bench("SYN000002_00_000_001.edb", whole.bytes.substr(cut));

    Simple c;
    Prepare(c);
    bool ok = false;
    Captured([&] { ok = c.ReadEventData(0, first); });
    ASSERT_TRUE(ok);
    Double afterFirst = Total(c);
    EXPECT_GT(afterFirst, 0.0);
    EXPECT_LT(afterFirst, 160.0);
    Captured([&] { ok = c.ReadEventData(0, second); });
    ASSERT_TRUE(ok);
    ExpectCounts(c, expect, 80, "two files");
    EXPECT_EQ(Total(c), 160.0);
    EXPECT_EQ(c._DataFiles.Find("00_000"), (std::vector<std::string>{first, second}));

    // The index of both files is the converter's own: in the user's
    // temporary folder, not under the second file's index name, and gone
    // with the converter.
    const std::vector<std::string> t0 = c._T0DataFiles.Find("00_000");
    ASSERT_EQ(t0.size(), 1u);
    EXPECT_EQ(t0[0].find(user + "/ana/tmp/"), 0u) << t0[0];
    EXPECT_FALSE(std::filesystem::exists(root + "/bench/SYN000002_00_000_001.t0b"));
    struct stat st;
    ASSERT_EQ(stat(t0[0].c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // A third read of the first file changes nothing.
    Captured([&] { EXPECT_TRUE(c.ReadEventData(0, first)); });
    EXPECT_EQ(Total(c), 160.0);
    std::unique_ptr<Simple> gone(new Simple());
    Prepare(*gone);
    Captured([&] {
        gone->ReadEventData(0, first);
        gone->ReadEventData(0, second);
    });
    const std::string made = gone->_T0DataFiles.Find("00_000")[0];
    EXPECT_TRUE(std::filesystem::exists(made));
    EXPECT_NE(made, t0[0]);
    gone.reset();
    EXPECT_FALSE(std::filesystem::exists(made));
    // Other modules keep their counts when one module is read again.
    Simple two;
    Prepare(two, 2);
    std::map<UInt4, std::vector<Double> > expect1;
    const std::string other = Bench("SYN000002_00_001_000.edb", Module(5, &expect1, 1).bytes);
    Captured([&] {
        ASSERT_TRUE(two.ReadEventData(1, other));
        ASSERT_TRUE(two.ReadEventData(0, first));
        ASSERT_TRUE(two.ReadEventData(0, second));
    });
    for (const auto& kv : expect1) expect[kv.first] = kv.second;
    ExpectCounts(two, expect, 160, "two modules");
}

// An index planted in a folder everybody may write to is never read.
TEST_F(SimpleNodrikTest, SharedFoldersGiveNoIndex) {
    const std::string shared = root + "/shared";
    std::filesystem::create_directories(shared);
    ASSERT_EQ(chmod(shared.c_str(), 0777), 0);
    std::map<UInt4, std::vector<Double> > expect;
    const std::string edb = shared + "/bench.edb";
    WriteFile(edb, Module(6, &expect).bytes);
    WriteFile(shared + "/bench.t0b", std::string(64, '\xff'));
    Simple c;
    Prepare(c);
    bool ok = false;
    Captured([&] { ok = c.ReadEventData(0, edb); });
    ASSERT_TRUE(ok);
    ExpectCounts(c, expect, 80, "shared folder");
    EXPECT_EQ(c._T0DataFiles.Find("00_000"), std::vector<std::string>(1, user + "/ana/tmp/bench.t0b"));
}

TEST_F(SimpleNodrikTest, MatrixHoldsTheCountsOfEveryTube) {
    Simple c;
    Prepare(c);
    std::map<UInt4, std::vector<Double> > expect;
    const std::string edb = Bench("m.edb", Module(7, &expect).bytes);
    ElementContainerMatrix ecm;
    Captured([&] {
        ASSERT_TRUE(c.ReadEventData(0, edb));
        ASSERT_TRUE(c.SetElementContainerMatrix(&ecm));
    });
    ASSERT_EQ(ecm.PutSize(), 8u);
    EXPECT_EQ(ecm.PutHeaderPointer()->PutStringVector(VELKARIS_KEY_HEAD_DATAPROCESSED), std::vector<std::string>{"E2H"});
    for (UInt4 d = 0; d < 8; ++d) {
        ElementContainerArray* eca = ecm.PutPointer(d);
        EXPECT_EQ(eca->PutHeaderPointer()->PutInt4(VELKARIS_KEY_HEAD_DETID), static_cast<Int4>(d));
        EXPECT_EQ(eca->PutHeaderPointer()->PutInt4(VELKARIS_KEY_HEAD_MASKED), 0);
        ASSERT_EQ(eca->PutSize(), 10u);
        for (UInt4 j = 0; j < 10; ++j) {
            ElementContainer* ec = eca->PutPointer(j);
            const UInt4 p = d * 10 + j;
            EXPECT_EQ(ec->PutHeaderPointer()->PutInt4(VELKARIS_KEY_HEAD_PIXELID), static_cast<Int4>(p));
            EXPECT_EQ(ec->PutHeaderPointer()->PutInt4(VELKARIS_KEY_HEAD_DETID), static_cast<Int4>(d));
            EXPECT_EQ(ec->PutHeaderPointer()->CheckKey(VELKARIS_KEY_HEAD_PIXELPOSITION), 0);
            const std::vector<Double> want = expect.count(p) ? expect[p] : std::vector<Double>(10, 0.0);
            EXPECT_EQ(ec->PutY(), want) << "pixel " << p;
            EXPECT_EQ(ec->PutX(), Edges(0, 1000, 100)) << "pixel " << p;
            std::vector<Double> err;
            for (Double v : want) err.push_back(std::sqrt(v));
            EXPECT_EQ(ec->PutE(), err) << "pixel " << p;
        }
    }
}

}  // namespace

namespace {

// The fixed self-test: A = 100 puts every event of the streams above at
// position index 0 of its tube (x = 100 R / (R + L) < 10).
TEST_F(SimpleNodrikTest, SelfTestRunsItsStepsInOrder) {
    const std::string edb = Bench("self.edb", Module(9, NULL).bytes);
    Simple c;
    ElementContainerMatrix ecm;
    const std::string out = Captured([&] { c.Test(&ecm, 0, edb); });
    const char* steps[] = {"Test >> SetPsdParam ", "Test >> SetPsdParam fin.", "Test >> SetPsdPH ",
                           "Test >> SetPsdPH fin. ", "Test >> SetHistParam fin. ", "Test >> ReadEventData fin. ",
                           "Test >> SetElementContainerMatrix fin. "};
    size_t at = 0;
    for (const char* s : steps) {
        const size_t next = out.find(std::string("Message : VelkarisEventDataConverterSimpleNodrik::") + s, at);
        ASSERT_NE(next, std::string::npos) << s;
        at = next + 1;
    }
    ASSERT_EQ(ecm.PutSize(), 8u);
    for (UInt4 d = 0; d < 8; ++d) {
        ASSERT_EQ(ecm.PutPointer(d)->PutSize(), 100u);
        std::vector<Double> want(400, 0.0);
        want[1 + d] = 9.0;  // 150 + 100 d us in bins of 100 from 0
        EXPECT_EQ(ecm.PutPointer(d)->PutPointer(0)->PutY(), want) << "tube " << d;
    }
    // A failed step ends the run without a word.
    Simple bad;
    ElementContainerMatrix none;
    const std::string quiet = Captured([&] { bad.Test(&none, 0, root + "/bench/none.edb"); });
    EXPECT_TRUE(Has(quiet, "Test >> SetHistParam fin. "));
    EXPECT_FALSE(Has(quiet, "Test >> ReadEventData fin. "));
    EXPECT_EQ(none.PutSize(), 0u);
}

}  // namespace
