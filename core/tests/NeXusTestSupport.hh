// Scratch NeXus files for the writer and reader tests.
#ifndef KOLTA_TESTS_NEXUSTESTSUPPORT_HH
#define KOLTA_TESTS_NEXUSTESTSUPPORT_HH

#include <gtest/gtest.h>
#include <hdf5.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace kolta_test {

// A file name unique to the running test (tests run in parallel processes),
// removed again when the object goes.
class ScratchFile {
public:
    explicit ScratchFile(const std::string& tag = "f") {
        const ::testing::TestInfo* t = ::testing::UnitTest::GetInstance()->current_test_info();
        path_ = ::testing::TempDir() + "kolta_" + t->test_suite_name() + "_" + t->name() + "_" + tag + "_" +
                std::to_string(getpid()) + ".nxs";
        std::remove(path_.c_str());
    }
    ~ScratchFile() { std::remove(path_.c_str()); }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// Files the process holds open through HDF5, whoever opened them.
inline ssize_t OpenHdf5Files() { return H5Fget_obj_count(H5F_OBJ_ALL, H5F_OBJ_FILE); }

}  // namespace kolta_test

#endif
