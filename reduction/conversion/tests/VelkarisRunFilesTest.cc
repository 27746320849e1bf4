/*
 * Tests the helpers that name run files, divide event data into chunks and store T0 indexes. The
 * first half checks pure functions against tables: how many frames a chunk takes, at which entries
 * chunks start, and how a chunk of records is spread over several files. The second half works in
 * a folder tree on disk, where a small event file is scanned into an index that is saved and read
 * back by a second tools object. Both ways of saving return 0 on success and -1 when nothing could
 * be written; the exclusive one returns 1 when the name is taken.
 */
#include "reduction/conversion/VelkarisRunFiles.hh"
#include "reduction/conversion/tests/ConversionTestSupport.hh"

#include <sys/stat.h>

using namespace velkaris_conversion_test;

namespace {

TEST(VelkarisRunFiles, RunNamesAreRefusedWhenACutNameWouldNameAnotherRun) {
    // A run name is a code of exactly three characters and the run number padded to six digits.
    // 999999 is the last number that fits; 1000000 would need a seventh digit and is refused
    // rather than cut.
    struct Case {
        std::string code;
        UInt4 run;
        bool ok;
        std::string name;
    } cases[] = {
        {"XUR", 1234, true, "XUR001234"}, {"XUR", 0, true, "XUR000000"},  {"XUR", 999999, true, "XUR999999"},
        {"XUR", 1000000, false, ""},      {"XUR", 1234567, false, ""},   {"XU", 1234, false, ""},
        {"XURX", 1234, false, ""},        {"", 1234, false, ""},
    };
    for (const Case& c : cases) {
        std::string name = "untouched";
        EXPECT_EQ(VelkarisMakeRunName(c.code, c.run, &name), c.ok) << c.code << " " << c.run;
        // On refusal the output string must not be touched, so a caller sees either a complete
        // name or its own old value.
        EXPECT_EQ(name, c.ok ? c.name : std::string("untouched")) << c.code << " " << c.run;
    }
    EXPECT_EQ(VelkarisModuleKey(0, 0), "00_000");
    EXPECT_EQ(VelkarisModuleKey(3, 17), "03_017");
    // The widths of two and three digits are minimums: larger numbers are written out in full, not
    // cut.
    EXPECT_EQ(VelkarisModuleKey(100, 1000), "100_1000");
}

TEST(VelkarisRunFiles, ModuleFileNames) {
    // The whole name has to match, not just its ending. The last entry has the right length but a
    // digit where the dot belongs, and the one before it lacks a digit in the first number.
    struct Case {
        std::string name, ext;
        bool ok;
    } cases[] = {
        {"XUR001234_00_000_000.edb", ".edb", true},  {"XUR001234_00_000_000.t0b", ".t0b", true},
        {"XUR001234_00_000_000.t0b", ".edb", false}, {"XUR001234_00_000_000.edb.bak", ".edb", false},
        {"XUR001234_0_000_000.edb", ".edb", false},  {"XUR001234_00_000_0000edb", ".edb", false},
    };
    for (const Case& c : cases) EXPECT_EQ(VelkarisIsModuleFileName(c.name, c.ext), c.ok) << c.name;
}

TEST(VelkarisRunFiles, FramesPerChunkFollowTheEventRate) {
    // n T0 entries spaced by `step` records.
    auto index = [](size_t n, UInt8 step, UInt8 first = 0) {
        std::vector<UInt8> t;
        for (size_t i = 0; i < n; ++i) t.push_back(first + i * step);
        return t;
    };
    // 300 entries with a span of one record give a = 1 / 300 / 10000, so 1500 / a is 4.5 billion.
    // That exceeds 32 bits and must stop at 4294967295.
    std::vector<UInt8> capped(300, 0);
    capped.back() = 1;
    // The span is divided by the number of entries, not of gaps: 1000 entries 10000 apart span
    // 9990000, so a = 0.999 and 1500 / a is cut to 1501. At 20 million per entry a is 1800, the
    // quotient falls below 1 and the result is raised to 1. A span of zero, which has no rate to
    // divide by, gives 1500, and so does ignoring empty files, whatever the rate.
    struct Case {
        const char* what;
        std::vector<UInt8> t0;
        bool ignoreEmpty;
        UInt4 frames;
    } cases[] = {
        // (last - first) / n / 10000 = a, frames = 1500 / a
        {"10000 records per entry", index(1000, 10000), false, 1501},
        {"100 records per entry", index(1000, 100), false, 150150},
        {"20 million per entry", index(10, 20000000), false, 1},
        {"ignored empty files", index(1000, 100), true, 1500},
        {"all at one position", std::vector<UInt8>(5, 7), false, 1500},
        {"one entry", std::vector<UInt8>(1, 0), false, 1500},
        {"no entry", std::vector<UInt8>(), false, 1},
        {"one record in all", {0, 0, 0, 1}, false, 60000000u},
        {"capped", capped, false, 4294967295u},
    };
    for (const Case& c : cases) EXPECT_EQ(VelkarisFramesPerChunk(c.t0, c.ignoreEmpty), c.frames) << c.what;
    // The exact figure of the rule: 10,000 records per entry over n entries.
    std::vector<UInt8> t;
    for (UInt8 i = 0; i <= 1000; ++i) t.push_back(i * 10000);
    t.back() = 1001 * 10000;  // span 10,010,000 over 1001 entries: a = 1.0
    EXPECT_EQ(VelkarisFramesPerChunk(t, false), 1500u);
}

TEST(VelkarisRunFiles, ChunkStartsCloseWithTheLastEntry) {
    // Starts are the multiples of f below n, followed by n - 1 unless it is already there: 8
    // entries by 3 give 0, 3, 6 and 7, while for 7 entries the 6 is the last entry and is not
    // repeated. No entries still give a start at 0. With the largest f, the first step has to pass
    // the end and not wrap round to a small number.
    struct Case {
        size_t n;
        UInt4 f;
        std::vector<UInt8> starts;
    } cases[] = {
        {0, 3, {0}},          {1, 3, {0}},          {2, 3, {0, 1}},          {7, 3, {0, 3, 6}},
        {8, 3, {0, 3, 6, 7}}, {5, 1, {0, 1, 2, 3, 4}}, {5, 100, {0, 4}}, {4, 4294967295u, {0, 3}},
    };
    for (const Case& c : cases) EXPECT_EQ(VelkarisChunkStarts(c.n, c.f), c.starts) << c.n << " frames per " << c.f;
}

TEST(VelkarisRunFiles, ChunksSplitOverFiles) {
    // The chunk starts at record `offset` of file number `file` and runs on into the files after
    // it. From record 900 of 1000, 100 records are left, so the other 200 of 300 come from the
    // start of the next file.
    struct Case {
        const char* what;
        std::vector<UInt8> files;
        size_t file;
        UInt8 offset, records;
        // The starting file always gets a part, even one of 0 records, as when the offset is at
        // its end. Only `beyond` tells an empty chunk from one that found no records left.
        std::vector<UInt8> parts;  // (file, first record, records) ...
        bool beyond;
    } cases[] = {
        {"inside one file", {1000, 500}, 0, 100, 300, {0, 100, 300}, false},
        {"records 900-1199 of 1000 + 500", {1000, 500}, 0, 900, 300, {0, 900, 100, 1, 0, 200}, false},
        {"up to the end of the first file", {1000, 500}, 0, 900, 100, {0, 900, 100}, false},
        {"from the end of the first file", {1000, 500}, 0, 1000, 50, {0, 1000, 0, 1, 0, 50}, false},
        {"over three files", {10, 10, 10}, 0, 5, 20, {0, 5, 5, 1, 0, 10, 2, 0, 5}, false},
        {"past the last file", {1000, 500}, 1, 400, 300, {1, 400, 100}, true},
        {"nothing left", {1000}, 0, 1000, 10, {0, 1000, 0}, true},
        {"empty chunk", {1000}, 0, 10, 0, {0, 10, 0}, false},
    };
    for (const Case& c : cases) {
        // Preset to the opposite of what is expected, so the check fails if the function leaves
        // the flag unset in either case.
        bool beyond = !c.beyond;
        const std::vector<VelkarisReadPart> parts = VelkarisSplitChunk(c.files, c.file, c.offset, c.records, &beyond);
        std::vector<UInt8> flat;
        for (const VelkarisReadPart& p : parts) {
            flat.push_back(p.file);
            flat.push_back(p.firstRecord);
            flat.push_back(p.records);
        }
        EXPECT_EQ(flat, c.parts) << c.what;
        EXPECT_EQ(beyond, c.beyond) << c.what;
    }
}

class VelkarisRunFilesOnDisk : public RunTreeTest {
protected:
    // Nodrik T0 tools that have scanned a small event file.
    void ScanEvents(T0TreatToolsNodrik* tools) {
        Stream s;
        for (int i = 0; i < 3; ++i) {
            s.T0();
            s.N(10, 5.0);
        }
        const std::string edb = root + "/events.edb";
        WriteFile(edb, s.bytes);
        UInt4 r = 1;
        const std::string out = Captured([&] { r = tools->readOrgEvent(edb); });
        ASSERT_EQ(r, 0u) << out;
    }
    static UInt4 Mode(const std::string& path) {
        // Keeps the sticky and set-id bits along with the access bits. A path that cannot be
        // examined gives 0, which matches none of the expected modes. stat follows links, so for a
        // link this is the mode of its target.
        struct stat st;
        return stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
    }
    // Hidden names are counted as well, so a leftover staging folder or temporary file shows up in
    // the number.
    static size_t Entries(const std::string& folder) {
        size_t n = 0;
        for (auto& e : std::filesystem::directory_iterator(folder)) n += e.path().empty() ? 0 : 1;
        return n;
    }
};

TEST_F(VelkarisRunFilesOnDisk, PrivateTempFolderIsMadeForTheUserOnly) {
    const std::string tmp = VelkarisPrivateTempFolder();
    EXPECT_EQ(tmp, user + "/ana/tmp");
    // The folder above is checked too: with 0700 there, other users cannot even reach the one
    // inside.
    EXPECT_EQ(Mode(user + "/ana"), 0700u);
    EXPECT_EQ(Mode(tmp), 0700u);
    EXPECT_TRUE(VelkarisIsSameFolder(tmp, user + "/ana/tmp/"));
    env.Set("VELKARIS_USR_DIR", NULL);
    Captured([&] { EXPECT_EQ(VelkarisPrivateTempFolder(), ""); });  // HOME is no folder here
    // With no base folder to build on, the answer is an empty string, which callers have to check
    // before appending a name to it.
    env.Set("VELKARIS_USR_DIR", (root + "/nobody").c_str());
    EXPECT_EQ(VelkarisPrivateTempFolder(), "");
}

TEST_F(VelkarisRunFilesOnDisk, IndexFilesAreCreatedExclusively) {
    T0TreatToolsNodrik tools;
    ScanEvents(&tools);
    const std::string folder = root + "/index";
    std::filesystem::create_directories(folder);
    const std::string name = "XUR001234_00_000_000.t0b";

    // Written whole under its name, nothing else left behind.
    int r = 0;
    const std::string out = Captured([&] { r = VelkarisSaveT0IndexExclusive(&tools, folder, name, true); });
    EXPECT_EQ(r, 0) << out;
    // Said of the final name, not of the staging folder.
    EXPECT_EQ(out, "T0TreatToolsBase::saveT0IndexEvent >> T0Index are saved " + folder + "/" + name + "\n");
    // The staging folder has to be gone by now, leaving the index as the only entry.
    EXPECT_EQ(Entries(folder), 1u);
    EXPECT_EQ(Mode(folder + "/" + name), 0600u);
    T0TreatToolsNodrik reader;
    Captured([&] { EXPECT_EQ(reader.readT0IndexEvent(folder + "/" + name), 0u); });
    EXPECT_EQ(reader.putVectorT0Index(), tools.putVectorT0Index());

    // An existing file is never replaced, whatever it holds.
    WriteFile(folder + "/" + name, "mine");
    Captured([&] { r = VelkarisSaveT0IndexExclusive(&tools, folder, name, true); });
    EXPECT_EQ(r, 1);
    EXPECT_EQ(ReadFile(folder + "/" + name), "mine");

    // A link planted under the name is not written through.
    const std::string victim = root + "/victim";
    WriteFile(victim, "keep");
    const std::string other = "XUR001234_00_001_000.t0b";
    // The link counts as an existing name although the index was never written there. Following it
    // would overwrite the target, so the result is 1 and the target keeps its text.
    ASSERT_EQ(symlink(victim.c_str(), (folder + "/" + other).c_str()), 0);
    Captured([&] { r = VelkarisSaveT0IndexExclusive(&tools, folder, other, false); });
    EXPECT_EQ(r, 1);
    EXPECT_EQ(ReadFile(victim), "keep");
    // The index from the first call and the link itself.
    EXPECT_EQ(Entries(folder), 2u);
}

TEST_F(VelkarisRunFilesOnDisk, IndexFilesAreNotWrittenWhereTheyCannotOrMustNotBe) {
    T0TreatToolsNodrik tools;
    ScanEvents(&tools);
    const std::string name = "XUR001234_00_000_000.t0b";
    const std::string shared = root + "/shared";
    std::filesystem::create_directories(shared);
    // The mode of a typical /tmp: everybody may write, and the sticky bit is set. That bit does
    // not make the folder acceptable; it still counts as shared.
    chmod(shared.c_str(), 01777);
    const std::string readOnly = root + "/readonly";
    std::filesystem::create_directories(readOnly);
    chmod(readOnly.c_str(), 0500);
    T0TreatToolsNodrik empty;
    // Each of these gives -1, not 1: no file of that name is in the way, the index just cannot or
    // must not go there. The name has to be a bare file name, and tools that have scanned nothing
    // have no index to save.
    struct Case {
        const char* what;
        T0TreatToolsBase* tools;
        std::string folder, name;
    } cases[] = {
        {"shared folder", &tools, shared, name},
        {"missing folder", &tools, root + "/missing", name},
        {"name with a folder", &tools, root, "a/" + name},
        {"no index made", &empty, root, name},
    };
    for (const Case& c : cases) {
        int r = 0;
        Captured([&] { r = VelkarisSaveT0IndexExclusive(c.tools, c.folder, c.name, false); });
        EXPECT_EQ(r, -1) << c.what;
    }
    EXPECT_EQ(Entries(shared), 0u);
    EXPECT_TRUE(VelkarisIsSharedFolder(shared));
    EXPECT_FALSE(VelkarisIsSharedFolder(root));
    // Permission bits do not stop root, so the read-only folder proves something only for other
    // users.
    if (geteuid() != 0) {
        int r = 0;
        Captured([&] { r = VelkarisSaveT0IndexExclusive(&tools, readOnly, name, false); });
        EXPECT_EQ(r, -1);
        EXPECT_EQ(Entries(readOnly), 0u);
    }
}

TEST_F(VelkarisRunFilesOnDisk, RebuiltIndexesReplaceTheirFileInOneStep) {
    T0TreatToolsNodrik tools;
    ScanEvents(&tools);
    const std::string folder = root + "/index";
    std::filesystem::create_directories(folder);
    const std::string path = folder + "/XUR001234_02_000_000.t0b";
    const std::string saved = "T0TreatToolsBase::saveT0IndexEvent >> T0Index are saved " + path + "\n";

    // A stale file is replaced and keeps its access rights.
    WriteFile(path, "stale");
    chmod(path.c_str(), 0640);
    int r = 1;
    std::string out = Captured([&] { r = VelkarisSaveT0IndexReplacing(&tools, path); });
    EXPECT_EQ(r, 0) << out;
    EXPECT_EQ(out, saved);
    // The new file takes over 0640 from the one it replaces; the exclusive way gives 0600 instead.
    // Without this, a rebuild could shut out a group that was able to read the index.
    EXPECT_EQ(Mode(path), 0640u);
    EXPECT_EQ(Entries(folder), 1u);
    T0TreatToolsNodrik reader;
    Captured([&] { EXPECT_EQ(reader.readT0IndexEvent(path), 0u); });
    EXPECT_EQ(reader.putVectorT0Index(), tools.putVectorT0Index());
    EXPECT_EQ(reader.putVectorPulseId(), tools.putVectorPulseId());

    // A link under the name is replaced by the file, its target untouched.
    const std::string victim = root + "/victim";
    WriteFile(victim, "keep");
    std::filesystem::remove(path);
    // Renaming a file onto a link replaces the link itself, whereas opening the path for writing
    // would go through to the target.
    ASSERT_EQ(symlink(victim.c_str(), path.c_str()), 0);
    out = Captured([&] { r = VelkarisSaveT0IndexReplacing(&tools, path); });
    EXPECT_EQ(r, 0) << out;
    EXPECT_EQ(ReadFile(victim), "keep");
    EXPECT_FALSE(std::filesystem::is_symlink(path));
    T0TreatToolsNodrik again;
    Captured([&] { EXPECT_EQ(again.readT0IndexEvent(path), 0u); });
    EXPECT_EQ(again.putVectorT0Index(), tools.putVectorT0Index());
    EXPECT_EQ(Entries(folder), 1u);
}

TEST_F(VelkarisRunFilesOnDisk, AnIndexThatCannotReplaceItsFileIsSaidAndLeavesItAsItWas) {
    T0TreatToolsNodrik tools;
    ScanEvents(&tools);
    T0TreatToolsNodrik empty;
    const std::string name = "XUR001234_02_000_000.t0b";
    const std::string shared = root + "/shared", readOnly = root + "/readonly", plain = root + "/plain";
    for (const std::string& f : {shared, readOnly, plain}) std::filesystem::create_directories(f);
    chmod(shared.c_str(), 01777);
    // A folder in the name's place: the rename cannot put a file there.
    std::filesystem::create_directories(plain + "/" + name + "/inside");
    const std::string kHead = "T0TreatToolsBase::saveT0IndexEvent >> ";
    // `said` is the one line expected in the log. It reads "Can't open" when no new file could be
    // started in the folder and "Can't write" when the file was made but could not take its final
    // name.
    struct Case {
        const char* what;
        T0TreatToolsBase* tools;
        std::string folder, said;
        bool skipAsRoot;
    } cases[] = {
        {"missing folder", &tools, root + "/missing", "Can't open " + root + "/missing/" + name + ".", false},
        {"folder everybody may write to", &tools, shared, "Can't open " + shared + "/" + name + ".", false},
        {"read-only folder", &tools, readOnly, "Can't open " + readOnly + "/" + name + ".", true},
        {"rename refused", &tools, plain, "Can't write " + plain + "/" + name + ".", false},
        {"no index made", &empty, root, "No T0 Index data.", false},
    };
    // The old files have to be in place before the folder loses its write permission, since none
    // could be created there afterwards.
    WriteFile(shared + "/" + name, "old");
    WriteFile(readOnly + "/" + name, "old");
    WriteFile(root + "/" + name, "old");
    chmod(readOnly.c_str(), 0500);
    for (const Case& c : cases) {
        if (c.skipAsRoot && geteuid() == 0) continue;  // root writes anyway
        const std::string path = c.folder + "/" + name;
        int r = 0;
        const std::string out = Captured([&] { r = VelkarisSaveT0IndexReplacing(c.tools, path); });
        EXPECT_EQ(r, -1) << c.what;
        EXPECT_EQ(out, kHead + c.said + "\n") << c.what;
        // The missing folder and the case with a folder in the way have no old file to compare.
        if (std::filesystem::is_regular_file(path)) { EXPECT_EQ(ReadFile(path), "old") << c.what; }
        // No half-written file is left beside it.
        if (std::filesystem::is_directory(c.folder)) {
            // Temporary names start with a dot, so any such entry would be a remnant of the failed
            // attempt.
            for (auto& e : std::filesystem::directory_iterator(c.folder))
                EXPECT_NE(e.path().filename().string()[0], '.') << c.what << ": " << e.path();
        }
    }
    // Entries of a folder without write permission cannot be deleted, so the permission is given
    // back for the clean-up.
    chmod(readOnly.c_str(), 0700);
}

}  // namespace
