/*
 * Writes small NeXus files with WriteNeXusFile and reads them back with ReadNeXusFile, comparing
 * both the values and the printed reports. A test usually fills a scratch file through WriteGroup,
 * opens a reader on it and enters group "g" before it reads by name. The reader keeps a position
 * in the file, so the open group, the open data set and the progress of an entry walk carry over
 * from one call to the next. Failed reads print one line and leave the destination alone, while a
 * failed GetAttribute2 throws an Int4.
 */
#include "core/ReadNeXusFile.hh"
#include "core/WriteNeXusFile.hh"
#include "core/tests/NeXusTestSupport.hh"
#include "core/tests/TestSupport.hh"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <functional>

using kolta_test::Captured;
using kolta_test::Lines;
using kolta_test::ScratchFile;

namespace {

// Writes one group "g" of class NXdata through the writer.
void WriteGroup(const std::string& path, const std::function<void(WriteNeXusFile&)>& fill) {
    // The writer is local and is destroyed before this function returns, so the tests open their
    // readers after it is gone. The callback runs between MakeOpenGroup and CloseGroup: what it
    // writes lands in "g", and it must close any group it opens itself, or CloseGroup would close
    // the wrong one.
    WriteNeXusFile w(path, "tester", 0);
    w.MakeOpenGroup("g", "NXdata");
    fill(w);
    w.CloseGroup();
}

}  // namespace

// Blanks around a text are dropped on reading and those inside it stay: "  abc " becomes "abc" but
// "a  b" keeps both blanks. A bool is read from a stored integer by comparing with 1, so 2 and -1
// give false.
TEST(ReadNeXusFile, TextsComeBackStrippedAndBoolsTrueOnlyForOne) {
    ScratchFile f;
    WriteGroup(f.path(), [](WriteNeXusFile& w) {
        w.WriteData("padded", std::string("  abc "));
        w.WriteData("inner", std::string("a  b"));
        w.WriteData("empty", std::string(""));
        w.WriteData("two", Int4(2));
        w.WriteData("one", Int4(1));
        w.WriteData("zero", Int4(0));
        w.WriteData("minus", Int4(-1));
        w.WriteData("flag", true);
    });
    ReadNeXusFile r(f.path());
    r.OpenGroup("g", "NXdata");
    struct Text {
        const char* name;
        const char* expected;
    } texts[] = {{"padded", "abc"}, {"inner", "a  b"}, {"empty", ""}};
    for (const Text& t : texts) {
        // The old content makes an untouched destination visible, above all for the empty text,
        // which a fresh string would match without any read.
        std::string s = "old";
        r.ReadData(t.name, s);
        EXPECT_EQ(s, t.expected) << t.name;
    }
    struct Flag {
        const char* name;
        bool expected;
    } flags[] = {{"two", false}, {"one", true}, {"zero", false}, {"minus", false}, {"flag", true}};
    for (const Flag& c : flags) {
        // Starting from the opposite value proves that the read stored something.
        bool b = !c.expected;
        r.ReadData(c.name, b);
        EXPECT_EQ(b, c.expected) << c.name;
    }
}

TEST(ReadNeXusFile, TablesAreAppendedAndStringListsResized) {
    ScratchFile f;
    const Double values[] = {1, 2, 3, 4, 5, 6};
    WriteGroup(f.path(), [&](WriteNeXusFile& w) {
        // Two rows of three columns, stored row by row: 1 2 3, then 4 5 6.
        w.WriteData("t", values, 2, 3);
        w.WriteData("three", std::vector<std::string>{"p", "q", "r"});
    });
    ReadNeXusFile r(f.path());
    r.OpenGroup("g", "NXdata");
    // A table read adds its rows behind those already there, so {-1} stays in front. A caller who
    // wants the stored table alone has to pass an empty vector. String lists behave differently
    // and replace the content, as the next part shows.
    std::vector<std::vector<Double> > t = {{-1}};
    r.ReadData("t", t);
    EXPECT_EQ(t, (std::vector<std::vector<Double> >{{-1}, {1, 2, 3}, {4, 5, 6}}));

    // The starting sizes 0 and 1 must grow to three elements and 5 must shrink to three.
    for (size_t before : {0u, 1u, 5u}) {
        std::vector<std::string> v(before, "old");
        r.ReadData("three", v);
        EXPECT_EQ(v, (std::vector<std::string>{"p", "q", "r"})) << before << " elements before";
    }
}

TEST(ReadNeXusFile, WalksEntriesInNameOrderAndReportsTheirEnd) {
    ScratchFile f;
    // Written in the order c, a, b, so that a walk in order of creation would fail the expected a,
    // b, c.
    WriteGroup(f.path(), [](WriteNeXusFile& w) {
        w.WriteData("c", Double(1));
        w.WriteData("a", Int4(1));
        w.MakeOpenGroup("b", "NXcollection");
        w.CloseGroup();
    });
    ReadNeXusFile r(f.path());
    r.OpenGroup("g", "NXdata");
    EXPECT_EQ(r.GetGroupInfo(), (std::vector<std::string>{"g", "NXdata"}));
    // PutCurrentNumber reports a number left by the previous call, so its meaning depends on that
    // call: the count of entries after GetGroupInfo, the type of the data set after GetNextEntry.
    EXPECT_EQ(r.PutCurrentNumber(), 3);

    struct Entry {
        std::vector<std::string> entry;
        // The value -1 marks a group, for which no number is checked below; a data set gives its
        // NeXus type here.
        Int4 type;
    } expected[] = {{{"a", "SDS"}, NX_INT32}, {{"b", "NXcollection"}, -1}, {{"c", "SDS"}, NX_FLOAT64}};
    for (const Entry& e : expected) {
        EXPECT_EQ(r.GetNextEntry(), e.entry);
        if (e.type >= 0) {
            EXPECT_EQ(r.PutCurrentNumber(), e.type) << e.entry[0];
        }
    }
    EXPECT_EQ(r.GetNextEntry(), (std::vector<std::string>{"", ""}));

    // Closing and reopening the group starts the walk again at the first entry, which the second
    // round with GetNextEntry2 relies on.
    r.CloseGroup();
    r.OpenGroup("g", "NXdata");
    char name[256], cls[256];
    int type = 0;
    std::vector<NXstatus> statuses;
    std::vector<std::string> names;
    // One call more than there are entries, so that the last one returns NX_EOD. The name buffer
    // is read after NX_OK alone, since no entry was delivered otherwise.
    for (int i = 0; i < 4; ++i) {
        statuses.push_back(r.GetNextEntry2(name, cls, &type));
        if (statuses.back() == NX_OK) names.push_back(name);
    }
    EXPECT_EQ(statuses, (std::vector<NXstatus>{NX_OK, NX_OK, NX_OK, NX_EOD}));
    EXPECT_EQ(names, (std::vector<std::string>{"a", "b", "c"}));
}

TEST(ReadNeXusFile, ShapeQueriesOfTheOpenDataSet) {
    ScratchFile f;
    const Double values[] = {1, 2, 3, 4, 5, 6};
    WriteGroup(f.path(), [&](WriteNeXusFile& w) {
        w.WriteData("t", values, 2, 3);
        w.WriteData("v", std::vector<UInt4>{1, 2, 3, 4});
    });
    ReadNeXusFile r(f.path());
    r.OpenGroup("g", "NXdata");
    ASSERT_EQ(r.OpenData("t"), NX_OK);
    // GetInfo gives the first dimension and the type, so the 2 by 3 table shows up as 2. GetInfo2d
    // is needed to see the 3 columns.
    EXPECT_EQ(r.GetInfo(), (std::vector<Int4>{2, NX_FLOAT64}));
    EXPECT_EQ(r.GetInfo2d(), (std::vector<Int4>{2, 3, NX_FLOAT64}));
    EXPECT_EQ(r.PutCurrentNumber(), 2);
    r.CloseData();
    ASSERT_EQ(r.OpenData("v"), NX_OK);
    EXPECT_EQ(r.GetInfo(), (std::vector<Int4>{4, NX_UINT32}));
    // The number here is the rank. For the table above 2 could also be the row count, but this
    // vector has four values and yields 1.
    EXPECT_EQ(r.PutCurrentNumber(), 1);
    r.CloseData();
}

TEST(ReadNeXusFile, MissingItemsAreReportedAndLeaveTheDestination) {
    ScratchFile f;
    WriteGroup(f.path(), [](WriteNeXusFile& w) { w.WriteData("here", Int4(7)); });
    ReadNeXusFile r(f.path());
    r.OpenGroup("g", "NXdata");
    // Each case reads a name that does not exist into a prefilled destination and tells whether
    // the old value is still there. A string list is stored as a group, so its report comes from
    // OpenGroup where the others come from OpenData. The status 0 in the messages is NX_ERROR.
    struct Case {
        const char* what;
        std::function<bool()> readUnchanged;
        std::string message;
    } cases[] = {
        {"UInt4", [&] { UInt4 v = 9; r.ReadData("nope", v); return v == 9; }, "OpenData fails. name=nope NXstatus = 0"},
        {"Double", [&] { Double v = 9; r.ReadData("nope", v); return v == 9; }, "OpenData fails. name=nope NXstatus = 0"},
        {"bool", [&] { bool v = true; r.ReadData("nope", v); return v; }, "OpenData fails. name=nope NXstatus = 0"},
        {"string", [&] { std::string v = "old"; r.ReadData("nope", v); return v == "old"; },
         "OpenData fails. name=nope NXstatus = 0"},
        {"Int4 vector", [&] { std::vector<Int4> v = {1}; r.ReadData("nope", v); return v == std::vector<Int4>{1}; },
         "OpenData fails. name=nope NXstatus = 0"},
        {"table",
         [&] {
             std::vector<std::vector<Double> > v = {{1}};
             r.ReadData("nope", v);
             return v.size() == 1;
         },
         "OpenData fails. name=nope NXstatus = 0"},
        {"string list",
         [&] {
             std::vector<std::string> v = {"a"};
             r.ReadData("nope", v);
             return v == std::vector<std::string>{"a"};
         },
         "OpenGroup fails. name=nope NXstatus = 0"},
    };
    for (const Case& c : cases) {
        bool unchanged = false;
        std::string out = Captured([&] { unchanged = c.readUnchanged(); });
        EXPECT_TRUE(unchanged) << c.what;
        EXPECT_EQ(Lines(out), std::vector<std::string>{c.message}) << c.what;
        // Still in the group that was open before.
        EXPECT_EQ(r.ReadDataInt4("here"), 7) << c.what;
    }
}

TEST(ReadNeXusFile, DataSetsThatDoNotFitTheDestinationAreRefused) {
    // Reading these with their stored sizes would run past the destination.
    ScratchFile f;
    const Double values[] = {1, 2, 3, 4};
    // The data sets differ from the destinations below in one respect or more: number of values,
    // rank, element width, or text against numbers. The reports quote rank and NeXus type, for
    // example rank 1 and type 25 for the UInt4 vector "three".
    WriteGroup(f.path(), [&](WriteNeXusFile& w) {
        w.WriteData("three", std::vector<UInt4>{1, 2, 3});
        w.WriteData("doubles", std::vector<Double>{1.5, 2.5});
        w.WriteData("table", values, 2, 2);
        w.WriteData("int", Int4(3));
        w.WriteData("text", std::string("abcdefgh"));
    });
    ReadNeXusFile r(f.path());
    r.OpenGroup("g", "NXdata");
    struct Case {
        const char* what;
        std::function<bool()> readUnchanged;
        std::string message;
    } cases[] = {
        {"three values as one UInt4", [&] { UInt4 v = 9; r.ReadData("three", v); return v == 9; },
         "ReadNeXusFile::ReadData(): three (rank 1, NeXus type 25) does not fit the destination."},
        {"Int4 as Double", [&] { Double v = 9; r.ReadData("int", v); return v == 9; },
         "ReadNeXusFile::ReadData(): int (rank 1, NeXus type 24) does not fit the destination."},
        {"Doubles as bool", [&] { bool v = true; r.ReadData("doubles", v); return v; },
         "ReadNeXusFile::ReadData(): doubles (rank 1, NeXus type 6) does not fit the destination."},
        {"Doubles as Int4 vector",
         [&] { std::vector<Int4> v = {1}; r.ReadData("doubles", v); return v == std::vector<Int4>{1}; },
         "ReadNeXusFile::ReadData(): doubles (rank 1, NeXus type 6) does not fit the destination."},
        {"table as Double vector",
         [&] { std::vector<Double> v = {1}; r.ReadData("table", v); return v == std::vector<Double>{1}; },
         "ReadNeXusFile::ReadData(): table (rank 2, NeXus type 6) does not fit the destination."},
        {"vector as table",
         [&] {
             // Empty at the start because table reads append: any row found afterwards would come
             // from the refused data set.
             std::vector<std::vector<Double> > v;
             r.ReadData("doubles", v);
             return v.empty();
         },
         "ReadNeXusFile::ReadData(): doubles (rank 1, NeXus type 6) does not fit the destination."},
        {"UInt4 values as text", [&] { std::string v = "old"; r.ReadData("three", v); return v == "old"; },
         "ReadNeXusFile::ReadData(): three (rank 1, NeXus type 25) does not fit the destination."},
        {"text as Double", [&] { Double v = 9; r.ReadData("text", v); return v == 9; },
         "ReadNeXusFile::ReadData(): text (rank 1, NeXus type 4) does not fit the destination."},
    };
    for (const Case& c : cases) {
        bool unchanged = false;
        std::string out = Captured([&] { unchanged = c.readUnchanged(); });
        EXPECT_TRUE(unchanged) << c.what;
        EXPECT_EQ(Lines(out), std::vector<std::string>{c.message}) << c.what;
    }
    // The width is what counts, not the sign: the stored bits come back.
    std::vector<Int4> asSigned;
    r.ReadData("three", asSigned);
    EXPECT_EQ(asSigned, (std::vector<Int4>{1, 2, 3}));
}

TEST(ReadNeXusFile, IntegerAttributesAreFoundByName) {
    ScratchFile f;
    {
        WriteNeXusFile w(f.path(), "tester", 0);
        w.MakeOpenGroup("v2", "NXdata");
        // Placed before "version" so that the search has to step over an attribute with another
        // name.
        w.AppendAttribute("other", Int4(5));
        w.AppendAttribute("version", Int4(2));
        w.CloseGroup();
        w.MakeOpenGroup("none", "NXdata");
        w.AppendAttribute("other", Int4(5));
        w.CloseGroup();
        // Anything but one 4-byte value would overrun a UInt4.
        w.MakeOpenGroup("text", "NXdata");
        w.AppendAttribute("version", std::string("2.0.0"));
        w.CloseGroup();
        w.MakeOpenGroup("double", "NXdata");
        w.AppendAttribute("version", Double(2.0));
        w.CloseGroup();
        w.MakeOpenGroup("list", "NXdata");
        w.AppendAttribute("version", std::vector<Int4>{2, 3});
        w.CloseGroup();
    }
    ReadNeXusFile r(f.path());
    struct Case {
        const char* group;
        bool found;
    } cases[] = {{"v2", true}, {"none", false}, {"text", false}, {"double", false}, {"list", false}};
    for (const Case& c : cases) {
        ASSERT_EQ(r.OpenGroup(c.group, "NXdata"), NX_OK) << c.group;
        // Twice: a second look starts from the first attribute again.
        for (int pass = 0; pass < 2; ++pass) {
            // Zero stands for no exception. The failure is thrown as a plain Int4 with the value
            // -1, so a handler for std::exception would not catch it.
            Int4 thrown = 0;
            UInt4 value = 0;
            try {
                value = r.GetAttribute2<UInt4>("version");
            } catch (Int4 e) {
                thrown = e;
            }
            if (c.found) {
                EXPECT_EQ(value, 2u) << c.group;
                EXPECT_EQ(thrown, 0) << c.group;
            } else {
                EXPECT_EQ(thrown, -1) << c.group;
            }
        }
        r.CloseGroup();
    }

    r.OpenGroup("v2", "NXdata");
    UInt4 v = 0;
    // The status comes back in the template's value type, here UInt4, which is why NX_OK and
    // NX_ERROR are cast for the comparison. A null handle gives NX_ERROR just as a missing name
    // does.
    EXPECT_EQ(r.GetAttribute3<UInt4>(r.PutHandle(), "version", &v, 1, NX_INT32), static_cast<UInt4>(NX_OK));
    EXPECT_EQ(v, 2u);
    EXPECT_EQ(r.GetAttribute3<UInt4>(r.PutHandle(), "missing", &v, 1, NX_INT32), static_cast<UInt4>(NX_ERROR));
    EXPECT_EQ(r.GetAttribute3<UInt4>(NULL, "version", &v, 1, NX_INT32), static_cast<UInt4>(NX_ERROR));
}

TEST(ReadNeXusFile, FilesAreOpenedReadOnly) {
    ScratchFile f;
    WriteGroup(f.path(), [](WriteNeXusFile& w) { w.WriteData("x", Int4(11)); });
    // The file mode stops a read-write open by an ordinary user. Root is not bound by it, and the
    // lock taken below covers that case too.
    ASSERT_EQ(chmod(f.path().c_str(), 0444), 0);
    // Another reader of the file holds a shared lock, which a read-write open
    // (it asks for an exclusive one) cannot get.
    int fd = open(f.path().c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(flock(fd, LOCK_SH | LOCK_NB), 0);
    {
        ReadNeXusFile r(f.path());
        std::string out = Captured([&] {
            r.OpenGroup("g", "NXdata");
            EXPECT_EQ(r.ReadDataInt4("x"), 11);
        });
        EXPECT_EQ(out, "");
    }
    // Closing the descriptor drops the shared lock, so it has to stay open until the reader above
    // is done.
    close(fd);
}

TEST(ReadNeXusFile, AMissingFileReportsEveryGroupAndReadsNothing) {
    // The constructor neither throws nor prints within the captured part; the null handle is the
    // sign of failure. Afterwards only the two OpenGroup calls print, while the queries return
    // empty strings or zeros and the close calls stay silent.
    ReadNeXusFile r("/nonexistent-kolta-folder/in.nxs");
    EXPECT_EQ(r.PutHandle(), (NXhandle)NULL);
    std::string out = Captured([&] {
        r.OpenGroup("entry", "NXentry");
        r.OpenGroup("data", "NXdata");
        EXPECT_EQ(r.GetNextEntry(), (std::vector<std::string>{"", ""}));
        EXPECT_EQ(r.GetGroupInfo(), (std::vector<std::string>{"", ""}));
        EXPECT_EQ(r.GetInfo(), (std::vector<Int4>{0, 0}));
        r.CloseGroup();
        r.CloseData();
    });
    EXPECT_EQ(Lines(out), (std::vector<std::string>{"OpenGroup fails. name=entry NXstatus = 0",
                                                   "OpenGroup fails. name=data NXstatus = 0"}));
    Int4 thrown = 0;
    try {
        r.GetAttribute2<UInt4>("version");
    } catch (Int4 e) {
        thrown = e;
    }
    EXPECT_EQ(thrown, -1);
}

TEST(ReadNeXusFile, AWrapperLeavesTheFileOpenAndSharesThePosition) {
    ScratchFile f;
    WriteGroup(f.path(), [](WriteNeXusFile& w) { w.WriteData("x", Int4(5)); });
    ReadNeXusFile owner(f.path());
    {
        // A reader built from a handle does not own the file. Its end at the closing brace must
        // leave the handle usable, because the owner reads "x" through it next.
        ReadNeXusFile wrapper(owner.PutHandle());
        wrapper.OpenGroup("g", "NXdata");
    }
    // The wrapper went down into the group; the owner is there too.
    EXPECT_EQ(owner.ReadDataInt4("x"), 5);
    owner.CloseNeXusFile();
    // Zero open files after the owner's close shows that the wrapper left nothing of its own open.
    EXPECT_EQ(kolta_test::OpenHdf5Files(), 0);
}
