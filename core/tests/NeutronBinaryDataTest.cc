/*
 * Writes number files with the binary writer and reads them back with the reader, checking values,
 * byte counts and reported text. The plain forms are covered first, then the forms that take lists
 * of blocks or growing targets. Some files are made byte by byte instead, to get sizes and byte
 * orders the writer would not produce. Exact size checks show that a file holds the bare values,
 * with no header or trailer around them.
 */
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

class NeutronBinaryData : public kolta_test::TempDirTest {
protected:
    // Gives -1 when stat fails, so a missing file cannot pass for an empty one, whose size is 0.
    static long Size(const std::string& path) {
        struct stat st;
        return stat(path.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : -1;
    }
    void WriteBytes(const std::string& path, const std::string& bytes) {
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before the caller reads it.
        std::ofstream(path, std::ios::binary) << bytes;
    }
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
        // Three values are too few for the 1000-value case, so the reader has to replace the array
        // through the pointer. The comparison and the delete[] below work on whatever array buf
        // points at after the call.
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
    // 12 bytes hold one and a half Doubles (12 % 8 = 4), so the file is not empty and yet holds no
    // whole number of values.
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
        // Starts at 1 so that the 0 expected below can only come from the call.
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
        // Reversing the 8 bytes of each value gives the file a machine of the opposite byte order
        // would write, whichever order this host has.
        std::reverse(b, b + 8);
        swapped.append(b, 8);
    }
    std::string f = Path("other-order");
    WriteBytes(f, swapped);
    // The table adapts to the host: on a little-endian one "big" must swap and "little" must not,
    // and on a big-endian one it is the other way round.
    const bool little = CollectArchitecture().PutEndian() == "little";
    struct Case {
        const char* mode;
        bool swaps;
    } cases[] = {{"Swap", true},       {little ? "big" : "little", true}, {little ? "little" : "big", false},
                 {"None", false},      {"NoSwap", false},                 {"BIG", false},
                 {"anything", false}};
    // On a little-endian host the "BIG" row also shows that the mode is matched by exact case:
    // "big" swaps there and "BIG" does not. A mode that is not recognised reads the bytes as they
    // are.
    for (const Case& c : cases) {
        NeutronReadBinaryData<Double> r(c.mode);
        EXPECT_EQ(r.PutSwapMode(), c.swaps ? 1 : 0) << c.mode;
        Doubles got = r.ReadData(f);
        ASSERT_EQ(got.size(), 3u) << c.mode;
        if (c.swaps) {
            EXPECT_EQ(got, values) << c.mode;
        } else {
            // Unswapped data is compared as 24 raw bytes (3 values of 8). A reversed Double is a
            // meaningless number, and in general could be a NaN, which is not equal to itself.
            EXPECT_EQ(std::memcmp(got.data(), swapped.data(), 24), 0) << c.mode;
        }
    }
}

TEST_F(NeutronBinaryData, UInt4WriterAndWriteFailure) {
    std::string f = Path("counts");
    NeutronWriteBinaryData<UInt4>().Write(std::vector<UInt4>{1, 2, 0xFFFFFFFFu}, f);
    // An ASSERT, since the read below takes exactly 12 bytes (3 values of 4) and would leave part
    // of back unset if the file were shorter.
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
        // The device can be opened but fails writes for lack of space. 10000 Doubles make 80000
        // bytes, more than a usual stdio buffer holds, so the failure cannot stay hidden in
        // buffered data.
        Strings out = Lines(Captured([&] { NeutronWriteBinaryData<Double>().Write(Doubles(10000, 1.0), "/dev/full"); }));
        EXPECT_EQ(out, (Strings{"NeutronWriteBinaryData::Write(T*,UInt4,std::string)",
                                "Failed to write in std::fwrite(......)"}));
    }
}

namespace {

// n values i * step + offset: every value of a file tells where it came from.
Doubles Ramp(size_t n, Double offset, Double step = 1.0) {
    Doubles v(n);
    for (size_t i = 0; i < n; ++i) v[i] = offset + step * static_cast<Double>(i);
    return v;
}

}  // namespace

TEST_F(NeutronBinaryData, BlocksAreWrittenBackToBackAsOneFile) {
    // More blocks than one writev takes, empty and null ones among them.
    std::vector<Doubles> parts;
    // Sizes cycle through 0 to 6, so blocks 0, 7, 14 and so on are empty. Block k starts at 1000 *
    // k, which keeps the values of different blocks apart and makes a misplaced or repeated block
    // show up.
    for (size_t k = 0; k < 2500; ++k) parts.push_back(Ramp(k % 7, 1000.0 * k));
    Doubles all;
    std::vector<NeutronWriteBinaryData<Double>::Block> blocks;
    for (const Doubles& p : parts) {
        // data() of an empty vector need not be null, so the null is set by hand to be sure of
        // covering a null pointer with a count of 0. The blocks only point into parts, which must
        // stay unchanged until the write is done.
        blocks.push_back({p.empty() ? nullptr : p.data(), p.size()});
        all.insert(all.end(), p.begin(), p.end());
    }
    std::string f = Path("blocks");
    // The old content is longer than the new: the blocks hold 357 * 21 = 7497 values, or 59976
    // bytes. Without the emptying, the file would keep its 100000 bytes and fail the size check.
    WriteBytes(f, std::string(100000, 'x'));  // emptied first
    EXPECT_EQ(Captured([&] { NeutronWriteBinaryData<Double>().Write(blocks, f); }), "");
    EXPECT_EQ(Size(f), static_cast<long>(8 * all.size()));
    EXPECT_EQ(NeutronReadBinaryData<Double>("None").ReadData(f), all);

    std::string none = Path("no-blocks");
    NeutronWriteBinaryData<Double>().Write(std::vector<NeutronWriteBinaryData<Double>::Block>(), none);
    // An empty list still creates the file; if it did not, Size would give -1.
    EXPECT_EQ(Size(none), 0);

    const Doubles big(10000, 1.0);
    const std::vector<NeutronWriteBinaryData<Double>::Block> one = {{big.data(), big.size()}};
    EXPECT_EQ(Captured([&] { NeutronWriteBinaryData<Double>().Write(one, dir + "/no/such/file"); }),
              "Can not open the output-file.\n");
    if (access("/dev/full", W_OK) == 0) {
        EXPECT_EQ(Lines(Captured([&] { NeutronWriteBinaryData<Double>().Write(one, "/dev/full"); })),
                  (Strings{"NeutronWriteBinaryData::Write(T*,UInt4,std::string)",
                           "Failed to write in std::fwrite(......)"}));
    }
}

// Reads one file twice with the same piece sizes, first into fixed blocks and then into growing
// vectors, and walks both results with a single running position.
TEST_F(NeutronBinaryData, BlocksAndTargetsAreFilledFrontToBack) {
    // Sizes around the reader's 32768-value buffer and more pieces than one
    // readv takes; the file holds fewer values than the last pieces ask for.
    const std::vector<size_t> sizes = {40000, 0, 30000, 1, 32768};
    std::vector<size_t> asked = sizes;
    for (size_t k = 0; k < 1500; ++k) asked.push_back(k % 5);
    // The four non-empty large pieces take 102769 values, which leaves 1000 for the 1500 small
    // ones. Those ask for 0 to 4 values in turn, 3000 in all, so the file ends after the first 500
    // of them and 2000 values are asked for in vain.
    const size_t fileValues = 40000 + 30000 + 1 + 32768 + 1000;
    // The offset of 0.5 keeps the file's values apart from the fill values -1, -7 and 0 used
    // below.
    const Doubles file = Ramp(fileValues, 0.5);
    std::string f = Path("values");
    NeutronWriteBinaryData<Double>().Write(file, f);

    // Both outer vectors get their full size here because the lists keep addresses into them.
    // Growing them later could move the elements and leave those addresses dangling.
    std::vector<Doubles> blocks(asked.size()), targets(asked.size());
    std::vector<NeutronReadBinaryData<Double>::Block> blockList;
    std::vector<NeutronReadBinaryData<Double>::Target> targetList;
    for (size_t k = 0; k < asked.size(); ++k) {
        blocks[k].assign(asked[k], -1.0);
        blockList.push_back({blocks[k].data(), asked[k]});
        targets[k] = {-7.0};  // appended to
        targetList.push_back({&targets[k], asked[k]});
    }
    NeutronReadBinaryData<Double> r("None");
    UInt8 n = 0;
    EXPECT_EQ(Captured([&] { n = r.ReadData(f, blockList); }), "");
    // The count is that of the values found in the file, 103769, and not the 105769 asked for.
    EXPECT_EQ(n, fileValues);
    EXPECT_EQ(Captured([&] { n = r.ReadData(f, targetList); }), "");
    EXPECT_EQ(n, fileValues);

    // Past the end of the file the two forms differ: a block keeps its old -1, while a target is
    // still brought to the size asked for and padded with 0. Target indices are shifted by one
    // because the -7 that was there before stays in front.
    size_t pos = 0;
    for (size_t k = 0; k < asked.size(); ++k) {
        ASSERT_EQ(targets[k].size(), asked[k] + 1) << "target " << k;
        EXPECT_EQ(targets[k][0], -7.0) << "target " << k;
        for (size_t i = 0; i < asked[k]; ++i, ++pos) {
            const bool inFile = pos < fileValues;
            ASSERT_EQ(blocks[k][i], inFile ? file[pos] : -1.0) << "block " << k << " value " << i;
            ASSERT_EQ(targets[k][i + 1], inFile ? file[pos] : 0.0) << "target " << k << " value " << i;
        }
    }
}

TEST_F(NeutronBinaryData, BlockAndTargetFormsSwapAndReportLikeReadData) {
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
    // The block needs its three slots beforehand, since the reader fills it in place. The target
    // starts empty because values are appended to it.
    Doubles block(3), target;
    NeutronReadBinaryData<Double> r("Swap");
    r.ReadData(f, std::vector<NeutronReadBinaryData<Double>::Block>{{block.data(), 3}});
    r.ReadData(f, std::vector<NeutronReadBinaryData<Double>::Target>{{&target, 3}});
    EXPECT_EQ(block, values);
    EXPECT_EQ(target, values);

    std::string empty = Path("empty"), missing = Path("missing");
    WriteBytes(empty, "");
    const std::string first = "NeutronReadBinaryData::ReadData( Char, T ** )";
    // The expected text comes from the vector form of ReadData, so the test asks only that the
    // forms agree. The last path, dir, exists but is a directory and not a data file.
    for (const std::string& file : {empty, missing, dir}) {
        // The plain pointer form answers a failed read by swapping the array for a single zero.
        // The block and target forms must leave the caller's storage as it was, so this 4 has to
        // survive both calls.
        Doubles keep = {4.0};
        const Strings expected = Lines(Captured([&] { r.ReadData(file); }));
        UInt8 n = 1;
        EXPECT_EQ(Lines(Captured([&] {
                      n = r.ReadData(file, std::vector<NeutronReadBinaryData<Double>::Block>{{keep.data(), 1}});
                  })),
                  expected)
            << file;
        EXPECT_EQ(n, 0u) << file;
        EXPECT_EQ(Lines(Captured([&] {
                      n = r.ReadData(file, std::vector<NeutronReadBinaryData<Double>::Target>{{&keep, 1}});
                  })),
                  expected)
            << file;
        EXPECT_EQ(n, 0u) << file;
        EXPECT_EQ(keep, (Doubles{4.0})) << file;  // untouched
    }
}
