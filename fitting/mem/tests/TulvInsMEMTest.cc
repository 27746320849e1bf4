/*
 * Checks the deconvolution at two levels: numerical helpers called directly on a few hand-computed
 * points, and whole runs on small text files written to a temporary directory. Most whole runs go
 * through run(), which builds the argument arrays, captures the console text and returns the
 * stored result; the tests then compare that text and the output files with expected values.
 * Console messages are matched literally, so rewording one breaks a test. Standard output capture
 * is shared by the process and cannot be nested, so each capture has to be collected before the
 * next one starts.
 */
#include "fitting/mem/TulvInsMEM.hh"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <sys/stat.h>
#include <unistd.h>

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

namespace {

// Owns one directory for the length of a test and deletes it with its contents. Pass it by
// reference: a copy would hold the same path, and its destructor would remove the directory while
// the original is still in use.
struct TempDir {
    std::string path;
    TempDir() {
        // Has to be a writable array, because mkdtemp replaces the six X characters in place.
        char tmpl[] = "/tmp/optrell_mem_XXXXXX";
        path = mkdtemp(tmpl);
    }
    ~TempDir() { std::system(("rm -rf '" + path + "'").c_str()); }
    std::string put(const std::string& name, const std::string& text) const {
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before its path is handed out.
        std::ofstream(path + "/" + name) << text;
        return path + "/" + name;
    }
    // A file that cannot be opened gives an empty string, so a caller that must tell missing from
    // empty uses exists().
    std::string read(const std::string& name) const {
        std::ifstream in(path + "/" + name);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    bool exists(const std::string& name) const { return access((path + "/" + name).c_str(), F_OK) == 0; }
    // The trailing slash makes prefix plus file name a path inside the directory.
    std::string prefix() const { return path + "/"; }
};

// Collects the leading numbers of each line. Reading stops at the first token that is not a
// number, so heading lines that start with a word give no row, and row indices then count data
// points only.
std::vector<std::vector<double> > table(const std::string& text) {
    std::vector<std::vector<double> > rows;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream l(line);
        std::vector<double> r;
        double v;
        while (l >> v) r.push_back(v);
        if (!r.empty()) rows.push_back(r);
    }
    return rows;
}

// A two-Lorentzian S(e) seen through a Gaussian resolution: the measured
// spectrum is the numerical convolution on the same grid.
struct Synthetic {
    std::string spectrum, resolution;
    // With the default step of 0.1 the resolution has 41 points over -2..2 and the spectrum 201
    // points over -10..10, so spectrum index i lies at energy (i - 100) * 0.1. The tests rely on
    // these counts and positions.
    Synthetic(const TempDir& d, double step = 0.1) {
        const double sig = 0.4;
        std::ostringstream r;
        r << "# resolution\n";
        for (int i = -20; i <= 20; ++i) {
            const double e = i * step;
            r << i << " " << e << " " << std::exp(-e * e / (2 * sig * sig)) << "\n";
        }
        // Two Lorentzians: half width 0.3 and area 1 at e = 2, half width 0.2 and area 0.6 at e =
        // -2.
        auto S = [](double e) {
            return 0.3 / ((e - 2) * (e - 2) + 0.09) / M_PI + 0.6 * 0.2 / ((e + 2) * (e + 2) + 0.04) / M_PI;
        };
        std::ostringstream s;
        s << "# spectrum\n# e s err\n";
        for (int i = -100; i <= 100; ++i) {
            const double e = i * step;
            double m = 0, w = 0;
            // S is evaluated from its formula even beyond the grid, so the first and last points
            // lose no intensity. Dividing by the summed weights w makes m a weighted mean,
            // independent of the height of the Gaussian.
            for (int k = -20; k <= 20; ++k) {
                const double g = std::exp(-(k * step) * (k * step) / (2 * sig * sig));
                m += S(e - k * step) * g;
                w += g;
            }
            m /= w;
            // Commas separate the fields here while the resolution file uses blanks, so both forms
            // get read. The added 1 keeps every error at 1 or more, even where the intensity is
            // close to zero.
            s << i << ", " << e << ", " << 1000 * m << ", " << std::sqrt(1000 * m) + 1 << "\n";
        }
        spectrum = d.put("spectrum.txt", s.str());
        resolution = d.put("resolution.txt", r.str());
    }
};

// Makes one automatic run with output under d and returns its result. The default comment counts,
// 2 and 1, match the heading lines Synthetic writes; files without headings need 0 and 0. If the
// constructor throws, the capture started here stays open and the caller must collect it.
int run(const TempDir& d, const std::string& spectrum, const std::string& res, int model, int nLor,
        std::vector<double> w, std::vector<double> c, std::vector<double> a, int cycles, double constraint,
        std::string* said = nullptr, int spectrumComments = 2, int resComments = 1) {
    // Same order as the arguments of Begin: spectrum comment lines, energy, intensity and error
    // columns, then resolution comment lines, energy and intensity columns. Columns count from 1;
    // column 1 of the test files is a filler the run does not use.
    int columns[7] = {spectrumComments, 2, 3, 4, resComments, 2, 3};
    std::string s = spectrum, r = res, p = d.prefix();
    // The extra element gives data() a real array to point to when a test passes empty lists. It
    // is not counted as a Lorentzian, since nLor is passed separately.
    w.push_back(0);
    c.push_back(0);
    a.push_back(0);
    // Has to come before the construction, because this constructor performs the whole run.
    CaptureStdout();
    TulvInsMEM m(&s[0], &r[0], model, nLor, columns, w.data(), c.data(), a.data(), cycles, constraint, &p[0]);
    const std::string out = GetCapturedStdout();
    if (said) *said = out;
    return m.GetLastResult();
}

// Equal neighbouring x values are accepted and add no area, although the refusal text says >=;
// only a descending pair or fewer than two points is refused.
TEST(TulvInsMEMTest, TrapezoidAndItsRefusals) {
    TulvInsMEM m;
    struct Case {
        std::vector<float> x, y;
        float area;
        int result;
        std::string message;
    } cases[] = {
        {{0, 1, 2}, {0, 1, 0}, 1.0f, 0, ""},
        {{0, 2}, {1, 3}, 4.0f, 0, ""},
        {{0, 0}, {1, 1}, 0.0f, 0, ""},
        {{1, 0}, {0, 0}, 0.0f, 1,
         "Mem >>  Cannot execute integral (x[i]>=x[i+1]) i=0, x[i]=1.000000, x[i+1]=0.000000\n"
         "Mem >>  Program was exited abnormally.\n"},
        {{1}, {1}, 0.0f, 1, "Mem >>  Cannot execute integral (nn<=0)\nMem >>  Program was exited abnormally.\n"},
    };
    for (Case& c : cases) {
        // The start value -1 shows that area is written in every case: a refusal must set it to 0,
        // not leave it alone.
        float area = -1;
        CaptureStdout();
        EXPECT_EQ(m.trap(c.x.data(), c.y.data(), static_cast<int>(c.x.size()), &area), c.result);
        EXPECT_EQ(GetCapturedStdout(), c.message);
        EXPECT_FLOAT_EQ(area, c.area);
    }
}

// For the points 0, 1, 0 the natural end conditions leave 4 * M1 = -12, so M1 = -3 and the first
// piece is 1.5 t - 0.5 t^3. At t = 0.5 that is 0.75 - 0.0625 = 0.6875.
TEST(TulvInsMEMTest, NaturalSplineAndThomas) {
    TulvInsMEM m;
    float x[3] = {0, 1, 2}, y[3] = {0, 1, 0}, v[5] = {0.5f, 1.0f, 2.0f, -1.0f, 3.0f}, out[5];
    m.spline3(3, x, y, 5, v, out);
    EXPECT_FLOAT_EQ(out[0], 0.6875f);
    EXPECT_FLOAT_EQ(out[1], 1.0f);
    EXPECT_NEAR(out[2], 0.0f, 1e-6);
    // Beyond the ends the end polynomials continue.
    EXPECT_FLOAT_EQ(out[3], 1.5f * -1.0f - 0.5f * -1.0f);  // y0 + c t + a t^3, M0 = 0
    // With two points both second derivatives are zero and the spline is a straight line: 1 + 0.5
    // * 1 = 1.5.
    float x2[2] = {0, 2}, y2[2] = {1, 3}, v2[1] = {0.5f}, o2[1];
    m.spline3(2, x2, y2, 1, v2, o2);
    EXPECT_FLOAT_EQ(o2[0], 1.5f);
    // a is the lower, b the main and c the upper diagonal; a[0] and c[2] lie outside the matrix.
    // The row sums are 5, 6 and 5, equal to d, so the solution is all ones.
    float a[3] = {0, 1, 1}, b[3] = {4, 4, 4}, c[3] = {1, 1, 0}, d[3] = {5, 6, 5}, s[3];
    m.Thomas(3, a, b, c, d, s);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(s[i], 1.0f, 1e-6);
}

// The second case uses an energy grid without a point at zero and a resolution with a coarser
// step. The delta at index 1 must still reach one step to each side, and index 3, two steps away,
// must stay exactly 0.
TEST(TulvInsMEMTest, ConvolutionTakesTheZeroShiftOnce) {
    TulvInsMEM m;
    struct Case {
        std::vector<float> e;
        std::vector<float> er;
        std::vector<int> nonzero;  // indices reached from a delta at `at`
        int at;
    } cases[] = {
        {{-2, -1, 0, 1, 2}, {-1, 0, 1}, {1, 2, 3}, 2},
        {{-1.5f, -0.5f, 0.5f, 1.5f}, {-2, 0, 2}, {0, 1, 2}, 1},
    };
    for (Case& c : cases) {
        const int n = static_cast<int>(c.e.size());
        std::vector<float> f(n, 0.0f), out(n);
        f[c.at] = 1.0f;
        std::vector<float> r(c.er.size(), 1.0f);
        m.convol(n, c.e.data(), f.data(), static_cast<int>(c.er.size()), c.er.data(), r.data(), out.data());
        float total = 0;
        for (int j = 0; j < n; ++j) {
            const bool hit = std::find(c.nonzero.begin(), c.nonzero.end(), j) != c.nonzero.end();
            EXPECT_EQ(out[j] != 0.0f, hit) << j;
            total += out[j];
        }
        // A flat kernel over three points of unit step: trapezoid area 2, so 1/2 each.
        EXPECT_NEAR(out[c.at], 0.5f, 1e-6);
        // Three points of 1/2 each. A zero shift taken twice would upset the balance between the
        // centre value and this sum.
        EXPECT_NEAR(total, 1.5f, 1e-6);
    }
}

TEST(TulvInsMEMTest, AutomaticRunDeconvolves) {
    TempDir d;
    Synthetic syn(d);
    std::string said;
    // Model 2 starts from the observed data, so the Lorentzian lists are empty.
    ASSERT_EQ(run(d, syn.spectrum, syn.resolution, 2, 0, {}, {}, {}, 30, 1e-9, &said), 0) << said;
    EXPECT_NE(said.find("Mem >>  program finish \n"), std::string::npos);
    EXPECT_NE(said.find("Mem >>  resolution data point =41\n"), std::string::npos);
    // The resolution reaches 2 to each side, which narrows the fit range from -10..10 to -8..8.
    // Energy -8 is index 20 and nmin is the point before it; energy 8 is index 180, which is nmax.
    EXPECT_NE(said.find("Debug >>  nmin=19\n"), std::string::npos) << said;
    EXPECT_NE(said.find("Debug >>  nmax=180\n"), std::string::npos);
    for (const char* f : {"TEMP1.DAT", "TEMP2.DAT", "TEMP3.DAT", "TEMP4.DAT", "TEMP5.DAT", "TEMP6.DAT",
                          "TEMP5.DAT_1", "TEMP6.DAT_30", "outputSqe.txt"})
        EXPECT_TRUE(d.exists(f)) << f;
    EXPECT_FALSE(d.exists("TEMP5.DAT_31"));

    // R-factors fall, and the result is sharper than the data.
    std::vector<double> rf;
    std::istringstream lines(said);
    std::string line;
    while (std::getline(lines, line)) {
        const size_t k = line.find("R-factor=");
        if (k != std::string::npos) rf.push_back(std::atof(line.c_str() + k + 9));
    }
    // Stops the test here if the count is wrong, since front() and back() on an empty vector are
    // undefined. One R-factor line is expected for each of the 30 cycles.
    ASSERT_EQ(rf.size(), 30u);
    EXPECT_LT(rf.back(), rf.front());
    const auto out = table(d.read("outputSqe.txt"));
    ASSERT_EQ(out.size(), 201u);
    const double sect = std::atof(said.c_str() + said.find("sect=") + 5);
    ASSERT_GT(sect, 0.0);
    double peakData = 0, peakModel = 0;
    for (size_t i = 0; i < out.size(); ++i) {
        peakData = std::max(peakData, out[i][1]);
        peakModel = std::max(peakModel, out[i][2]);
        // The last three columns are the first three times the spectrum's area
        // (the normalised ones are printed with five decimals only).
        EXPECT_NEAR(out[i][4] / sect, out[i][1], 6e-6);
        EXPECT_NEAR(out[i][5] / sect, out[i][2], 6e-6);
    }
    // The measured peaks are broadened by the resolution, so a working deconvolution has to raise
    // the highest one, here by more than 30 percent.
    EXPECT_GT(peakModel, 1.3 * peakData);
    const std::string head = d.read("outputSqe.txt");
    EXPECT_EQ(head.find("MEM procedure   R-factor = "), 0u);
    EXPECT_NE(head.find("\nspectrum   : " + syn.spectrum + " \nresolution : " + syn.resolution + " \n"),
              std::string::npos);
}

TEST(TulvInsMEMTest, LorentzianStartAndItsRepairs) {
    TempDir d;
    Synthetic syn(d);
    std::string said;
    // The second Lorentzian has width 0 and intensity -2. The run reports both and goes on with
    // width 1 and intensity 2, which is why its term at e = 0 is 2*1/(9+1) = 0.2 and positive.
    ASSERT_EQ(run(d, syn.spectrum, syn.resolution, 1, 2, {1, 0}, {0, 3}, {2, -2}, 0, 1.0, &said), 0);
    EXPECT_NE(said.find("Mem >>  In this time, forcedly set 1.0 (omega1=0.000000)\n"), std::string::npos) << said;
    EXPECT_NE(said.find("Mem >>  Please input positive float number again(val1=-2.000000)\n"), std::string::npos);
    const auto t3 = table(d.read("TEMP3.DAT"));
    ASSERT_EQ(t3.size(), 201u);
    // e = 0: (2*1/(0+1) + 2*1/(9+1)) / pi / 4
    EXPECT_NEAR(t3[100][1], (2.0 + 0.2) / M_PI / 4.0, 1e-6);
    EXPECT_FALSE(d.exists("TEMP5.DAT"));  // no cycle with a non-positive maximum

    // The exception leaves run() before it collects its capture, so the GetCapturedStdout() after
    // each throw is needed for the next capture to start.
    EXPECT_THROW(run(d, syn.spectrum, syn.resolution, 3, 0, {}, {}, {}, 1, 1.0), std::invalid_argument);
    GetCapturedStdout();
    // Eleven is the first count above the limit of 10.
    EXPECT_THROW(run(d, syn.spectrum, syn.resolution, 1, 11, std::vector<double>(11, 1.0),
                     std::vector<double>(11, 1.0), std::vector<double>(11, 1.0), 1, 1.0),
                 std::invalid_argument);
    GetCapturedStdout();
}

TEST(TulvInsMEMTest, DataFileRules) {
    TempDir d;
    // A fit range of resolution -1..1, spectrum -10..10 by 0.5.
    std::ostringstream s;
    // 41 points without heading lines; the one at i = 3, index 23, has a negative intensity.
    for (int i = -20; i <= 20; ++i) s << "0 " << 0.5 * i << " " << (i == 3 ? -5.0 : 10.0) << " 2\n";
    const std::string spectrum = d.put("s.txt", s.str());
    // The row at -0.5 has intensity 0 and is dropped, so nres is 3 and the second row of TEMP2.DAT
    // is the one at energy 0.
    const std::string res = d.put("r.txt", "0 -1 1\n0 -0.5 0\n0 0 2\n0 1 1\n");
    std::string said;
    EXPECT_EQ(run(d, spectrum, res, 2, 0, {}, {}, {}, 1, 1e9, &said, 0, 0), 0) << said;
    EXPECT_NE(said.find("Debug >>  eedge=1.000000\nDebug >>  nres=3\nDebug >>  emin=-9.000000\n"
                        "Debug >>  emax=9.000000\nDebug >>  nmin=1\nDebug >>  nmax=38\n"),
              std::string::npos)
        << said;
    const auto t1 = table(d.read("TEMP1.DAT"));
    EXPECT_EQ(t1[23][1], 0.0);  // intensity -5 read as 0 (with its error)
    const auto t2 = table(d.read("TEMP2.DAT"));
    ASSERT_EQ(t2.size(), 3u);
    EXPECT_EQ(t2[1][0], 0.0);

    // A blank last line is a point (0, 0, 0): the energies descend there.
    const std::string blank = d.put("b.txt", s.str() + "\n");
    EXPECT_EQ(run(d, blank, res, 2, 0, {}, {}, {}, 1, 1.0, &said, 0, 0), 1);
    EXPECT_NE(said.find("Cannot execute integral (x[i]>=x[i+1]) i=40"), std::string::npos) << said;

    EXPECT_EQ(run(d, d.path + "/absent.txt", res, 2, 0, {}, {}, {}, 1, 1.0, &said, 0, 0), 1);
    EXPECT_NE(said.find("Mem >>  Input file is not found :: input file name = " + d.path + "/absent.txt.\n"),
              std::string::npos);
}

TEST(TulvInsMEMTest, OutputsNeverFollowLinks) {
    TempDir d;
    Synthetic syn(d);
    d.put("victim", "keep");
    // TEMP2.DAT already exists as a link when the run starts. Opening it must fail and end the run
    // with 1, leaving the file it points to unchanged.
    ASSERT_EQ(symlink((d.path + "/victim").c_str(), (d.path + "/TEMP2.DAT").c_str()), 0);
    std::string said;
    EXPECT_EQ(run(d, syn.spectrum, syn.resolution, 2, 0, {}, {}, {}, 1, 1.0, &said), 1);
    EXPECT_NE(said.find("Mem >>  TEMP1.DAT or TEMP2.DAT cannot open. \nMem >>  Program was exited abnormally.\n"),
              std::string::npos);
    EXPECT_EQ(d.read("victim"), "keep");
}

TEST(TulvInsMEMTest, BeginReadsItsParameterFile) {
    TempDir d;
    Synthetic syn(d);
    // Each row holds width, centre and intensity of one Lorentzian.
    const std::string params = d.put("init.txt", "0.5 2 1\n0.3 -2 0.5\n");
    // Sets the mode explicitly, so the result does not depend on the umask; the file's permissions
    // decide whether Begin accepts it.
    chmod(params.c_str(), 0644);
    setenv("OPTRELL_MEM_PARAM_FILE", params.c_str(), 1);
    std::string s = syn.spectrum, r = syn.resolution, p = d.prefix();
    TulvInsMEM m;
    CaptureStdout();
    // After the files come model 1, three Lorentzians, the comment and column settings in the
    // order run() uses, two cycles and the constraint.
    EXPECT_EQ(m.Begin(&s[0], &r[0], 1, 3, 2, 2, 3, 4, 1, 2, 3, 2, 1e-9, &p[0]), 0);
    const std::string said = GetCapturedStdout();
    // The third Lorentzian has no row: width 0 is repaired to 1, intensity 0 is reported.
    EXPECT_NE(said.find("Mem >>  Lorentzian : 3\nMem >>  input omega (meV) = 0.000000 \n"), std::string::npos)
        << said;
    EXPECT_NE(said.find("Mem >>  input omega (meV) = 0.300000 \n"), std::string::npos);
    EXPECT_TRUE(d.exists("TEMP5.DAT_1"));

    // The same file, now writable by group and others, is refused with its own message and result
    // 1.
    chmod(params.c_str(), 0666);
    CaptureStdout();
    EXPECT_EQ(m.Begin(&s[0], &r[0], 1, 1, 2, 2, 3, 4, 1, 2, 3, 2, 1e-9, &p[0]), 1);
    EXPECT_EQ(GetCapturedStdout(), "file open error!!\n");
    // The environment belongs to the whole process, so the variable is removed to keep later tests
    // from seeing a path that is about to be deleted. The checks above are EXPECT, which lets a
    // failing test still get here.
    unsetenv("OPTRELL_MEM_PARAM_FILE");
}

}  // namespace
