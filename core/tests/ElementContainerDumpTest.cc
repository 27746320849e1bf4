/*
 * Pins down the text forms of an ElementContainer and the way back from its flat export. The dump
 * tests compare printed tables, shortened or full, and the Python list form with exact strings.
 * The export splits a container into key names, sizes, one merged data vector and two headers, and
 * BuildElementContainer puts these together again, so names, sizes and data must all follow the
 * same key order. Python.h is included before everything else because it may define macros that
 * affect the standard headers.
 */
#include <Python.h>

#include "core/ElementContainer.hh"
#include "core/tests/TestSupport.hh"

using kolta_test::Captured;
using kolta_test::Lines;
using Vec = std::vector<Double>;
using Strings = std::vector<std::string>;

namespace {

// Takes over the caller's reference to the list and releases it, so the list must not be used
// afterwards. The items are only borrowed from the list, hence each text is copied into a
// std::string before the release.
Strings PyStrings(PyObject* list) {
    Strings out;
    for (Py_ssize_t i = 0; i < PyList_Size(list); ++i) out.push_back(PyUnicode_AsUTF8(PyList_GetItem(list, i)));
    Py_DECREF(list);
    return out;
}

// One vector "v" without a unit entry, as BuildElementContainer leaves it.
ElementContainer OneVectorWithoutUnit(const Vec& v) {
    ElementContainer ec;
    HeaderBase h, uh;
    ec.BuildElementContainer("None,None,None", "v", std::vector<UInt4>{static_cast<UInt4>(v.size())}, v, h, uh);
    return ec;
}

ElementContainer Histogram() {
    ElementContainer ec;
    ec.Add("TOF", Vec{0, 1, 2}, "ms");
    ec.Add("Intensity", Vec{5, 6}, "counts");
    ec.Add("Error", Vec{1, 1.5}, "counts");
    EXPECT_TRUE(ec.SetKeys("TOF", "Intensity", "Error"));
    ec.AddToHeader("RUNNUMBER", 17);
    ec.AddToHeader("Instrument", std::string("XYZ"));
    return ec;
}

}  // namespace

TEST(ElementContainerDump, ShortenedAndFullValueLists) {
    // The shortened form pads its brackets with blanks and adds dots only if values were left out:
    // size 2 of three values gives "[ 1,2 ,..... ]", while 3 and 7 both give the whole list. Size
    // 0 prints "[...]" even for an empty vector. An empty vector otherwise yields a sentence,
    // bracketed only in the shortened form.
    struct Case {
        Vec values;
        int size;  // -1: the full list of DumpValue()
        const char* list;
    } cases[] = {
        {{1, 2, 3}, 2, "[ 1,2 ,..... ]"},
        {{1, 2, 3}, 3, "[ 1,2,3 ]"},
        {{1, 2, 3}, 7, "[ 1,2,3 ]"},
        {{1, 2, 3}, 0, "[...]"},
        {{1}, 1, "[ 1 ]"},
        {{1, 2.5, 3}, -1, "[1,2.5,3]"},
        {{}, -1, "The size of vector is zero."},
        {{}, 5, "[ The size of vector is zero.]"},
        {{}, 0, "[...]"},
    };
    for (const Case& c : cases) {
        ElementContainer ec;
        ec.Add("v", c.values, "meV");
        std::string expected = "0\tv\t" + std::to_string(c.values.size()) + "\tmeV\t" + c.list + "\n";
        std::string out = Captured([&] {
            // The marker -1 has to be sorted out before the cast, which would turn it into the
            // largest UInt4.
            if (c.size < 0) {
                ec.DumpValue();
            } else {
                ec.DumpValue(static_cast<UInt4>(c.size));
            }
        });
        EXPECT_EQ(out, expected) << "size " << c.size << ", list " << c.list;

        // The same list without index and unit.
        std::string bare = "v\t" + std::to_string(c.values.size()) + "\t" + c.list + "\n";
        out = Captured([&] {
            if (c.size < 0) {
                ec.DumpFromVectorContainer();
            } else {
                ec.DumpFromVectorContainer(static_cast<UInt4>(c.size));
            }
        });
        EXPECT_EQ(out, bare) << "size " << c.size << ", list " << c.list;
    }
    ElementContainer ec;
    ec.Add("v", Vec{1, 2.5});
    EXPECT_EQ(Captured([&] { ec.dump(); }), Captured([&] { ec.DumpValue(); }));
}

TEST(ElementContainerDump, VectorsInKeyOrderAndUnitsOrEmpty) {
    ElementContainer ec = OneVectorWithoutUnit(Vec{4});
    ec.Add("a", Vec{1}, "ms");
    // A vector without a unit entry is shown differently by the two dumps: DumpValue leaves the
    // column blank, DumpKey writes "NoKey". The index follows the sorted keys, so "a" comes first
    // although it was added last.
    EXPECT_EQ(Captured([&] { ec.DumpValue(); }), "0\ta\t1\tms\t[1]\n1\tv\t1\t\t[4]\n");
    EXPECT_EQ(Captured([&] { ec.DumpKey(); }), " \tKey\tUnit\n0\ta\tms\n1\tv\tNoKey\n");
}

TEST(ElementContainerDump, DumpHeaderBlockThenValues) {
    ElementContainer ec = Histogram();
    // The expected block is taken from the header's own dump, so a change in how headers are
    // printed does not break this test; only the frame around it is fixed.
    HeaderBase h = ec.PutHeader();
    Strings header = Lines(Captured([&] { h.Dump(); }));
    Strings expected{"*** header object start"};
    expected.insert(expected.end(), header.begin(), header.end());
    Strings tail{"*** header object end",
                 "",
                 "The number of vectors is 3",
                 "",
                 "x key = TOF",
                 "y key = Intensity",
                 "e key = Error",
                 "",
                 "Index\tKey\tSize\tUnit\tValues"};
    expected.insert(expected.end(), tail.begin(), tail.end());

    Strings full = expected;
    full.push_back("0\tError\t2\tcounts\t[1,1.5]");
    full.push_back("1\tIntensity\t2\tcounts\t[5,6]");
    full.push_back("2\tTOF\t3\tms\t[0,1,2]");
    EXPECT_EQ(Lines(Captured([&] { ec.Dump(); })), full);

    Strings shortened = expected;
    shortened.push_back("0\tError\t2\tcounts\t[ 1 ,..... ]");
    shortened.push_back("1\tIntensity\t2\tcounts\t[ 5 ,..... ]");
    shortened.push_back("2\tTOF\t3\tms\t[ 0 ,..... ]");
    EXPECT_EQ(Lines(Captured([&] { ec.Dump(1); })), shortened);
}

TEST(ElementContainerDump, PyDumpListForm) {
    ElementContainer ec = Histogram();
    // The empty vector is shown by the bare sentence, without index, key or unit. It sorts last
    // because lower case follows upper case. In this form the values carry six decimals, and
    // nothing may go to the output while the list is built.
    ec.Add("empty", Vec{}, "x");
    Strings header = PyStrings(ec.PutHeaderPointer()->PyDump());
    Strings expected{"*** header object start"};
    expected.insert(expected.end(), header.begin(), header.end());
    Strings tail{"*** header object end",
                 "The number of vectors is 4",
                 "x key = TOF, y key = Intensity, e key = Error",
                 "Index\tKey\tSize\tUnit\tValues",
                 "0\tError\t2\tcounts\t[1.000000,1.500000]",
                 "1\tIntensity\t2\tcounts\t[5.000000,6.000000]",
                 "2\tTOF\t3\tms\t[0.000000,1.000000,2.000000]",
                 "The size of vector is zero."};
    expected.insert(expected.end(), tail.begin(), tail.end());
    std::string printed;
    Strings got;
    printed = Captured([&] { got = PyStrings(ec.PyDump()); });
    EXPECT_EQ(got, expected);
    EXPECT_EQ(printed, "");
}

TEST(ElementContainerDump, KeyStrings) {
    ElementContainer fresh;
    EXPECT_EQ(fresh.PutXYEKeys(), "None,None,None");
    // A container without vectors exports "NULL" as its merged key. BuildElementContainer refuses
    // that same word as no key, so an empty export does not create a vector of that name.
    EXPECT_EQ(fresh.PutMergedKey(), "NULL");
    EXPECT_TRUE(fresh.PutSizeVector().empty());
    EXPECT_TRUE(fresh.PutMergedDataVector().empty());
    EXPECT_EQ(PyStrings(fresh.PutHistKeyList()), (Strings{"None", "None", "None"}));
    EXPECT_EQ(PyStrings(fresh.PutKeysList()), Strings{});

    ElementContainer ec = Histogram();
    EXPECT_EQ(ec.PutXYEKeys(), "TOF,Intensity,Error");
    EXPECT_EQ(ec.PutMergedKey(), "Error,Intensity,TOF");
    EXPECT_EQ(PyStrings(ec.PutKeysList()), (Strings{"Error", "Intensity", "TOF"}));
    EXPECT_EQ(PyStrings(ec.PutHistKeyList()), (Strings{"TOF", "Intensity", "Error"}));
    // Sizes and data follow the sorted keys Error, Intensity, TOF. The sizes 2, 2, 3 cut the seven
    // merged values back into {1, 1.5}, {5, 6} and {0, 1, 2}.
    EXPECT_EQ(ec.PutSizeVector(), (std::vector<UInt4>{2, 2, 3}));
    EXPECT_EQ(ec.PutMergedDataVector(), (Vec{1, 1.5, 5, 6, 0, 1, 2}));
}

TEST(ElementContainerDump, ExportRebuildsAnEqualSpectrum) {
    for (bool hist : {true, false}) {
        ElementContainer src = Histogram();
        // Two X values for two Y values turn the histogram into point data. The rebuilt container
        // has to come to the same kind by itself, from the vector lengths.
        if (!hist) {
            src.Replace("TOF", Vec{0.5, 1.5});
            ASSERT_TRUE(src.SetKeys("TOF", "Intensity", "Error"));
            src.SetUnit("TOF", "ms");
        }
        ElementContainer dst;
        std::string out = Captured([&] {
            dst.BuildElementContainer(src.PutXYEKeys(), src.PutMergedKey(), src.PutSizeVector(),
                                      src.PutMergedDataVector(), src.PutHeader(), src.PutUnitHeader());
        });
        EXPECT_EQ(out, "") << "hist " << hist;
        EXPECT_EQ(dst.PutKeys(), src.PutKeys());
        for (const std::string& k : src.PutKeys()) {
            EXPECT_EQ(dst.Put(k), src.Put(k)) << k;
            EXPECT_EQ(dst.PutUnit(k), src.PutUnit(k)) << k;
        }
        EXPECT_EQ(dst.PutXYEKeys(), src.PutXYEKeys());
        EXPECT_EQ(dst.isHist(), hist);
        EXPECT_EQ(dst.PutHeader().DumpToString(), src.PutHeader().DumpToString());
    }
}

TEST(ElementContainerDump, RebuildRefusals) {
    const char* name = "ElementContainer::BuildElementContainer(.....)";
    HeaderBase h;
    h.Add("RUN", 3);
    HeaderBase uh;
    uh.Add("a", std::string("ms"));
    // The first three cases are refused silently, the last two with a message: two names for one
    // size, and sizes adding up to 3+3 = 6 for five values. In the third case the sizes do match
    // the empty data, so it is the emptiness that is refused. All these checks must come before
    // the headers are replaced, which is why the old entry "KEEP" has to survive and "RUN" must
    // not arrive.
    struct Case {
        const char* what;
        std::string merged;
        std::vector<UInt4> sizes;
        Vec data;
        Strings printed;
    } cases[] = {
        {"no key", "NULL", {1}, {1}, {}},
        {"no sizes", "a", {}, {1}, {}},
        {"no data", "a,b", {0, 0}, {}, {}},
        {"names against sizes",
         "a,b",
         {1},
         {1},
         {name, "The data size of the second argument is inconsistent with the third argumet. Please check them !!"}},
        {"sizes against data",
         "a,b",
         {3, 3},
         {1, 2, 3, 4, 5},
         {name, "The data size of the third argument is inconsistent with the fourth argument. Please check them !!"}},
    };
    for (const Case& c : cases) {
        ElementContainer ec;
        ec.AddToHeader("KEEP", 1);
        std::string out =
            Captured([&] { ec.BuildElementContainer("a,a,a", c.merged, c.sizes, c.data, h, uh); });
        EXPECT_EQ(Lines(out), c.printed) << c.what;
        EXPECT_EQ(ec.PutSize(), 0u) << c.what;
        EXPECT_EQ(ec.PutXKey(), "None") << c.what;
        EXPECT_EQ(ec.PutHeaderPointer()->CheckKey("KEEP"), 1u) << c.what;
        EXPECT_EQ(ec.PutHeaderPointer()->CheckKey("RUN"), 0u) << c.what;
    }
}

TEST(ElementContainerDump, RebuildIntoAFilledContainer) {
    // A stored name is refused by the store; the values after it still land
    // under the following names.
    ElementContainer ec;
    ec.Add("a", Vec{9}, "ms");
    HeaderBase h, uh;
    std::string out = Captured(
        [&] { ec.BuildElementContainer("None,None,None", "a,b", std::vector<UInt4>{1, 2}, Vec{1, 2, 3}, h, uh); });
    EXPECT_EQ(Lines(out), (Strings{"a has already registered in this map.", "Please retry with the other key."}));
    EXPECT_EQ(ec.Put("a"), Vec{9});
    EXPECT_EQ(ec.Put("b"), (Vec{2, 3}));
}

TEST(ElementContainerDump, RebuildWithKeysThatDoNotFit) {
    HeaderBase h, uh;
    h.Add("RUN", 5);
    struct Case {
        const char* keys;
        const char* message;
    } cases[] = {
        // Y longer than X: the vectors and headers arrive, the keys do not.
        {"x,y,e", "The size of Y-vector is wrong."},
        // Only two names given: the third counts as "None".
        {"x,y", "The key of None cannot be found in this container."},
    };
    for (const Case& c : cases) {
        ElementContainer ec;
        std::string out = Captured([&] {
            // The data are cut by the sizes 3, 2, 3 into e = {1, 1, 1}, x = {0, 1} and y = {5, 6,
            // 7}. Two X values would need two Y values as points or one as a histogram, so three
            // do not fit.
            ec.BuildElementContainer(c.keys, "e,x,y", std::vector<UInt4>{3, 2, 3}, Vec{1, 1, 1, 0, 1, 5, 6, 7}, h,
                                     uh);
        });
        Strings lines = Lines(out);
        ASSERT_EQ(lines.size(), 2u) << c.keys;
        // Only the second line of the message is compared. In contrast to the refusals above, the
        // container is already filled when the keys turn out not to fit, and it stays filled with
        // its keys at "None".
        EXPECT_EQ(lines[1], c.message) << c.keys;
        EXPECT_EQ(ec.PutXYEKeys(), "None,None,None") << c.keys;
        EXPECT_EQ(ec.Put("y"), (Vec{5, 6, 7})) << c.keys;
        EXPECT_EQ(ec.PutHeaderPointer()->PutInt4("RUN"), 5) << c.keys;
    }
}
