// Allocation, block files, the parameter file, opening, point-to-cell rule.
#include "reduction/d4matrix/tests/BlockMatrixTestSupport.hh"

#include <sys/stat.h>

#include <cmath>

using d4mat_test::Captured;
using d4mat_test::D4MatTest;

namespace {

// Gives -1 when stat fails, so a test can tell a file that was not made (-1) from an empty one
// (0).
long FileSize(const std::string& p) {
    struct stat st;
    return stat(p.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : -1;
}

}  // namespace

TEST_F(D4MatTest, AllocationSplitsPlanesIntoBlocksAndFillsEmptyCells) {
    VelkarisD4Matrix m;
    MakeSmall(m);
    EXPECT_EQ(m.NumBin, (std::vector<UInt4>{5, 5, 3, 5}));
    // Byte strides. A cell is three 4-byte floats, 12 bytes, and axis 2 runs fastest: one step
    // costs 12 there, 3 * 12 = 36 on axis 1, 5 * 36 = 180 on axis 0, and 75 * 12 = 900 for a whole
    // plane of axis 3.
    EXPECT_EQ(m.size_of_Ax, (std::vector<UInt4>{5 * 3 * 12, 3 * 12, 12, 75 * 12}));
    // Block k holds the planes from entry k up to, but not including, entry k + 1: planes 0-1, 2-3
    // and 4. The last entry is the plane count, and a file name carries the first plane of its
    // block.
    EXPECT_EQ(m.index_of_blocks, (std::vector<UInt4>{0, 2, 4, 5}));
    EXPECT_EQ(m.name_of_blocks, (std::vector<std::string>{"mat_00000.bin", "mat_00002.bin", "mat_00004.bin"}));
    EXPECT_EQ(FileSize(Path("mat_00000.bin")), 2 * 900);
    EXPECT_EQ(FileSize(Path("mat_00004.bin")), 900);
    EXPECT_FALSE(m.isMatOpened());
    d4mat_test::Cell c = ReadCell(m, 0.5, 0.5, 0.25, 0.0);
    // A fresh cell is not all zeros: its first float is 1.0e30, so the block files have to be
    // filled at allocation and not merely extended to size.
    EXPECT_EQ(c.I, 1.0e30f);
    EXPECT_EQ(c.E, 0.0f);
    EXPECT_EQ(c.C, 0.0f);
    // The range is given by bin centres, while the edges are stored: -0.125 + 0.125 = 0.0 and
    // 1.125 - 0.125 = 1.0 for a width of 0.25.
    EXPECT_EQ(m.PutAxRange(0), (std::vector<Double>{0.0, 1.0, 0.25}));
    EXPECT_EQ(m.PutAxTitle(3), "E");
    EXPECT_EQ(m.PutAxUnit(0), "rlu");
}

TEST_F(D4MatTest, AllocationEdgeCases) {
    {
        VelkarisD4Matrix m;
        // A range of two numbers has no width and makes a single bin, so the whole matrix is one
        // 12-byte cell. The name without an ending still yields one.xml.
        Captured([&] { m.AllocateNewMat({0, 1}, {0, 1}, {0, 1}, {0, 1}, {"a", "b", "c", "d"}, {"", "", "", ""}, dir, "one"); });
        ASSERT_TRUE(m.isStatusOK());
        EXPECT_EQ(m.NumBin, (std::vector<UInt4>{1, 1, 1, 1}));
        EXPECT_EQ(FileSize(Path("one_00000.bin")), 12);
        EXPECT_EQ(FileSize(Path("one.xml")) > 0, true);
    }
    {
        VelkarisD4Matrix m;
        Captured([&] {
            // One bin from -0.05 to 0.05 has its first and last centre both at 0. The name already
            // ends in .xml, and the ending is neither doubled nor carried into the block name.
            m.AllocateNewMat({-0.05, 0.05, 0.1}, {0, 1}, {0, 1}, {0, 1}, {"a", "b", "c", "d"}, {"", "", "", ""}, dir, "c.xml");
        });
        ASSERT_TRUE(m.isStatusOK());
        std::vector<Double> r = m.PutAxRange(0);
        EXPECT_NEAR(r[0], 0.0, 1e-12);
        EXPECT_NEAR(r[1], 0.0, 1e-12);
        EXPECT_DOUBLE_EQ(r[2], 0.1);
        EXPECT_GT(FileSize(Path("c.xml")), 0);
        EXPECT_GT(FileSize(Path("c_00000.bin")), 0);
    }
    {
        // No bins on axis 3: no block file, the allocation succeeds.
        VelkarisD4Matrix m;
        Captured([&] { m.AllocateNewMat({0, 1}, {0, 1}, {0, 1}, {0, -1, 1}, {"a", "b", "c", "d"}, {"", "", "", ""}, dir, "z"); });
        EXPECT_TRUE(m.isStatusOK());
        EXPECT_TRUE(m.name_of_blocks.empty());
    }
    {
        VelkarisD4Matrix m;
        m.SetMaxSizeOfBlock(5000);
        m.SetMaxSizeOfBlock(-1);
        EXPECT_EQ(m.PutEf(), -1.0);
        // A refused value changes nothing: the object stays in direct geometry until a positive
        // value arrives, and 3.0 then switches it.
        EXPECT_FALSE(m.SetEf(0));
        EXPECT_TRUE(m.isDirectGeometry());
        EXPECT_TRUE(m.SetEf(3.0));
        EXPECT_EQ(m.PutEf(), 3.0);
        EXPECT_FALSE(m.isDirectGeometry());
        EXPECT_EQ(m.PutOpenedDataPath(), (std::vector<std::string>{"Not opened"}));
        // Closing without an open matrix is allowed and reports as usual.
        EXPECT_NE(Captured([&] { m.CloseMat(); }).find("CloseMat > Closed all files."), std::string::npos);
    }
}

TEST_F(D4MatTest, AllocationRefusesBadRanges) {
    struct Case {
        std::vector<Double> r;
        const char* name;
    } cases[] = {{{0}, "one number"},
                 {{0, 1, 0.1, 3}, "four numbers"},
                 {{0, 1, 0}, "zero width"},
                 {{0, 1, -0.5}, "negative width"},
                 {{0, 1, NAN}, "width not a number"},
                 {{0, INFINITY, 0.1}, "infinite max"},
                 {{1, 1}, "no extent"},
                 {{0, 1e12, 1e-6}, "too many bins"}};
    // Each bad range is put on the third axis, which the message counts from zero as param=2. The
    // last case asks for 1e12 / 1e-6 = 1e18 bins, far beyond a 32-bit bin count.
    for (const Case& c : cases) {
        VelkarisD4Matrix m;
        std::string out = Captured([&] {
            m.AllocateNewMat({0, 1}, {0, 1}, c.r, {0, 1}, {"a", "b", "c", "d"}, {"", "", "", ""}, dir, "bad");
        });
        EXPECT_FALSE(m.isStatusOK()) << c.name;
        EXPECT_NE(out.find("AllocateNewMat > Invalid range, param=2"), std::string::npos) << c.name;
    }
    VelkarisD4Matrix m;
    std::string out = Captured([&] {
        m.AllocateNewMat({0, 1}, {0, 1}, {0, 1}, {0, 1}, {"a", "b", "c"}, {"", "", "", ""}, dir, "bad");
    });
    EXPECT_NE(out.find("Invalid size of titles (must be 4)"), std::string::npos);
    // A plane of 4 GiB or more cannot be addressed inside a block.
    out = Captured([&] {
        // One plane would take 2048 * 2048 * 100 * 12 = 5,033,164,800 bytes, above the limit of
        // 4,294,967,296, although the bin count of each axis is harmless.
        m.AllocateNewMat({0, 2048, 1}, {0, 2048, 1}, {0, 100, 1}, {0, 1}, {"a", "b", "c", "d"}, {"", "", "", ""}, dir, "big");
    });
    EXPECT_FALSE(m.isStatusOK());
    EXPECT_NE(out.find("4 GiB"), std::string::npos);
    // The refusal has to come before the first block file is made, otherwise a huge file would be
    // left on disk.
    EXPECT_EQ(FileSize(Path("big_00000.bin")), -1);
}

TEST_F(D4MatTest, ParameterFileRoundTripAndBlockBoundaries) {
    VelkarisD4Matrix m;
    MakeSmall(m);
    const std::string xml = ReadFile(Path("mat.xml"));
    EXPECT_NE(xml.find("<numOfFileBlocks>3</numOfFileBlocks>"), std::string::npos);
    // The three texts are the axis 3 edges of the blocks: two planes of 0.5 reach from -1.25 to
    // -0.25, two more to 0.75, and the last plane to 1.25.
    EXPECT_NE(xml.find("-1.250000,-0.250000,0.500000"), std::string::npos);
    EXPECT_NE(xml.find("-0.250000,0.750000,0.500000"), std::string::npos);
    EXPECT_NE(xml.find("0.750000,1.250000,0.500000"), std::string::npos);
    // The file keeps edges, not the centres that PutAxRange gives.
    EXPECT_NE(xml.find("-0.125000,1.125000,0.250000"), std::string::npos);

    VelkarisD4Matrix r;
    ASSERT_TRUE(Captured([&] { r.OpenMat(dir, "mat.xml"); }).find("is opened") != std::string::npos);
    EXPECT_TRUE(r.isMatOpened());
    EXPECT_EQ(r.NumBin, m.NumBin);
    EXPECT_EQ(r.index_of_blocks, m.index_of_blocks);
    EXPECT_EQ(r.name_of_blocks, m.name_of_blocks);
    EXPECT_EQ(r.ax_titles, m.ax_titles);
    EXPECT_EQ(r.ax_units, m.ax_units);
    EXPECT_EQ(r.fs_list.size(), 3u);
    EXPECT_EQ(r.PutOpenedDataPath(), (std::vector<std::string>{dir + "/", "mat.xml"}));
    // Ranges pass through text with six decimals, so they are compared within 1e-6 and not
    // exactly.
    for (int k = 0; k < 4; ++k)
        for (int j = 0; j < 3; ++j) EXPECT_NEAR(r.range_list[k][j], m.range_list[k][j], 1e-6);

    // Titles rewritten into the file.
    Captured([&] { r.SetAxTitles(std::vector<std::string>{"Qa", "Qb"}, true); });
    VelkarisD4Matrix r2;
    Captured([&] { r2.OpenMat(dir, "mat.xml"); });
    EXPECT_EQ(r2.ax_titles, (std::vector<std::string>{"Qa", "Qb", "L", "E"}));
    EXPECT_NE(Captured([&] { r2.SetAxTitles(std::vector<std::string>{}, false); }).find(
                  "Vector size of argument is out of range. (0)"),
              std::string::npos);
    // Axis numbers beyond 3 are answered with a marker value and not with an access outside the
    // lists.
    EXPECT_EQ(r2.PutAxTitle(4), "None");
    EXPECT_EQ(r2.PutAxRange(7), (std::vector<Double>{-1.0}));
}

TEST_F(D4MatTest, ParameterFileRefusals) {
    VelkarisD4Matrix m;
    MakeSmall(m);
    const std::string good = ReadFile(Path("mat.xml"));
    // Replaces the first occurrence in a fresh copy of the good file, so each case has one defect.
    // A text that is not found fails the test, which keeps a case from passing on an unchanged
    // file.
    auto edit = [&](const std::string& from, const std::string& to) {
        std::string s = good;
        size_t p = s.find(from);
        EXPECT_NE(p, std::string::npos) << from;
        if (p != std::string::npos) s.replace(p, from.size(), to);
        WriteText(Path("edit.xml"), s);
    };
    struct Case {
        const char* from;
        const char* to;
        const char* name;
    } cases[] = {
        {"<numOfFileComponents>0</numOfFileComponents>", "<numOfFileComponents>2</numOfFileComponents>",
         "components missing"},
        {"<numOfFileBlocks>3</numOfFileBlocks>", "<numOfFileBlocks>4000000000</numOfFileBlocks>", "huge block count"},
        {"<numOfFileComponents>0</numOfFileComponents>", "<numOfFileComponents>4000000000</numOfFileComponents>",
         "huge component count"},
        {"-0.125000,1.125000,0.250000", "-0.125000,1.125000,0.000000", "zero width"},
        {"-0.125000,1.125000,0.250000", "-0.125000,1.125000", "two numbers"},
        {"<filename>mat_00002.bin</filename>", "", "filename missing"},
    };
    for (const Case& c : cases) {
        edit(c.from, c.to);
        VelkarisD4Matrix r;
        std::string out = Captured([&] { EXPECT_FALSE(r.OpenMat(dir, "edit.xml")) << c.name; });
        EXPECT_FALSE(r.isStatusOK()) << c.name;
        // A refused file must not leave a half-read grid behind.
        EXPECT_TRUE(r.NumBin.empty()) << c.name;
        if (std::string(c.name) == "components missing") {
            EXPECT_NE(out.find("Invalid xml file.(missing file)"), std::string::npos);
        }
    }
    VelkarisD4Matrix r;
    Captured([&] { EXPECT_FALSE(r.OpenMat(dir, "nothing.xml")); });
}

TEST_F(D4MatTest, BlocksThatDoNotFitTheGridAreRefused) {
    // The spoiled block holds planes 2-3 and should have 1800 bytes. The cases give it 900, one
    // plane too few, then 1812, one cell too many, then remove it.
    struct Case {
        const char* name;
        std::function<void(const std::string&)> spoil;
    } cases[] = {
        {"short block", [](const std::string& p) { ASSERT_EQ(truncate(p.c_str(), 900), 0); }},
        {"longer block", [](const std::string& p) { ASSERT_EQ(truncate(p.c_str(), 2 * 900 + 12), 0); }},
        {"missing block", [](const std::string& p) { ASSERT_EQ(std::remove(p.c_str()), 0); }},
    };
    for (const Case& c : cases) {
        VelkarisD4Matrix m;
        MakeSmall(m);
        c.spoil(Path("mat_00002.bin"));
        VelkarisD4Matrix r;
        std::string out = Captured([&] { EXPECT_FALSE(r.OpenMat(dir, "mat.xml")) << c.name; });
        EXPECT_NE(out.find("mat_00002.bin"), std::string::npos) << c.name;
        // No grid is left: filling and cutting refuse.
        WriteBin(Path("ev.vbin"), {{0.5f, 0.5f, 0.25f, 0.0f, 1.0f, 1.0f}});
        Captured([&] { EXPECT_FALSE(r.AddToMatFromBin(Path("ev.vbin"))) << c.name; });
        Captured([&] { r.SliceMat({0, 1}, {0, 1}, {0, 1}, {-1, 1}, {"X", "Y", "T", "T"}, {}); });
        EXPECT_FALSE(r.isStatusOK()) << c.name;
        // The allocating object itself opens its blocks on the first fill.
        Captured([&] { EXPECT_FALSE(m.AddToMatFromBin(Path("ev.vbin"))) << c.name; });
        // The next round allocates under the same names, so it starts from an empty directory.
        std::filesystem::remove_all(dir);
        std::filesystem::create_directory(dir);
    }
}

TEST_F(D4MatTest, PointToCellRule) {
    VelkarisD4Matrix m;
    MakeSmall(m);
    // Start values that no correct result has, so the zeros checked below must have been written
    // by the call.
    UInt4 b = 99;
    UInt8 off = 99;
    // Lower edges are in bin 0; upper edges are outside.
    ASSERT_EQ(m._CalcIndex(-0.125, -0.125, -0.125, -1.25, &b, &off), 0);
    EXPECT_EQ(b, 0u);
    EXPECT_EQ(off, 0u);
    EXPECT_EQ(m._CalcIndex(1.125, 0, 0, 0, &b, &off), -1);
    EXPECT_EQ(m._CalcIndex(0, 0, 0, 1.25, &b, &off), -1);
    EXPECT_EQ(m._CalcIndex(NAN, 0, 0, 0, &b, &off), -1);
    // Axis 3 bin 3 lies in block 1 (planes 2-3), as its second plane.
    ASSERT_EQ(m._CalcIndex(1.0, 0.25, 0.5, 0.5, &b, &off), 0);
    EXPECT_EQ(b, 1u);
    // Bins are 4, 1, 2 and 3; for axis 0, (1.0 + 0.125) / 0.25 = 4.5 gives bin 4. The offset
    // counts from the start of the block: 720 + 36 + 24 + 900 = 1680.
    EXPECT_EQ(off, 4u * 180 + 1u * 36 + 2u * 12 + 1u * 900);

    // Raw reads of a block.
    Captured([&] { ASSERT_EQ(m._OpenFiles(), 0); });
    std::vector<float> buf(3 * 200);
    // Start and length count cells. Block 2 has 900 / 12 = 75 cells, so a request for 100 from
    // cell 70 is cut to 5.
    EXPECT_EQ(m.GetPartOfD4Mat(2, buf.data(), 70, 100), 5);
    EXPECT_EQ(buf[0], 1.0e30f);
    EXPECT_EQ(m.GetPartOfD4Mat(3, buf.data(), 0, 1), -1);
    // Block 0 has 150 cells, so a start at 1000 gets -2. An unknown block gets -1, and a closed
    // matrix -3.
    EXPECT_EQ(m.GetPartOfD4Mat(0, buf.data(), 1000, 1), -2);
    Captured([&] { m.CloseMat(); });
    EXPECT_EQ(m.GetPartOfD4Mat(0, buf.data(), 0, 1), -3);
}
