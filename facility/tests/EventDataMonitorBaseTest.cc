// Event-data monitor base: data-file sets and whole-section reads.
#include "facility/EventDataMonitorBase.hh"
#include "facility/BinDataFileSectionReader.hh"
#include "facility/tests/FacilityTestSupport.hh"

using yxa_test::Bytes;
using yxa_test::TempDir;
using yxa_test::WriteBytes;

namespace {

// The overrides do nothing, so whatever these tests see comes from the base class itself. The
// getters open the base's file lists, read positions and parameter paths to the assertions.
class TestMonitor : public EventDataMonitorBase {
public:
    // The argument is the record size in bytes, the unit in which the base counts positions. The
    // tests use 8, and 1 where a file has to hold more than 2^32 records.
    explicit TestMonitor(UInt8 bytes = 8) : EventDataMonitorBase(bytes) {}
    void Increment(UInt4) override {}
    void Output(std::string) override {}
    void Clear() override {}
    const std::vector<std::string>& T0Files() const { return T0EventFilePaths; }
    const std::vector<std::string>& EventFiles() const { return EventDataFilePaths; }
    const std::vector<UInt4>& Daq() const { return DaqIds; }
    // Returned by non-const reference, so that a test can plant a position and see whether later
    // calls keep it.
    std::vector<UInt8>& Positions() { return T0ReadPositions; }
    std::string Wiring() const { return WireingFile; }
    std::string Detector() const { return DetectorInfoFile; }
};

// n records of 8 bytes, record r filled with the byte r + 1.
Bytes Records(UInt4 n, UInt4 first = 0) {
    // Records(3, 5) gives 24 bytes: eight 6s, eight 7s and eight 8s. A range can thus be rebuilt
    // from its record numbers alone and compared with what a read delivered. The byte wraps after
    // 255, so record numbers must stay below 255 to be told apart from zero fill.
    Bytes b;
    for (UInt4 r = first; r < first + n; ++r) b.insert(b.end(), 8, static_cast<UChar>(r + 1));
    return b;
}

}  // namespace

TEST(EventDataMonitorBase, DataFileSetsAndParameterPaths) {
    TestMonitor m;
    m.ParameterSet("wiring.xml", "detector.xml");
    m.AddDataFiles("a.t0b", "a.edb", 3);
    // The 42 marks the first set as partly read; adding more sets must append zeros and leave this
    // value alone.
    m.Positions()[0] = 42;
    // The pair a.t0b, a.edb with DAQ 3 is already held. It is added a second time, since the lists
    // do not merge duplicates.
    m.AddDataFiles(std::vector<std::string>{"a.t0b", "b.t0b", "c.t0b"}, {"a.edb", "b.edb", "c.edb"}, {3, 4, 5});
    EXPECT_EQ(m.T0Files(), (std::vector<std::string>{"a.t0b", "a.t0b", "b.t0b", "c.t0b"}));
    EXPECT_EQ(m.EventFiles(), (std::vector<std::string>{"a.edb", "a.edb", "b.edb", "c.edb"}));
    EXPECT_EQ(m.Daq(), (std::vector<UInt4>{3, 3, 4, 5}));
    EXPECT_EQ(m.Positions(), (std::vector<UInt8>{42, 0, 0, 0}));
    // Shorter second or third lists end the adding there.
    m.AddDataFiles(std::vector<std::string>{"d.t0b", "e.t0b"}, {"d.edb"}, {6, 7});
    // Two T0 files meet one event file, so one set joins the four held before: 4 + 1 = 5.
    EXPECT_EQ(m.Daq().size(), 5u);
    // Clearing empties the four parallel lists together but keeps the wiring and detector paths,
    // which are set separately.
    m.ClearDataFileSets();
    EXPECT_TRUE(m.T0Files().empty() && m.EventFiles().empty() && m.Daq().empty() && m.Positions().empty());
    EXPECT_EQ(m.Wiring(), "wiring.xml");
    EXPECT_EQ(m.Detector(), "detector.xml");
}

TEST(EventDataMonitorBase, PositionsFormReadsWholeSectionsOnly) {
    TempDir dir;
    const std::string f = dir.File("r.edb");
    WriteBytes(f, Records(10));
    TestMonitor m;
    // Positions are section edges, the end exclusive. {0, 4, 8, 12} means records 0-3, 4-7 and
    // 8-11; the file ends after record 9, so two sections are delivered and the buffer holds
    // records 0 to 7.
    struct Case {
        std::vector<UInt8> positions;
        Int8 sections;
        UInt4 fromRecord, toRecord;  // what the buffer holds
    } cases[] = {
        {{}, 0, 0, 0},
        {{3}, 0, 0, 0},
        {{0, 4, 8, 12}, 2, 0, 8},
        {{2, 2, 5}, 2, 2, 5},     // an empty section counts and adds nothing
        {{6, 11}, 0, 0, 0},       // the first section is not there whole
        {{9, 10, 10}, 2, 9, 10},  // up to the end exactly
        {{20, 21}, 0, 0, 0},
    };
    for (const Case& c : cases) {
        // The filler 0xEE differs from the record bytes 1 to 10, so a byte written too far shows
        // up.
        Bytes buffer(200, 0xEE);
        EXPECT_EQ(m.Read(f, c.positions, buffer.data()), c.sections) << c.positions.size();
        const Bytes want = Records(c.toRecord - c.fromRecord, c.fromRecord);
        EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + want.size()), want);
        // With no whole section, want is empty and this looks at the first byte of the buffer: a
        // section that is cut short must not leave its beginning there.
        EXPECT_EQ(buffer[want.size()], 0xEE) << "nothing past the whole sections";
    }
    Bytes buffer(80);
    // The form with start and count returns records, not sections, and cuts the request at the end
    // of the file: 5 records from 7 on give 7, 8 and 9.
    EXPECT_EQ(m.Read(f, 7, 5, buffer.data()), 3);
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 24), Records(3, 7));
    EXPECT_EQ(m.Read(f, 12, 2, buffer.data()), 0);
    EXPECT_EQ(m.Read(dir.File("missing.edb"), 0, 2, buffer.data()), 0);
    EXPECT_EQ(m.Read(dir.File("missing.edb"), std::vector<UInt8>{0, 1}, buffer.data()), 0);
}

TEST(EventDataMonitorBase, FileListFormContinuesSectionsAcrossFiles) {
    TempDir dir;
    const std::string a = dir.File("a.edb"), b = dir.File("b.edb"), c = dir.File("c.edb");
    // Record numbers run on through the list: a holds 0-4, b holds 5-7 and c holds 8-11.
    WriteBytes(a, Records(5));
    WriteBytes(b, Records(3, 5));
    WriteBytes(c, Records(4, 8));
    TestMonitor m;
    // For {1, 4, 10} the second section takes record 4 from a, 5 to 7 from b, and 8 and 9 from c.
    struct Case {
        std::vector<UInt8> positions;
        Int8 sections;
        UInt4 toRecord;  // records fromRecord.. of the sections read whole
        // Stands after toRecord, so a row ending in 3, 12, 0 means three sections covering records
        // 0 to 11.
        UInt4 fromRecord;
    } cases[] = {
        {{0, 3, 7, 12}, 3, 12, 0},   // the second section spans a and b
        {{1, 4, 10}, 2, 10, 1},      // a section spanning all three files
        {{6, 9}, 1, 9, 6},           // starts in the second file
        {{9, 11, 15}, 1, 11, 9},     // the last section runs past the end
        {{0}, 0, 0, 0},
    };
    for (const Case& k : cases) {
        Bytes buffer(200, 0xEE);
        EXPECT_EQ(m.Read(std::vector<std::string>{a, b, c}, k.positions, buffer.data()), k.sections)
            << k.positions[0];
        const Bytes want = Records(k.toRecord - k.fromRecord, k.fromRecord);
        EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + want.size()), want) << k.positions[0];
    }
}

TEST(BinDataFileSectionReader, ReadsRecordsByPosition) {
    TempDir dir;
    const std::string f = dir.File("r.bin");
    WriteBytes(f, Records(4));
    BinDataFileSectionReader r(f, 8);
    EXPECT_EQ(r.PutNumOfRecords(), 4u);
    EXPECT_EQ(r.SetPosition(2), 0);
    EXPECT_NE(r.SetPosition(-1), 0);
    Bytes buffer(64);
    // Ten records are asked for from record 1 of 4, so the three that remain are read.
    EXPECT_EQ(r.Read(1, 10, buffer.data()), 3);
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 24), Records(3, 1));
    BinDataFileSectionReader none(dir.File("none"), 8);
    // A reader on a file that does not exist can still be constructed; the failure shows in the
    // results of its calls.
    EXPECT_EQ(none.Read(0, 1, buffer.data()), 0);
    EXPECT_NE(none.SetPosition(0), 0);
}

// Files and file lists beyond 2^32 records: one-byte records in a sparse file.
TEST(EventDataMonitorBase, PositionsBeyond32Bits) {
    TempDir dir;
    const std::string big = dir.File("big.edb"), small = dir.File("small.edb");
    // The count is 4294967300. A position cut to 32 bits would land at the start of the file, n -
    // 3 becoming 1, and read zeros instead of the letters.
    const UInt8 n = (UInt8(1) << 32) + 4;
    {
        FILE* f = std::fopen(big.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        // The file is extended to n - 4 bytes without writing them, then four letters follow: w is
        // record n - 4 and z is record n - 1.
        const bool sized = ftruncate(fileno(f), static_cast<off_t>(n - 4)) == 0 &&
                           fseeko(f, static_cast<off_t>(n - 4), SEEK_SET) == 0 && std::fwrite("wxyz", 1, 4, f) == 4;
        std::fclose(f);
        if (!sized) GTEST_SKIP() << "no sparse file of 4 GiB here";
    }
    WriteBytes(small, Bytes{'A', 'B', 'C'});
    TestMonitor m(1);
    Bytes buffer(16, 0);
    // The sections are n - 3 to n - 1, which is "xy", and n - 1 to n, which is "z".
    EXPECT_EQ(m.Read(big, std::vector<UInt8>{n - 3, n - 1, n}, buffer.data()), 2);
    EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + 3), "xyz");
    // Records n - 2 and n - 1 come from the big file, n and n + 1 from the small one, so one
    // section crosses the file border above 2^32.
    EXPECT_EQ(m.Read(std::vector<std::string>{big, small}, std::vector<UInt8>{n - 2, n + 2}, buffer.data()), 1);
    EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + 4), "yzAB");
}
