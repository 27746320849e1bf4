// Helpers of the converter tests: a small decoder of a record format of our
// own, event streams in that format, and a run tree on disk.
//
// Records are 8 bytes. T0 and clock records are the Nodrik ones that
// EventDataCreator writes (so the Nodrik T0 tools index them); a neutron is
//   0x5A, pixel id (2 bytes), TOF in 25-ns ticks (4 bytes), flag
// all most significant byte first. Flags: 1 adds the frame offset 1 to the
// TOF, 2 adds offset 2, 3 makes the TOF NaN, 4 +infinity, 5 throws.
#ifndef VELKARIS_CONVERSION_TESTS_CONVERSIONTESTSUPPORT_HH
#define VELKARIS_CONVERSION_TESTS_CONVERSIONTESTSUPPORT_HH

#include "reduction/conversion/VelkarisEventDataConverterTemplate.hh"
#include "reduction/environment/VelkarisRunDataPathDict.hh"
#include "reduction/environment/tests/VelkarisTestSupport.hh"
#include "reduction/events/EventDataCreator.hh"
#include "reduction/events/T0TreatToolsNodrik.hh"

#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace velkaris_conversion_test {

using namespace velkaris_test;

class TestDecoder : public VelkarisNeutronEventDecoderBase {
public:
    // Pixels firstPixel ... firstPixel + numPixels - 1 are in use; inner id =
    // pixel - firstPixel. Pixel ids beyond them decode as neutrons anyway,
    // with an inner id past the histograms.
    UInt4 firstPixel = 10;
    UInt4 numPixels = 4;
    // Bins of every pixel: [0, 1000) us in 10 bins, unless listed here.
    std::map<UInt4, std::vector<Double> > bins;
    Int4 paramsResult = 0;
    Double weight = 1.0;

    TestDecoder() {
        _HeaderT0Event = 0x5B;
        _HeaderClockEvent = 0x5C;
        _HeaderNeutronEvent = 0x5A;
    }
    Int4 SetParametersFromFiles(std::string wiring, std::string) override {
        if (paramsResult < 0) return paramsResult;
        _instCode = wiring.empty() ? "XUR" : wiring;
        return 0;
    }
    void ClearPrevT0Event(UInt4 ThNum) override { _ClearPrevT0Slot(ThNum); }
    UInt4 DecodeEventData(UInt4, UInt4, const UChar* d, UInt4* pixel, Double* tof, std::vector<Double>* clock,
                          UInt4 ThNum) override {
        if (d[0] == 0x5B) return _KeepPrevT0Event(ThNum, d) ? 2 : 0;
        if (d[0] == 0x5C) return 3;
        if (d[0] != 0x5A || !_HasPrevT0(ThNum)) return 0;
        *pixel = (UInt4(d[1]) << 8) | d[2];
        const UInt4 ticks = (UInt4(d[3]) << 24) | (UInt4(d[4]) << 16) | (UInt4(d[5]) << 8) | d[6];
        *tof = ticks * 0.025;
        switch (d[7]) {
            case 1: *tof += (*clock)[1]; break;
            case 2: *tof += (*clock)[2]; break;
            case 3: *tof = std::numeric_limits<Double>::quiet_NaN(); break;
            case 4: *tof = std::numeric_limits<Double>::infinity(); break;
            case 5: throw std::runtime_error("bad record");
            default: break;
        }
        return 1;
    }
    UInt4 ConvertPixelIdToInnerId(UInt4 pixelId) override { return pixelId - firstPixel; }
    std::vector<UInt4> PutPixelIdList(bool) override {
        std::vector<UInt4> l;
        for (UInt4 i = 0; i < numPixels; ++i) l.push_back(firstPixel + i);
        return l;
    }
    std::vector<Double> PutHistBin(UInt4 pixelId) override {
        std::map<UInt4, std::vector<Double> >::const_iterator it = bins.find(pixelId);
        if (it != bins.end()) return it->second;
        std::vector<Double> b;
        for (int i = 0; i <= 10; ++i) b.push_back(100.0 * i);
        return b;
    }
    UInt4 PutNumOfInnerPixels() override { return numPixels; }
    Double CalcIncrementVal(Double*, UInt4*) override { return weight; }
};

// A filter whose case lists are pairs of (case, start in 25-ns ticks).
class PairFilter : public VelkarisFilterBase {
public:
    ~PairFilter() { Clear(); }
    UInt4 GetCaseFromTof(UInt4, Double* tof, std::vector<UInt4>* l) override {
        for (size_t k = l->size(); k >= 2; k -= 2)
            if (*tof / 0.025 >= (*l)[k - 1]) return (*l)[k - 2];
        return 0;
    }
};

typedef VelkarisEventCasesDecoderTemplate<T0TreatToolsNodrik, VelkarisFilterBase> TestCases;
typedef VelkarisEventDataConverterTemplate<TestDecoder, TestCases> TestConverter;
typedef VelkarisEventCasesDecoderTemplate<T0TreatToolsNodrik, PairFilter> PairCases;
typedef VelkarisEventDataConverterTemplate<TestDecoder, PairCases> PairConverter;

// An event stream in the record format above.
class Stream {
public:
    std::string bytes;
    UInt4 pulseId = 1;
    Double clock = 536457600.0;

    // A T0 and a clock record (two records); the next pulse 40 ms later.
    void T0() {
        bytes += creator.encodePidClockEvent(static_cast<Int4>(pulseId), clock);
        ++pulseId;
        clock += 0.04;
    }
    void N(UInt4 pixel, Double tofMicroSec, int flag = 0) {
        const UInt4 ticks = static_cast<UInt4>(tofMicroSec / 0.025 + 0.5);
        const UChar r[8] = {0x5A, UChar(pixel >> 8), UChar(pixel), UChar(ticks >> 24), UChar(ticks >> 16),
                            UChar(ticks >> 8), UChar(ticks), UChar(flag)};
        bytes.append(reinterpret_cast<const char*>(r), 8);
    }
    // A record the decoder drops.
    void Junk() { bytes.append(8, '\x11'); }
    UInt8 Records() const { return bytes.size() / 8; }
    const UChar* Data() const { return reinterpret_cast<const UChar*>(bytes.data()); }

private:
    EventDataCreator creator;
};

inline void WriteFile(const std::string& path, const std::string& bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path.c_str(), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path.c_str(), std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The counts of one histogram slot, summed over the threads; empty when the
// slot holds none.
template <class Conv>
std::vector<Double> Counts(Conv& c, UInt4 histId) {
    if (c._gslHist == NULL || histId >= c._gslHist->size() || (*c._gslHist)[histId] == NULL)
        return std::vector<Double>();
    return (*c._gslHist)[histId]->PutHistogram();
}

template <class Conv>
Double Total(Conv& c) {
    Double sum = 0.0;
    for (size_t i = 0; c._gslHist != NULL && i < c._gslHist->size(); ++i)
        if ((*c._gslHist)[i] != NULL) sum += (*c._gslHist)[i]->PutHistogramSum();
    return sum;
}

// A fresh folder tree per test, with the environment of a user and an
// instrument pointing into it: data root "data", installation base "base"
// (instrument folder base/XUR), user folder "user". The run-folder memory of
// the process is emptied before and after.
class RunTreeTest : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/velkaris-conv-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root = tmpl;
        data = root + "/data";
        user = root + "/user";
        std::filesystem::create_directories(data);
        std::filesystem::create_directories(user);
        std::filesystem::create_directories(root + "/base/XUR");
        env.Set("VELKARIS_DATA_DIR", data.c_str());
        env.Set("VELKARIS_BASE_DIR", (root + "/base").c_str());
        env.Set("VELKARIS_INST_CODE", "XUR");
        env.Set("VELKARIS_USR_DIR", user.c_str());
        // The user folder falls back on HOME: never the real one.
        env.Set("HOME", (root + "/home").c_str());
        env.Set("VELKARIS_LOG_QUIET", NULL);
        env.Set("VELKARIS_IGNORE_EMPTYFILE", NULL);
        VelkarisClearRunDataPathDict();
    }
    void TearDown() override {
        VelkarisClearRunDataPathDict();
        std::error_code ec;
        // Read-only folders made by a test must not stop the clean-up.
        for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
             it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
            if (it->is_directory(ec)) std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                                                   std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(root, ec);
    }
    // data/XUR/<runName>_20250101/<name>
    std::string RunFolder(const std::string& runName, const std::string& inst = "XUR") {
        return data + "/" + inst + "/" + runName + "_20250101";
    }
    std::string PutRunFile(const std::string& name, const std::string& bytes, const std::string& inst = "XUR") {
        const std::string path = RunFolder(name.substr(0, 9), inst) + "/" + name;
        WriteFile(path, bytes);
        return path;
    }
    std::string root, data, user;
    EnvGuard env;
};

}  // namespace velkaris_conversion_test

#endif
