/*
 * Checks where TulvFuncConv gets its resolution and what it keeps when a source is unusable.
 * Histogram tests call SetResolutionEC on a small container and compare ResX and ResY with the
 * bins expected to survive CONVOLRANGE. File tests run in a fixture that points
 * OPTRELL_RESOLUTION_FILE at a private path, so write() must come before read() unless a missing
 * file is the case under test. The remaining tests cover the path lookup and the generated test
 * bins, which need no file. The environment variable is state of the whole process, so whoever
 * sets it also unsets it.
 */
#include "fitting/functions/TulvFuncConv.hh"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>

namespace {

// Errors are all zero and as many as the counts. The sizes of x and y are not checked here, so a
// test can build a container that is no histogram.
ElementContainer histogram(const std::vector<double>& x, const std::vector<double>& y) {
    ElementContainer ec;
    ec.Add("x", x);
    ec.Add("y", y);
    ec.Add("e", std::vector<double>(y.size(), 0.0));
    ec.SetKeys("x", "y", "e");
    return ec;
}

// A resolution file in a private folder, named by OPTRELL_RESOLUTION_FILE
// while the fixture lives.
class ResolutionFile : public testing::Test {
protected:
    std::string dir, path;
    void SetUp() override {
        char tmpl[] = "/tmp/optrell-res-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        path = dir + "/res.dat";
        setenv("OPTRELL_RESOLUTION_FILE", path.c_str(), 1);
    }
    void TearDown() override {
        unsetenv("OPTRELL_RESOLUTION_FILE");
        std::remove(path.c_str());
        rmdir(dir.c_str());
    }
    // The mode is set by chmod after writing, because the mode of a newly created file would be
    // cut down by the umask and 0646 might not arrive as such.
    void write(const std::string& text, mode_t mode = 0644) {
        std::ofstream(path, std::ios::binary) << text;
        chmod(path.c_str(), mode);
    }
    // ResX and ResY start with the marker 99, so an empty result proves that reading cleared the
    // old values, not merely that nothing was loaded.
    TulvFuncConv read(std::string* err = nullptr) {
        TulvFuncConv r;
        r.ResX = {99};
        r.ResY = {99};
        testing::internal::CaptureStderr();
        r.ReadResolutionFile();
        const std::string e = testing::internal::GetCapturedStderr();
        if (err) *err = e;
        return r;
    }
};

}  // namespace

TEST(TulvFuncConv, WholeHistogramAndConvolRange) {
    // The bin centres are 0.5, 1.5 and 2.5. The range 0.9 to 2.0 holds just 1.5, which leaves
    // edges 1 and 2 and the count 6. The range 0.5 to 1.5 keeps two bins because both limits count
    // as inside.
    struct Case {
        const char* name;
        std::vector<double> range;
        std::vector<double> x, y;
    } cases[] = {
        {"whole", {}, {0, 1, 2, 3}, {5, 6, 7}},
        {"one centre", {0.9, 2.0}, {1, 2}, {6}},
        {"limits included", {0.5, 1.5}, {0, 1, 2}, {5, 6}},
        {"no centre", {3.0, 4.0}, {}, {}},
    };
    for (const Case& c : cases) {
        ElementContainer ec = histogram({0, 1, 2, 3}, {5, 6, 7});
        if (!c.range.empty()) ec.AddToHeader("CONVOLRANGE", c.range);
        TulvFuncConv r;
        r.SetResolutionEC(ec);
        EXPECT_EQ(r.ResX, c.x) << c.name;
        EXPECT_EQ(r.ResY, c.y) << c.name;
    }
}

TEST(TulvFuncConv, RefusedHistogramsLeaveTheResolution) {
    TulvFuncConv r;
    r.ResX = {1, 2};
    r.ResY = {3};
    // Three x values for three y values are points, whereas a histogram needs one more edge than
    // counts.
    ElementContainer points = histogram({0, 1, 2}, {5, 6, 7});
    EXPECT_THROW(r.SetResolutionEC(points), std::invalid_argument);
    ElementContainer shortRange = histogram({0, 1, 2, 3}, {5, 6, 7});
    shortRange.AddToHeader("CONVOLRANGE", std::vector<double>{0.5});
    EXPECT_THROW(r.SetResolutionEC(shortRange), std::invalid_argument);
    testing::internal::CaptureStdout();
    EXPECT_THROW(r.SetResolutionEC(ElementContainer()), std::invalid_argument);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(r.ResX, std::vector<double>({1, 2}));
    EXPECT_EQ(r.ResY, std::vector<double>({3}));
}

TEST_F(ResolutionFile, LinesAndFields) {
    // Fields are split at blanks, not tabs. A blank after a lone number is enough to store x
    // without a y, so ResX and ResY can differ in length.
    struct Case {
        const char* name;
        std::string text;
        std::vector<double> x, y;
    } cases[] = {
        {"three lines", "1 10\n2 20\n3 30\n", {1, 2, 3}, {10, 20, 30}},
        {"no final line feed", "1 10\n2 20", {1, 2}, {10, 20}},
        {"tabs separate nothing", "1\t10\n2\t20\n", {}, {}},
        {"blanks around", "  4   40 \n", {4}, {40}},
        {"third field ignored", "1 2 3\n", {1}, {2}},
        {"one number", "5\n", {}, {}},
        {"one number and a blank", "5 \n", {5}, {}},
        {"words give zeros", "a b\n", {0}, {0}},
        {"leading numbers", "1.5abc 2.5e-3\n", {1.5}, {0.0025}},
        {"empty lines", "\n\n1 2\n\n", {1}, {2}},
    };
    for (const Case& c : cases) {
        write(c.text);
        std::string err;
        const TulvFuncConv r = read(&err);
        EXPECT_EQ(r.ResX, c.x) << c.name;
        EXPECT_EQ(r.ResY, c.y) << c.name;
        EXPECT_EQ(err, "") << c.name;
    }
}

TEST_F(ResolutionFile, MissingIsSilentAndUnsafeIsRefusedAloud) {
    std::string err;
    TulvFuncConv r = read(&err);
    EXPECT_TRUE(r.ResX.empty());
    EXPECT_TRUE(r.ResY.empty());
    EXPECT_EQ(err, "");

    // Mode 0646 lets other users write the file. The refusal must be a single line on stderr that
    // names the path, and the old values must still be cleared.
    write("1 10\n", 0646);
    r = read(&err);
    EXPECT_TRUE(r.ResX.empty());
    EXPECT_TRUE(r.ResY.empty());
    EXPECT_NE(err.find(path), std::string::npos) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1);

    std::remove(path.c_str());
    // Opening a FIFO for reading normally waits for a writer, and none exists here, so a plain
    // open would hang the test.
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    r = read(&err);  // must not block on the FIFO
    EXPECT_TRUE(r.ResY.empty());
    EXPECT_NE(err.find(path), std::string::npos);
}

TEST(TulvFuncConv, DefaultPathFollowsTheSetting) {
    unsetenv("OPTRELL_RESOLUTION_FILE");
    EXPECT_EQ(TulvFuncConv::ResolutionFilePath(), TulvFuncConv::DEFAULT_RESOLUTION_FILE);
    // A variable that is set but empty counts as unset and gives the default path.
    setenv("OPTRELL_RESOLUTION_FILE", "", 1);
    EXPECT_EQ(TulvFuncConv::ResolutionFilePath(), "/usr/local/yxa/KWO/tmp/res.dat");
    setenv("OPTRELL_RESOLUTION_FILE", "/x/y.dat", 1);
    EXPECT_EQ(TulvFuncConv::ResolutionFilePath(), "/x/y.dat");
    unsetenv("OPTRELL_RESOLUTION_FILE");
}

TEST(TulvFuncConv, TestBins) {
    TulvFuncConv r;
    // The edges run one step past the upper limit: -2 to 2 by 1 gives six edges for five values.
    EXPECT_EQ(r.ResolTestXbin(-2, 2, 1), std::vector<double>({-2, -1, 0, 1, 2, 3}));
    const double d = 0.3;
    const std::vector<double> y = r.ResolTestYbin(-2, 2, 1, d);
    ASSERT_EQ(y.size(), 5u);
    EXPECT_EQ(y[0], 0.0);
    EXPECT_EQ(y[1], 0.0);
    // The exponent follows the index, not x: index 2 lies at x = 0 and still expects exp(-2d).
    EXPECT_DOUBLE_EQ(y[2], std::exp(-2 * d));
    EXPECT_DOUBLE_EQ(y[4], std::exp(-4 * d));
    // A reversed range and a zero step both give empty vectors, and building test bins leaves the
    // stored resolution alone.
    EXPECT_TRUE(r.ResolTestXbin(2, -2, 1).empty());
    EXPECT_TRUE(r.ResolTestYbin(0, 1, 0, 1).empty());
    EXPECT_TRUE(r.ResX.empty());
}
