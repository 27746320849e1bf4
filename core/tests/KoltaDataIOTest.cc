/*
 * The tests write spectra, arrays and matrices of spectra to HDF5 files and read them back,
 * comparing the results with Difference. Some also open a file with plain HDF5 calls, either to
 * check its layout or to damage it before KoltaDataIO reads it. A refusal shows in two ways, a
 * printed message and a null pointer or false, and both are checked. Several tests end by asking
 * OpenHdf5Files for 0, so a handle left open on a success or failure path is noticed.
 */
#include "core/KoltaDataIO.hh"
#include "core/tests/NeXusLayoutSupport.hh"
#include "core/tests/NeXusTestSupport.hh"
#include "core/tests/TestSupport.hh"

#include <hdf5.h>
#include <unistd.h>

#include <memory>

using kolta_test::Captured;
using kolta_test::Difference;
using kolta_test::Lines;
using kolta_test::OpenHdf5Files;
using kolta_test::ScratchFile;

namespace {

// A root "version" text data set and nothing else.
void WriteVersionOnly(const std::string& path, const std::string& version) {
    // CreateNewFile returns the HDF5 file id as a long long, and the caller has to close it. A
    // failed ASSERT leaves only this helper, not the test that called it.
    KoltaDataIO io;
    long long file = io.CreateNewFile(path, "tester", version);
    ASSERT_GE(file, 0);
    H5Fclose(static_cast<hid_t>(file));
}

// The buffer takes the size stored in the attribute's type and is returned uncut, so NUL bytes are
// part of the text. The file and the attribute must exist. The handles are closed before
// returning, as an open one would keep the file open inside HDF5.
std::string TextAttribute(const std::string& path, const char* name, size_t& size) {
    hid_t file = H5Fopen(path.c_str(), H5F_ACC_RDONLY, H5P_DEFAULT);
    hid_t attr = H5Aopen(file, name, H5P_DEFAULT);
    hid_t type = H5Aget_type(attr);
    size = H5Tget_size(type);
    std::string text(size, '\0');
    H5Aread(attr, type, &text[0]);
    H5Tclose(type);
    H5Aclose(attr);
    H5Fclose(file);
    return text;
}

}  // namespace

TEST(KoltaDataIO, ContainersRoundTripWithHeadersUnitsAndKeys) {
    ElementContainerMatrix matrix;
    // Eleven spectra reach the name ElementContainer10, which sorts as text before
    // ElementContainer2, so a reader that followed the order of names would mix them up. The array
    // without spectra added next has to come back as an empty one.
    matrix.Add(kolta_test::Array(11, 0.0));
    matrix.Add(kolta_test::Array(0, 3.0));
    matrix.InputHeader(kolta_test::FullHeader());
    const ElementContainer point = kolta_test::Spectrum(4, false, 1.0);
    ElementContainer bare;
    bare.AddToHeader("only", std::string("header"));
    KoltaDataIO io;
    ScratchFile fm("m"), fe("e"), fb("b");
    EXPECT_EQ(Captured([&] {
                  EXPECT_TRUE(io.Write(&matrix, fm.path(), "tester"));
                  // Write takes a pointer to non-const. The object itself is const, so this cast
                  // is valid only as long as Write does not change it.
                  EXPECT_TRUE(io.Write(const_cast<ElementContainer*>(&point), fe.path(), "tester"));
                  EXPECT_TRUE(io.Write(&bare, fb.path(), "tester"));
              }),
              "");

    // The returned container belongs to the caller, and the unique_ptr deletes it.
    std::unique_ptr<ElementContainerMatrix> m(io.ReadElementContainerMatrix(fm.path()));
    ASSERT_TRUE(m);
    EXPECT_EQ(Difference(*m, matrix), "");
    std::unique_ptr<ElementContainer> e(io.ReadElementContainer(fe.path()));
    ASSERT_TRUE(e);
    EXPECT_EQ(Difference(*e, point), "");
    EXPECT_FALSE(e->isHist());

    ElementContainer bareBack;
    EXPECT_TRUE(io.Read(&bareBack, fb.path())) << "a spectrum without vectors reads back whole";
    EXPECT_EQ(bareBack.PutTableSize(), 0u);
    EXPECT_EQ(bareBack.PutHeader().PutString("only"), "header");

    EXPECT_EQ(io.PutDataType(fm.path()), "ElementContainerMatrix");
    EXPECT_EQ(io.PutDataType(fe.path()), "ElementContainer");
    EXPECT_EQ(OpenHdf5Files(), 0);
}

TEST(KoltaDataIO, FileLayoutNamesTypesAndTexts) {
    ElementContainerArray array = kolta_test::Array(11);
    ScratchFile f;
    KoltaDataIO io;
    ASSERT_TRUE(io.Write(&array, f.path(), ""));
    size_t size = 0;
    // The expected text is one NUL byte and not an empty string, because an HDF5 string type
    // cannot have size 0.
    EXPECT_EQ(TextAttribute(f.path(), "user_name", size), std::string(1, '\0'));
    EXPECT_EQ(size, 1u) << "an empty user name keeps one byte";

    hid_t file = H5Fopen(f.path().c_str(), H5F_ACC_RDONLY, H5P_DEFAULT);
    ASSERT_GE(file, 0);
    // A width of 0 means that the width is not checked. TOF has 5 elements because each spectrum
    // of the array is a histogram of four values, which needs one edge more.
    struct Item {
        const char* path;
        H5T_class_t cls;
        size_t width;
        hssize_t elements;
    } items[] = {
        {"version", H5T_STRING, 4, 1},
        {"Entry1/Data1/ElementContainerArrayData/size", H5T_INTEGER, 4, 1},
        {"Entry1/Data1/ElementContainerArrayData/ElementContainer10/TOF", H5T_FLOAT, 8, 5},
        {"Entry1/Data1/ElementContainerArrayData/ElementContainer10/KeyList", H5T_STRING, 19, 1},
        {"Entry1/Data1/ElementContainerArrayData/HeaderBase_in_ElementContainerArray", H5T_STRING, 0, 1},
    };
    for (const Item& it : items) {
        hid_t set = H5Dopen2(file, it.path, H5P_DEFAULT);
        ASSERT_GE(set, 0) << it.path;
        hid_t type = H5Dget_type(set);
        hid_t space = H5Dget_space(set);
        hid_t plist = H5Dget_create_plist(set);
        EXPECT_EQ(H5Tget_class(type), it.cls) << it.path;
        if (it.width != 0) { EXPECT_EQ(H5Tget_size(type), it.width) << it.path; }
        // Single values are stored as one-dimensional sets of one element; a scalar data space
        // would report 0 dimensions.
        EXPECT_EQ(H5Sget_simple_extent_ndims(space), 1) << it.path;
        EXPECT_EQ(H5Sget_simple_extent_npoints(space), it.elements) << it.path;
        // Contiguous layout also rules out compression, since HDF5 filters need chunked sets.
        EXPECT_EQ(H5Pget_layout(plist), H5D_CONTIGUOUS) << it.path;
        if (it.cls == H5T_INTEGER) { EXPECT_EQ(H5Tget_sign(type), H5T_SGN_NONE) << it.path; }
        H5Pclose(plist);
        H5Sclose(space);
        H5Tclose(type);
        H5Dclose(set);
    }
    H5Fclose(file);
}

TEST(KoltaDataIO, RefusedFilesAndMissingParts) {
    ScratchFile other("other"), array("array"), missing("missing");
    WriteVersionOnly(other.path(), "2015");
    KoltaDataIO io;
    ElementContainerArray a = kolta_test::Array(2);
    ASSERT_TRUE(io.Write(&a, array.path(), "tester"));

    struct Case {
        const char* what;
        std::string file;
        std::string out;
    } cases[] = {
        {"absent file", missing.path(), "Failed to open file ( " + missing.path() + " )\n"},
        {"other version", other.path(), "The version of this NeXus file is not 2016.\nnull pointer returns."},
        {"other kind", array.path(), array.path() + " is wrong, please check.\n"},
    };
    for (const Case& c : cases) {
        // The pointer starts out non-null and ok starts out true, so the results checked below
        // must come from the calls. Both ways of reading have to print the same text for the same
        // file.
        ElementContainer* e = reinterpret_cast<ElementContainer*>(1);
        EXPECT_EQ(Captured([&] { e = io.ReadElementContainer(c.file); }), c.out) << c.what;
        EXPECT_EQ(e, nullptr) << c.what;
        ElementContainer target;
        bool ok = true;
        EXPECT_EQ(Captured([&] { ok = io.Read(&target, c.file); }), c.out) << c.what;
        EXPECT_FALSE(ok) << c.what;
    }
    // PutDataType prints only the first line of the version message, as it returns a name and not
    // a pointer.
    EXPECT_EQ(Captured([&] { EXPECT_EQ(io.PutDataType(other.path()), "Unknown"); }),
              "The version of this NeXus file is not 2016.\n");

    // Reading into a filled array appends; a child group that is gone still
    // gives a child, and the status says the read was incomplete.
    hid_t file = H5Fopen(array.path().c_str(), H5F_ACC_RDWR, H5P_DEFAULT);
    // Only the child's link is removed. The stored size still says 2, so the reader expects a
    // spectrum that it cannot find.
    ASSERT_GE(H5Ldelete(file, "Entry1/Data1/ElementContainerArrayData/ElementContainer1", H5P_DEFAULT), 0);
    H5Fclose(file);
    ElementContainerArray target = kolta_test::Array(1, 9.0);
    bool ok = true;
    std::string out = Captured([&] { ok = io.Read(&target, array.path()); });
    EXPECT_FALSE(ok);
    // One spectrum was there before and the file adds two, 1 + 2 = 3. Position 1 holds the first
    // from the file, and position 2 the empty one that takes the place of the deleted group.
    ASSERT_EQ(target.PutSize(), 3u);
    EXPECT_EQ(Difference(*target.PutPointer(1), kolta_test::Spectrum(4, true, 0.0)), "");
    EXPECT_EQ(target.PutPointer(2)->PutTableSize(), 0u);
    EXPECT_NE(out.find("ElementContainer::SetKeys"), std::string::npos) << out;
    EXPECT_EQ(OpenHdf5Files(), 0);
}

TEST(KoltaDataIO, FailedWriteIsReportedAndErrorPrintingRestored) {
    // HDF5's own default; the NeXus API switches it off for the process.
    H5Eset_auto2(H5E_DEFAULT, reinterpret_cast<H5E_auto2_t>(H5Eprint2), stderr);
    H5E_auto2_t before = NULL;
    void* beforeData = NULL;
    H5Eget_auto2(H5E_DEFAULT, &before, &beforeData);

    // The folder does not exist, so creating the file has to fail.
    const std::string path = ::testing::TempDir() + "kolta_no_such_folder/out.h5";
    KoltaDataIO io;
    ElementContainer e = kolta_test::Spectrum(3, true);
    bool ok = true;
    ::testing::internal::CaptureStderr();
    std::string out = Captured([&] { ok = io.Write(&e, path, "tester"); });
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(ok);
    EXPECT_EQ(out, "KoltaDataIO::Write(): failed to write " + path + "\n");
    // HDF5 prints its error stack to stderr, so an empty text shows that this was off during the
    // write while the one line from Write still came out.
    EXPECT_EQ(err, "");

    H5E_auto2_t after = NULL;
    void* afterData = NULL;
    H5Eget_auto2(H5E_DEFAULT, &after, &afterData);
    EXPECT_EQ(after, before);
    // The handler and its data pointer are a pair: restoring the function without the stream would
    // make later reports go astray.
    EXPECT_EQ(afterData, beforeData);

    ScratchFile f;
    // The same has to hold after a write and a read that succeed, not only after a failure.
    ASSERT_TRUE(io.Write(&e, f.path(), "tester"));
    std::unique_ptr<ElementContainer> back(io.ReadElementContainer(f.path()));
    H5Eget_auto2(H5E_DEFAULT, &after, &afterData);
    EXPECT_EQ(after, before);
}

// A vector key that "KeyList" would not give back whole is refused before the
// file is made, naming the key; the reader dropped such vectors without a word.
TEST(KoltaDataIO, KeysTheKeyListCannotGiveBackAreRefused) {
    // With alone set, the spectrum is emptied first so that the key becomes its only one. "NULL"
    // is refused just in that case and passes beside other keys, while blanks, commas, tabs and
    // line breaks are refused next to other keys too.
    struct Case {
        std::string key;
        bool alone;
        bool fits;
    } cases[] = {
        {"a b", false, false}, {"a,b", false, false}, {"a\nb", false, false}, {"a\tb", false, false},
        {" a", false, false},  {"NULL", true, false}, {"NULL", false, true},  {"a-b_c:d", false, true},
    };
    for (const Case& c : cases) {
        ElementContainerArray a = kolta_test::Array(2);
        ElementContainer* e = a.PutPointer(1);
        if (c.alone) *e = ElementContainer();
        e->Add(c.key, std::vector<Double>{1.0, 2.0});
        ScratchFile f;
        KoltaDataIO io;
        // ok starts as the opposite of the expected result, so a call that left it unset would
        // fail the check.
        bool ok = !c.fits;
        std::string out = Captured([&] { ok = io.Write(&a, f.path(), "tester"); });
        EXPECT_EQ(ok, c.fits) << "[" << c.key << "] " << out;
        if (!c.fits) {
            // rfind with position 0 can match only at the start, so this tests for a prefix.
            EXPECT_EQ(out.rfind("KoltaDataIO::Write(): the vector key \"" + c.key + "\" would not be read back", 0), 0u)
                << out;
            EXPECT_NE(access(f.path().c_str(), F_OK), 0) << "no file is made for a refused write";
            continue;
        }
        std::unique_ptr<ElementContainerArray> back(io.ReadElementContainerArray(f.path()));
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->PutPointer(1)->Put(c.key), (std::vector<Double>{1.0, 2.0})) << c.key;
    }
}

// A file whose structure contradicts itself gives a null pointer (false from
// Read) and one line naming what is wrong, not a container with holes.
TEST(KoltaDataIO, DamagedFilesAreRefused) {
    const std::string top = "Entry1/Data1/ElementContainerMatrixData/";
    // With shorten set, the deleted data set is replaced by one of two values. Five edges call for
    // four values, so the set exists but does not fit.
    struct Case {
        const char* what;
        std::string path;
        bool shorten;
        std::string named;
    } cases[] = {
        {"a spectrum group deleted", top + "ElementContainerArray1/ElementContainer2", false,
         "ElementContainer2 is missing"},
        {"an Intensity data set deleted", top + "ElementContainerArray0/ElementContainer1/Intensity", false,
         "ElementContainer1/Intensity is missing"},
        {"a 2-value Intensity under 5 edges", top + "ElementContainerArray0/ElementContainer1/Intensity", true,
         "do not fit its keys"},
        {"an array's size deleted", top + "ElementContainerArray1/size", false, "ElementContainerArray1/size is missing"},
    };
    ElementContainerMatrix m;
    m.Add(kolta_test::Array(3));
    m.Add(kolta_test::Array(3, 10.0));
    for (const Case& c : cases) {
        ScratchFile f;
        KoltaDataIO io;
        ASSERT_TRUE(io.Write(&m, f.path(), "tester"));
        hid_t file = H5Fopen(f.path().c_str(), H5F_ACC_RDWR, H5P_DEFAULT);
        ASSERT_GE(H5Ldelete(file, c.path.c_str(), H5P_DEFAULT), 0) << c.what;
        if (c.shorten) {
            hsize_t two = 2;
            const Double values[2] = {1, 2};
            hid_t space = H5Screate_simple(1, &two, NULL);
            // The name is free only because the link was deleted above; H5Dcreate2 fails on a name
            // that is in use.
            hid_t set = H5Dcreate2(file, c.path.c_str(), H5T_IEEE_F64LE, space, H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT);
            H5Dwrite(set, H5T_NATIVE_DOUBLE, H5S_ALL, H5S_ALL, H5P_DEFAULT, values);
            H5Dclose(set);
            H5Sclose(space);
        }
        // The changes have to be closed before KoltaDataIO opens the same file.
        H5Fclose(file);
        ElementContainerMatrix* back = reinterpret_cast<ElementContainerMatrix*>(1);
        std::string out = Captured([&] { back = io.ReadElementContainerMatrix(f.path()); });
        EXPECT_EQ(back, nullptr) << c.what;
        // back() on an empty list is undefined, so an empty output has to end the test here. Only
        // the last line is examined, as others may be printed before it.
        ASSERT_FALSE(Lines(out).empty()) << c.what;
        const std::string line = Lines(out).back();
        EXPECT_EQ(line.rfind("KoltaDataIO::ReadElementContainerMatrix(): " + f.path() + " cannot be read: ", 0), 0u)
            << line;
        EXPECT_NE(line.find(c.named), std::string::npos) << c.what << ": " << line;
        ElementContainerMatrix target;
        bool ok = true;
        Captured([&] { ok = io.Read(&target, f.path()); });
        EXPECT_FALSE(ok) << c.what;
    }
    // The refused reads must have closed their files too, although they gave up partway.
    EXPECT_EQ(OpenHdf5Files(), 0);
}
