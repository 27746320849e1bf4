/*
 * Exercises a dictionary that turns a conversion type and its parameters into an x axis, and that
 * axis into time-of-flight edges or wavelengths for one pixel. The current type, parameters, L1,
 * positions, time focusing, background region and origin correction persist between calls, so the
 * order of statements within a test matters. Setters prepare this state and PutTofBin reads it;
 * expected values come from literal edges, the unit converter or the static functions of type 20.
 * The last tests compare repeated calls exactly, so that a result kept from an earlier call cannot
 * pass for a current one.
 */
#include "reduction/binning/WiringInfoConversionDictionary.hh"
#include "reduction/environment/tests/VelkarisTestSupport.hh"

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>

using namespace velkaris_test;

namespace {

typedef std::vector<Double> Vec;
typedef std::pair<std::string, std::string> Label;

const std::string kTag = "WiringInfoConversionDictionary::";

// Every test gets a new dictionary, so no state passes from one test to the next. Many tests
// compare whole log lines, which is why the logging state is set before each of them.
class DictionaryTest : public ::testing::Test {
protected:
    void SetUp() override {
        env.Set(VELKARIS_DEFINE_LOG_QUIET, NULL);
        VelkarisCheckLogQuiet();
        VelkarisLoggerOff();
    }
    // Runs f and gives its output as one string per line with the stamp cut off, so expected texts
    // begin at the level, as in "ERROR : ". An empty result means that f logged nothing.
    template <typename F>
    std::vector<std::string> Logged(F f) {
        std::vector<std::string> out;
        for (const std::string& l : Lines(Captured(f))) out.push_back(AfterStamp(l));
        return out;
    }
    // n positions straight along the beam at 2.5 m, 3 m, ...; null where
    // the index is in holes.
    void SetPositions(size_t n, std::vector<size_t> holes = {}) {
        // The vectors are freed when this helper returns, while the tests go on asking for bins,
        // so nothing may depend on these pointers once SetPixelPosition is done.
        std::vector<std::unique_ptr<Vec> > keep;
        std::vector<Vec*> ptrs;
        for (size_t i = 0; i < n; ++i) {
            bool hole = std::find(holes.begin(), holes.end(), i) != holes.end();
            keep.emplace_back(hole ? nullptr : new Vec{0, 0, 2500.0 + 500.0 * i});
            ptrs.push_back(keep.back().get());
        }
        dict.SetPixelPosition(ptrs);
    }
    EnvGuard env;
    WiringInfoConversionDictionary dict;
    VelkarisUnitConverter uc;
};

// Adds step repeatedly and keeps the end when the sum lands on it: 0 to 100 by 10 gives 11 values.
// The step must be positive or the loop does not end. Callers here use whole numbers, which add up
// exactly, so the result can be compared with ==.
Vec Range(Double from, Double to, Double step) {
    Vec v;
    for (Double x = from; x <= to; x += step) v.push_back(x);
    return v;
}

}  // namespace

TEST_F(DictionaryTest, TypesByKeyAndCode) {
    struct Key { const char* key; Int4 code; };
    // Upper and lower case are treated alike, and the empty key gives the same type as "ihw".
    const Key keys[] = {{"TOF", 2},  {"Tf-Rtof", 13}, {"tf-tof", 12}, {"ihw", 28}, {"", 28}, {"d", 25},
                        {"r", 26},   {"hw", 20},      {"LIST", 1},    {"q", 22},   {"lambda", 23}};
    for (const Key& k : keys) EXPECT_EQ(dict.PutConvType(k.key), k.code) << k.key;
    EXPECT_EQ(Logged([&] { EXPECT_EQ(dict.PutConvType("x"), -1); }),
              std::vector<std::string>{"ERROR : " + kTag + "PutConvType >> no KeyCode (x)"});

    // The valid codes are not contiguous: 1 to 3, 12 to 13 and 20 to 28. The refused ones sit just
    // outside and inside the gaps.
    for (Int4 code : {1, 2, 3, 12, 13, 20, 21, 22, 23, 24, 25, 26, 27, 28}) EXPECT_TRUE(dict.isValidConvType(code)) << code;
    for (Int4 code : {0, 4, 11, 19, 29, -1, -100}) EXPECT_FALSE(dict.isValidConvType(code)) << code;

    EXPECT_EQ(dict.PutNumOfParams(20), (std::vector<UInt4>{5, 6, 4}));
    EXPECT_EQ(dict.PutNumOfParams("q"), (std::vector<UInt4>{6, 3}));
    EXPECT_EQ(dict.PutNumOfParams(1), (std::vector<UInt4>{0}));
    EXPECT_EQ(dict.PutKeyCode(21), "energy");
    EXPECT_EQ(dict.PutMemo("rd"), "(delta d)/d const : start_d, end_d, ratio_of_(delta-d/d)");
    EXPECT_TRUE(dict.isReverseXaxis("energy"));
    EXPECT_TRUE(dict.isReverseXaxis(22));
    EXPECT_FALSE(dict.isReverseXaxis(2));
    // Code 5 and key "x" do not exist; the answer is then plain false, the same as for a type that
    // is not reversed.
    EXPECT_FALSE(dict.isReverseXaxis(5));
    EXPECT_FALSE(dict.isReverseXaxis("x"));

    // A failed lookup returns false or an empty value and logs exactly one line, so a caller can
    // tell an unknown type from an empty answer only by the message.
    struct Failure { const char* what; std::function<void()> call; std::string message; };
    const Failure failures[] = {
        {"PutKeyCode", [&] { EXPECT_EQ(dict.PutKeyCode(5), ""); }, "PutKeyCode >> no ConvType (5)"},
        {"CheckParams", [&] { EXPECT_FALSE(dict.CheckParams(30, {})); }, "CheckParams >> no such convtype (30)"},
        {"PutNumOfParams key", [&] { EXPECT_TRUE(dict.PutNumOfParams("zz").empty()); },
         "PutNumOfParams >> no such keycode (zz)"},
        {"PutNumOfParams code", [&] { EXPECT_TRUE(dict.PutNumOfParams(7).empty()); },
         "PutNumOfParams >> no such convtype (7)"},
        {"PutMemo", [&] { EXPECT_EQ(dict.PutMemo("zz"), ""); }, "PutMemo >> no such keycode (zz)"},
    };
    for (const Failure& f : failures)
        EXPECT_EQ(Logged(f.call), std::vector<std::string>{"ERROR : " + kTag + f.message}) << f.what;
}

TEST_F(DictionaryTest, CurrentTypeParametersAndLabels) {
    // Before any SetParams the empty key finds type 28.
    EXPECT_EQ(dict.PutXLabel(), Label("EnergyTransfer", "meV"));
    EXPECT_EQ(Logged([&] { EXPECT_TRUE(dict.PutTofBin(0).empty()); }),
              std::vector<std::string>{"ERROR : " + kTag + "PutTofBin >> At first SetParams must be executed."});

    Vec p{0, 100, 10};
    EXPECT_TRUE(dict.SetParams(2, &p));
    EXPECT_EQ(dict.PutXaxis(), Range(0, 100, 10));
    EXPECT_EQ(dict.PutParams(23), p);  // any defined code gives the current parameters
    EXPECT_TRUE(dict.PutParams(4).empty());
    // A true result from SetParams does not promise an axis: two values where type 2 takes three,
    // or a null list, are accepted and leave the axis empty.
    Vec two{0, 100};
    EXPECT_TRUE(dict.SetParams(2, &two));
    EXPECT_TRUE(dict.PutXaxis().empty());
    EXPECT_TRUE(dict.SetParams(2, NULL));
    EXPECT_TRUE(dict.PutXaxis().empty());

    Vec q{0, 5, 0.5};
    EXPECT_TRUE(dict.SetParams("Q", &q));
    EXPECT_EQ(dict.PutXLabel(), Label("MomentumTransfer", "1/Ang"));
    EXPECT_EQ(dict.PutXLabel(12), Label("TF-TOF", "micro-sec"));
    EXPECT_EQ(dict.PutXLabel(30), Label("Unknown", "Unknown"));
    EXPECT_EQ(dict.PutXLabel(5), Label("Unknown", "Unknown"));
    // For an undefined code only the x label becomes "Unknown"; the intensity and error labels
    // keep usable defaults.
    EXPECT_EQ(dict.PutYLabel(5), Label("Intensity", "counts"));
    EXPECT_EQ(dict.PutELabel(40), Label("Error", "counts"));
    EXPECT_EQ(dict.PutELabel(2), Label("Error", "counts"));

    // A failed SetParams leaves the current type as it was.
    std::vector<std::string> msgs = Logged([&] { EXPECT_FALSE(dict.SetParams("nothing", &p)); });
    EXPECT_EQ(msgs, (std::vector<std::string>{"ERROR : " + kTag + "PutConvType >> no KeyCode (nothing)",
                                              "ERROR : " + kTag + "SetParams( convtype ) >> no such convtype (-1)"}));
    EXPECT_EQ(dict.PutXLabel(), Label("MomentumTransfer", "1/Ang"));
    EXPECT_EQ(dict.PutParams(2), q);
    // Here PutTofBin runs SetParams itself, so the refusal of code 9 is logged first and
    // PutTofBin's own line follows.
    msgs = Logged([&] { EXPECT_TRUE(dict.PutTofBin(0, 9, &p).empty()); });
    EXPECT_EQ(msgs, (std::vector<std::string>{"ERROR : " + kTag + "SetParams( convtype ) >> no such convtype (9)",
                                              "ERROR : " + kTag + "PutTofBin"}));
}

TEST_F(DictionaryTest, BinsWithAndWithoutPositions) {
    dict.SetL1(18000);
    SetPositions(3, {1});
    Vec tof{1000, 20000, 10};
    // Pixel 0 has a position, pixel 1 is a hole and pixel 7 lies past the list. Type 2 edges are
    // the axis itself, so all three give (20000 - 1000) / 10 + 1 = 1901 edges.
    for (UInt4 pixel : {0u, 1u, 7u}) {
        Vec bins = dict.PutTofBin(pixel, 2, &tof);
        ASSERT_EQ(bins.size(), 1901u) << pixel;
        EXPECT_EQ(bins.front(), 1000.0);
        EXPECT_NEAR(bins.back(), 20000.0, 1e-6);
    }
    EXPECT_TRUE(dict.PutLambda(1).empty());
    Vec l = dict.PutLambda(0);
    ASSERT_EQ(l.size(), 1901u);
    // Pixel 0 is 18000 + 2500 mm from the source, so the edge at 1000 microseconds means a speed
    // of 20.5 m / 1000.
    EXPECT_NEAR(l[0], uc.VtoLambda(20.5 / 1000.0), 1e-12);

    // Types that need a position give nothing, and say nothing, without one.
    Vec e{5, 50, 1};
    for (UInt4 pixel : {1u, 9u})
        EXPECT_TRUE(Logged([&] { EXPECT_TRUE(dict.PutTofBin(pixel, 21, &e).empty()); }).empty()) << pixel;
    Vec bins = dict.PutTofBin(2, 21, &e);
    // Energies 5 to 50 are 46 bin centres, so the edges run from 4.5 to 50.5, 47 in all. The axis
    // is reversed: the highest energy arrives first, so bins[0] belongs to 50.5, over 18000 + 3500
    // mm for pixel 2.
    ASSERT_EQ(bins.size(), 47u);
    EXPECT_NEAR(bins[0], uc.LEtoT((18000 + 3500) / 1000.0, 50.5), 1e-9);
    std::vector<std::unique_ptr<Vec> > keep;
    keep.emplace_back(new Vec{0, 2500});  // two values count as none
    dict.SetPixelPosition({keep[0].get()});
    EXPECT_TRUE(dict.PutTofBin(0, 21, &e).empty());

    // hw takes L1 from the dictionary; energy transfer edges grow with hw.
    SetPositions(1);
    Vec hw{100, -10, 40, 1};
    bins = dict.PutTofBin(0, 20, &hw);
    // The 51 centres from -10 to 40 give 52 edges, starting at -10.5. The final energy there is
    // 100 - (-10.5) = 110.5, so the time is 18 m at the speed of 100 meV plus 2.5 m at that of
    // 110.5 meV.
    ASSERT_EQ(bins.size(), 52u);
    EXPECT_NEAR(bins[0], 18.0 / uc.EtoV(100) + 2.5 / uc.EtoV(110.5), 1e-9);
}

TEST_F(DictionaryTest, TimeFocusing) {
    Vec p{20, 100, 10};
    EXPECT_EQ(Logged([&] { EXPECT_TRUE(dict.PutTofBin(0, 12, &p).empty()); }),
              std::vector<std::string>{"ERROR : " + kTag + "PutTofBin >> SetTimeFocusingParam  must be executed."});
    // A focusing entry holds an offset and a factor, and an edge becomes (x - offset) / factor:
    // (20 - 10) / 2 = 5 up to (100 - 10) / 2 = 45. A list of one entry serves every pixel.
    std::vector<Vec> one{{10, 2}};
    dict.SetTimeFocusingParam(&one);
    for (UInt4 pixel : {0u, 57u, 99u}) EXPECT_EQ(dict.PutTofBin(pixel, 12, &p), Vec({5, 10, 15, 20, 25, 30, 35, 40, 45}));

    // With more than one entry the pixel number picks its own: pixel 2 gives (20 - 0) / 4 = 5, and
    // pixel 5, past the end, is an error.
    std::vector<Vec> three{{10, 2}, {0, 1}, {0, 4}};
    dict.SetTimeFocusingParam(&three);
    EXPECT_EQ(dict.PutTofBin(2, 12, &p).front(), 5.0);
    EXPECT_EQ(Logged([&] { EXPECT_TRUE(dict.PutTofBin(5, 12, &p).empty()); }),
              std::vector<std::string>{"ERROR : " + kTag + "PutTofBin >> Correct SetTimeFocusingParam  must be executed."});
    // A factor of 0 gives no bins, never infinite ones.
    std::vector<Vec> zero{{10, 0}};
    dict.SetTimeFocusingParam(&zero);
    EXPECT_EQ(Logged([&] { EXPECT_TRUE(dict.PutTofBin(0, 12, &p).empty()); }),
              std::vector<std::string>{"ERROR : " + kTag + "PutTofBinConvType012Type013 >> Parameters are invalid."});
    dict.SetTimeFocusingParam(NULL);
    EXPECT_TRUE(dict.PutTimeFocusingParams().empty());
}

TEST_F(DictionaryTest, BackGroundRegionAmongTheBins) {
    SetPositions(3);
    Vec tof{1000, 20000, 1000};
    const Vec edges = Range(1000, 20000, 1000);
    struct Case { const char* what; Double t0, t1; Vec head, tail; Double code; };
    // The code tells where the region lies against the edges 1000 to 20000. Only an end that falls
    // outside them is added as a new edge: 500 to 2000 adds 500 alone, and 5000 to 6000 adds
    // nothing. Ends given backwards are put in order first.
    const Case cases[] = {
        {"before", 100, 900, {100, 900}, {}, 1},
        {"after", 30000, 31000, {}, {30000, 31000}, 2},
        {"over the first edge", 500, 2000, {500}, {}, 3},
        {"over the last edge", 19000, 25000, {}, {25000}, 4},
        {"inside", 5000, 6000, {}, {}, 5},
        {"given backwards", 900, 100, {100, 900}, {}, 1},
    };
    for (const Case& c : cases) {
        std::vector<std::string> msgs = Logged([&] { dict.SetTimeDependBackGroundRegion(c.t0, c.t1); });
        ASSERT_EQ(msgs.size(), 2u) << c.what;
        EXPECT_EQ(msgs[1], "Message : " + kTag + "SetTimeDependBackGGroundRegion size=3") << c.what;
        Vec expected = c.head;
        expected.insert(expected.end(), edges.begin(), edges.end());
        expected.insert(expected.end(), c.tail.begin(), c.tail.end());
        // Asking for bins is what places the region. Only pixel 1 is asked for, so its entry gets
        // the code and the ordered ends while the entry of pixel 0 keeps code 0.
        EXPECT_EQ(dict.PutTofBin(1, 2, &tof), expected) << c.what;
        ASSERT_EQ(dict.TimeDependBackGroundRegion->size(), 3u);
        EXPECT_EQ(*(*dict.TimeDependBackGroundRegion)[1], (Vec{c.code, std::min(c.t0, c.t1), std::max(c.t0, c.t1)}))
            << c.what;
        EXPECT_EQ((*(*dict.TimeDependBackGroundRegion)[0])[0], 0.0) << c.what;  // not placed yet
    }
    EXPECT_EQ(Logged([&] { dict.SetTimeDependBackGroundRegion(900, 100); })[0],
              "Message : " + kTag + "SetTimeDependBackGGroundRegion tof0,tof1=100.000000,900.000000");
    // Both ends 0, or a negative start, switch the region off: the list goes back to null and the
    // plain edges return. The region set just before shows that it is removed, not merely never
    // set.
    for (std::pair<Double, Double> off : {std::make_pair(0.0, 0.0), std::make_pair(-1.0, 5.0)}) {
        Captured([&] {
            dict.SetTimeDependBackGroundRegion(100, 900);
            dict.SetTimeDependBackGroundRegion(off.first, off.second);
        });
        EXPECT_EQ(dict.TimeDependBackGroundRegion, nullptr);
        EXPECT_EQ(dict.PutTofBin(1, 2, &tof), edges);
    }
}

TEST_F(DictionaryTest, BackGroundRegionReachesPixelsBeyondTheList) {
    // No positions at all: the region still serves every pixel asked for.
    Vec tof{1000, 20000, 1000};
    Captured([&] { dict.SetTimeDependBackGroundRegion(100, 900); });
    ASSERT_EQ(dict.TimeDependBackGroundRegion->size(), 1u);
    // The order matters: pixel 7 makes the list grow from 1 to 8 entries, and pixel 3 then falls
    // among the entries made on the way. Those not asked for, such as 5, exist with code 0.
    for (UInt4 pixel : {0u, 7u, 3u}) EXPECT_EQ(dict.PutTofBin(pixel, 2, &tof).front(), 100.0) << pixel;
    ASSERT_EQ(dict.TimeDependBackGroundRegion->size(), 8u);
    for (Vec* e : *dict.TimeDependBackGroundRegion) ASSERT_NE(e, nullptr);
    EXPECT_EQ(*(*dict.TimeDependBackGroundRegion)[7], (Vec{1, 100, 900}));
    EXPECT_EQ((*(*dict.TimeDependBackGroundRegion)[5])[0], 0.0);

    // A region set before the positions is spread over them.
    WiringInfoConversionDictionary d2;
    Captured([&] { d2.SetTimeDependBackGroundRegion(30000, 31000); });
    std::vector<std::unique_ptr<Vec> > keep;
    for (int i = 0; i < 4; ++i) keep.emplace_back(new Vec{0, 0, 2500});
    d2.SetPixelPosition({keep[0].get(), keep[1].get(), keep[2].get(), keep[3].get()});
    EXPECT_EQ(d2.PutTofBin(2, 2, &tof).back(), 31000.0);
    EXPECT_EQ(d2.TimeDependBackGroundRegion->size(), 4u);
    // Positions more than the region list after a fresh SetPixelPosition.
    EXPECT_EQ(d2.PutTofBin(9, 2, &tof).back(), 31000.0);
}

TEST_F(DictionaryTest, OriginCorrection) {
    dict.SetL1(18000);
    SetPositions(2, {1});
    Vec tof{1000, 20000, 1000};
    const Vec edges = Range(1000, 20000, 1000);

    // A refused type must not count as a correction, or the edges below would already go through
    // the wavelength step.
    EXPECT_FALSE(dict.SetTofShift(2));
    EXPECT_FALSE(dict.isTofOriginCorrectionSet());
    EXPECT_EQ(dict.PutTofBin(0, 2, &tof), edges);

    // Type 0 with no table: zero shifts, edges unchanged; a pixel without
    // position has no wavelengths and so no bins.
    ASSERT_TRUE(dict.SetTofShift(0));
    EXPECT_EQ(dict.PutTofBin(0, 2, &tof), edges);
    EXPECT_TRUE(dict.PutTofBin(1, 2, &tof).empty());

    ASSERT_TRUE(dict.SetTofShift(1, {1, 1, 0, 1, 0}));
    Vec bins = dict.PutTofBin(0, 2, &tof);
    ASSERT_EQ(bins.size(), edges.size());
    const Double lambda0 = uc.VtoLambda(20.5 / 1000.0);
    // The first edge, 1000 microseconds over 20.5 m, gives lambda0, and these parameters make the
    // shift 1 / (1 + exp(-lambda0)), which is added to the edge.
    EXPECT_NEAR(bins[0], 1000.0 + 1.0 / (1.0 + std::exp(-lambda0)), 1e-9);
    // The background region is not placed while a correction is set.
    Captured([&] { dict.SetTimeDependBackGroundRegion(100, 900); });
    EXPECT_EQ(dict.PutTofBin(0, 2, &tof).size(), edges.size());

    ASSERT_TRUE(dict.SetTofShift(1));
    // New positions drop the origin correction, so SetTofShift has to be called again after
    // SetPixelPosition.
    SetPositions(2);
    EXPECT_FALSE(dict.isTofOriginCorrectionSet());
}

TEST_F(DictionaryTest, FrameBoundaries) {
    EXPECT_EQ(Logged([&] { EXPECT_FALSE(dict.SetFrameBoundaryInfoList(1, 10000, "tof")); }),
              std::vector<std::string>{"ERROR : " + kTag + "SetFrameBoundaryInfoList >> Not yet SetPixelPosition."});
    SetPositions(3);
    // Frame number 0 succeeds but leaves the list empty, so a reader must not expect one entry per
    // pixel after a true result.
    EXPECT_TRUE(dict.SetFrameBoundaryInfoList(0, 10000, "tof"));
    EXPECT_TRUE(dict.FrameBoundaryInfoList.empty());

    struct Case { UInt4 frameNo; Double value; const char* type; UInt4 frameCase; Double time; };
    // Up to 40000 the time is kept and the frame number sets the case: 1 and 2 give 2, 3 gives 3,
    // 4 gives 0. In frame 1 a larger value loses 40000 and takes case 3, so 50000 becomes 10000
    // and 80000 becomes 40000. Past 80000 or below 0 both numbers are 0. An empty type is read as
    // "tof".
    const Case cases[] = {{1, 10000, "tof", 2, 10000}, {2, 10000, "", 2, 10000},  {3, 10000, "TOF", 3, 10000},
                          {4, 10000, "tof", 0, 10000}, {1, 50000, "tof", 3, 10000}, {1, 80000, "Tof", 3, 40000},
                          {1, 90000, "tof", 0, 0},     {1, -5, "tof", 0, 0}};
    for (const Case& c : cases) {
        ASSERT_TRUE(dict.SetFrameBoundaryInfoList(c.frameNo, c.value, c.type)) << c.value;
        ASSERT_EQ(dict.FrameBoundaryInfoList.size(), 3u);
        for (std::pair<UInt4, Double>* e : dict.FrameBoundaryInfoList) {
            EXPECT_EQ(e->first, c.frameCase) << c.frameNo << " " << c.value;
            EXPECT_EQ(e->second, c.time) << c.frameNo << " " << c.value;
        }
    }
    // A time boundary was accepted above without L1, but a wavelength needs the flight path to
    // become a time.
    EXPECT_EQ(Logged([&] { EXPECT_FALSE(dict.SetFrameBoundaryInfoList(1, 2.0, "lambda")); }),
              std::vector<std::string>{"ERROR : " + kTag + "SetFrameBoundaryInfoList >> Not yet SetL1."});
    dict.SetL1(18000);
    EXPECT_EQ(Logged([&] { EXPECT_FALSE(dict.SetFrameBoundaryInfoList(1, 2.0, "time")); }),
              std::vector<std::string>{"ERROR : " + kTag + "SetFrameBoundaryInfoList >> Type is invalid."});

    // Wavelength, energy and incident energy through each pixel's path.
    ASSERT_TRUE(dict.SetFrameBoundaryInfoList(1, 2.0, "lambda"));
    // The time is wavelength times path over the wavelength of 1 m in 1 microsecond; for pixel 0
    // the path is 18 + 2.5 m.
    EXPECT_NEAR(dict.FrameBoundaryInfoList[0]->second, 2.0 * 20.5 / uc.TLtoLambda(1, 1), 1e-9);
    ASSERT_TRUE(dict.SetFrameBoundaryInfoList(1, 10.0, "Energy"));
    EXPECT_NEAR(dict.FrameBoundaryInfoList[1]->second, uc.LEtoT(21.0, 10.0), 1e-9);
    ASSERT_TRUE(dict.SetFrameBoundaryInfoList(1, 10.0, "ei"));
    // An incident energy counts the way to the sample only, so pixel 2 uses 18 m and not 21.5 m.
    EXPECT_NEAR(dict.FrameBoundaryInfoList[2]->second, uc.LEtoT(18.0, 10.0), 1e-9);

    SetPositions(3, {2});
    EXPECT_EQ(Logged([&] { EXPECT_FALSE(dict.SetFrameBoundaryInfoList(1, 2.0, "lambda")); }),
              std::vector<std::string>{"ERROR : " + kTag + "SetFrameBoundaryInfoList >> Invalid PixelPosition."});
    // The failure comes when pixel 2 is reached, so the list keeps its full size with the earlier
    // entries filled and a null for that pixel. Check for null before reading entries after a
    // false result.
    ASSERT_EQ(dict.FrameBoundaryInfoList.size(), 3u);
    EXPECT_NE(dict.FrameBoundaryInfoList[1], nullptr);
    EXPECT_EQ(dict.FrameBoundaryInfoList[2], nullptr);
}

TEST_F(DictionaryTest, SampleOffsetIsTakenOnce) {
    dict.SetL1(18000);
    SetPositions(2);
    dict.SetSamplePosition(0, 0, 500);
    Vec tof{1000, 2000, 1000};
    dict.SetParams(2, &tof);
    const Vec before = dict.PutLambda(0);

    ASSERT_TRUE(dict.SetFrameBoundaryInfoList(1, 10.0, "energy"));
    const Double first = dict.FrameBoundaryInfoList[0]->second;
    // The sample moved 500 mm along the beam, so pixel 0 goes from 2500 to 2000 mm and the whole
    // path from 20.5 to 20 m.
    EXPECT_NEAR(first, uc.LEtoT((18000 + 2000) / 1000.0, 10.0), 1e-9);
    const Vec after = dict.PutLambda(0);
    EXPECT_NEAR(after[0], uc.VtoLambda(20.0 / 1000.0), 1e-12);  // bins use the offset
    EXPECT_NE(after, before);

    // The first call has already changed the stored positions. If a second one took the offset
    // again, pixel 0 would end at 1500 mm and both the boundary and the wavelengths would move.
    ASSERT_TRUE(dict.SetFrameBoundaryInfoList(1, 10.0, "energy"));
    EXPECT_EQ(dict.FrameBoundaryInfoList[0]->second, first);
    EXPECT_EQ(dict.PutLambda(0), after);
    EXPECT_EQ((*dict.PutPixelPositions()[0])[2], 2000.0);
}

TEST_F(DictionaryTest, EnergyTransferBinsMatchTheTypeFunctionAsTheyChange) {
    dict.SetL1(18000);
    SetPositions(2);
    Vec P{0, 0, 3000};
    // Builds the reference from the static functions of type 20, which hold no dictionary state.
    // L1 goes in as the one pixel parameter, and with a correction the shift at each edge's
    // wavelength is added to that edge.
    auto expected = [&](Vec params, VelkarisTofOriginCorrection* shift) {
        Vec axis = WiringInfoConversionDictionary::PutXaxisConvType020(params, 0.0);
        Vec q{18000};
        Vec t = WiringInfoConversionDictionary::PutTofBinConvType020(&axis, &params, &P, &q, &uc);
        if (shift != NULL) {
            Vec l = WiringInfoConversionDictionary::PutLambdaConvType020(&axis, &params, &P, &q, &uc);
            Vec s = shift->TofOriginShiftByLambda(l);
            for (size_t i = 0; i < t.size(); ++i) t[i] += s[i];
        }
        return t;
    };
    // Parameters that change Ei (or L1) but not the number of edges.
    const std::vector<Vec> patterns = {{100, -10, 40, 1}, {120, -10, 40, 1}, {120, -10, 40, 1, 17000, 0}, {100, -10, 40, 1}};
    for (const Vec& p : patterns) {
        Vec params = p;
        EXPECT_EQ(dict.PutTofBin(1, 20, &params), expected(p, NULL)) << p[0];
    }
    VelkarisTofOriginCorrection builtIn, given;
    builtIn.SetTofOriginCorrectionType(1);
    given.SetTofOriginCorrectionType(1, {1, 1, 0, 1, 0});
    // The same patterns were just served without a correction, so this also shows that setting one
    // takes effect on parameters already seen.
    ASSERT_TRUE(dict.SetTofShift(1));
    for (const Vec& p : patterns) {
        Vec params = p;
        EXPECT_EQ(dict.PutTofBin(1, 20, &params), expected(p, &builtIn)) << p[0];
    }
    ASSERT_TRUE(dict.SetTofShift(1, {1, 1, 0, 1, 0}));
    Vec params = patterns[0];
    EXPECT_EQ(dict.PutTofBin(1, 20, &params), expected(params, &given));
    SetPositions(2);
    EXPECT_EQ(dict.PutTofBin(1, 20, &params), expected(params, NULL));
    EXPECT_TRUE(dict.PutTofBin(7, 20, &params).empty());  // no position
}

// The energy-transfer edges skip the per-edge division; every bit must still
// be the division's, over many flight paths (the sample itself included) and
// axes whose speeds span from near Ei to far from it.
TEST_F(DictionaryTest, EnergyTransferBinsAreTheDivisionsBitForBit) {
    dict.SetL1(18000);
    std::vector<std::unique_ptr<Vec> > keep;
    std::vector<Vec*> ptrs;
    // The fixed seed makes every run use the same positions. The shift by 11 leaves 53 bits, which
    // a Double holds exactly, and dividing by 2 to the 53rd gives a number from 0 up to but not
    // including 1.
    uint64_t s = 12345;
    auto next = [&s] {
        s = s * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<Double>(s >> 11) / 9007199254740992.0;
    };
    keep.emplace_back(new Vec{0, 0, 0});
    for (int i = 0; i < 3000; ++i)
        keep.emplace_back(new Vec{(next() - 0.5) * 1e4, (next() - 0.5) * 1e4, next() * 3e4 * next()});
    for (auto& k : keep) ptrs.push_back(k.get());
    dict.SetPixelPosition(ptrs);
    // The final energy is the first value minus the transfer: about 60 to 110 in the first
    // pattern, 0.2 to 5.7 in the second and 10 to 1500 in the third.
    const std::vector<Vec> patterns = {{100, -10, 40, 0.5}, {3.2, -2.5, 3.0, 0.0137}, {800, -700, 790, 3.7}};
    for (const Vec& p : patterns) {
        Vec params = p;
        Vec axis = WiringInfoConversionDictionary::PutXaxisConvType020(params, 0.0);
        ASSERT_FALSE(axis.empty()) << p[0];
        Vec q{18000};
        size_t differ = 0;
        for (size_t i = 0; i < ptrs.size(); ++i) {
            Vec want = WiringInfoConversionDictionary::PutTofBinConvType020(&axis, &params, ptrs[i], &q, &uc);
            // Vectors are compared exactly, with no tolerance. Mismatches are counted, so a broken
            // shortcut gives one failure per pattern instead of one for each of 3001 pixels.
            if (dict.PutTofBin(static_cast<UInt4>(i), 20, &params) != want) ++differ;
        }
        EXPECT_EQ(differ, 0u) << p[0];
    }
}

// PutTofBin with a type and parameters skips SetParams while both stay the
// same; every answer must still be what SetParams then PutTofBin(pixel)
// give, bit for bit, as the parameters change in place, the type changes
// under the same values, the state changes between calls, or the
// parameters are refused.
TEST_F(DictionaryTest, RepeatedTypeAndParametersGiveWhatSetParamsGives) {
    // The second dictionary takes the plain route, SetParams then PutTofBin(pixel). It is
    // comparable only while both hold the same state, so every change of state must go through
    // both.
    WiringInfoConversionDictionary ref;
    auto both = [&](const std::function<void(WiringInfoConversionDictionary&)>& f) {
        f(dict);
        f(ref);
    };
    auto place = [](WiringInfoConversionDictionary& d) {
        std::vector<std::unique_ptr<Vec> > keep;
        std::vector<Vec*> ptrs;
        for (Double z : {2500.0, 3000.0, 4000.0}) keep.emplace_back(new Vec{300, -200, z});
        for (auto& k : keep) ptrs.push_back(k.get());
        d.SetL1(18000);
        d.SetPixelPosition(ptrs);
    };
    // Comparing bit patterns is stricter than ==: it tells -0.0 from 0.0, and it lets two equal
    // NaN values match, which == never does.
    auto bits = [](const Vec& v) {
        std::vector<uint64_t> b(v.size());
        if (!v.empty()) std::memcpy(b.data(), v.data(), v.size() * sizeof(Double));
        return b;
    };
    Vec params;  // one list, changed in place as a decoder's pattern may be
    int step = 0;
    // When the reference refuses the type, want stays empty, so the shortcut must give no bins
    // either. The step number in the failure text tells which of the many calls went wrong.
    auto same = [&](Int4 code, UInt4 pixel, bool nullParams = false) {
        ++step;
        Vec* p = nullParams ? NULL : &params;
        Vec got = dict.PutTofBin(pixel, code, p);
        Vec want;
        if (ref.SetParams(code, p)) want = ref.PutTofBin(pixel);
        EXPECT_EQ(bits(got), bits(want)) << "step " << step << " type " << code;
        return got;
    };
    both(place);
    params = {1000, 2000, 0.5};
    EXPECT_EQ(same(2, 0).size(), 2001u);
    same(2, 1);
    // The address of the list stays the same while its content changes, so a pointer comparison
    // would wrongly give the old 2001 edges; the new step makes 1000 / 0.25 + 1 = 4001.
    params[2] = 0.25;  // same list, new step
    EXPECT_EQ(same(2, 1).size(), 4001u);
    same(3, 1);  // same values, another type
    same(2, 2);
    params = {-0.0, 100, 10};  // a start SetParams finds equal to 0
    same(2, 0);
    params = {0.0, 100, 10};
    same(2, 0);
    params = {100, -10, 40, 0.5};
    same(20, 2);
    same(20, 1);
    // Another SetParams comes between two equal calls, so the current parameters are no longer
    // those of the last PutTofBin and must be set again.
    both([](WiringInfoConversionDictionary& d) {
        Vec other{50, -5, 20, 0.25};
        d.SetParams("hw", &other);
    });
    same(20, 1);
    // The four parameters carry no L1, so the edges change although type and parameters do not.
    both([](WiringInfoConversionDictionary& d) { d.SetL1(17000); });
    same(20, 1);
    both([](WiringInfoConversionDictionary& d) { d.SetTofShift(1); });
    same(20, 0);
    params = {1000, 2000, 0.5};
    same(2, 0);
    both([](WiringInfoConversionDictionary& d) { d.SetTimeDependBackGroundRegion(100, 200); });
    same(2, 0);
    both(place);  // positions again: no origin correction, region kept
    // The correction is gone and the region is placed again: its ends, 100 and 200, both lie
    // before 1000 and add two edges to the 2001. After Initialize the region is gone as well.
    EXPECT_EQ(same(2, 0).size(), 2003u);
    both([](WiringInfoConversionDictionary& d) { d.Initialize(); });
    both(place);
    EXPECT_EQ(same(2, 0).size(), 2001u);
    params = {10, 100, 5};
    same(21, 1);
    same(21, 2);
    params = {1, 5, 2, 9};  // a list is its own axis, NaN or not
    EXPECT_EQ(same(1, 0).size(), 4u);
    // NaN is unequal to itself, so a comparison of parameters by value never finds this list
    // unchanged; the answers must agree either way.
    params[1] = std::nan("");
    same(1, 0);
    same(1, 1);
    same(2, 0, true);
    same(5, 0);
    // Refused parameters stay refused, with their message, call after call.
    params = {1000, std::nan(""), 100};
    same(2, 0);
    // The call is repeated because a refusal must not be remembered as parameters already set: the
    // second call has to log the same two lines, the axis message first.
    for (int i = 0; i < 2; ++i) {
        std::vector<std::string> lines = Logged([&] { EXPECT_TRUE(dict.PutTofBin(0, 2, &params).empty()); });
        ASSERT_EQ(lines.size(), 2u) << i;
        EXPECT_NE(lines[0].find("PutXaxisConvType002 >> parameter is invalid."), std::string::npos) << lines[0];
    }
}
