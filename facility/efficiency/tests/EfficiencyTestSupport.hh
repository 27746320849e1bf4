// Helpers of the cross-section and efficiency tests: the databases of the
// build folder, a scratch folder, and the tube descriptions of tests/data.
#ifndef YXA_EFFICIENCY_TESTS_EFFICIENCYTESTSUPPORT_HH
#define YXA_EFFICIENCY_TESTS_EFFICIENCYTESTSUPPORT_HH

#include "core/tests/TestSupport.hh"
#include "facility/tests/FacilityTestSupport.hh"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace yxa_eff_test {

inline std::string BuildDir() { return KOLTA_TEST_BUILD_DIR; }
inline std::string DatabaseDir() { return BuildDir() + "/share/Kolta/YXA/database"; }
inline std::string NistXml() { return DatabaseDir() + "/NistXsectData.xml"; }
inline std::string NistText() { return DatabaseDir() + "/all_nist_data.dat"; }
inline std::string TubesXml() {
    return std::string(KOLTA_TEST_SOURCE_DIR) + "/facility/efficiency/tests/data/DetectorInfo_tubes.xml";
}

inline void WriteText(const std::string& path, const std::string& text) {
    std::ofstream out(path.c_str(), std::ios::binary);
    out << text;
}

// KOLTA_PATH at the build folder, HOME at a scratch folder (so no user file
// is found by accident), and a scratch folder for the test's files.
class EfficiencyTest : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/kolta-eff-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        kolta.reset(new yxa_test::EnvVar("KOLTA_PATH", BuildDir().c_str()));
        home.reset(new yxa_test::EnvVar("HOME", dir.c_str()));
        yxasoft.reset(new yxa_test::EnvVar("YXASOFT_PATH", NULL));
    }
    void TearDown() override {
        kolta.reset();
        home.reset();
        yxasoft.reset();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    std::string Path(const std::string& name) const { return dir + "/" + name; }

    std::string dir;
    std::unique_ptr<yxa_test::EnvVar> kolta, home, yxasoft;
};

}  // namespace yxa_eff_test

#endif
