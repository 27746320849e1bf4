#include "core/CollectArchitecture.hh"
#include "core/NeutronReadBinaryData.hh"
#include "core/NeutronWriteBinaryData.hh"
#include "core/tests/TestSupport.hh"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>

using kolta_test::Captured;
using kolta_test::Lines;

namespace {

typedef std::vector<Double> Doubles;
typedef std::vector<std::string> Strings;

class NeutronBinaryData : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/kolta-binary-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
    }
    void TearDown() override {
        for (const std::string& f : made) std::remove(f.c_str());
        rmdir(dir.c_str());
    }
    std::string Path(const std::string& name) {
        made.push_back(dir + "/" + name);
        return made.back();
    }
    static long Size(const std::string& path) {
        struct stat st;
        return stat(path.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : -1;
    }
    void WriteBytes(const std::string& path, const std::string& bytes) {
        std::ofstream(path, std::ios::binary) << bytes;
    }
    std::string dir;
    Strings made;
};

}  // namespace

TEST_F(NeutronBinaryData, ValuesRoundTripWithNothingAround) {
    struct Case {
        const char* name;
        Doubles values;
    } cases[] = {
        {"three", {1.0, 2.0, 3.0}},
        {"one", {-7.25}},  // a single value reads back as itself
        {"many", Doubles(1000, 0.5)},
    };
    for (const Case& c : cases) {
        std::string f = Path(c.name);
        NeutronWriteBinaryData<Double> w;
        EXPECT_EQ(Captured([&] { w.Write(c.values, f); }), "") << c.name;
        EXPECT_EQ(Size(f), static_cast<long>(8 * c.values.size())) << c.name;
        NeutronReadBinaryData<Double> r("None");
        EXPECT_EQ(r.ReadData(f), c.values) << c.name;
        Double* buf = new Double[3];
        EXPECT_EQ(r.ReadData(f, buf), c.values.size()) << c.name;
        EXPECT_TRUE(std::equal(c.values.begin(), c.values.end(), buf)) << c.name;
        delete[] buf;
    }
}

TEST_F(NeutronBinaryData, UnreadableFilesAreReportedAndGiveNoValues) {
    std::string empty = Path("empty"), odd = Path("odd"), missing = Path("missing");
    NeutronWriteBinaryData<Double>().Write(Doubles(), empty);
    EXPECT_EQ(Size(empty), 0);
    WriteBytes(odd, std::string(12, 'x'));
    const std::string first = "NeutronReadBinaryData::ReadData( Char, T ** )";
    struct Case {
        std::string file;
        Strings report;
    } cases[] = {
        {empty, {first, "The size of " + empty + " is zero."}},
        {odd, {first, "Your target file of " + odd + " may be broken. Check its data type and file size !"}},
        {missing,
         {first, "The size of the target file cannot be obtained.", "Please check the existence of the data file."}},
    };
    for (const Case& c : cases) {
        NeutronReadBinaryData<Double> r("None");
        Doubles got;
        EXPECT_EQ(Lines(Captured([&] { got = r.ReadData(c.file); })), c.report) << c.file;
        EXPECT_TRUE(got.empty()) << c.file;
        // The pointer form hands back one zero in place of the old array.
        Double* buf = new Double[4]{1, 2, 3, 4};
        UInt8 n = 1;
        Captured([&] { n = r.ReadData(c.file, buf); });
        EXPECT_EQ(n, 0u) << c.file;
        EXPECT_EQ(buf[0], 0.0) << c.file;
        delete[] buf;
    }
}

TEST_F(NeutronBinaryData, ByteOrderChoices) {
    const Doubles values = {1.5, -2.0, 1e300};
    std::string swapped;
    for (Double v : values) {
        char b[8];
        std::memcpy(b, &v, 8);
        std::reverse(b, b + 8);
        swapped.append(b, 8);
    }
    std::string f = Path("other-order");
    WriteBytes(f, swapped);
    const bool little = CollectArchitecture().PutEndian() == "little";
    struct Case {
        const char* mode;
        bool swaps;
    } cases[] = {{"Swap", true},       {little ? "big" : "little", true}, {little ? "little" : "big", false},
                 {"None", false},      {"NoSwap", false},                 {"BIG", false},
                 {"anything", false}};
    for (const Case& c : cases) {
        NeutronReadBinaryData<Double> r(c.mode);
        EXPECT_EQ(r.PutSwapMode(), c.swaps ? 1 : 0) << c.mode;
        Doubles got = r.ReadData(f);
        ASSERT_EQ(got.size(), 3u) << c.mode;
        if (c.swaps) {
            EXPECT_EQ(got, values) << c.mode;
        } else {
            EXPECT_EQ(std::memcmp(got.data(), swapped.data(), 24), 0) << c.mode;
        }
    }
}

TEST_F(NeutronBinaryData, UInt4WriterAndWriteFailure) {
    std::string f = Path("counts");
    NeutronWriteBinaryData<UInt4>().Write(std::vector<UInt4>{1, 2, 0xFFFFFFFFu}, f);
    ASSERT_EQ(Size(f), 12);
    std::ifstream in(f, std::ios::binary);
    UInt4 back[3];
    in.read(reinterpret_cast<char*>(back), 12);
    EXPECT_EQ(back[2], 0xFFFFFFFFu);
    // Writing over an existing file empties it first.
    NeutronWriteBinaryData<UInt4>().Write(std::vector<UInt4>{5}, f);
    EXPECT_EQ(Size(f), 4);

    EXPECT_EQ(Captured([&] { NeutronWriteBinaryData<Double>().Write(Doubles{1.0}, dir + "/no/such/file"); }),
              "Can not open the output-file.\n");
    // A full device shows the short write.
    if (access("/dev/full", W_OK) == 0) {
        Strings out = Lines(Captured([&] { NeutronWriteBinaryData<Double>().Write(Doubles(10000, 1.0), "/dev/full"); }));
        EXPECT_EQ(out, (Strings{"NeutronWriteBinaryData::Write(T*,UInt4,std::string)",
                                "Failed to write in std::fwrite(......)"}));
    }
}
