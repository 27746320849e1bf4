/*
 * Checks WriteNeXusFile by writing small files and reading them back with ReadNeXusFile, or with
 * the HDF5 library directly where the storage itself matters. A typical test writes inside a block
 * or a captured lambda, so that the writer is destroyed and the file closed before the reader
 * opens it. Besides values, types and shapes, the tests fix what is printed, what a refused write
 * leaves behind, and how several objects share one file handle.
 */
#include "core/WriteNeXusFile.hh"
#include "core/ReadNeXusFile.hh"
#include "core/tests/NeXusTestSupport.hh"
#include "core/tests/TestSupport.hh"

#include <cmath>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>

using kolta_test::Captured;
using kolta_test::Lines;
using kolta_test::OpenHdf5Files;
using kolta_test::ScratchFile;

namespace {

// Expected exactly once for each zero-sized write; the data set is still created.
const std::string kZeroSize = "ERROR : The size of data should not be zero.";

// Shape and NeXus type of a data set of the open group, as {dims..., type}.
std::vector<Int4> Shape(ReadNeXusFile& r, const std::string& name) {
    // An empty result means the data set could not be opened, which no real shape equals. Closing
    // it again brings the reader back to the group for the next call.
    if (r.OpenData(name) != NX_OK) return {};
    std::vector<Int4> s = r.GetInfo2d();
    r.CloseData();
    return s;
}

std::vector<std::string> EntryNames(ReadNeXusFile& r) {
    std::vector<std::string> names;
    for (;;) {
        std::vector<std::string> e = r.GetNextEntry();
        // The end of the group is recognised by an empty second field, since a real entry has its
        // class there. A reader whose file is closed gives two empty strings, so the loop ends
        // then too.
        if (e[1].empty()) break;
        names.push_back(e[0]);
    }
    return names;
}

}  // namespace

TEST(WriteNeXusFile, ValuesRoundTripWithTheirTypesInEveryCompressionMode) {
    // More than ten entries, because the list is stored as texts named "0", "1" and so on: sorted
    // as text, "10" and "11" would come before "2". The last one also shows that a comma does not
    // split an entry.
    const std::vector<std::string> twelve = {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "with, comma"};
    const Double table[] = {1, 2, 3, 4, 5, 6};
    const Double inf = std::numeric_limits<Double>::infinity();
    // The same values have to come back, with the same types and shapes, for each of the three
    // compression settings.
    for (UInt4 mode : {0u, 1u, 2u}) {
        ScratchFile f;
        std::string out = Captured([&] {
            WriteNeXusFile w(f.path(), "tester", mode);
            w.MakeOpenGroup("entry", "NXentry");
            w.WriteData("u4", UInt4(4294967295u));
            // Written as a subtraction because 2147483648 does not fit an int, so the smallest
            // Int4 has no direct literal.
            w.WriteData("i4", Int4(-2147483647 - 1));
            w.WriteData("d", Double(-1.5e-300));
            w.WriteData("yes", true);
            w.WriteData("no", false);
            w.WriteData("text", std::string("Ärger, twice"));
            // A literal converts to bool more readily than to std::string, so this checks that it
            // is stored as text and not as a flag.
            w.WriteData("literal", "from a literal");
            w.WriteData("u4v", std::vector<UInt4>{0, 7, 4294967295u});
            w.WriteData("i4v", std::vector<Int4>{-3, 0, 3});
            w.WriteData("dv", std::vector<Double>{0.5, -inf, inf});
            std::vector<Double> pointed = {9.0, 8.0};
            w.WriteDataP("dvp", &pointed);
            // The table is given as one run of values, row by row: 2 rows of 3 make {1, 2, 3} and
            // {4, 5, 6}.
            w.WriteData("t23", table, 2, 3);
            w.WriteData("vv", std::vector<std::vector<Double> >{{1, 2}, {3, 4, 99}, {5, 6}});
            w.WriteData("names", twelve);
            w.CloseGroup();
        });
        EXPECT_EQ(out, "") << "mode " << mode;

        ReadNeXusFile r(f.path());
        ASSERT_EQ(r.OpenGroup("entry", "NXentry"), NX_OK) << "mode " << mode;
        EXPECT_EQ(r.ReadDataUInt4("u4"), 4294967295u);
        EXPECT_EQ(r.ReadDataInt4("i4"), -2147483647 - 1);
        EXPECT_EQ(r.ReadDataDouble("d"), -1.5e-300);
        // Both start with the opposite of the expected value, so a read that changes nothing
        // fails.
        bool yes = false, no = true;
        r.ReadData("yes", yes);
        r.ReadData("no", no);
        EXPECT_TRUE(yes);
        EXPECT_FALSE(no);
        EXPECT_EQ(r.ReadDataString("text"), "Ärger, twice");
        EXPECT_EQ(r.ReadDataString("literal"), "from a literal");
        EXPECT_EQ(r.ReadUInt4Vector("u4v"), (std::vector<UInt4>{0, 7, 4294967295u}));
        EXPECT_EQ(r.ReadInt4Vector("i4v"), (std::vector<Int4>{-3, 0, 3}));
        EXPECT_EQ(r.ReadDoubleVector("dv"), (std::vector<Double>{0.5, -inf, inf}));
        EXPECT_EQ(r.ReadDoubleVector("dvp"), (std::vector<Double>{9.0, 8.0}));
        std::vector<std::vector<Double> > t, vv;
        r.ReadData("t23", t);
        r.ReadData("vv", vv);
        EXPECT_EQ(t, (std::vector<std::vector<Double> >{{1, 2, 3}, {4, 5, 6}}));
        // The row length is the first row's; a longer row is cut to it.
        EXPECT_EQ(vv, (std::vector<std::vector<Double> >{{1, 2}, {3, 4}, {5, 6}}));
        EXPECT_EQ(r.ReadStringVector("names"), twelve);

        // Shapes as Shape() returns them, dimensions first and the type last. A single value is a
        // data set of length 1, and a bool is stored as NX_INT32. The text has 12 characters but
        // length 13, because Ä takes two bytes in UTF-8.
        struct Case {
            const char* name;
            std::vector<Int4> shape;
        } cases[] = {
            {"u4", {1, NX_UINT32}},    {"i4", {1, NX_INT32}},       {"d", {1, NX_FLOAT64}},
            {"yes", {1, NX_INT32}},    {"text", {13, NX_CHAR}},     {"u4v", {3, NX_UINT32}},
            {"i4v", {3, NX_INT32}},    {"dv", {3, NX_FLOAT64}},     {"t23", {2, 3, NX_FLOAT64}},
            {"vv", {3, 2, NX_FLOAT64}},
        };
        for (const Case& c : cases) EXPECT_EQ(Shape(r, c.name), c.shape) << c.name << ", mode " << mode;
    }
}

TEST(WriteNeXusFile, ZeroSizedDataSetsAreReportedAndStayEmpty) {
    // A real address, so that the table cases with no rows or no columns test the counts and not a
    // null pointer.
    const Double none[] = {0.0};
    struct Case {
        const char* what;
        std::function<void(WriteNeXusFile&)> write;
        // Dimensions and type in the form Shape() returns; zero dimensions are kept as they were
        // asked for.
        std::vector<Int4> shape;
        size_t rows;  // rows a table read gives back, for the two-dimensional cases
    } cases[] = {
        {"empty Double vector", [](WriteNeXusFile& w) { w.WriteData("x", std::vector<Double>()); }, {0, NX_FLOAT64}, 0},
        {"empty Int4 vector", [](WriteNeXusFile& w) { w.WriteData("x", std::vector<Int4>()); }, {0, NX_INT32}, 0},
        {"UInt4 pointer, count 0", [](WriteNeXusFile& w) { w.WriteData("x", (const UInt4*)NULL, 0); }, {0, NX_UINT32}, 0},
        {"3 rows of 0 columns", [&](WriteNeXusFile& w) { w.WriteData("x", none, 3, 0); }, {3, 0, NX_FLOAT64}, 3},
        {"0 rows of 4 columns", [&](WriteNeXusFile& w) { w.WriteData("x", none, 0, 4); }, {0, 4, NX_FLOAT64}, 0},
        {"no rows", [](WriteNeXusFile& w) { w.WriteData("x", std::vector<std::vector<Double> >()); }, {0, 0, NX_FLOAT64}, 0},
        {"three empty rows", [](WriteNeXusFile& w) { w.WriteData("x", std::vector<std::vector<Double> >(3)); },
         {3, 0, NX_FLOAT64}, 3},
    };
    for (const Case& c : cases) {
        for (UInt4 mode : {0u, 1u}) {
            ScratchFile f;
            std::string first, next;
            {
                WriteNeXusFile w(f.path(), "tester", mode);
                w.MakeOpenGroup("g", "NXdata");
                first = Captured([&] { c.write(w); });
                // A normal write straight after the empty one must work without a message, which
                // shows that the writer was left ready for use.
                next = Captured([&] { w.WriteData("next", std::vector<Double>{1.0}); });
                w.CloseGroup();
            }
            EXPECT_EQ(Lines(first), std::vector<std::string>{kZeroSize}) << c.what;
            EXPECT_EQ(next, "") << c.what;

            ReadNeXusFile r(f.path());
            r.OpenGroup("g", "NXdata");
            EXPECT_EQ(Shape(r, "x"), c.shape) << c.what << ", mode " << mode;
            // Two numbers mean one dimension plus the type, so the data set is a plain vector;
            // three mean a table.
            if (c.shape.size() == 2) {
                // A vector that held something comes back empty.
                std::vector<Double> d = {5.0};
                std::vector<Int4> i = {5};
                std::vector<UInt4> u = {5};
                std::string out = Captured([&] {
                    // Only the vector of the stored type is read; the other two keep their 5.
                    if (c.shape[1] == NX_FLOAT64) r.ReadData("x", d);
                    if (c.shape[1] == NX_INT32) r.ReadData("x", i);
                    if (c.shape[1] == NX_UINT32) r.ReadData("x", u);
                });
                EXPECT_EQ(out, "") << c.what;
                // The three flags add up to 1 exactly when the vector that was read is empty and
                // the others are untouched.
                EXPECT_EQ(d.empty() + i.empty() + u.empty(), 1) << c.what;
            } else {
                std::vector<std::vector<Double> > t;
                r.ReadData("x", t);
                // Three rows without columns come back as three empty rows, while no rows of four
                // columns come back as an empty table.
                EXPECT_EQ(t, std::vector<std::vector<Double> >(c.rows)) << c.what;
            }
            EXPECT_EQ(r.ReadDoubleVector("next"), std::vector<Double>{1.0}) << c.what;
        }
    }
}

TEST(WriteNeXusFile, RefusedWritesLeaveNoDataSet) {
    struct Case {
        const char* what;
        std::function<void(WriteNeXusFile&)> write;
        // The whole expected output. Rows are numbered from 0 in it, so "row 2" is the third row,
        // {5}.
        std::string message;
    } cases[] = {
        {"null values with a count", [](WriteNeXusFile& w) { w.WriteData("x", (const Double*)NULL, 3); },
         "WriteNeXusFile::WriteData(): no values given for x"},
        {"null table with rows and columns", [](WriteNeXusFile& w) { w.WriteData("x", (const Double*)NULL, 2, 2); },
         "WriteNeXusFile::WriteData(): no values given for x"},
        {"null vector pointer", [](WriteNeXusFile& w) { w.WriteDataP("x", (std::vector<Double>*)NULL); },
         "WriteNeXusFile::WriteDataP(): no values given for x"},
        {"row shorter than the first",
         [](WriteNeXusFile& w) { w.WriteData("x", std::vector<std::vector<Double> >{{1, 2}, {3, 4}, {5}}); },
         "WriteNeXusFile::WriteData(): row 2 of x holds 1 values, fewer than the 2 of the first row."},
    };
    for (const Case& c : cases) {
        ScratchFile f;
        std::string out;
        {
            WriteNeXusFile w(f.path());
            w.MakeOpenGroup("g", "NXdata");
            out = Captured([&] { c.write(w); });
            w.CloseGroup();
        }
        EXPECT_EQ(Lines(out), std::vector<std::string>{c.message}) << c.what;
        ReadNeXusFile r(f.path());
        r.OpenGroup("g", "NXdata");
        // The group exists but has no entries: a refused write must not leave an empty or partly
        // filled "x" behind.
        EXPECT_TRUE(EntryNames(r).empty()) << c.what;
    }
}

TEST(WriteNeXusFile, ANameThatExistsKeepsTheFirstDataSet) {
    // A larger data set under the same name must not be filled from the
    // shorter new values (that would read past them).
    ScratchFile f;
    {
        WriteNeXusFile w(f.path());
        w.MakeOpenGroup("g", "NXdata");
        w.WriteData("x", std::vector<Double>{1, 2, 3, 4, 5});
        // Two values offered under a name whose data set holds five.
        w.WriteData("x", std::vector<Double>{7, 8});
        w.WriteData("s", std::string("longer text"));
        // The same for texts, where the new one is shorter than the stored one.
        w.WriteData("s", std::string("short"));
        w.CloseGroup();
    }
    ReadNeXusFile r(f.path());
    r.OpenGroup("g", "NXdata");
    EXPECT_EQ(r.ReadDoubleVector("x"), (std::vector<Double>{1, 2, 3, 4, 5}));
    EXPECT_EQ(r.ReadDataString("s"), "longer text");
}

TEST(WriteNeXusFile, StringListsBecomeGroupsOfNumberedTexts) {
    ScratchFile f;
    {
        WriteNeXusFile w(f.path());
        w.MakeOpenGroup("g", "NXdata");
        // An empty list still makes its group, so a reader can tell an empty list from a list that
        // was never written.
        w.WriteData("none", std::vector<std::string>());
        w.WriteData("three", std::vector<std::string>{"x", "", "  padded  "});
        // A list without a name leaves nothing in "g": the entries below are just the two named
        // groups.
        w.WriteData("", std::vector<std::string>{"unnamed"});
        w.CloseGroup();
    }
    ReadNeXusFile r(f.path());
    r.OpenGroup("g", "NXdata");
    EXPECT_EQ(EntryNames(r), (std::vector<std::string>{"none", "three"}));

    ASSERT_EQ(r.OpenGroup("none", "NXdata"), NX_OK);
    // The HDF5 back end names the group by its path.
    EXPECT_EQ(r.GetGroupInfo(), (std::vector<std::string>{"g/none", "NXdata"}));
    // The group of the empty list has no items.
    EXPECT_EQ(r.PutCurrentNumber(), 0);
    r.CloseGroup();

    ASSERT_EQ(r.OpenGroup("three", "NXdata"), NX_OK);
    // The texts are named by their position, counted from 0, and the empty second text keeps its
    // number.
    EXPECT_EQ(EntryNames(r), (std::vector<std::string>{"0", "1", "2"}));
    EXPECT_EQ(Shape(r, "2"), (std::vector<Int4>{6, NX_CHAR}));  // the API hands texts back stripped
    r.CloseGroup();
    // The reader strips what the API strips.
    EXPECT_EQ(r.ReadStringVector("three"), (std::vector<std::string>{"x", "", "padded"}));
}

TEST(WriteNeXusFile, AttributesAreReadableAsValues) {
    ScratchFile f;
    {
        WriteNeXusFile w(f.path());
        w.MakeOpenGroup("g", "NXdata");
        // Both attributes are appended while only the group is open, and they are read back at
        // that same level.
        w.AppendAttribute("version", Int4(2));
        // Above 2147483647, the largest Int4, so it comes back right only if it is handled as
        // unsigned.
        w.AppendAttribute("count", UInt4(4000000000u));
        w.WriteData("x", Double(1.0));
        w.CloseGroup();
    }
    ReadNeXusFile r(f.path());
    r.OpenGroup("g", "NXdata");
    EXPECT_EQ(r.GetAttribute2<UInt4>("version"), 2u);
    EXPECT_EQ(r.GetAttribute2<UInt4>("count"), 4000000000u);
}

TEST(WriteNeXusFile, LinksNameTheLastItemWritten) {
    ScratchFile f;
    std::string setPath, groupPath;
    {
        WriteNeXusFile w(f.path());
        w.MakeOpenGroup("a", "NXdata");
        w.WriteData("x", std::vector<Int4>{4, 5});
        setPath = w.PutLink().targetPath;
        // Has to be taken before the next write, because PutLink always describes the item written
        // last.
        NXlink set = w.PutLink();
        w.WriteData("names", std::vector<std::string>{"p"});
        // A list of strings counts as one item here: the link names its group and not the last
        // text inside it.
        groupPath = w.PutLink().targetPath;
        NXlink group = w.PutLink();
        w.CloseGroup();
        w.MakeOpenGroup("b", "NXdata");
        // Made while "b" is open, so the linked items appear there under their own names, "x" and
        // "names".
        w.MakeLink(set);
        w.MakeLink(group);
        w.CloseGroup();
    }
    EXPECT_EQ(setPath, "/a/x");
    EXPECT_EQ(groupPath, "/a/names");
    ReadNeXusFile r(f.path());
    ASSERT_EQ(r.OpenGroup("b", "NXdata"), NX_OK);
    // Read through "b" although the values were written only in "a".
    EXPECT_EQ(r.ReadInt4Vector("x"), (std::vector<Int4>{4, 5}));
    EXPECT_EQ(r.ReadStringVector("names"), std::vector<std::string>{"p"});
}

TEST(WriteNeXusFile, HandlesAreClosedOnceByTheirOwner) {
    ScratchFile f;
    std::string out = Captured([&] {
        WriteNeXusFile owner(f.path());
        owner.MakeOpenGroup("g", "NXdata");
        {
            // The wrapper works on the owner's handle and so writes into the group the owner has
            // open.
            WriteNeXusFile wrapper(owner.PutHandle(), 0);
            wrapper.WriteData("by_wrapper", Int4(1));
        }
        // The wrapper is gone; the file is still open through its owner.
        owner.WriteData("by_owner", Int4(2));
        owner.CloseGroup();
        // Closing sets the owner's handle to NULL, so its destructor at the end of the lambda has
        // nothing left to close.
        owner.CloseNeXusFile();
        // Counted while the owner still exists, which shows that the call itself closed the file
        // and not the destructor.
        EXPECT_EQ(OpenHdf5Files(), 0);
        EXPECT_EQ(owner.PutHandle(), (NXhandle)NULL);
    });
    EXPECT_EQ(out, "");
    ReadNeXusFile r(f.path());
    r.OpenGroup("g", "NXdata");
    EXPECT_EQ(r.ReadDataInt4("by_wrapper"), 1);
    EXPECT_EQ(r.ReadDataInt4("by_owner"), 2);
}

TEST(WriteNeXusFile, AHandleClosedThroughAWrapperIsNotUsedAgain) {
    // Owner and wrapper keep their own copies of the handle; whichever closes
    // the file, the other must not hand the freed handle to the API again.
    ScratchFile f;
    std::string out = Captured([&] {
        WriteNeXusFile owner(f.path());
        owner.MakeOpenGroup("g", "NXdata");
        owner.WriteData("x", Int4(3));
        owner.CloseGroup();
        // Owner, wrapper and reader now hold the same handle, and the wrapper is the one that
        // closes the file.
        WriteNeXusFile wrapper(owner.PutHandle());
        ReadNeXusFile reader(owner.PutHandle());
        wrapper.CloseNeXusFile();
        // From here on the writer's calls have to do nothing and print nothing.
        owner.WriteData("late", Int4(4));
        owner.MakeOpenGroup("h", "NXdata");
        owner.CloseGroup();
        // The reader returns an error and prints the one line expected below; the 0 in that line
        // is the value of NX_ERROR.
        EXPECT_EQ(reader.OpenGroup("g", "NXdata"), NX_ERROR);
        // Two empty strings are also what ends a listing, so a loop over entries stops on a closed
        // file.
        EXPECT_EQ(reader.GetNextEntry(), (std::vector<std::string>{"", ""}));
    });
    EXPECT_EQ(Lines(out), std::vector<std::string>{"OpenGroup fails. name=g NXstatus = 0"});
    EXPECT_EQ(OpenHdf5Files(), 0);
    ReadNeXusFile r(f.path());
    r.OpenGroup("g", "NXdata");
    // Only the value written before the close is in the group.
    EXPECT_EQ(EntryNames(r), std::vector<std::string>{"x"});
}

TEST(WriteNeXusFile, CreatingAnotherFileClosesTheFirst) {
    // The two labels keep the scratch files apart, since both exist at the same time.
    ScratchFile a("a"), b("b");
    {
        WriteNeXusFile w(a.path());
        w.MakeOpenGroup("g", "NXdata");
        w.WriteData("x", Int4(1));
        w.CloseGroup();
        w.CreateNeXusFile(b.path(), "second");
        // Still one open file after the second was created, so the first was closed by
        // CreateNeXusFile.
        EXPECT_EQ(OpenHdf5Files(), 1);
        // Group and data set have the same names as in the first file, so only the values 1 and 2
        // tell the files apart.
        w.MakeOpenGroup("g", "NXdata");
        w.WriteData("x", Int4(2));
        w.CloseGroup();
    }
    EXPECT_EQ(OpenHdf5Files(), 0);
    ReadNeXusFile ra(a.path()), rb(b.path());
    ra.OpenGroup("g", "NXdata");
    rb.OpenGroup("g", "NXdata");
    EXPECT_EQ(ra.ReadDataInt4("x"), 1);
    EXPECT_EQ(rb.ReadDataInt4("x"), 2);
}

TEST(WriteNeXusFile, AFileThatCannotBeCreatedMakesEveryCallANoOp) {
    // The folders of this path are not expected to exist, so creating the file has to fail.
    const std::string path = "/nonexistent-kolta-folder/sub/out.nxs";
    std::string out = Captured([&] {
        WriteNeXusFile w(path);
        EXPECT_EQ(w.PutHandle(), (NXhandle)NULL);
        w.MakeOpenGroup("g", "NXdata");
        w.WriteData("x", std::vector<Double>{1.0});
        w.WriteData("s", std::vector<std::string>{"a"});
        w.AppendAttribute("a", std::vector<std::string>{"b"});
        w.WriteDataWithAttribute("t", "v", "unit", "meV");
        w.CloseGroup();
        w.CloseNeXusFile();
    });
    // Nothing is printed, neither for the failed creation nor for the calls after it. A caller
    // learns of the failure from the NULL handle.
    EXPECT_EQ(out, "");
    EXPECT_EQ(OpenHdf5Files(), 0);
    EXPECT_NE(access(path.c_str(), F_OK), 0);
}

// Rows written where they lie make the table that the same rows laid end to
// end make: same file size, same layout, filters and place of the values in
// the file, same values, in every shape the writer stores differently
// (compact, contiguous, compressed).
TEST(WriteNeXusFile, RowsMakeTheFileOfTheJoinedTable) {
    struct Case {
        // The 3 by 4 table takes 96 bytes and the 300 by 1000 one 2400000, so small and large
        // storage are both covered, the large one also with compression.
        UInt4 rows, cols, comp;
    } cases[] = {{3, 4, 0}, {300, 1000, 0}, {300, 1000, 1}, {1, 1, 0}};
    struct Stored {
        long long size;
        int layout, filters;
        haddr_t offset;
        hsize_t bytes;
        std::vector<Double> values;
    };
    for (const Case& c : cases) {
        // Each row is two values longer than the table is wide. WriteRows must leave those out,
        // just as they are left out of joined.
        std::vector<std::vector<Double> > rows(c.rows, std::vector<Double>(c.cols + 2));
        std::vector<Double> joined;
        for (UInt4 r = 0; r < c.rows; ++r)
            for (UInt4 k = 0; k < c.cols + 2; ++k) {
                // Every value is a multiple of 0.25 and so exact in binary, which allows plain
                // equality. The column part stays below 1000.5, so no two cells are equal: row 1,
                // column 2 holds 1001.
                rows[r][k] = r * 1000.5 + k * 0.25;
                if (k < c.cols) joined.push_back(rows[r][k]);
            }
        std::vector<const Double*> at;
        // Keeps only addresses, so rows must stay unchanged until the write is done.
        for (const auto& r : rows) at.push_back(r.data());
        ScratchFile f("table");
        // Writes a table with the given call and returns how it is stored. Both calls use the same
        // path and user name, so a difference in file size cannot come from those texts.
        auto stored = [&](const std::function<void(WriteNeXusFile&)>& write) {
            {
                // The block ends the writer, because size and layout are final only once the file
                // is closed.
                WriteNeXusFile w(f.path(), "u", c.comp);
                w.MakeOpenGroup("entry", "NXentry");
                write(w);
                EXPECT_TRUE(w.PutWriteStatus());
            }
            // Size, layout and filters start at -1, which cannot be mistaken for a value read from
            // the file.
            Stored st{-1, -1, -1, 0, 0, {}};
            std::ifstream in(f.path(), std::ios::binary | std::ios::ate);
            // The stream was opened at its end, so the position is the file size.
            st.size = static_cast<long long>(in.tellg());
            hid_t file = H5Fopen(f.path().c_str(), H5F_ACC_RDONLY, H5P_DEFAULT);
            hid_t set = H5Dopen2(file, "/entry/table", H5P_DEFAULT);
            hid_t plist = H5Dget_create_plist(set);
            st.layout = H5Pget_layout(plist);
            st.filters = H5Pget_nfilters(plist);
            st.offset = H5Dget_offset(set);
            st.bytes = H5Dget_storage_size(set);
            // H5Dread fills memory that must already be there, one Double for each cell of the
            // table.
            st.values.resize(joined.size());
            EXPECT_GE(H5Dread(set, H5T_NATIVE_DOUBLE, H5S_ALL, H5S_ALL, H5P_DEFAULT, st.values.data()), 0);
            // Each id has to be closed, since by default HDF5 keeps a file open while objects in
            // it are.
            H5Pclose(plist);
            H5Dclose(set);
            H5Fclose(file);
            // Removed so that the second write starts without a file, as the first one did.
            std::remove(f.path().c_str());
            return st;
        };
        const Stored a = stored([&](WriteNeXusFile& w) { w.WriteRows("table", at, c.cols); });
        const Stored b = stored([&](WriteNeXusFile& w) { w.WriteData("table", joined.data(), c.rows, c.cols); });
        const std::string what = std::to_string(c.rows) + "x" + std::to_string(c.cols) + " comp " + std::to_string(c.comp);
        EXPECT_EQ(a.values, joined) << what;
        EXPECT_EQ(a.size, b.size) << what;
        EXPECT_EQ(a.layout, b.layout) << what;
        EXPECT_EQ(a.filters, b.filters) << what;
        // Equal offsets mean that the values start at the same byte in both files, so the two ways
        // of writing also allocate space in the same order.
        EXPECT_EQ(a.offset, b.offset) << what;
        EXPECT_EQ(a.bytes, b.bytes) << what;
    }
}
