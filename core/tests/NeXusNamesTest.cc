#include "core/NeXusFileIO.hh"
#include "core/NeXusNames.hh"
#include "core/ReadNeXusFile.hh"
#include "core/WriteNeXusFile.hh"
#include "core/tests/NeXusLayoutSupport.hh"
#include "core/tests/NeXusTestSupport.hh"
#include "core/tests/TestSupport.hh"

#include <hdf5.h>

#include <functional>
#include <string>
#include <vector>

using kolta_test::Captured;
using kolta_test::Lines;
using kolta_test::OpenHdf5Files;
using kolta_test::ScratchFile;

namespace {

// Runs f with the NeXus API's and HDF5's own error printing held back.
void Quietly(const std::function<void()>& f) {
    ::testing::internal::CaptureStderr();
    f();
    ::testing::internal::GetCapturedStderr();
}

bool Exists(const std::string& file, const std::string& path) {
    hid_t f = H5Fopen(file.c_str(), H5F_ACC_RDONLY, H5P_DEFAULT);
    if (f < 0) return false;
    htri_t there = H5Lexists(f, path.c_str(), H5P_DEFAULT);
    H5Fclose(f);
    return there > 0;
}

// A group "Entry1" holding a group and a data set of the given names, made
// through HDF5 as another program could make them.
void FileWithNames(const std::string& file, const std::string& group, const std::string& set) {
    hid_t f = H5Fcreate(file.c_str(), H5F_ACC_TRUNC, H5P_DEFAULT, H5P_DEFAULT);
    hid_t entry = H5Gcreate2(f, "Entry1", H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT);
    hid_t g = H5Gcreate2(entry, group.c_str(), H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT);
    hsize_t one = 1;
    hid_t space = H5Screate_simple(1, &one, NULL);
    hid_t d = H5Dcreate2(entry, set.c_str(), H5T_NATIVE_INT, space, H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT);
    H5Dclose(d);
    H5Sclose(space);
    H5Gclose(g);
    H5Gclose(entry);
    H5Fclose(f);
}

}  // namespace

TEST(NeXusNames, RefusalNamesTheLimit) {
    struct Case {
        std::string path, name, want;
    } cases[] = {
        {"/", std::string(200, 'n'), ""},
        {"/", std::string(201, 'n'), "has 201 characters; a NeXus file holds names of at most 200."},
        {"/" + std::string(798, 'p'), std::string(200, 'n'), ""},
        {"/" + std::string(800, 'p'), std::string(200, 'n'),
         "has 1002 characters; a NeXus file holds paths of at most 1000."},
        {"/a", std::string("x\0y", 3), "holds a NUL character, which no name in a NeXus file can hold."},
    };
    for (const Case& c : cases) {
        const std::string got = NeXusNames::Refusal(c.path, c.name);
        if (c.want.empty()) {
            EXPECT_EQ(got, "") << c.name.size();
        } else {
            EXPECT_NE(got.find(c.want), std::string::npos) << got;
        }
    }
}

// File, group and data set names of any length give the call's refusal; the
// NeXus API ended the process on some of them ("buffer overflow detected").
TEST(NeXusNames, LongNamesAreRefusedWithoutEndingTheProcess) {
    ScratchFile f;
    // A component of 1100 characters: the folder is there, the file cannot be.
    const std::string tooLong = ::testing::TempDir() + std::string(1100, 'f') + ".nxs";
    {
        WriteNeXusFile w(tooLong, "tester", 0);
        EXPECT_EQ(w.PutHandle(), nullptr);
        EXPECT_FALSE(w.PutWriteStatus());
    }
    NeXusFileIO io;
    ElementContainer e = kolta_test::Spectrum(3, true);
    std::string out;
    Quietly([&] { out = Captured([&] { EXPECT_FALSE(io.Write(e, tooLong, "tester")); }); });
    EXPECT_EQ(out, "NeXusFileIO::Write(): failed to write " + tooLong + "\n");
    Quietly([&] { Captured([&] { EXPECT_FALSE(io.WriteP(&e, tooLong, "tester")); }); });

    for (size_t n : {300u, 1100u}) {
        const std::string name(n, 'g');
        WriteNeXusFile w(f.path(), "tester", 0);
        w.MakeOpenGroup("Entry1", "NXentry");
        out = Captured([&] { w.MakeOpenGroup(name, "NXdata"); });
        EXPECT_EQ(out, "WriteNeXusFile::MakeOpenGroup(): the name " + name + " has " + std::to_string(n) +
                           " characters; a NeXus file holds names of at most 200.\n");
        EXPECT_FALSE(w.PutWriteStatus());
        out = Captured([&] { w.WriteData(std::string(n, 'd'), Int4(1)); });
        EXPECT_NE(out.find("a NeXus file holds names of at most 200."), std::string::npos) << out;
        w.CloseGroup();
    }
    {
        WriteNeXusFile w(f.path(), "tester", 0);
        w.MakeOpenGroup("Entry1", "NXentry");
        w.WriteData("x", Int4(3));
        w.CloseGroup();
    }
    ReadNeXusFile r(f.path());
    ASSERT_EQ(r.OpenGroup("Entry1", "NXentry"), NX_OK);
    // 250 characters overran the API's message about a missing data set.
    for (size_t n : {250u, 1100u, 5000u}) {
        const std::string name(n, 'q');
        out = Captured([&] { EXPECT_EQ(r.OpenData(name), NX_ERROR); });
        EXPECT_EQ(out, "OpenData fails. name=" + name + " NXstatus = 0\n");
        Captured([&] { EXPECT_EQ(r.ReadDataString(name), ""); });
        Captured([&] { EXPECT_EQ(r.ReadDoubleVector(name).size(), 0u); });
        out = Captured([&] { EXPECT_EQ(r.OpenGroup(name, "NXdata"), NX_ERROR); });
        EXPECT_EQ(out, "OpenGroup fails. name=" + name + " NXstatus = 0\n");
        Captured([&] { EXPECT_EQ(r.ReadElementContainer(name).PutTableSize(), 0u); });
    }
    EXPECT_EQ(r.ReadDataInt4("x"), 3) << "the reader is still in Entry1";
    r.CloseGroup();
    EXPECT_EQ(OpenHdf5Files(), 1);
}

// The API's own path keeps 63 characters of each name; data sets under a
// group of a longer name must still land in that group.
TEST(NeXusNames, DataSetsLandInAGroupWithALongName) {
    ScratchFile f;
    const std::string name(150, 'g');
    {
        WriteNeXusFile w(f.path(), "tester", 0);
        w.MakeOpenGroup("Entry1", "NXentry");
        w.MakeOpenGroup(name, "NXdata");
        w.WriteData("x", Int4(5));
        w.WriteData("t", std::string("text"));
        w.CloseGroup();
        w.CloseGroup();
        EXPECT_TRUE(w.PutWriteStatus());
    }
    EXPECT_TRUE(Exists(f.path(), "Entry1/" + name + "/x"));
    EXPECT_TRUE(Exists(f.path(), "Entry1/" + name + "/t"));
    EXPECT_FALSE(Exists(f.path(), "Entry1/x"));
    ReadNeXusFile r(f.path());
    ASSERT_EQ(r.OpenGroup("Entry1", "NXentry"), NX_OK);
    ASSERT_EQ(r.OpenGroup(name, "NXdata"), NX_OK);
    EXPECT_EQ(r.ReadDataInt4("x"), 5);
}

// Names in a file from elsewhere longer than the walk's buffers stop the walk
// with a message, instead of being copied past them.
TEST(NeXusNames, AGroupWithALongerNameIsNotWalked) {
    ScratchFile f;
    const std::string group(5000, 'g'), set(300, 's');
    FileWithNames(f.path(), group, set);
    char name[128], cls[128];
    int type = 0;
    NXstatus st = NX_OK;
    {
        ReadNeXusFile r(f.path());
        ASSERT_EQ(r.OpenGroup("Entry1", ""), NX_OK);
        std::vector<std::string> e;
        std::string out = Captured([&] { e = r.GetNextEntry(); });
        EXPECT_EQ(e, (std::vector<std::string>{"", ""}));
        EXPECT_EQ(out, "ReadNeXusFile::GetNextEntry(): the group /Entry1 holds a name of 5000 characters, longer than "
                       "the 255 this walk takes; its entries are not listed.\n");
        Captured([&] { st = r.GetNextEntry2(name, cls, &type); });
        EXPECT_EQ(st, NX_ERROR);
        EXPECT_EQ(std::string(name), "");
    }

    // Names the walk takes are listed as before.
    FileWithNames(f.path(), std::string(120, 'g'), "x");
    {
        ReadNeXusFile r2(f.path());
        ASSERT_EQ(r2.OpenGroup("Entry1", ""), NX_OK);
        EXPECT_EQ(r2.GetNextEntry()[0], std::string(120, 'g'));
        EXPECT_EQ(r2.GetNextEntry()[0], "x");
        EXPECT_EQ(r2.GetNextEntry()[1], "");
    }
    // GetNextEntry2 promises only 128-byte buffers.
    ReadNeXusFile r3(f.path());
    ASSERT_EQ(r3.OpenGroup("Entry1", ""), NX_OK);
    Captured([&] { st = r3.GetNextEntry2(name, cls, &type); });
    EXPECT_EQ(st, NX_OK);
    EXPECT_EQ(std::string(name), std::string(120, 'g'));
}

// A version-2 spectrum whose vector has a name no writer of the suite makes
// is refused by the facade without the walk overrunning anything.
TEST(NeXusNames, AContainerFileWithALongVectorNameIsRefused) {
    ScratchFile f;
    NeXusFileIO io;
    ASSERT_TRUE(io.Write(kolta_test::Spectrum(3, true), f.path(), "tester", 0));
    hid_t file = H5Fopen(f.path().c_str(), H5F_ACC_RDWR, H5P_DEFAULT);
    const std::string path = "Entry1/Data1/ElementContainerData/ElementContainerData/";
    ASSERT_GE(H5Lmove(file, (path + "Error").c_str(), file, (path + std::string(400, 'E')).c_str(), H5P_DEFAULT,
                      H5P_DEFAULT),
              0);
    H5Fclose(file);
    ElementContainer back = kolta_test::Spectrum(2, true);
    std::string out = Captured([&] { back = io.ReadElementContainer(f.path()); });
    EXPECT_EQ(back.PutTableSize(), 0u);
    ASSERT_FALSE(Lines(out).empty());
    EXPECT_EQ(Lines(out).back().rfind("NeXusFileIO::ReadElementContainer(): " + f.path() + " cannot be read: ", 0),
              0u)
        << out;
}
