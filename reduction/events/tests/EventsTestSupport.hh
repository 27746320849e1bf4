// Helpers of the event-decoding tests.
#ifndef VELKARIS_EVENTS_TESTS_EVENTSTESTSUPPORT_HH
#define VELKARIS_EVENTS_TESTS_EVENTSTESTSUPPORT_HH

#include "reduction/environment/tests/VelkarisTestSupport.hh"
#include "reduction/events/VelkarisFilterBase.hh"
#include "reduction/events/VelkarisNeutronEventDecoderBase.hh"
#include "reduction/events/tests/RecordBuilders.hh"

#include <fstream>
#include <string>
#include <vector>

namespace velkaris_events_test {

typedef std::vector<UInt4> List;

// A filter table from lists; a list {NONE} stands for a frame without a list.
const UInt4 NONE = 0xDEADBEEFu;

inline std::vector<std::vector<UInt4>*>* MakeTable(const std::vector<List>& lists) {
    std::vector<std::vector<UInt4>*>* t = new std::vector<std::vector<UInt4>*>();
    for (const List& l : lists) t->push_back(l.size() == 1 && l[0] == NONE ? NULL : new List(l));
    return t;
}

inline std::vector<List> TableLists(const std::vector<std::vector<UInt4>*>* t) {
    std::vector<List> out;
    for (const std::vector<UInt4>* l : *t) out.push_back(l == NULL ? List(1, NONE) : *l);
    return out;
}

inline void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path.c_str(), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string ReadBytes(const std::string& path) {
    std::ifstream in(path.c_str(), std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

using record_builders::Bytes;

// What one record decodes to; kNone marks a pixel the decoder left alone.
const UInt4 kNone = 999999;

struct Out {
    UInt4 ret;
    UInt4 pixel;
    Double tof;
};

inline Out Decode(VelkarisNeutronEventDecoderBase& d, UInt4 daq, UInt4 mod, const std::string& rec, UInt4 th = 1,
                  std::vector<Double> offsets = std::vector<Double>(3, 0.0)) {
    Out o = {0, kNone, -1.0};
    o.ret = d.DecodeEventData(daq, mod, reinterpret_cast<const UChar*>(rec.data()), &o.pixel, &o.tof, &offsets, th);
    return o;
}

inline std::vector<std::string> AfterStamps(const std::string& out) {
    std::vector<std::string> ret;
    for (const std::string& l : velkaris_test::Lines(out)) ret.push_back(velkaris_test::AfterStamp(l));
    return ret;
}

// Decoders with a loud logger, the debug mode off and one thread.
class DecoderTest : public velkaris_test::TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        env.Set(VELKARIS_DEFINE_LOG_QUIET, NULL);
        env.Set(VELKARIS_DEFINE_DEBUGMODE, NULL);
        env.Set(VELKARIS_DEFINE_MULTH, "1");
        VelkarisCheckLogQuiet();
    }
    // A decoder set up from the fixture files; setUpOutput keeps what it said.
    template <class Decoder>
    void LoadFrom(Decoder& d, const std::string& wiring, const std::string& detector, Int4 expect) {
        Int4 r = 1;
        setUpOutput = velkaris_test::Captured([&] { r = d.SetParametersFromFiles(wiring, detector); });
        ASSERT_EQ(r, expect) << setUpOutput;
    }
    velkaris_test::EnvGuard env;
    std::string setUpOutput;
};

}  // namespace velkaris_events_test

#endif
