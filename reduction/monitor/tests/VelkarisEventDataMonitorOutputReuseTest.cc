// Output into the matrix of the last output rewrites its counts in place;
// whatever it gives must equal a plain fill of the same histograms into a
// new matrix, and a change of what the layout is made of builds it anew.
#include "core/ElementContainerArray.hh"
#include "reduction/monitor/VelkarisEventDataMonitorNodrik.hh"
#include "reduction/monitor/tests/MonitorTestSupport.hh"

#include <cstring>
#include <memory>

using namespace velkaris_monitor_test;

namespace {

bool Has(const std::string& out, const std::string& text) { return out.find(text) != std::string::npos; }

bool SameBits(const std::vector<Double>& a, const std::vector<Double>& b) {
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(Double)) == 0);
}

// Every header, unit, key and value.
void ExpectSame(ElementContainerMatrix& a, ElementContainerMatrix& b) {
    EXPECT_EQ(a.PutHeaderPointer()->DumpToString(), b.PutHeaderPointer()->DumpToString());
    ASSERT_EQ(a.PutSize(), b.PutSize());
    for (UInt4 i = 0; i < a.PutSize(); ++i) {
        ElementContainerArray* x = a.PutPointer(i);
        ElementContainerArray* y = b.PutPointer(i);
        ASSERT_TRUE(x != NULL && y != NULL);
        EXPECT_EQ(x->PutHeaderPointer()->DumpToString(), y->PutHeaderPointer()->DumpToString()) << i;
        ASSERT_EQ(x->PutSize(), y->PutSize()) << i;
        for (UInt4 j = 0; j < x->PutSize(); ++j) {
            ElementContainer* p = x->PutPointer(j);
            ElementContainer* q = y->PutPointer(j);
            ASSERT_TRUE(p != NULL && q != NULL);
            SCOPED_TRACE(std::to_string(i) + "," + std::to_string(j));
            EXPECT_EQ(p->PutHeaderPointer()->DumpToString(), q->PutHeaderPointer()->DumpToString());
            EXPECT_EQ(p->PutUnitHeaderPointer()->DumpToString(), q->PutUnitHeaderPointer()->DumpToString());
            EXPECT_EQ(p->PutXKey(), q->PutXKey());
            EXPECT_EQ(p->PutYKey(), q->PutYKey());
            EXPECT_EQ(p->PutEKey(), q->PutEKey());
            ASSERT_EQ(p->PutKeys(), q->PutKeys());
            for (const std::string& k : p->PutKeys()) EXPECT_TRUE(SameBits(p->Put(k), q->Put(k))) << k;
        }
    }
}

class MonitorOutputReuse : public MonitorFilesTest {
protected:
    void SetUp() override {
        MonitorFilesTest::SetUp();
        stream = ModuleStream(0, 2, 60, 25, 4);
        index = IndexOf(root, stream);
        edb = root + "/m.edb";
        t0b = root + "/m.t0b";
        Restart();
    }
    // A new converter, reading the run from its start.
    void Restart() {
        out = Captured([&] {
            m.ClearDataFileSets();
            m.ParameterSet(wiring, detector, "", 2);
            m.AddDataFiles(t0b, edb, 0);
        });
        ASSERT_TRUE(m.isGoodStatus) << out;
    }
    // The run on disk up to a fraction of its events and index, counted.
    void Grow(double events, double records) {
        WriteFile(edb, stream.substr(0, static_cast<size_t>(stream.size() / 8 * events) * 8));
        WriteFile(t0b, index.substr(0, static_cast<size_t>(index.size() / 8 * records) * 8));
        out = Captured([&] { m.Increment(0u); });
    }
    void Output(ElementContainerMatrix* ecm) {
        out = Captured([&] { m.Output(ecm); });
        ASSERT_TRUE(m.isGoodStatus) << out;
    }
    // The plain fill of the converter's histograms into a new matrix, with
    // the monitor's own keys.
    void Plain(ElementContainerMatrix* ecm) {
        Int4 r = -1;
        out = Captured([&] { r = m.PutEventDataConverter()->SetElementContainerMatrix(ecm, 1); });
        ASSERT_EQ(r, 0) << out;
        m.SetMeasTimeSliced(ecm->PutHeaderPointer());
        m.SetKickers(ecm->PutHeaderPointer(), 1);
    }
    Double Total(ElementContainerMatrix& ecm) {
        Double s = 0.0;
        for (UInt4 i = 0; i < ecm.PutSize(); ++i)
            for (UInt4 j = 0; j < ecm(i)->PutSize(); ++j)
                for (Double v : ecm(i, j)->PutY()) s += v;
        return s;
    }
    VelkarisEventDataMonitorNodrik m;
    std::string stream, index, edb, t0b, out;
};

TEST_F(MonitorOutputReuse, KeptMatrixIsRefreshedInPlaceAndEqualsAPlainFill) {
    ElementContainerMatrix kept;
    // A key of the caller's own stays, as in a first fill.
    kept.PutHeaderPointer()->Add("Comment", std::string("live"));
    const std::vector<std::pair<double, double> > steps = {{0.2, 0.3}, {0.5, 0.45}, {0.8, 0.9}, {1.0, 1.0}};
    ElementContainerArray* array = NULL;
    ElementContainer* container = NULL;
    Double last = -1.0;
    for (size_t s = 0; s < steps.size(); ++s) {
        SCOPED_TRACE("step " + std::to_string(s));
        Grow(steps[s].first, steps[s].second);
        ASSERT_TRUE(m.isGoodStatus) << out;
        Output(&kept);
        // No key written twice into the kept header.
        EXPECT_FALSE(Has(out, "has been registered")) << out;
        if (s == 0) {
            array = kept.PutPointer(1);
            container = kept(0, 3);
        }
        EXPECT_EQ(kept.PutPointer(1), array);
        EXPECT_EQ(kept(0, 3), container);
        ElementContainerMatrix fresh;
        fresh.PutHeaderPointer()->Add("Comment", std::string("live"));
        Plain(&fresh);
        if (s > 0) {
            // Refreshed, not rebuilt: the caller's mark is still there.
            ASSERT_EQ(kept(0, 3)->PutHeaderPointer()->PutInt4("Mark"), 1);
            fresh(0, 3)->AddToHeader("Mark", 1);
        }
        ExpectSame(kept, fresh);
        if (s == 0) kept(0, 3)->AddToHeader("Mark", 1);
        const Double total = Total(kept);
        EXPECT_GT(total, last);
        last = total;
    }
    EXPECT_GT(last, 500.0);
    // Clear, then Output: zero counts on the same bins, still in place.
    m.Clear();
    Output(&kept);
    EXPECT_EQ(kept(0, 3)->PutHeaderPointer()->CheckKey("Mark"), 1u);
    EXPECT_EQ(Total(kept), 0.0);
    EXPECT_EQ(kept(2, 1)->PutY(), std::vector<Double>(40, 0.0));
    EXPECT_EQ(kept(2, 1)->PutHeaderPointer()->PutDouble("TotalCounts"), 0.0);
    ElementContainerMatrix fresh;
    fresh.PutHeaderPointer()->Add("Comment", std::string("live"));
    Plain(&fresh);
    fresh(0, 3)->AddToHeader("Mark", 1);
    ExpectSame(kept, fresh);
}

TEST_F(MonitorOutputReuse, ChangedLayoutOrMatrixIsBuiltAnew) {
    const std::string wiring20 = root + "/wiring20.xml";
    WriteFile(wiring20, Wiring(false, 20));
    struct Case {
        const char* name;
        std::function<void(ElementContainerMatrix&)> change;
        size_t bins;
        const char* label;
    };
    const std::vector<Case> cases = {
        {"x axis changed by the caller", [](ElementContainerMatrix& k) { (*k(1, 2)->PutP(k(1, 2)->PutXKey()))[3] += 1.0; }, 40,
         "Run999999(1,2)"},
        {"container replaced by the caller",
         [](ElementContainerMatrix& k) {
             // Set hands the old container back to the caller.
             std::unique_ptr<ElementContainer> old(k(2, 0));
             k.PutPointer(2)->Set(0, new ElementContainer());
         },
         40, "Run999999(1,2)"},
        {"detector masked",
         [this](ElementContainerMatrix&) { m.PutEventDataConverter()->_MaskedDetIds.assign(3, false);
                                           m.PutEventDataConverter()->_MaskedDetIds[1] = true; },
         40, "Run999999(1,2)"},
        {"binning of the wiring changed",
         [&](ElementContainerMatrix&) {
             out = Captured([&] {
                 ASSERT_TRUE(m.PutEventDataConverter()->LoadParamFiles(wiring20, detector));
                 m.PutEventDataConverter()->SetHistAllocation(2);
             });
         },
         20, "Run999999(1,2)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Grow(0.5, 0.5);
        ElementContainerMatrix kept;
        Output(&kept);
        Output(&kept);
        // A refresh keeps what the caller added to a container; a new
        // container (its address may well be the old one's) has none of it.
        kept(0, 0)->AddToHeader("Mark", 1);
        Output(&kept);
        ASSERT_EQ(kept(0, 0)->PutHeaderPointer()->CheckKey("Mark"), 1u);
        c.change(kept);
        Output(&kept);
        EXPECT_EQ(kept(0, 0)->PutHeaderPointer()->CheckKey("Mark"), 0u);
        EXPECT_EQ(kept(0, 0)->PutY().size(), c.bins);
        EXPECT_EQ(kept(1, 2)->PutHeaderPointer()->PutString("Label"), c.label);
        ElementContainerMatrix fresh;
        Plain(&fresh);
        // A container the caller replaced is no matrix this output filled:
        // its header keeps what it had.
        if (std::string(c.name) == "container replaced by the caller") {
            for (UInt4 i = 0; i < fresh.PutSize(); ++i)
                for (UInt4 j = 0; j < fresh(i)->PutSize(); ++j) EXPECT_EQ(kept(i, j)->PutY(), fresh(i, j)->PutY());
        } else {
            ExpectSame(kept, fresh);
        }
        // And the rebuilt matrix is kept again.
        kept(0, 0)->AddToHeader("Mark", 1);
        Output(&kept);
        EXPECT_EQ(kept(0, 0)->PutHeaderPointer()->CheckKey("Mark"), 1u);
        Restart();
    }
}

TEST_F(MonitorOutputReuse, RunNumberOfTheLabelsAndAnotherMatrixInBetween) {
    Grow(0.6, 0.6);
    ElementContainerMatrix kept, other;
    Output(&kept);
    kept(0, 0)->AddToHeader("Mark", 1);
    VelkarisEventDataConverterNodrik* c = m.PutEventDataConverter();
    out = Captured([&] { ASSERT_EQ(c->SetElementContainerMatrixForPseudOnLineMon(&kept, 1, 77), 0); });
    EXPECT_EQ(kept(0, 0)->PutHeaderPointer()->CheckKey("Mark"), 0u);
    EXPECT_EQ(kept(0, 1)->PutHeaderPointer()->PutString("Label"), "Run77(0,1)");
    ElementContainerMatrix fresh;
    out = Captured([&] { ASSERT_EQ(c->SetElementContainerMatrix(&fresh, 1), 0); });
    ExpectSame(kept, fresh);

    // Another matrix filled in between: each new one is filled whole.
    Output(&kept);
    Output(&other);
    ElementContainerMatrix plain;
    Plain(&plain);
    ExpectSame(other, plain);
    EXPECT_EQ(Total(other), Total(kept));
    EXPECT_GT(Total(other), 100.0);
}

TEST_F(MonitorOutputReuse, MaskedBinsAndBackGroundRegionRefreshAsAPlainFill) {
    // The read-out of pixels with an error mask or a background region goes
    // the converter's long way, the others' the short one: both must equal
    // a plain fill. Pixels 4-11 have the mask; the region is everybody's.
    const std::string base = Wiring(false);
    auto withMask = [](std::string w) {
        const std::string bins = "<tofBinInfo><tofBin patternId=\"0\" offsetBin=\"0\">All</tofBin></tofBinInfo>";
        const size_t at = w.find(bins);
        w.replace(at, bins.size(),
                  "<tofBinInfo><tofBin patternId=\"0\" offsetBin=\"0\">0-3</tofBin>"
                  "<tofBin patternId=\"0\" offsetBin=\"0\" maskPtnId=\"0\">4-11</tofBin></tofBinInfo>");
        const size_t frame = w.find("<frameInfo");
        w.insert(frame, "<tofMaskPatternList n=\"1\"><tofMaskPattern maskPtnId=\"0\" i=\"0\">2500:3500"
                        "</tofMaskPattern></tofMaskPatternList>");
        return w;
    };
    auto withRegion = [](std::string w) {
        const std::string none = "<region>None</region>";
        w.replace(w.find(none), none.size(), "<region>6000-8000</region>");
        return w;
    };
    const std::vector<std::pair<std::string, std::string> > wirings = {
        {"mask", withMask(base)}, {"region", withRegion(base)}, {"mask and region", withRegion(withMask(base))}};
    for (const auto& w : wirings) {
        SCOPED_TRACE(w.first);
        WriteFile(wiring, w.second);
        Restart();
        ElementContainerMatrix kept;
        const std::vector<std::pair<double, double> > steps = {{0.3, 0.3}, {0.7, 0.65}, {1.0, 1.0}};
        for (size_t s = 0; s < steps.size(); ++s) {
            SCOPED_TRACE("step " + std::to_string(s));
            Grow(steps[s].first, steps[s].second);
            ASSERT_TRUE(m.isGoodStatus) << out;
            Output(&kept);
            if (s == 0) kept(0, 0)->AddToHeader("Mark", 1);
            // Refreshed in place, not rebuilt.
            EXPECT_EQ(kept(0, 0)->PutHeaderPointer()->CheckKey("Mark"), 1u);
            ElementContainerMatrix fresh;
            Plain(&fresh);
            fresh(0, 0)->AddToHeader("Mark", 1);
            ExpectSame(kept, fresh);
        }
        // The region's rate is taken off every bin: totals fall below zero.
        if (w.first == "mask")
            EXPECT_GT(Total(kept), 100.0);
        else
            EXPECT_LT(Total(kept), 0.0);
        if (w.first != "region") {
            // The mask marked bins of pixels 4-11 only.
            bool marked = false;
            for (Double e : kept(1, 0)->PutE()) marked = marked || e < 0.0;
            EXPECT_TRUE(marked);
            for (Double e : kept(0, 0)->PutE()) EXPECT_GE(e, 0.0);
        }
    }
}

}  // namespace
