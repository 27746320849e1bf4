/*
 * Sends containers through the NeXus writer and reader, and through a facade for whole files, in
 * two layouts: version 2, marked by a version attribute on the group, and the legacy one without
 * it. The usual path is to build containers, write them to a scratch file, let the writer go out
 * of scope, then read the file and compare with Difference(), where an empty string means equal.
 * Entries() lists what a group really holds, while Delete() and Replace() alter a finished file
 * through HDF5 directly. Reports on standard output and standard error are captured separately,
 * because the code under test uses both.
 */
#include "core/NeXusFileIO.hh"
#include "core/ReadNeXusFile.hh"
#include "core/TwoDimElementContainer.hh"
#include "core/WriteNeXusFile.hh"
#include "core/tests/NeXusLayoutSupport.hh"
#include "core/tests/NeXusTestSupport.hh"
#include "core/tests/TestSupport.hh"

#include <hdf5.h>

#include <functional>
#include <memory>

using kolta_test::Captured;
using kolta_test::Difference;
using kolta_test::Lines;
using kolta_test::OpenHdf5Files;
using kolta_test::ScratchFile;

namespace {

// Runs f and returns what it printed on standard error.
std::string CapturedErr(const std::function<void()>& f) {
    ::testing::internal::CaptureStderr();
    // googletest permits one capture of standard error at a time, so f must not start another.
    // Nesting this inside Captured() works because the two take different streams.
    f();
    return ::testing::internal::GetCapturedStderr();
}

// Every entry of the group at path, in the order the file lists them.
std::vector<std::string> Entries(const std::string& file, const std::string& path) {
    // Opens its own reader, so the position of a reader the caller already has open on the file
    // does not change.
    ReadNeXusFile r(file);
    std::vector<std::string> parts;
    size_t start = 0;
    // Splits the path at its slashes: "matrix/ElementContainerArray0" gives two parts to open in
    // turn. An empty path gives none, and the root itself is listed. After the last part start is
    // size() + 1, which ends the loop.
    while (start < path.size()) {
        size_t slash = path.find('/', start);
        if (slash == std::string::npos) slash = path.size();
        parts.push_back(path.substr(start, slash - start));
        start = slash + 1;
    }
    for (const std::string& p : parts) {
        // NeXus opens a group by name and class, and Entry1 is the one part treated as NXentry
        // here. A group that fails to open is returned as a one-item list, so the caller's
        // comparison fails with the missing name in its message.
        if (r.OpenGroup(p, p == "Entry1" ? "NXentry" : "NXdata") != NX_OK) return {"<missing " + p + ">"};
    }
    std::vector<std::string> names;
    for (;;) {
        std::vector<std::string> e = r.GetNextEntry();
        // An empty second field marks the end of the listing; the first field is the entry's name.
        if (e[1].empty()) break;
        names.push_back(e[0]);
    }
    return names;
}

}  // namespace

// ---- version-2 layout ----------------------------------------------------------

TEST(NeXusContainerLayout, EveryContainerRoundTripsInBothCompressionModes) {
    const ElementContainer point = kolta_test::Spectrum(5, false, 2.0);
    ElementContainer bare;  // no vectors, no header, keys unset
    ElementContainerMatrix matrix;
    matrix.Add(kolta_test::Array(3, 0.0));
    // A row of size zero in the middle of the data checks that empty rows keep their place in the
    // matrix.
    matrix.Add(kolta_test::Array(0, 10.0));
    matrix.InputHeader(kolta_test::FullHeader());
    UInt4ContainerArray countsArray;
    countsArray.Add(kolta_test::Counts(1));
    countsArray.Add(kolta_test::Counts(7));
    UInt4ContainerMatrix countsMatrix;
    countsMatrix.Add(countsArray);
    countsMatrix.AddToHeader("instrument", std::string("KWO"));

    // The mode goes to the writer alone; the reader below is not told which one was used. A new
    // scratch file per mode keeps one pass from reading the other's output.
    for (UInt4 mode : {0u, 1u}) {
        ScratchFile f;
        {
            WriteNeXusFile w(f.path(), "tester", mode);
            w.WriteData("header", kolta_test::FullHeader());
            w.WriteData("hist", kolta_test::Spectrum(4, true, 1.0));
            w.WriteData("point", point);
            w.WriteData("bare", bare);
            w.WriteData("matrix", matrix);
            w.WriteData("counts", kolta_test::Counts(3));
            w.WriteData("countsMatrix", countsMatrix);
            // The status is read after the last write and while the writer still exists. Its
            // destructor then runs at the end of the block, before the reader opens the file.
            EXPECT_TRUE(w.PutWriteStatus());
        }
        const std::string m = "mode " + std::to_string(mode);
        ReadNeXusFile r(f.path());
        HeaderBase h = r.ReadHeaderBase("header");
        EXPECT_EQ(h.DumpToString(), kolta_test::FullHeader().DumpToString()) << m;
        EXPECT_EQ(h.PutStringVector("names"), kolta_test::Twelve()) << m;
        EXPECT_EQ(h.PutInt4Vector("noInts"), std::vector<Int4>()) << m;
        EXPECT_EQ(Difference(r.ReadElementContainer("hist"), kolta_test::Spectrum(4, true, 1.0)), "") << m;
        EXPECT_EQ(Difference(r.ReadElementContainer("point"), point), "") << m;
        ElementContainer bareBack = r.ReadElementContainer("bare");
        EXPECT_EQ(Difference(bareBack, bare), "") << m;
        EXPECT_EQ(bareBack.PutXKey(), "None") << m;
        // The P variant returns a container the caller owns, hence the delete after the
        // comparison.
        ElementContainerMatrix* mBack = r.ReadElementContainerMatrixP("matrix");
        EXPECT_EQ(Difference(*mBack, matrix), "") << m;
        delete mBack;
        EXPECT_EQ(Difference(r.ReadUInt4Container("counts"), kolta_test::Counts(3)), "") << m;
        UInt4ContainerMatrix cm = r.ReadUInt4ContainerMatrix("countsMatrix");
        // These size checks are ASSERTs because the lines after them dereference cm(0) and cm(0,
        // 1), which must exist.
        ASSERT_EQ(cm.PutSize(), 1u) << m;
        ASSERT_EQ(cm(0)->PutSize(), 2u) << m;
        EXPECT_EQ(Difference(*cm(0, 1), kolta_test::Counts(7)), "") << m;
        EXPECT_EQ(cm.PutHeaderPointer()->PutString("instrument"), "KWO") << m;
    }
}

TEST(NeXusContainerLayout, ReadingIntoAFilledContainerFollowsTheFile) {
    ScratchFile f;
    ElementContainer noHeader = kolta_test::Spectrum(3, true);
    // Replaces the header by an empty one, so that the file has no header entries to set against
    // those of the target below.
    noHeader.InputHeader(HeaderBase());
    ElementContainerArray empty;
    HeaderBase onlyLookedUp;
    // Asking for an absent key leaves a trace in the header. After the round trip that trace must
    // still make Empty() false, while CheckKey() answers 0 because no value was stored.
    onlyLookedUp.PutString("looked");
    HeaderBase small;
    small.Add("kept", 1);
    small.Add("kind", 2.5);
    {
        WriteNeXusFile w(f.path(), "tester", 1);
        w.WriteData("spectrum", noHeader);
        w.WriteData("array", empty);
        w.WriteData("lookedUp", onlyLookedUp);
        w.WriteData("small", small);
    }
    ReadNeXusFile r(f.path());

    // The file's spectrum has no header: the target's stays, its vectors go.
    ElementContainer target;
    // The target starts with one vector and one header entry, neither of which is in the file. The
    // vector must vanish, since the keys have to equal those of the file, while the header entry
    // has to stay.
    target.Add("stale", std::vector<Double>{1, 2});
    target.AddToHeader("owner", std::string("target"));
    r.ReadData("spectrum", target);
    EXPECT_EQ(target.PutKeys(), noHeader.PutKeys());
    EXPECT_EQ(target.PutHeader().PutString("owner"), "target");
    EXPECT_TRUE(target.isHist());

    ElementContainerArray three = kolta_test::Array(3);
    r.ReadData("array", three);
    EXPECT_EQ(three.PutSize(), 0u);

    HeaderBase back = r.ReadHeaderBase("lookedUp");
    EXPECT_FALSE(back.Empty()) << "a looked-up key comes back registered as looked up";
    EXPECT_EQ(back.CheckKey("looked"), 0u);

    // Keys of another kind or absent from the file leave no trace behind.
    HeaderBase over;
    // In the target kind is a text, in the file it is the Double 2.5, and gone exists in the
    // target alone. After reading, the dump must match small exactly, with no leftover under the
    // old kind.
    over.Add("kind", std::string("text"));
    over.Add("gone", 5);
    r.ReadData("small", over);
    EXPECT_EQ(over.DumpToString(), small.DumpToString());
    // Adding gone again shows that its key was really released: an old registration left behind
    // could refuse the new value or still return 5.
    over.Add("gone", 6);
    EXPECT_EQ(over.PutInt4("gone"), 6);
}

TEST(NeXusContainerLayout, GroupNamesVersionsAndRefusals) {
    ScratchFile f;
    {
        WriteNeXusFile w(f.path(), "tester", 0);
        // An empty name makes the writer choose a default group name by type: KoltaLibData for a
        // container, vector_pointer_data for the list of pointers and map_data for the map.
        w.WriteData("", kolta_test::Spectrum(2, true));
        std::vector<ElementContainer*> pointers;
        ElementContainer a = kolta_test::Spectrum(2, false), b = kolta_test::Spectrum(3, false);
        // The list points to local variables of this block, so the writer may read through the
        // pointers but must not free them.
        pointers.push_back(&a);
        pointers.push_back(&b);
        w.WriteData("", pointers);
        std::map<std::string, ElementContainer> byName;
        byName["first"] = a;
        w.WriteData("", byName);
        w.MakeOpenGroup("future", "NXdata");
        // Marks a hand-made group with a version beyond the 2 that the container layout uses. It
        // holds an XKey as well, so a reader that ignored the version would find something to
        // start on.
        w.AppendAttribute("version", Int4(3));
        w.WriteData("XKey", std::string("x"));
        w.CloseGroup();
    }
    EXPECT_EQ(Entries(f.path(), ""), (std::vector<std::string>{"KoltaLibData", "future", "map_data",
                                                               "vector_pointer_data"}));
    // A list of pointers is stored as numbered children plus a size, whereas the map above uses
    // its keys as child names and stores no size.
    EXPECT_EQ(Entries(f.path(), "vector_pointer_data"), (std::vector<std::string>{"0", "1", "size"}));
    EXPECT_EQ(Entries(f.path(), "map_data"), (std::vector<std::string>{"first"}));

    ReadNeXusFile r(f.path());
    // Each pointed-to spectrum is a whole container group of its own.
    EXPECT_EQ(Difference(r.ReadElementContainer("KoltaLibData"), kolta_test::Spectrum(2, true)), "");
    // Child "1" is found relative to the open group, so its parent has to be opened first and
    // closed afterwards to bring the reader back to the root for the reads that follow.
    ASSERT_EQ(r.OpenGroup("vector_pointer_data", "NXdata"), NX_OK);
    EXPECT_EQ(Difference(r.ReadElementContainer("1"), kolta_test::Spectrum(3, false)), "");
    r.CloseGroup();

    ElementContainer untouched = kolta_test::Spectrum(2, true);
    std::string err, out;
    // The inner capture takes standard error and the outer one standard output. The refusal must
    // appear on the former alone, and the container must keep its contents.
    out = Captured([&] { err = CapturedErr([&] { r.ReadData("future", untouched); }); });
    EXPECT_EQ(err, "ReadNeXusFile::ReadData(): unsupported version: 3\n");
    EXPECT_EQ(out, "");
    EXPECT_EQ(Difference(untouched, kolta_test::Spectrum(2, true)), "");

    // An empty name is not the default group: nothing is read or closed.
    out = Captured([&] { r.ReadData("", untouched); });
    // rfind() with position 0 can match just at the start, which makes this a prefix test. The
    // status number after the prefix is left open.
    EXPECT_EQ(Lines(out).at(0).rfind("OpenGroup fails. name= NXstatus = ", 0), 0u) << out;
    EXPECT_EQ(Difference(r.ReadElementContainer("KoltaLibData"), kolta_test::Spectrum(2, true)), "")
        << "the reader is still at the root";
}

TEST(NeXusContainerLayout, StoredCountsBeyondTheGroupAreNotTrusted) {
    ScratchFile f;
    {
        WriteNeXusFile w(f.path(), "tester", 0);
        w.MakeOpenGroup("array", "NXdata");
        w.AppendAttribute("version", Int4(2));
        // The stored size claims four billion elements, but the group holds three items: size, one
        // well-named spectrum and one whose name ends in a stray x. The result may therefore have
        // at most 3 elements, however large the claim.
        w.WriteData("size", UInt4(4000000000u));
        w.WriteData("Vector_in_NeutronVector0", kolta_test::Spectrum(2, true));
        w.WriteData("Vector_in_NeutronVector1x", kolta_test::Spectrum(3, true));
        w.CloseGroup();
        // Without a version attribute this group goes to the legacy reader, which must likewise
        // not take the stored count at its word.
        w.MakeOpenGroup("legacy", "NXdata");
        w.WriteData("size", UInt4(4000000000u));
        w.CloseGroup();
    }
    ReadNeXusFile r(f.path());
    ElementContainerArray a = r.ReadElementContainerArray("array");
    ASSERT_LE(a.PutSize(), 3u);
    EXPECT_EQ(Difference(*a.PutPointer(0), kolta_test::Spectrum(2, true)), "");
    std::string out = Captured([&] { a = r.ReadElementContainerArray("legacy"); });
    EXPECT_LE(a.PutSize(), 2u);
}

// ---- legacy layout ---------------------------------------------------------------

TEST(NeXusLegacyLayout, ContainersRoundTripThroughCopiesAndPointers) {
    ScratchFile f;
    ElementContainerMatrix matrix;
    matrix.Add(kolta_test::Array(3, 0.0));
    matrix.Add(kolta_test::Array(2, 5.0));
    matrix.InputHeader(kolta_test::FullHeader());
    UInt4ContainerMatrix counts;
    UInt4ContainerArray row;
    row.Add(kolta_test::Counts(2));
    counts.Add(row);
    std::string out;
    {
        WriteNeXusFile w(f.path(), "tester", 1);
        HeaderBase full = kolta_test::FullHeader();
        // WriteDataP() takes a pointer and WriteData1() a reference or value. The matrix is
        // written both ways, and both groups must read back equal to the same source.
        w.WriteDataP("header", &full);
        w.WriteData1("", HeaderBase());
        w.WriteDataP("matrix", &matrix);
        w.WriteData1("matrixCopy", matrix);
        // Capturing just this call ties the expected report to the counts container, whose Double
        // vectors the legacy layout cannot hold.
        out = Captured([&] { w.WriteData1("counts", counts); });
    }
    // The empty vector of the counts container gives the zero-size report first.
    EXPECT_EQ(Lines(out), (std::vector<std::string>{
                              "ERROR : The size of data should not be zero.",
                              "WriteNeXusFile::WriteData1(): Warning: the legacy layout cannot hold the Double "
                              "vectors of a UInt4Container; 1 container(s) were written without them."}));
    EXPECT_EQ(Entries(f.path(), "matrix"),
              (std::vector<std::string>{"ElementContainerArray0", "ElementContainerArray1",
                                        "HeaderBase_in_ElementContainerMatrix", "size"}));
    // A legacy spectrum keeps its vectors as data sets right beside its size, key names and
    // headers, so vector names share one group with those fixed names.
    EXPECT_EQ(Entries(f.path(), "matrix/ElementContainerArray0/ElementContainer2"),
              (std::vector<std::string>{"Ekey", "Error", "HeaderBase_in_ElementContainer", "Intensity", "KeyList",
                                        "TOF", "UnitHeader_in_ElementContainer", "Xkey", "Ykey", "size"}));
    EXPECT_EQ(Entries(f.path(), "HeaderBase"), (std::vector<std::string>{"KeyList", "MapList"}));

    ReadNeXusFile r(f.path());
    EXPECT_EQ(r.ReadHeaderBase1("header").DumpToString(), kolta_test::FullHeader().DumpToString());
    EXPECT_TRUE(r.ReadHeaderBase1("HeaderBase").Empty());
    // Groups without a version attribute go to the legacy reader.
    EXPECT_EQ(Difference(r.ReadElementContainerMatrix("matrix"), matrix), "");
    EXPECT_EQ(Difference(r.ReadElementContainerMatrix("matrixCopy"), matrix), "");
    UInt4ContainerMatrix countsBack = r.ReadUInt4ContainerMatrix("counts");
    ASSERT_EQ(countsBack.PutSize(), 1u);
    UInt4Container c = *countsBack(0, 0);
    // With false as third argument Difference() accepts the missing Double vectors, which the
    // legacy layout drops; the next check confirms that none came back.
    EXPECT_EQ(Difference(c, kolta_test::Counts(2), false), "");
    EXPECT_EQ(c.PutTableSizeDouble(), 0u);
}

TEST(NeXusLegacyLayout, KeyListsDecideWhatIsRead) {
    ScratchFile f;
    ElementContainer commaKey;
    // The legacy layout stores vector names as one text separated by commas. The single key "a,b"
    // would come back from it as two keys, a and b.
    commaKey.Add("a,b", std::vector<Double>{1, 2});
    ElementContainer noneError = kolta_test::Spectrum(3, true);
    noneError.Add("Other", std::vector<Double>{7});
    {
        WriteNeXusFile w(f.path(), "tester", 0);
        // The writer refuses a key that its key list cannot give back; a file
        // from elsewhere may still hold one.
        EXPECT_NE(Captured([&] { w.WriteData1("refused", commaKey); }).find("\"a,b\" would not be read back"),
                  std::string::npos);
        // Builds by hand the group that the writer has just refused to make. Its size says 1, but
        // its key list splits into two names, and this mismatch is what the reader must report.
        w.MakeOpenGroup("comma", "NXdata");
        w.WriteData("size", UInt4(1));
        w.WriteData("KeyList", std::string("a,b"));
        w.WriteData("a,b", std::vector<Double>{1, 2});
        for (const char* k : {"Xkey", "Ykey", "Ekey"}) w.WriteData(k, std::string("None"));
        w.WriteData1("HeaderBase_in_ElementContainer", HeaderBase());
        w.WriteData1("UnitHeader_in_ElementContainer", HeaderBase());
        w.CloseGroup();
        w.WriteData1("empty", ElementContainer());
        // The stored X and Y keys name vectors that the group does not have, and the error key is
        // None. The container read from it must keep None as its X key and still give back Other.
        w.MakeOpenGroup("noneError", "NXdata");
        w.WriteData("size", UInt4(1));
        w.WriteData("KeyList", std::string("Other"));
        w.WriteData("Other", std::vector<Double>{7});
        w.WriteData("Xkey", std::string("TOF"));
        w.WriteData("Ykey", std::string("Intensity"));
        w.WriteData("Ekey", std::string("None"));
        w.WriteData1("HeaderBase_in_ElementContainer", HeaderBase());
        w.WriteData1("UnitHeader_in_ElementContainer", HeaderBase());
        w.CloseGroup();
    }
    ReadNeXusFile r(f.path());
    std::string err, out;
    ElementContainer back;
    out = Captured([&] { err = CapturedErr([&] { back = r.ReadElementContainer1("comma"); }); });
    // The NeXus API then reports the two data sets it cannot find.
    std::vector<std::string> lines = Lines(err);
    // Keeps the two lines of the reader's own report and drops whatever follows. If fewer lines
    // had been printed, resize() would add empty ones and the comparison would fail instead of
    // reading past the end.
    lines.resize(2);
    EXPECT_EQ(lines, (std::vector<std::string>{"ReadNeXusFile::ReadElementContainer(std::string)",
                                               "The number of vectors are mismatched."}));
    // The vector names come from the key list and not from the data sets actually stored, so two
    // keys appear although neither data set exists.
    EXPECT_EQ(back.PutKeys(), (std::vector<std::string>{"a", "b"}));

    ElementContainer empty = r.ReadElementContainer1("empty");
    EXPECT_EQ(empty.PutTableSize(), 0u);
    EXPECT_EQ(empty.PutXKey(), "None");

    ElementContainer keyed;
    out = Captured([&] { keyed = r.ReadElementContainer1("noneError"); });
    EXPECT_EQ(out, "") << "no key-setting call, so no report";
    EXPECT_EQ(keyed.PutXKey(), "None");
    EXPECT_EQ(keyed.Put("Other"), std::vector<Double>{7});
}

// Every named reader of the legacy layout opens its group, reads it and
// closes it again, and gives an empty container for a group that is not there.
TEST(NeXusLegacyLayout, NamedReadersGiveBackTheirGroupOrNothing) {
    ScratchFile f;
    const ElementContainer spectrum = kolta_test::Spectrum(4, true);
    const ElementContainerArray array = kolta_test::Array(2, 3.0);
    UInt4Container counts = kolta_test::Counts(3);
    // Gives the container one header entry, so that the round trip below covers its header as well
    // as its vectors.
    counts.PutHeaderPointer()->Add("Run", static_cast<Int4>(7));
    UInt4ContainerArray countsArray;
    countsArray.Add(kolta_test::Counts(1));
    countsArray.Add(kolta_test::Counts(5));
    {
        WriteNeXusFile w(f.path(), "tester", 0);
        // The legacy writer reports the dropped Double vectors of the counts containers. Those
        // lines are caught and ignored here, since another test checks their text.
        Captured([&] {
            w.WriteData1("spectrum", spectrum);
            w.WriteData1("array", array);
            w.WriteData1("counts", counts);
            w.WriteData1("countsArray", countsArray);
        });
        // The opposite mismatch to the comma case: size says 2 while the key list names one
        // vector. The reader must report it and then go by the list, giving one vector with the
        // values 4 and 5.
        w.MakeOpenGroup("shortKeys", "NXdata");
        w.WriteData("size", UInt4(2));
        w.WriteData("KeyList", std::string("a"));
        w.WriteData("a", std::vector<UInt4>{4, 5});
        w.WriteData1("HeaderBase_in_UInt4Container", HeaderBase());
        w.CloseGroup();
    }
    ReadNeXusFile r(f.path());
    std::string out;
    // Five failed reads come first on purpose. If one of them left the reader inside another group
    // or closed one too many, the reads that follow would not find their groups at the root.
    out = Captured([&] {
        EXPECT_EQ(r.ReadElementContainer1("absent").PutTableSize(), 0u);
        EXPECT_EQ(r.ReadElementContainerArray1("absent").PutSize(), 0u);
        EXPECT_EQ(r.ReadUInt4Container1("absent").PutTableSize(), 0u);
        EXPECT_EQ(r.ReadUInt4ContainerArray1("absent").PutSize(), 0u);
        EXPECT_TRUE(r.ReadHeaderBase1("absent").Empty());
    });
    // A group that is not there leaves the reader where it was.
    EXPECT_EQ(Difference(r.ReadElementContainer1("spectrum"), spectrum), "");
    EXPECT_EQ(Difference(r.ReadElementContainerArray1("array"), array), "");
    UInt4Container countsBack = r.ReadUInt4Container1("counts");
    EXPECT_EQ(Difference(countsBack, counts, false), "");
    EXPECT_EQ(countsBack.PutHeaderPointer()->PutInt4("Run"), 7);
    UInt4ContainerArray arrayBack = r.ReadUInt4ContainerArray1("countsArray");
    ASSERT_EQ(arrayBack.PutSize(), 2u);
    EXPECT_EQ(Difference(*arrayBack(0), kolta_test::Counts(1), false), "");
    EXPECT_EQ(Difference(*arrayBack(1), kolta_test::Counts(5), false), "");
    EXPECT_EQ(Difference(r.ReadElementContainer1("spectrum"), spectrum), "") << "read twice, same container";

    std::string err;
    UInt4Container shortKeys;
    Captured([&] { err = CapturedErr([&] { shortKeys = r.ReadUInt4Container1("shortKeys"); }); });
    // As in the comma test, just the first two lines belong to the container reader's report.
    std::vector<std::string> lines = Lines(err);
    lines.resize(2);
    EXPECT_EQ(lines, (std::vector<std::string>{"ReadNeXusFile::ReadUInt4Container(std::string)",
                                               "The number of vectors are mismatched."}));
    ASSERT_EQ(shortKeys.PutTableSize(), 1u);
    EXPECT_EQ(*shortKeys(0), (std::vector<UInt4>{4, 5}));
}

TEST(NeXusLegacyLayout, TwoDimensionalContainersKeepTheirRows) {
    // dims gives one length per row, so rows may differ. Spectra are numbered through the rows in
    // order: {2, 3} makes five, ElementContainer_0 to ElementContainer_4, and {1, 0, 2} makes
    // three, with nothing stored for the empty row but its 0 in the dimension vector.
    struct Case {
        const char* name;
        std::vector<UInt4> dims;
        std::vector<std::string> entries;
    };
    const std::vector<Case> cases = {
        {"grid", {2, 3},
         {"DimensionVector", "ElementContainer_0", "ElementContainer_1", "ElementContainer_2", "ElementContainer_3",
          "ElementContainer_4", "HeaderBase_in_TwoDimElementContainer"}},
        {"", {1, 0, 2},
         {"DimensionVector", "ElementContainer_0", "ElementContainer_1", "ElementContainer_2",
          "HeaderBase_in_TwoDimElementContainer"}},
        {"shapeless", {}, {"DimensionVector", "HeaderBase_in_TwoDimElementContainer"}},
    };
    auto build = [](const std::vector<UInt4>& dims) {
        TwoDimElementContainer t(dims);
        for (UInt4 x = 0; x < dims.size(); ++x) {
            // The offset tells the cells apart: row 1, column 2 gets 10 * 1 + 2 = 12. Even columns
            // hold histograms and odd ones point data, so a swap of neighbours would show in the
            // shape too.
            for (UInt4 y = 0; y < dims[x]; ++y) *t(x, y) = kolta_test::Spectrum(3, y % 2 == 0, 10.0 * x + y);
        }
        t.InputHeader(kolta_test::FullHeader());
        return t;
    };
    for (UInt4 mode : {0u, 1u}) {
        ScratchFile f;
        std::string out = Captured([&] {
            WriteNeXusFile w(f.path(), "tester", mode);
            // Containers are built anew for writing and again for comparing, so the expected value
            // cannot have been altered by the writer.
            for (const Case& c : cases) w.WriteData1(c.name, build(c.dims));
        });
        // The empty lists of the header and the empty dimension vector.
        for (const std::string& line : Lines(out)) EXPECT_EQ(line, "ERROR : The size of data should not be zero.");
        ReadNeXusFile r(f.path());
        for (const Case& c : cases) {
            // The case with an empty name was stored under the writer's default group, so the
            // reader has to ask for that name explicitly.
            const std::string group = *c.name ? c.name : "TwoDimElementContainer";
            const std::string m = group + " mode " + std::to_string(mode);
            EXPECT_EQ(Entries(f.path(), group), c.entries) << m;
            TwoDimElementContainer back;
            Captured([&] { back = r.ReadTwoDimElementContainer(group); });
            TwoDimElementContainer want = build(c.dims);
            // Stops here on a wrong shape, because the loops below index back with the expected
            // dimensions.
            ASSERT_EQ(back.PutDimension(), c.dims) << m;
            EXPECT_EQ(back.PutHeader().DumpToString(), want.PutHeader().DumpToString()) << m;
            for (UInt4 x = 0; x < c.dims.size(); ++x) {
                for (UInt4 y = 0; y < c.dims[x]; ++y) {
                    EXPECT_EQ(Difference(back.Put(x, y), want.Put(x, y)), "") << m << " at " << x << "," << y;
                }
            }
        }
    }
    // The readers and writers above have gone out of scope by now, so a count other than 0 would
    // mean that one of them left a file handle open.
    EXPECT_EQ(OpenHdf5Files(), 0);
}

TEST(NeXusLegacyLayout, TwoDimensionalReaderTrustsOnlyWhatTheGroupHolds) {
    ScratchFile f;
    {
        WriteNeXusFile w(f.path(), "tester", 0);
        w.MakeOpenGroup("forged", "NXdata");
        w.WriteData1("HeaderBase_in_TwoDimElementContainer", HeaderBase());
        // The two row lengths add up to 8000000000, more than 32 bits can hold. The expected
        // message shows the full sum, so it must be formed in a wider type; wrapped around, it
        // would be 3705032704. The 3 items in the message are the header, this vector and one
        // spectrum.
        w.WriteData("DimensionVector", std::vector<UInt4>{4000000000u, 4000000000u});
        w.WriteData1("ElementContainer_0", kolta_test::Spectrum(2, true));
        w.CloseGroup();
        w.MakeOpenGroup("gap", "NXdata");
        w.WriteData1("HeaderBase_in_TwoDimElementContainer", HeaderBase());
        // Announces two spectra of which the first is absent. Unlike the forged group this is not
        // refused: slot 0 stays empty, and the spectrum found must land in slot 1, not slide down
        // to 0.
        w.WriteData("DimensionVector", std::vector<UInt4>{2});
        w.WriteData1("ElementContainer_1", kolta_test::Spectrum(2, true, 1.0));
        w.CloseGroup();
    }
    ReadNeXusFile r(f.path());
    TwoDimElementContainer t;
    std::string out = Captured([&] { t = r.ReadTwoDimElementContainer("forged"); });
    EXPECT_EQ(out,
              "ReadNeXusFile::ReadTwoDimElementContainer(): the dimension vector of forged asks for 8000000000 "
              "spectra, but the group holds 3 items.\n");
    EXPECT_TRUE(t.PutDimension().empty());

    out = Captured([&] { t = r.ReadTwoDimElementContainer("missing"); });
    EXPECT_EQ(Lines(out).at(0).rfind("OpenGroup fails. name=missing", 0), 0u) << out;
    EXPECT_TRUE(t.PutDimension().empty());
    // Still at the root: a later read finds its group.
    out = Captured([&] { t = r.ReadTwoDimElementContainer("gap"); });
    EXPECT_NE(out.find("OpenGroup fails. name=ElementContainer_0"), std::string::npos) << out;
    ASSERT_EQ(t.PutDimension(), std::vector<UInt4>{2});
    EXPECT_EQ(t.Put(0, 0).PutTableSize(), 0u);
    EXPECT_EQ(Difference(t.Put(0, 1), kolta_test::Spectrum(2, true, 1.0)), "");
}

// ---- whole files -------------------------------------------------------------------

TEST(NeXusFileIO, BothLayoutsReadBackThroughTheFacade) {
    ElementContainerMatrix matrix;
    matrix.Add(kolta_test::Array(2, 0.0));
    matrix.AddToHeader("run", 3);
    // Eleven spectra bring the index up to 10. Sorted as text, 10 comes before 2, so a reader that
    // went by the order of names would return them shuffled.
    const ElementContainerArray array = kolta_test::Array(11, 1.0);
    const ElementContainer spectrum = kolta_test::Spectrum(6, false);
    NeXusFileIO io;
    // WriteP() writes the legacy layout and Write() version 2. The reading calls below are the
    // same for both, so the facade has to tell the layouts apart from the file itself.
    for (bool legacy : {false, true}) {
        ScratchFile fm("m"), fa("a"), fe("e");
        std::string out = Captured([&] {
            if (legacy) {
                EXPECT_TRUE(io.WriteP(&matrix, fm.path(), "tester", 1));
                // WriteP() takes a pointer to non-const, so the const containers need a cast; the
                // comparisons below would reveal a change to the contents as a difference from
                // what was stored.
                EXPECT_TRUE(io.WriteP(const_cast<ElementContainerArray*>(&array), fa.path(), "tester", 0));
                EXPECT_TRUE(io.WriteP(const_cast<ElementContainer*>(&spectrum), fe.path(), "tester"));
            } else {
                EXPECT_TRUE(io.Write(matrix, fm.path(), "tester", 1));
                EXPECT_TRUE(io.Write(array, fa.path(), "tester", 0));
                EXPECT_TRUE(io.Write(spectrum, fe.path(), "tester"));
            }
        });
        EXPECT_EQ(out, "");
        const std::string m = legacy ? "legacy" : "version 2";
        // The facade nests its data two levels down, in Entry1 and Data1, and names the group
        // after the container type. The damage paths of a later test rely on this structure.
        EXPECT_EQ(Entries(fm.path(), "Entry1/Data1"), std::vector<std::string>{"ElementContainerMatrixData"}) << m;
        EXPECT_EQ(Difference(io.ReadElementContainerMatrix(fm.path()), matrix), "") << m;
        ElementContainerArray* a = io.ReadElementContainerArrayP(fa.path());
        EXPECT_EQ(Difference(*a, array), "") << m;
        delete a;
        EXPECT_EQ(Difference(io.ReadElementContainer(fe.path()), spectrum), "") << m;
    }
    EXPECT_EQ(OpenHdf5Files(), 0);
}

TEST(NeXusFileIO, AFailedWriteIsReportedOnceToTheCaller) {
    // The parent folders do not exist, so the file cannot be created and the write fails at its
    // first step.
    const std::string path = ::testing::TempDir() + "kolta_no_such_folder/sub/out.nxs";
    NeXusFileIO io;
    ElementContainerArray array = kolta_test::Array(2);
    // Starts as true, so the false expected below must come from the call.
    bool ok = true;
    std::string err;
    std::string out = Captured([&] { err = CapturedErr([&] { ok = io.Write(array, path, "tester"); }); });
    EXPECT_FALSE(ok);
    EXPECT_EQ(out, "NeXusFileIO::Write(): failed to write " + path + "\n");
    // The NeXus API's own error output has to be silent during the write; the caller gets the
    // facade's single line on standard output instead.
    EXPECT_EQ(err, "");
    out = Captured([&] { err = CapturedErr([&] { ok = io.WriteP(&array, path, "tester"); }); });
    EXPECT_FALSE(ok);
    EXPECT_EQ(Lines(out).size(), 1u) << out;
    // NeXus reports come back afterwards.
    err = CapturedErr([&] { ReadNeXusFile r(path); });
    // Opening the same path directly must print again, which shows that the silence ended with the
    // facade call and does not last for the whole process.
    EXPECT_NE(err, "");
    EXPECT_EQ(OpenHdf5Files(), 0);
}

// ---- what the writers refuse and the readers reject -------------------------------

namespace {

// Writes c through the facade in either layout; the result and what it printed.
template <class C>
bool WriteEither(const C& c, const std::string& path, bool legacy, std::string& out) {
    NeXusFileIO io;
    bool ok = false;
    // Both branches pass the same path, user and mode, so differences between the results come
    // from the layout. The cast is needed because WriteP() takes a non-const pointer.
    out = Captured([&] { ok = legacy ? io.WriteP(const_cast<C*>(&c), path, "tester", 0) : io.Write(c, path, "tester", 0); });
    return ok;
}

// Deletes the item at path in the file.
void Delete(const std::string& file, const std::string& path) {
    // Works on the file through HDF5 itself, so it can produce states the writers would not. The
    // file must be closed by its writer before this. A failed open ends just this helper; the
    // calling test carries on.
    hid_t f = H5Fopen(file.c_str(), H5F_ACC_RDWR, H5P_DEFAULT);
    ASSERT_GE(f, 0);
    // The path has no leading slash, and HDF5 resolves it from the root group of the file handle.
    EXPECT_GE(H5Ldelete(f, path.c_str(), H5P_DEFAULT), 0) << path;
    H5Fclose(f);
}

// Replaces the data set at path by one of the given Double values.
void Replace(const std::string& file, const std::string& path, const std::vector<Double>& values) {
    // HDF5 refuses to create a data set under a name in use, so the old one has to go first.
    // Delete() closes its own file handle before the file is opened again here.
    Delete(file, path);
    hid_t f = H5Fopen(file.c_str(), H5F_ACC_RDWR, H5P_DEFAULT);
    hsize_t n = values.size();
    // One dimension whose length is the number of values: {1, 2} gives a data set of length 2.
    hid_t space = H5Screate_simple(1, &n, NULL);
    // Values are stored as little-endian 64-bit floats whatever the machine uses; H5Dwrite()
    // converts from the native form. The new data set does not take over attributes of the old
    // one.
    hid_t set = H5Dcreate2(f, path.c_str(), H5T_IEEE_F64LE, space, H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT);
    EXPECT_GE(H5Dwrite(set, H5T_NATIVE_DOUBLE, H5S_ALL, H5S_ALL, H5P_DEFAULT, values.data()), 0);
    // HDF5 can keep a file open while objects in it are, so the data set is closed as well as the
    // file. A handle left over here would also upset the later count of open files.
    H5Dclose(set);
    H5Sclose(space);
    H5Fclose(f);
}

}  // namespace

// A name the NeXus API cannot open again (it ended the process on reading)
// is refused when the file is written; 200 characters still round-trip.
TEST(NeXusFileIO, NamesLongerThanTheLimitAreRefusedAtWrite) {
    // Lengths 200 and 201 sit on either side of the limit, and the longer ones lie well beyond it.
    // The expected outcome in fits is the same for both layouts.
    struct Case {
        const char* what;
        size_t length;
        bool header;
        bool fits;
    } cases[] = {
        {"vector key of 200", 200, false, true},
        {"vector key of 201", 201, false, false},
        {"vector key of 300", 300, false, false},
        {"header key of 300", 300, true, false},
        {"header key of 1100", 1100, true, false},
    };
    for (const Case& c : cases) {
        for (bool legacy : {false, true}) {
            const std::string m = std::string(c.what) + (legacy ? " (legacy)" : " (version 2)");
            const std::string key(c.length, 'k');
            ElementContainerMatrix matrix;
            matrix.Add(kolta_test::Array(2));
            // Picks a spectrum two levels down, row 0 and spectrum 1, so a refusal found there has
            // to travel up through the row and the matrix to the facade's result. The pointer
            // looks into the matrix, which still owns the spectrum.
            ElementContainer* s = matrix.PutPointer(0)->PutPointer(1);
            if (c.header) {
                s->AddToHeader(key, 7);
            } else {
                s->Add(key, std::vector<Double>{1.5, 2.5});
            }
            ScratchFile f;
            std::string out;
            EXPECT_EQ(WriteEither(matrix, f.path(), legacy, out), c.fits) << m << out;
            if (!c.fits) {
                EXPECT_NE(out.find("a NeXus file holds names of at most 200."), std::string::npos) << m << out;
                EXPECT_NE(out.find(key), std::string::npos) << m << ": the message names the key";
                // A refused write leaves nothing to read back, so the round trip is checked for
                // the accepted names alone.
                continue;
            }
            EXPECT_EQ(out, "") << m;
            NeXusFileIO io;
            EXPECT_EQ(Difference(io.ReadElementContainerMatrix(f.path()), matrix), "") << m;
        }
    }
    EXPECT_EQ(OpenHdf5Files(), 0);
}

// Texts and keys a layout cannot give back whole are refused when written,
// naming the key; the version-2 layout keeps the keys the legacy one cannot.
TEST(NeXusFileIO, WhatALayoutCannotGiveBackIsRefusedAtWrite) {
    // spoil edits a good spectrum in place. The two flags say which layout accepts the result, and
    // named is a piece of text the refusal must contain; it is empty where both layouts accept.
    // Texts with a NUL are built with an explicit length, since a bare literal would end at the
    // NUL.
    struct Case {
        const char* what;
        std::function<void(ElementContainer&)> spoil;
        bool legacyFits, version2Fits;
        std::string named;
    } cases[] = {
        {"vector key with a comma", [](ElementContainer& e) { e.Add("a,b", std::vector<Double>{1}); }, false, true,
         "\"a,b\""},
        {"vector key with a blank", [](ElementContainer& e) { e.Add("a b", std::vector<Double>{1}); }, true, true, ""},
        {"first key with a leading blank", [](ElementContainer& e) { e.Add(" a", std::vector<Double>{1}); }, false,
         true, "\" a\""},
        {"lone vector key NULL",
         [](ElementContainer& e) { e = ElementContainer(); e.Add("NULL", std::vector<Double>{1, 2}); }, false, true,
         "\"NULL\""},
        {"NULL beside other keys", [](ElementContainer& e) { e.Add("NULL", std::vector<Double>{1}); }, true, true, ""},
        {"header text with a NUL", [](ElementContainer& e) { e.AddToHeader("note", std::string("ab\0cd", 5)); },
         false, false, "note holds a NUL character"},
        {"header key with a NUL", [](ElementContainer& e) { e.AddToHeader(std::string("n\0te", 4), 1); }, false,
         false, "holds a NUL character"},
        {"X key with a trailing blank",
         [](ElementContainer& e) {
             // Stores the X values again under a key ending in a blank and makes that the X key.
             // Both layouts must refuse this one, whereas version 2 accepts a vector key with a
             // leading blank that is not used as X, Y or error key.
             e.Add("TOF ", e.PutX());
             e.SetKeys("TOF ", "Intensity", "Error");
         },
         false, false, "\"TOF \""},
    };
    for (const Case& c : cases) {
        for (bool legacy : {false, true}) {
            const std::string m = std::string(c.what) + (legacy ? " (legacy)" : " (version 2)");
            // Made anew for each layout because spoil changes it, and the lone NULL case even
            // replaces it completely.
            ElementContainer e = kolta_test::Spectrum(3, true);
            c.spoil(e);
            ScratchFile f;
            std::string out;
            const bool fits = legacy ? c.legacyFits : c.version2Fits;
            EXPECT_EQ(WriteEither(e, f.path(), legacy, out), fits) << m << out;
            if (fits) {
                NeXusFileIO io;
                EXPECT_EQ(Difference(io.ReadElementContainer(f.path()), e), "") << m;
            } else {
                EXPECT_NE(out.find(c.named), std::string::npos) << m << out;
            }
        }
    }
}

// A file whose structure contradicts itself is refused by the facade with an
// empty container and one line naming what is wrong.
TEST(NeXusFileIO, DamagedFilesAreRefused) {
    // Each case names the layout its paths belong to, the edit made to the finished file, and a
    // part of the message that must point to the damage. The layouts use different group names, so
    // an edit for one would not find its target in the other.
    struct Case {
        const char* what;
        bool legacy;
        std::function<void(const std::string&)> damage;
        std::string named;
    } cases[] = {
        {"a spectrum group deleted", false,
         [](const std::string& f) {
             // Removes the third spectrum of the second row while that row's size still says 3, so
             // count and children disagree.
             Delete(f, "Entry1/Data1/ElementContainerMatrixData/Vector_in_NeutronVector1/Vector_in_NeutronVector2");
         },
         "Vector_in_NeutronVector<i>"},
        {"an Intensity data set deleted", false,
         [](const std::string& f) {
             Delete(f, "Entry1/Data1/ElementContainerMatrixData/Vector_in_NeutronVector0/Vector_in_NeutronVector1/"
                       "ElementContainerData/Intensity");
         },
         "ElementContainerData/Intensity is missing"},
        {"a 2-value Intensity under 5 edges", false,
         [](const std::string& f) {
             // Five edges bound four bins, so two intensities match neither a histogram, which
             // needs 4, nor point data, which needs 5.
             Replace(f,
                     "Entry1/Data1/ElementContainerMatrixData/Vector_in_NeutronVector0/Vector_in_NeutronVector1/"
                     "ElementContainerData/Intensity",
                     {1, 2});
         },
         "do not make one spectrum"},
        {"a size data set deleted", false,
         [](const std::string& f) { Delete(f, "Entry1/Data1/ElementContainerMatrixData/Vector_in_NeutronVector0/size"); },
         "size cannot be opened"},
        {"a spectrum group deleted", true,
         [](const std::string& f) {
             // The same loss as in version 2, at the legacy path. Here the message names the exact
             // spectrum instead of a pattern.
             Delete(f, "Entry1/Data1/ElementContainerMatrixData/ElementContainerArray1/ElementContainer2");
         },
         "ElementContainer2 cannot be opened"},
        {"an Intensity data set deleted", true,
         [](const std::string& f) {
             Delete(f, "Entry1/Data1/ElementContainerMatrixData/ElementContainerArray0/ElementContainer1/Intensity");
         },
         "ElementContainer1/Intensity cannot be opened"},
        {"a 2-value Intensity under 5 edges", true,
         [](const std::string& f) {
             // Just the intensities are replaced, so the other vectors and the key list still
             // describe the original spectrum.
             Replace(f, "Entry1/Data1/ElementContainerMatrixData/ElementContainerArray0/ElementContainer1/Intensity",
                     {1, 2});
         },
         "do not fit its keys"},
    };
    // Two rows of three spectra provide the indices that the damage paths use, up to row 1 and
    // spectrum 2.
    ElementContainerMatrix matrix;
    matrix.Add(kolta_test::Array(3));
    matrix.Add(kolta_test::Array(3, 10.0));
    for (const Case& c : cases) {
        const std::string m = std::string(c.what) + (c.legacy ? " (legacy)" : " (version 2)");
        ScratchFile f;
        std::string out;
        // Stops if the undamaged file could not be written, since a later refusal would then say
        // nothing about the damage.
        ASSERT_TRUE(WriteEither(matrix, f.path(), c.legacy, out)) << m << out;
        c.damage(f.path());
        NeXusFileIO io;
        // Starts as a full copy, so a size of 0 afterwards proves that the facade returned an
        // empty container, even though most of the file is intact.
        ElementContainerMatrix back = matrix;
        out = Captured([&] { back = io.ReadElementContainerMatrix(f.path()); });
        EXPECT_EQ(back.PutSize(), 0u) << m;
        const std::string head = "NeXusFileIO::ReadElementContainerMatrix(): " + f.path() + " cannot be read: ";
        ASSERT_FALSE(Lines(out).empty()) << m;
        // The facade's own line must come last; lower layers may print reports before it, and
        // those are not compared. After the prefix, the same line has to name the damaged part.
        EXPECT_EQ(Lines(out).back().rfind(head, 0), 0u) << m << "\n" << out;
        EXPECT_NE(Lines(out).back().find(c.named), std::string::npos) << m << "\n" << out;
        std::unique_ptr<ElementContainerMatrix> p;
        // The pointer variant must also return an object for a damaged file, an empty one and not
        // null, because callers dereference and delete the result.
        Captured([&] { p.reset(io.ReadElementContainerMatrixP(f.path())); });
        ASSERT_NE(p, nullptr) << m;
        EXPECT_EQ(p->PutSize(), 0u) << m;
    }
    // Refused reads stop partway through a file, often inside nested groups, and still have to
    // close it.
    EXPECT_EQ(OpenHdf5Files(), 0);
}

// An empty slot of an array is written as an empty child, so the file agrees
// with itself and reads back with an empty spectrum there.
TEST(NeXusFileIO, EmptySlotsAreWrittenAsEmptyChildren) {
    ElementContainerArray array;
    // Makes three slots, of which 0 and 2 are filled below. Slot 1 stays without a spectrum, which
    // is the state under test.
    array.Allocate(3);
    // The array takes over the object made here; the test does not delete it.
    array.Set(0, new ElementContainer(kolta_test::Spectrum(3, true)));
    array.Set(2, new ElementContainer(kolta_test::Spectrum(2, false)));
    for (bool legacy : {false, true}) {
        ScratchFile f;
        std::string out;
        ASSERT_TRUE(WriteEither(array, f.path(), legacy, out)) << out;
        NeXusFileIO io;
        ElementContainerArray back;
        out = Captured([&] { back = io.ReadElementContainerArray(f.path()); });
        // Looks for the facade's refusal text alone and does not require silence, so other reports
        // for the empty child would not fail the test.
        EXPECT_EQ(out.find("cannot be read"), std::string::npos) << out;
        // The size must count the empty slot. Were it skipped, the last spectrum would move from
        // slot 2 to slot 1 and the pointers used below would not match.
        ASSERT_EQ(back.PutSize(), 3u) << legacy;
        EXPECT_EQ(back.PutPointer(1)->PutTableSize(), 0u) << legacy;
        EXPECT_EQ(Difference(*back.PutPointer(2), kolta_test::Spectrum(2, false)), "") << legacy;
    }
}
