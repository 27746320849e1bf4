// Event lists into the matrix, taking them away, two writers, matrix addition.
#include "reduction/d4matrix/tests/BlockMatrixTestSupport.hh"

#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <map>
#include <random>

using d4mat_test::Captured;
using d4mat_test::Cell;
using d4mat_test::D4MatTest;

// A record is four coordinates, an intensity and an error. A cell sums intensities, squared errors
// and events, so binary and text lists can add into the same one.
TEST_F(D4MatTest, BinaryAndTextListsAddIntoCells) {
    VelkarisD4Matrix m;
    MakeSmall(m);
    WriteBin(Path("a.vbin"), {{0.5f, 0.5f, 0.25f, 0.0f, 4.0f, 2.0f},
                              {0.52f, 0.49f, 0.26f, 0.1f, 2.0f, 1.0f},
                              {0.0f, 0.0f, 0.0f, -1.0f, 7.0f, -1.0f},  // negative error: dropped
                              {5.0f, 0.0f, 0.0f, 0.0f, 7.0f, 1.0f}});  // outside: skipped
    WriteText(Path("b.txt"), "0.5,0.5,0.25,0.0,3.0,2.0\n 1.0e0,0,0,-1,1.5,0.5\n");
    Captured([&] { ASSERT_TRUE(m.AddToMatFromBin(Path("a.vbin"))); });
    Captured([&] { m.AddToMatFromText(Path("b.txt")); });
    ASSERT_TRUE(m.isStatusOK());
    // Three events share this cell, since 0.52 and 0.49 fall in the bins of 0.5: I = 4 + 2 + 3 =
    // 9, E = 4 + 1 + 4 = 9, C = 3.
    Cell c = ReadCell(m, 0.5, 0.5, 0.25, 0.0);
    EXPECT_EQ(c.I, 9.0f);
    EXPECT_EQ(c.E, 9.0f);
    EXPECT_EQ(c.C, 3.0f);
    c = ReadCell(m, 1.0, 0, 0, -1);
    EXPECT_EQ(c.I, 1.5f);
    EXPECT_EQ(c.C, 1.0f);
    // This cell would count 1 had the event with the negative error been taken.
    c = ReadCell(m, 0, 0, 0, -1);
    EXPECT_EQ(c.C, 0.0f);
    EXPECT_EQ(m.PutFileComponents(), (std::vector<std::string>{Path("a.vbin"), Path("b.txt")}));
    EXPECT_NE(ReadFile(Path("mat.xml")).find("b.txt</filepath>"), std::string::npos);
    // Normalised values read back through the point access.
    std::vector<Double> p = m.PickUpInten(0.5, 0.5, 0.25, 0.0);
    ASSERT_EQ(p.size(), 2u);
    // I / C = 9 / 3 = 3, and the square root of E over C = 3 / 3 = 1.
    EXPECT_DOUBLE_EQ(p[0], 3.0);
    EXPECT_DOUBLE_EQ(p[1], 1.0);
}

TEST_F(D4MatTest, TakingAListAwayRestoresCountsAndOneName) {
    VelkarisD4Matrix m;
    MakeSmall(m);
    WriteBin(Path("a.vbin"), {{0.5f, 0.5f, 0.25f, 0.0f, 4.0f, 2.0f}, {0.0f, 0.0f, 0.0f, 0.5f, 1.0f, 3.0f}});
    WriteBin(Path("b.vbin"), {{0.5f, 0.5f, 0.25f, 0.0f, 1.0f, 1.0f}});
    Captured([&] {
        m.AddToMatFromBin(Path("b.vbin"));
        m.AddToMatFromBin(Path("a.vbin"));
        m.AddToMatFromBin(Path("a.vbin"));
        // List b adds 1, a adds 4 twice and is taken away once, which leaves I = 5, E = 5 and C =
        // 2.
        m.SubtractFromMatByBin(Path("a.vbin"));
    });
    ASSERT_TRUE(m.isStatusOK());
    Cell c = ReadCell(m, 0.5, 0.5, 0.25, 0.0);
    EXPECT_EQ(c.I, 5.0f);
    EXPECT_EQ(c.E, 5.0f);
    EXPECT_EQ(c.C, 2.0f);
    // One entry of the name goes with one list.
    EXPECT_EQ(m.PutFileComponents(), (std::vector<std::string>{Path("b.vbin"), Path("a.vbin")}));
    Captured([&] { m.SubtractFromMatByBin(Path("a.vbin")); });
    c = ReadCell(m, 0, 0, 0, 0.5);
    EXPECT_EQ(c.C, 0.0f);
    EXPECT_EQ(c.E, 0.0f);
    // An emptied cell takes the next event's intensity as it is.
    WriteBin(Path("c.vbin"), {{0.0f, 0.0f, 0.0f, 0.5f, 6.0f, 0.0f}});
    Captured([&] { m.AddToMatFromBin(Path("c.vbin")); });
    EXPECT_EQ(ReadCell(m, 0, 0, 0, 0.5).I, 6.0f);
}

// A text list is checked in full before the first cell changes. The first two cases begin with a
// good record, so a count of 0 proves that it was not applied.
TEST_F(D4MatTest, BrokenListsAreRefusedWhole) {
    VelkarisD4Matrix m;
    MakeSmall(m);
    struct Case {
        const char* text;
        const char* name;
    } cases[] = {{"0.5,0.5,0.25,0,1,1\n0.5,0.5,x,0,1,1\n", "word in a record"},
                 {"0.5,0.5,0.25,0,1,1\n0.5,0.5,0.25\n", "short last record"},
                 {"0.5;0.5;0.25;0;1;1\n", "wrong separator"}};
    for (const Case& c : cases) {
        WriteText(Path("bad.txt"), c.text);
        std::string out = Captured([&] { m.AddToMatFromText(Path("bad.txt")); });
        EXPECT_FALSE(m.isStatusOK()) << c.name;
        EXPECT_NE(out.find("Invalid record"), std::string::npos) << c.name;
        EXPECT_TRUE(m.PutFileComponents().empty()) << c.name;
        EXPECT_EQ(ReadCell(m, 0.5, 0.5, 0.25, 0).C, 0.0f) << c.name;
    }
    std::string out = Captured([&] { EXPECT_FALSE(m.AddToMatFromBin(Path("none.vbin"))); });
    EXPECT_NE(out.find("_AddToMatFromBin > Cannot open file " + Path("none.vbin")), std::string::npos);
    // A binary list is read up to its last whole record.
    WriteBin(Path("p.vbin"), {{0.5f, 0.5f, 0.25f, 0.0f, 1.0f, 1.0f}});
    {
        std::FILE* fp = std::fopen(Path("p.vbin").c_str(), "ab");
        // A record is six floats, 24 bytes, so these 8 bytes form no whole record and are ignored.
        // The earlier failures do not block this add.
        std::fwrite("abcdefgh", 1, 8, fp);
        std::fclose(fp);
    }
    Captured([&] { EXPECT_TRUE(m.AddToMatFromBin(Path("p.vbin"))); });
    EXPECT_EQ(ReadCell(m, 0.5, 0.5, 0.25, 0).C, 1.0f);
}

// Eleven records do not divide evenly by five; the output still has to step through the fifths and
// stop at 100 %.
TEST_F(D4MatTest, BinaryEngineReportsProgressInFifths) {
    VelkarisD4Matrix m;
    MakeSmall(m);
    std::vector<std::vector<float> > recs(11, std::vector<float>{0.5f, 0.5f, 0.25f, 0.0f, 1.0f, 1.0f});
    WriteBin(Path("e.vbin"), recs);
    std::string out = Captured([&] { m.AddToMatFromBin(Path("e.vbin")); });
    EXPECT_NE(out.find("--- Under loading data (size=11)"), std::string::npos);
    for (const char* pc : {"> 0 %", "> 20 %", "> 40 %", "> 60 %", "> 80 %", "> 100 %"})
        EXPECT_NE(out.find(pc), std::string::npos) << pc;
    EXPECT_EQ(out.find("> 120 %"), std::string::npos);
}

// Many events in random order over all blocks give cells bit-identical to
// applying them one by one in list order.
TEST_F(D4MatTest, FillMatchesPerEventOrder) {
    VelkarisD4Matrix m;
    MakeSmall(m);
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> u01(-0.2f, 1.2f), u3(-1.4f, 1.4f), ui(-3.0f, 10.0f);
    std::vector<std::vector<float> > recs;
    for (int i = 0; i < 5000; ++i) {
        float x0 = u01(rng), x1 = u01(rng), x2 = u01(rng) * 0.5f, x3 = u3(rng);
        if (i % 3 == 0) x0 = 0.5f, x1 = 0.25f;  // many hits on few cells
        // The absolute value keeps errors from being negative, so no event is dropped for that
        // reason and the reference needs no such check.
        recs.push_back({x0, x1, x2, x3, ui(rng), std::fabs(ui(rng)) * 0.1f});
    }
    WriteBin(Path("r.vbin"), recs);
    Captured([&] { ASSERT_TRUE(m.AddToMatFromBin(Path("r.vbin"))); });
    std::map<std::pair<UInt4, UInt8>, Cell> ref;
    for (const auto& r : recs) {
        UInt4 b;
        UInt8 off;
        if (m._CalcIndex(r[0], r[1], r[2], r[3], &b, &off) != 0) continue;
        auto it = ref.find({b, off});
        // A cell starts as an unwritten one: no events and the initial intensity 1.0e30.
        if (it == ref.end()) it = ref.insert({{b, off}, Cell{1.0e30f, 0.0f, 0.0f}}).first;
        Cell& c = it->second;
        // The first event replaces 1.0e30. Adding to it would lose the event, since a float of
        // that size cannot resolve a few units.
        if (c.C < 0.5f) c.I = r[4];
        else c.I += r[4];
        c.E += r[5] * r[5];
        c.C += 1.0f;
    }
    ASSERT_GT(ref.size(), 100u);
    for (const auto& kv : ref) {
        Cell got;
        std::FILE* fp = std::fopen(Path(m.name_of_blocks[kv.first.first]).c_str(), "rb");
        std::fseek(fp, static_cast<long>(kv.first.second), SEEK_SET);
        ASSERT_EQ(std::fread(&got, 12, 1, fp), 1u);
        std::fclose(fp);
        // The 12 bytes are three floats, compared as bits because a different order of additions
        // could change the last digit of a sum.
        ASSERT_EQ(std::memcmp(&got, &kv.second, 12), 0) << "block " << kv.first.first << " offset " << kv.first.second;
    }
}

// Two processes filling one matrix at once lose no event.
TEST_F(D4MatTest, TwoWritersLoseNoEvent) {
    VelkarisD4Matrix m;
    MakeSmall(m);
    std::vector<std::vector<float> > recs;
    // The last coordinate runs through -1, -0.5, 0, 0.5 and 1, so each of five cells gets 400 of
    // the 2000 events per pass.
    for (int i = 0; i < 2000; ++i) recs.push_back({0.5f, 0.5f, 0.25f, static_cast<float>((i % 5) * 0.5 - 1.0), 1.0f, 1.0f});
    WriteBin(Path("w.vbin"), recs);
    pid_t kids[2];
    for (pid_t& k : kids) {
        k = fork();
        ASSERT_GE(k, 0);
        if (k == 0) {
            // Each child opens the matrix through its own object, so the two writers meet only in
            // the files.
            VelkarisD4Matrix w;
            bool ok = true;
            Captured([&] {
                ok = w.OpenMat(dir, "mat.xml");
                for (int rep = 0; rep < 10 && ok; ++rep) ok = w._AddToMatFromBin(Path("w.vbin"), true) == 0;
            });
            // _exit ends the child without running destructors or the test's teardown, which
            // belong to the parent process.
            _exit(ok ? 0 : 1);
        }
    }
    for (pid_t k : kids) {
        int st = 0;
        ASSERT_EQ(waitpid(k, &st, 0), k);
        ASSERT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0);
    }
    // Two writers, ten passes and 400 events make 8000. A cell read by one writer before the
    // other's change was written would lower it.
    for (int j = 0; j < 5; ++j) EXPECT_EQ(ReadCell(m, 0.5, 0.5, 0.25, j * 0.5 - 1.0).C, 2.0f * 10 * 400) << j;
}

// Of the entries, a.vbin and c.vbin count: a link to a regular file is judged by the link's own
// name. b.vbin.old has the wrong ending, d.vbin is a directory and other.bin lies outside the
// folder, so the cell holds 2.
TEST_F(D4MatTest, BinaryFolderTakesRegularFilesEndingInTheExtension) {
    VelkarisD4Matrix m;
    MakeSmall(m);
    std::filesystem::create_directory(Path("lists"));
    WriteBin(Path("lists/a.vbin"), {{0.5f, 0.5f, 0.25f, 0.0f, 1.0f, 1.0f}});
    WriteBin(Path("lists/b.vbin.old"), {{0.5f, 0.5f, 0.25f, 0.0f, 1.0f, 1.0f}});
    WriteBin(Path("other.bin"), {{0.5f, 0.5f, 0.25f, 0.0f, 1.0f, 1.0f}});
    std::filesystem::create_symlink(Path("other.bin"), Path("lists/c.vbin"));
    std::filesystem::create_directory(Path("lists/d.vbin"));
    Captured([&] { EXPECT_TRUE(m.AddToMatFromBinFolder(Path("lists"))); });
    EXPECT_EQ(ReadCell(m, 0.5, 0.5, 0.25, 0).C, 2.0f);
    EXPECT_EQ(m.PutFileComponents().size(), 2u);
    std::string out = Captured([&] { EXPECT_FALSE(m.AddToMatFromBinFolder(Path("missing"))); });
    EXPECT_FALSE(m.isStatusOK());
    EXPECT_NE(out.find("Cannot find folder"), std::string::npos);
    Captured([&] { EXPECT_FALSE(m.AddToMatFromBinFolder(Path("other.bin"))); });
}

// A folder of lists, gathered and applied in one pass over a matrix of
// several windows a block, leaves every block file byte for byte as applying
// each event in turn, list after list in name order, would: dense windows,
// a block of a few far-apart events, and cells whose float sums depend on the
// order of their events.
TEST_F(D4MatTest, FolderFillMatchesPerEventOrderOfItsLists) {
    VelkarisD4Matrix m;
    m.SetMaxSizeOfBlock(2);  // one plane of 64 x 64 x 32 cells (2 windows) a block
    Captured([&] {
        m.AllocateNewMat({0, 63, 1}, {0, 63, 1}, {0, 31, 1}, {0, 3, 1}, {"H", "K", "L", "E"}, {"", "", "", ""}, dir,
                         "big");
    });
    ASSERT_TRUE(m.isStatusOK());
    // One block for each of the four planes; the reference below is indexed by block and relies on
    // this.
    ASSERT_EQ(m.name_of_blocks.size(), 4u);
    std::mt19937 rng(11);
    // The last coordinate stays below 2.5, so random events fill planes 0 to 2 and leave plane 3
    // to the third list.
    std::uniform_real_distribution<float> u(-0.5f, 63.5f), uz(-0.5f, 31.5f), u3(-0.5f, 2.5f), ui(0.0f, 5.0f);
    // In floats 1.0e8 + 1 is still 1.0e8, so 1.0e8, 1, -1.0e8 sums to 0, while 1.0e8, -1.0e8, 1
    // sums to 1.
    const float order[] = {1.0e8f, 1.0f, -1.0e8f, 3.0f};  // a sum that depends on the order
    std::vector<std::vector<std::vector<float> > > lists(3);
    for (int l = 0; l < 2; ++l)
        for (int i = 0; i < (l == 0 ? 20000 : 5000); ++i) {
            // Every fiftieth event goes to the hot cell: 20000 / 50 = 400 from the first list and
            // 100 from the second. Adding l starts the second list one step further in the
            // pattern.
            if (i % 50 == 0) lists[l].push_back({7.0f, 9.0f, 3.0f, 1.0f, order[(i / 50 + l) % 4], 1.0f});
            else lists[l].push_back({u(rng), u(rng), uz(rng), u3(rng), ui(rng), ui(rng) * 0.1f});
        }
    // The last block only from the last list: two cells far apart in one
    // window (changed cell by cell). The hot cell once more.
    lists[2] = {{1.0f, 1.0f, 1.0f, 3.0f, 2.0f, 0.5f},
                {20.0f, 20.0f, 20.0f, 3.0f, 4.0f, 0.5f},
                {7.0f, 9.0f, 3.0f, 1.0f, 1.0e8f, 0.0f},
                {90.0f, 0.0f, 0.0f, 0.0f, 5.0f, 1.0f},     // outside: skipped
                {7.0f, 9.0f, 3.0f, 1.0f, 6.0f, -1.0f}};  // negative error: dropped
    std::filesystem::create_directory(Path("lists"));
    const char* names[] = {"a.vbin", "b.vbin", "c.vbin"};
    for (int l = 0; l < 3; ++l) WriteBin(Path("lists/") + names[l], lists[l]);

    // Reference: fresh cells, every kept event applied in list order.
    const UInt8 blockCells = static_cast<UInt8>(64) * 64 * 32;
    // Unwritten cells are included, so the comparison also shows that cells without events kept
    // their first bytes.
    std::vector<std::vector<Cell> > ref(4, std::vector<Cell>(blockCells, Cell{1.0e30f, 0.0f, 0.0f}));
    for (const auto& list : lists)
        for (const auto& r : list) {
            UInt4 b;
            UInt8 off;
            // The two reasons for leaving out an event are applied here as in the fill: a negative
            // error and a place outside the grid.
            if (r[5] < 0.0f || m._CalcIndex(r[0], r[1], r[2], r[3], &b, &off) != 0) continue;
            Cell& c = ref[b][off / 12];
            if (c.C < 0.5f) c.I = r[4];
            else c.I += r[4];
            c.E += r[5] * r[5];
            c.C += 1.0f;
        }
    Captured([&] { ASSERT_TRUE(m.AddToMatFromBinFolder(Path("lists"))); });
    ASSERT_TRUE(m.isStatusOK());
    for (UInt4 b = 0; b < 4; ++b) {
        const std::string got = ReadFile(Path(m.name_of_blocks[b]));
        ASSERT_EQ(got.size(), blockCells * 12) << b;
        EXPECT_EQ(std::memcmp(got.data(), ref[b].data(), got.size()), 0) << "block " << b;
    }
    // The 501st event comes from the third list; its entry with the negative error is not counted.
    // Another seed could put a random event in this cell and change the number.
    EXPECT_EQ(ReadCell(m, 7, 9, 3, 1, "big").C, 400.0f + 100.0f + 1.0f) << "the hot cell";
    EXPECT_EQ(m.PutFileComponents(),
              (std::vector<std::string>{Path("lists/a.vbin"), Path("lists/b.vbin"), Path("lists/c.vbin")}));
    const std::string xml = ReadFile(Path("big.xml"));
    for (const char* n : names) EXPECT_NE(xml.find(std::string(n) + "</filepath>"), std::string::npos) << n;
}

// Merging maps each source cell by its centre onto the destination grid and adds sums and counts,
// so the two grids may differ in bin width.
TEST_F(D4MatTest, MatrixIntoMatrixOfAnotherGrid) {
    VelkarisD4Matrix src;
    MakeSmall(src, "src");
    WriteBin(Path("s.vbin"), {{0.0f, 0.0f, 0.0f, 0.0f, 2.0f, 1.0f},
                              {0.25f, 0.0f, 0.0f, 0.0f, 4.0f, 2.0f},
                              {0.5f, 0.0f, 0.0f, 0.0f, 3.0f, 1.0f},
                              {1.0f, 1.0f, 0.5f, 1.0f, 8.0f, 3.0f}});
    Captured([&] { ASSERT_TRUE(src.AddToMatFromBin(Path("s.vbin"))); });
    // Destination: double width on axis 0 (bins centred on 0, 0.5, 1), one block.
    VelkarisD4Matrix dst;
    Captured([&] {
        dst.AllocateNewMat({0, 1, 0.5}, {0, 1, 0.25}, {0, 0.5, 0.25}, {-1, 1, 0.5}, {"H", "K", "L", "E"},
                           {"", "", "", ""}, dir, "dst");
    });
    ASSERT_TRUE(dst.isStatusOK());
    WriteBin(Path("d.vbin"), {{0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f}});
    Captured([&] { ASSERT_TRUE(dst.AddToMatFromBin(Path("d.vbin"))); });

    VelkarisD4Matrix op;
    // The call opens both matrices itself and leaves op closed, so the result is read through a
    // separate object.
    Captured([&] { op.AddMatToMat(dir, "src.xml", dir, "dst.xml"); });
    ASSERT_TRUE(op.isStatusOK());
    EXPECT_FALSE(op.isMatOpened());
    VelkarisD4Matrix chk;
    Captured([&] { ASSERT_TRUE(chk.OpenMat(dir, "dst.xml")); });
    // Source 2 plus destination 1 gives I = 3, with one squared error and one event from each.
    Cell c = ReadCell(chk, 0, 0, 0, 0);
    EXPECT_EQ(c.I, 3.0f);
    EXPECT_EQ(c.E, 2.0f);
    EXPECT_EQ(c.C, 2.0f);
    // Source cells centred 0.25 and 0.5 both land in the destination cell of 0.5.
    c = ReadCell(chk, 0.5, 0, 0, 0);
    // 0.25 lies on the edge between the bins of 0 and 0.5 and goes to the upper one: I = 4 + 3, E
    // = 4 + 1, C = 2.
    EXPECT_EQ(c.I, 7.0f);
    EXPECT_EQ(c.E, 5.0f);
    EXPECT_EQ(c.C, 2.0f);
    c = ReadCell(chk, 1.0, 1.0, 0.5, 1.0);
    EXPECT_EQ(c.I, 8.0f);
    EXPECT_EQ(c.C, 1.0f);
    // The source's file names are appended to those of the destination.
    EXPECT_EQ(chk.PutFileComponents(), (std::vector<std::string>{Path("d.vbin"), Path("s.vbin")}));

    // A short source block is refused before anything is merged.
    ASSERT_EQ(truncate(Path("src_00004.bin").c_str(), 100), 0);
    std::string out = Captured([&] { op.AddMatToMat(dir, "src.xml", dir, "dst.xml"); });
    EXPECT_FALSE(op.isStatusOK());
    EXPECT_NE(out.find("src_00004.bin"), std::string::npos);
    VelkarisD4Matrix chk2;
    Captured([&] { ASSERT_TRUE(chk2.OpenMat(dir, "dst.xml")); });
    // Had the source been added again, this count would be 3.
    EXPECT_EQ(ReadCell(chk2, 0, 0, 0, 0).C, 2.0f);
}

TEST_F(D4MatTest, MatrixIntoMatrixWithAMissingSourceBlock) {
    VelkarisD4Matrix src;
    MakeSmall(src, "src");
    WriteBin(Path("s.vbin"), {{0.0f, 0.0f, 0.0f, 0.0f, 2.0f, 1.0f}});
    Captured([&] { ASSERT_TRUE(src.AddToMatFromBin(Path("s.vbin"))); });
    VelkarisD4Matrix dst;
    MakeSmall(dst, "dst");
    ASSERT_EQ(std::remove(Path("src_00004.bin").c_str()), 0);

    VelkarisD4Matrix op;
    const std::string out = Captured([&] { op.AddMatToMat(dir, "src.xml", dir, "dst.xml"); });
    EXPECT_FALSE(op.isStatusOK());
    EXPECT_NE(out.find("VelkarisD4Matrix >> Cannot open file=" + Path("src_00004.bin")), std::string::npos) << out;
    // The failure is reported by the message that carries the block's full path, and not in
    // AddMatToMat's own words.
    EXPECT_EQ(out.find("AddMatToMat > Cannot open"), std::string::npos) << out;
    // Nothing was merged.
    VelkarisD4Matrix chk;
    Captured([&] { ASSERT_TRUE(chk.OpenMat(dir, "dst.xml")); });
    EXPECT_EQ(ReadCell(chk, 0, 0, 0, 0).C, 0.0f);
}
