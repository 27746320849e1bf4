/*
 * Pins down how a single parameter converts between its physical value and the value a fitter
 * sees, how limits and link ids act, and how parameters are read from and written to XML. The set
 * tests build on this: numbers handed to a set are spread over groups of linked parameters, each
 * converting its group's number with its own scale, multiplier and offset. Expected console
 * messages are captured and compared literally.
 */
#include "fitting/models/TulvModel.hh"
#include "fitting/models/TulvModelDist.hh"
#include "fitting/models/TulvModelDistribution.hh"
#include "fitting/models/TulvModelLayer.hh"
#include "fitting/models/TulvModelParam.hh"
#include "fitting/models/TulvModelParamSet.hh"
#include "fitting/models/tests/ModelTestSupport.hh"

#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

namespace {

const Double kMax = std::numeric_limits<Double>::max();

// The value is fit * scale * multiplier + offset, and reading the fit value inverts that. With
// scale 1e-7, 2.07e-6 reads as 20.7, and setting 10 stores 1e-6.
TEST(TulvModelParamTest, FitValueMapsThroughScaleMultiplierAndOffset) {
    TulvModelParam fresh;
    EXPECT_EQ(fresh.GetFitVal(), 0.0);
    EXPECT_EQ(fresh.GetUpperFitVal(), kMax);
    EXPECT_EQ(fresh.GetLowerFitVal(), -kMax);

    TulvModelParam sld;
    sld.SetScale(1e-7);
    sld.SetVal(2.07e-6);
    EXPECT_NEAR(sld.GetFitVal(), 20.7, 1e-9);
    sld.SetFitVal(10.0);
    EXPECT_NEAR(sld.GetVal(), 1e-6, 1e-18);

    TulvModelParam linked;
    linked.SetScale(2.0);
    linked.SetFitMul(3.0);
    linked.SetFitAdd(1.0);
    linked.SetFitVal(0.5);
    EXPECT_DOUBLE_EQ(linked.GetVal(), 0.5 * 2.0 * 3.0 + 1.0);
    EXPECT_DOUBLE_EQ(linked.GetFitVal(), 0.5);
    // The stored value stays 4 when the multiplier changes; only the conversion differs, so the
    // fit value becomes (4 - 1) / 1 / 2 = 1.5.
    linked.SetFitMul(0.0);  // counts as 1
    EXPECT_DOUBLE_EQ(linked.GetFitVal(), (4.0 - 1.0) / 1.0 / 2.0);
}

// Dividing by a negative multiplier reverses the order of the bounds: the range -4 to 10 becomes
// -5 to 2, so the upper fit bound comes from the lower value.
TEST(TulvModelParamTest, NegativeMultiplierSwapsTheFitBounds) {
    TulvModelParam p;
    p.SetUpperVal(10.0);
    p.SetLowerVal(-4.0);
    p.SetFitMul(-2.0);
    EXPECT_DOUBLE_EQ(p.GetUpperFitVal(), -4.0 / -2.0);
    EXPECT_DOUBLE_EQ(p.GetLowerFitVal(), 10.0 / -2.0);
}

// Bounds without their flags are only stored, so 5 passes an upper value of 3. Once flagged, they
// also act on values that arrive through SetFitVal.
TEST(TulvModelParamTest, SetValClampsOnlyWithFlags) {
    TulvModelParam p;
    p.SetUpperVal(3.0);
    p.SetLowerVal(1.0);
    p.SetVal(5.0);
    EXPECT_EQ(p.GetVal(), 5.0);
    p.SetLimitUpperFlag(true);
    p.SetLimitLowerFlag(true);
    p.SetVal(5.0);
    EXPECT_EQ(p.GetVal(), 3.0);
    p.SetFitVal(-7.0);
    EXPECT_EQ(p.GetVal(), 1.0);
}

// Here a, without a link id, is a group of its own, and b and c share id 5, which makes two
// groups. The second number, 2, reaches c as 2 * 10 + 1 = 21.
TEST(TulvModelParamSetTest, FitGroupsFollowLinkIdsOfFittedParameters) {
    TulvModelParamSet set;
    TulvModelParam* a = set.NewParam("a");
    TulvModelParam* b = set.NewParam("b");
    TulvModelParam* c = set.NewParam("c");
    TulvModelParam* d = set.NewParam("d");
    a->SetFitFlag(true);
    b->SetFitFlag(true);
    b->SetFitID(5);
    c->SetFitFlag(true);
    c->SetFitID(5);
    c->SetScale(10.0);
    c->SetFitAdd(1.0);
    d->SetFitID(5);  // not fitted: outside every group
    EXPECT_EQ(set.GetNumParam(), 2u);
    EXPECT_EQ(set.GetNumFitParam(), 2u);
    set.SetParamValues(std::vector<Double>{1.0, 2.0});
    EXPECT_EQ(a->GetVal(), 1.0);
    EXPECT_EQ(b->GetVal(), 2.0);
    EXPECT_EQ(c->GetVal(), 21.0);
    EXPECT_EQ(d->GetVal(), 0.0);
    EXPECT_EQ(set.GetParamValues(), (std::vector<Double>{1.0, 2.0}));

    // Fewer numbers than groups: refused, nothing changed.
    EXPECT_THROW(set.SetParamValues(std::vector<Double>{9.0}), std::out_of_range);
    EXPECT_EQ(a->GetVal(), 1.0);

    // Accessor changes alone keep the groups until the list changes.
    d->SetFitFlag(true);
    // Id 0 links to nothing, so d will stand alone, but the groups are formed again only when a
    // parameter is removed. After c goes, a, b and d give three groups.
    d->SetFitID(0);
    EXPECT_EQ(set.GetNumParam(), 2u);
    set.DeleteParam(c);
    EXPECT_EQ(set.GetNumParam(), 3u);
    set.DeleteParam(nullptr);
    set.DeleteAll();
    EXPECT_EQ(set.GetNumParam(), 0u);
}

TEST(TulvModelParamTest, ReadingAppliesTheValueBeforeTheElementsOwnLimits) {
    Xml e("<p value=\"5\" upper_limit=\"yes\" upper_value=\"3\"/>");
    TulvModelParam p;
    p.SetXML(e.element);
    // The first read stores 5 while no limit is active yet, then switches the limit on. The second
    // read of the same element finds it active and clamps to 3.
    EXPECT_EQ(p.GetVal(), 5.0);
    p.SetXML(e.element);
    EXPECT_EQ(p.GetVal(), 3.0);

    // Multiplier and offset count only together with a fit_id; without one they keep their
    // defaults of 1 and 0.
    Xml noId("<p value=\"1\" fit_scale=\"4\" fit_add=\"2\"/>");
    p.SetXML(noId.element);
    EXPECT_EQ(p.GetFitMul(), 1.0);
    EXPECT_EQ(p.GetFitAdd(), 0.0);
    Xml withId("<p fit_id=\"7\" fit_scale=\"4\" fit_add=\"2\"/>");
    p.SetXML(withId.element);
    EXPECT_EQ(p.GetFitID(), 7);
    EXPECT_EQ(p.GetFitMul(), 4.0);
    EXPECT_EQ(p.GetFitAdd(), 2.0);
}

// Only the first letter decides, in either case. An unknown or empty keyword prints a message and
// leaves the flag as it was. The valid cases start from the opposite flag, so a read that did
// nothing would fail.
TEST(TulvModelParamTest, LogicalKeywordsByFirstLetter) {
    struct Case {
        const char* text;
        bool start;
        bool expected;
        const char* message;
    } cases[] = {
        {"Yes", false, true, ""},
        {"yess", false, true, ""},
        {"y", false, true, ""},
        {"No", true, false, ""},
        {"1", true, true, "unknown keyword for logical value: 1\n"},
        {"", false, false, "unknown keyword for logical value: \n"},
    };
    for (const Case& c : cases) {
        TulvModelParam p;
        p.SetFitFlag(c.start);
        Xml e(std::string("<p fit=\"") + c.text + "\"/>");
        CaptureStdout();
        p.SetXML(e.element);
        EXPECT_EQ(GetCapturedStdout(), c.message) << c.text;
        EXPECT_EQ(p.GetFitFlag(), c.expected) << c.text;
    }
}

// Numbers are written with six significant digits. An unfitted parameter writes just its value and
// fit flag, even with a limit set. A fitted one adds the limit flags, a bound only where its flag
// is on, and the offset only when it is not zero.
TEST(TulvModelParamTest, WritingFollowsTheFlags) {
    TulvModelParam p;
    p.SetVal(0.123456789);
    p.SetLimitUpperFlag(true);
    p.SetUpperVal(9.0);
    Xml e("<p/>");
    p.GetXML(e.element);
    EXPECT_EQ(OptrellMxml::SaveString(e.element, nullptr), "<p value=\"0.123457\" fit=\"no\" />\n");

    p.SetFitFlag(true);
    p.SetFitID(3);
    p.SetFitMul(2.0);
    Xml f("<p/>");
    p.GetXML(f.element);
    EXPECT_EQ(f.attr("upper_limit"), "yes");
    EXPECT_EQ(f.attr("upper_value"), "9");
    EXPECT_EQ(f.attr("lower_limit"), "no");
    EXPECT_EQ(f.attr("lower_value"), "<absent>");
    EXPECT_EQ(f.attr("fit_id"), "3");
    EXPECT_EQ(f.attr("fit_scale"), "2");
    EXPECT_EQ(f.attr("fit_add"), "<absent>");
}

// The result is exactly -1, 0 or 1, null sorts after any text, and a shorter text comes before a
// longer one that it begins.
TEST(TulvModelTest, StrCmpIIsCaseInsensitiveWithNullOrder) {
    struct Case {
        const char* a;
        const char* b;
        Int4 expected;
    } cases[] = {{nullptr, nullptr, 0}, {nullptr, "a", 1},  {"a", nullptr, -1}, {"AbC", "aBc", 0},
                 {"abd", "ABC", 1},     {"ab", "abc", -1},  {"b", "A", 1}};
    for (const Case& c : cases)
        EXPECT_EQ(TulvModel::StrCmpI(c.a, c.b), c.expected)
            << (c.a ? c.a : "null") << " vs " << (c.b ? c.b : "null");
}

// A parameter of another set (or of none) is not this set's to free: the
// call says so and changes nothing, and its owner still frees it once.
TEST(TulvModelParamSetTest, DeletingAParameterTheSetDoesNotHoldChangesNothing) {
    TulvModelParamSet a, b;
    TulvModelParam* mine = a.NewParam("mine");
    mine->SetFitFlag(true);
    TulvModelParam* theirs = b.NewParam("theirs");
    theirs->SetFitFlag(true);
    TulvModelParam loose;
    EXPECT_EQ(1u, a.GetNumParam());
    // The second candidate lives on the stack, so freeing it would corrupt memory; the first is
    // used again below to show that it is still alive in its own set.
    for (TulvModelParam* p : {theirs, &loose}) {
        CaptureStdout();
        a.DeleteParam(p);
        EXPECT_EQ("Error: the parameter to delete is not in this set\n", GetCapturedStdout());
        EXPECT_EQ(1u, a.GetNumParam());
    }
    theirs->SetVal(2.5);
    EXPECT_EQ(std::vector<Double>{2.5}, b.GetParamValues());
    EXPECT_EQ("theirs", theirs->GetName());
    a.DeleteParam(mine);
    EXPECT_EQ(0u, a.GetNumParam());
}

// The sub-objects put their parameters into a model's set: without a model
// they refuse to be made.
TEST(TulvModelTest, SubObjectsNeedAModel) {
    EXPECT_THROW(TulvModelLayer(nullptr), std::invalid_argument);
    EXPECT_THROW(TulvModelDist(nullptr), std::invalid_argument);
    EXPECT_THROW(TulvModelDistribution(nullptr), std::invalid_argument);
}

}  // namespace
