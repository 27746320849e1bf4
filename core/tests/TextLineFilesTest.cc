/*
 * Writes small files into a temporary folder and checks three classes that read or write text by
 * lines. The first test holds both readers to the same lines for the same bytes; the others follow
 * each class through its normal use and its failures. What reached the disk is read back through a
 * separate stream, so it matters when a writer flushes or closes. Several writers therefore live
 * in inner blocks that end before the file is inspected.
 */
#include "core/ReadTextFile.hh"
#include "core/ReadWriteTextFile.hh"
#include "core/WriteTextFile.hh"
#include "core/tests/TestSupport.hh"

#include <unistd.h>

#include <fstream>
#include <sstream>

using kolta_test::Captured;
using kolta_test::Lines;

namespace {

typedef std::vector<std::string> Strings;

// Gives each test its own folder. A test must name its files through Path or Make, because
// TearDown removes only the recorded ones and then the folder.
class TextLineFiles : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the final name over the X characters, so this must be a writable array
        // and not a pointer to a literal.
        char tmpl[] = "/tmp/kolta-text-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
    }
    void TearDown() override {
        // The files go first, since rmdir only removes an empty folder. A recorded name that was
        // not created just makes remove fail, and that result is ignored.
        for (const std::string& f : made) std::remove(f.c_str());
        rmdir(dir.c_str());
    }
    // Records the name for removal but does not create the file, so it also serves for files that
    // should be missing.
    std::string Path(const std::string& name) {
        made.push_back(dir + "/" + name);
        return made.back();
    }
    std::string Make(const std::string& name, const std::string& bytes) {
        std::string p = Path(name);
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before the path is returned.
        std::ofstream(p, std::ios::binary) << bytes;
        return p;
    }
    static std::string Contents(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    static bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

    std::string dir;
    Strings made;
};

}  // namespace

// Both readers take the same lines from the same bytes.
TEST_F(TextLineFiles, ReadersAgreeOnLines) {
    struct Case {
        const char* name;
        std::string bytes;
        Strings lines;
    } cases[] = {
        {"blank-between", "a\n\nb\n", {"a", "b"}},
        {"open-end", "a\nb", {"a", "b"}},
        {"no-newline", "only", {"only"}},
        {"empty", "", {}},
        {"newlines", "\n\n\n", {}},
        {"nul", std::string("x\0y\n", 4), {"xy"}},
        {"crlf", "p\r\nq\r\n", {"p\r", "q\r"}},
    };
    // Empty lines vanish, a last line without a newline counts, zero bytes are dropped and a
    // carriage return stays in its line. The "nul" case passes its length because a literal alone
    // would end at the zero byte.
    for (const Case& c : cases) {
        std::string f = Make(c.name, c.bytes);
        ReadTextFile r;
        EXPECT_EQ(Captured([&] { r.SetFileName(f); }), "") << c.name;
        // Stops here on a wrong count, as the loop below would otherwise index past the expected
        // lines.
        ASSERT_EQ(r.PutSize(), c.lines.size()) << c.name;
        for (UInt4 i = 0; i < r.PutSize(); ++i) EXPECT_EQ(r.Put(i), c.lines[i]) << c.name;
        ReadWriteTextFile rw(f);
        rw.Read();
        EXPECT_EQ(rw.Put(), c.lines) << c.name;
    }
}

TEST_F(TextLineFiles, ReadTextFileIndexSplitAndDump) {
    std::string f = Make("lines", "1,2,,3\nb\n");
    ReadTextFile r;
    EXPECT_EQ(r.PutSize(), 0u);
    r.SetFileName(f);
    // Splitting a line drops empty pieces, so "1,2,,3" gives three.
    EXPECT_EQ(r.Put(0, ","), (Strings{"1", "2", "3"}));
    EXPECT_EQ(Captured([&] { r.Dump(); }), "0\t1,2,,3\n1\tb\n");
    const std::string past = "\"IndexNumber\" should be smaller than the number of lines of the target file.\n";
    std::string got;
    // The file has two lines, so 2 is the first index past the end. The answer is then the text
    // "zero", and the splitting call returns it as its one piece.
    EXPECT_EQ(Captured([&] { got = r.Put(2); }), past);
    EXPECT_EQ(got, "zero");
    Strings pieces;
    EXPECT_EQ(Captured([&] { pieces = r.Put(7, ","); }), past);
    EXPECT_EQ(pieces, (Strings{"zero"}));

    // A second file replaces the lines; a missing one leaves none and is reported twice.
    r.SetFileName(Make("other", "z\n"));
    EXPECT_EQ(r.PutSize(), 1u);
    std::string missing = Path("missing");
    std::string out = Captured([&] { r.SetFileName(missing); });
    EXPECT_EQ(out, "Cannot open " + missing + " !\nCannot open " + missing + " !\n");
    EXPECT_EQ(r.PutSize(), 0u);
    EXPECT_FALSE(Exists(missing));
    EXPECT_EQ(r.CheckFile(f), 2u);
}

TEST_F(TextLineFiles, ReadWriteTextFileRewritesWholeFile) {
    std::string f = Path("rw");
    {
        ReadWriteTextFile rw(f);
        EXPECT_TRUE(Exists(f));  // created empty for writing
        EXPECT_EQ(Contents(f), "");
        rw.Write(Strings{"x", "y"});
        rw.Read();  // reopening flushes what Write left in the stream
        EXPECT_EQ(rw.Put(), (Strings{"x", "y"}));
        // This Write replaces "x" and "y" instead of following them, and the end of the block
        // closes the stream before the file is compared.
        rw.Write(Strings{"only"});
    }
    EXPECT_EQ(Contents(f), "only\n");

    // Construction appends nothing to an existing file; ReSetTarget empties the lines held.
    ReadWriteTextFile rw(f, 1);
    rw.Read();
    EXPECT_EQ(rw.Put(), (Strings{"only"}));
    std::string g = Make("g", "g1\n");
    // Changing the target loads nothing by itself; Read has to follow. The first file must stay as
    // it was.
    rw.ReSetTarget(g);
    EXPECT_TRUE(rw.Put().empty());
    rw.Read();
    EXPECT_EQ(rw.Put(), (Strings{"g1"}));
    EXPECT_EQ(Contents(f), "only\n");
    EXPECT_EQ(OnFlock(42), 42);
}

TEST_F(TextLineFiles, ReadWriteTextFileWithoutStream) {
    // The parent folders do not exist, so the file cannot be created either. Each later call tries
    // again and reports again, leaving the lines empty.
    std::string bad = dir + "/no/such/dir/file";
    ReadWriteTextFile* rw = nullptr;
    EXPECT_EQ(Captured([&] { rw = new ReadWriteTextFile(bad); }), "Failed to open " + bad + "\n");
    EXPECT_EQ(Captured([&] { rw->Read(); }), "Failed to open " + bad + "\n");
    EXPECT_TRUE(rw->Put().empty());
    EXPECT_EQ(Captured([&] { rw->Write(Strings{"a"}); }), "Failed to open " + bad + "\n");
    delete rw;
}

TEST_F(TextLineFiles, WriteTextFileAppendsUnchanged) {
    std::string f = Make("w", "old text\n");
    {
        WriteTextFile w(f);
        EXPECT_EQ(Contents(f), "");
        w.Write("abc");
        w.Write("def\n");
        // Read while the writer is still open, so the text must already have left its buffer.
        EXPECT_EQ(Contents(f), "abcdef\n");  // flushed at once
        // The pieces are written back to back without added newlines: "1" and "2\n" become the
        // single line "12".
        w.Write(Strings{"1", "2\n"});
    }
    EXPECT_EQ(Contents(f), "abcdef\n12\n");

    std::string bad = dir + "/no/such/dir/file";
    std::string out = Captured([&] {
        WriteTextFile w(bad);
        w.Write("ignored");
    });
    // Both lines come from the constructor; the Write on the unopened file adds none.
    EXPECT_EQ(Lines(out), (Strings{bad + " cannot open for writing.", "WriteTextFile::WriteTextFile(std::string)."}));
}
