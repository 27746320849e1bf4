// The limit on lines about single bad records, alone and in the Nodrik
// decoder (the readout decoders' use is in their own tests).
#include "reduction/events/VelkarisNodrikEventDecoderBase.hh"
#include "reduction/events/VelkarisPerRecordWarnings.hh"
#include "reduction/events/tests/EventsTestSupport.hh"

using namespace velkaris_test;
using namespace velkaris_events_test;

namespace {

class PerRecordWarningsTest : public ::testing::Test {
protected:
    void SetUp() override {
        env.Set(VELKARIS_DEFINE_LOG_QUIET, NULL);
        VelkarisCheckLogQuiet();
    }
    EnvGuard env;
};

TEST_F(PerRecordWarningsTest, FirstHundredOfEachKindThenOneCount) {
    VelkarisPerRecordWarnings w(std::vector<std::string>{"alpha", "beta"});
    ASSERT_EQ(w.PutNumOfKinds(), 2u);
    std::string out = Captured([&] {
        for (int i = 0; i < 130; ++i) w.Print(0, "a line");
        for (int i = 0; i < 100; ++i) w.Print(1, "b line");
    });
    EXPECT_EQ(Lines(out).size(), 200u);
    EXPECT_EQ(w.PutCount(0), 130u);
    // Exactly a hundred of a kind leave nothing out.
    out = Captured([&] { w.Report("tag >> "); });
    EXPECT_EQ(out, "tag >> 30 more lines \"alpha\" left out\n");
    EXPECT_EQ(w.PutCount(0), 0u);
    EXPECT_EQ(w.PutCount(1), 0u);
    EXPECT_EQ(Captured([&] { w.Report("tag >> "); }), "");
    // Kinds beyond the texts are never let through.
    EXPECT_FALSE(w.Allow(2));
    EXPECT_EQ(w.PutCount(2), 0u);
    for (int i = 0; i < 105; ++i) w.Allow(1);
    EXPECT_EQ(w.TakeLeftOut(1), 5u);
    EXPECT_EQ(w.TakeLeftOut(1), 0u);
    w.Allow(0);
    w.Reset();
    EXPECT_EQ(w.PutCount(0), 0u);
}

TEST_F(PerRecordWarningsTest, NodrikWarningsAreLimitedAndCounted) {
    // A fresh decoder has no tables but still checks the module of the T0.
    VelkarisNodrikEventDecoderBase d;
    const std::string t0 = Bytes({0x5B, 0, 1, 0, 0, 0, 0, 1});
    const std::string neutron = Bytes({0x5A, 0, 0, 100, 0, 0x20, 0x02, 0});
    std::vector<Double> offsets(3, 0.0);
    UInt4 pixel = 0;
    Double tof = 0.0;
    d.DecodeEventData(0, 0, reinterpret_cast<const UChar*>(t0.data()), &pixel, &tof, &offsets, 1);
    std::string out = Captured([&] {
        for (int i = 0; i < 130; ++i)
            d.DecodeEventData(0, 0, reinterpret_cast<const UChar*>(neutron.data()), &pixel, &tof, &offsets, 1);
    });
    std::vector<std::string> lines = Lines(out);
    ASSERT_EQ(lines.size(), 100u);
    EXPECT_EQ(AfterStamp(lines[99]), "Warning : VelkarisNodrikEventDecoderBase >> T0 Event is broken becase module No 1 "
                                     "in T0Event is not same as given moduleNo 0");
    // The converter's end-of-module call reaches the decoder.
    out = Captured([&] { VelkarisReportLeftOutWarnings(&d); });
    lines = Lines(out);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(AfterStamp(lines[0]), "Warning : VelkarisNodrikEventDecoderBase >> DecodeEventData >> 30 more warnings "
                                    "\"T0 Event is broken becase module No ... in T0Event is not same as given "
                                    "moduleNo ...\" left out");
    // The next module prints again from the first.
    out = Captured([&] {
        d.DecodeEventData(0, 0, reinterpret_cast<const UChar*>(neutron.data()), &pixel, &tof, &offsets, 1);
    });
    EXPECT_EQ(Lines(out).size(), 1u);
    // A decoder without the limit is passed over.
    VelkarisNeutronEventDecoderBase base;
    EXPECT_EQ(Captured([&] { VelkarisReportLeftOutWarnings(&base); }), "");
    VelkarisReportLeftOutWarnings(static_cast<VelkarisNodrikEventDecoderBase*>(NULL));
}

}  // namespace
