/*
 * Estimates the spectrum behind a measured one by maximum-entropy iterations, given the
 * instrument's resolution curve. Both curves are read from text files and scaled to unit area; a
 * start model is then convolved with the resolution, compared with the data and corrected until
 * the misfit is low enough or the cycles run out. execute drives this as a small state machine
 * over local arrays, while settings, the misfit and the scale factor are kept in members. Mode 0
 * takes its answers from stored settings, and mode 1 asks for them on standard input.
 */
#include "fitting/mem/TulvInsMEM.hh"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <sstream>
#include <stdexcept>

// Used by Begin when the environment variable is unset or empty.
const char* const TulvInsMEM::defaultParamFile = "/usr/local/yxa/KWO/tmp/Mem/initParam.txt";

namespace {

// Where the run would once have ended the process: unwinds to execute,
// which ends the run with 1.
struct MemAbort {};
// Thrown by readLine when standard input ends. The prompts loop until they get a valid answer, so
// without this a closed input would keep them looping forever.
struct MemEndOfInput {};

// Tab and newline are not in the set. The last token of a line keeps its newline, which sscanf
// ignores, and numbers parted by tabs alone form a single token.
const char* const kSeparators = " ,:;/";

// Tokens as strtok gives them (runs of separators are one break).
std::vector<std::string> tokens(const char* line) {
    // The line " 1.0,, 2.0:3" gives the three tokens 1.0, 2.0 and 3. An empty line or one of
    // separators alone gives none.
    std::vector<std::string> t;
    const char* p = line;
    while (*p) {
        while (*p && std::strchr(kSeparators, *p)) ++p;
        // Separators at the end of the line would otherwise add an empty token.
        if (!*p) break;
        const char* q = p;
        while (*q && !std::strchr(kSeparators, *q)) ++q;
        t.emplace_back(p, q);
        p = q;
    }
    return t;
}

// Columns are counted from 1, so column 2 is t[1]. A missing column or text that is no number
// gives 0 and no error.
float column(const std::vector<std::string>& t, int c) {
    float v = 0.0f;
    // The test for c >= 1 must come first, because c - 1 is cast to an unsigned type and would
    // become huge for c = 0.
    if (c >= 1 && static_cast<size_t>(c - 1) < t.size()) std::sscanf(t[c - 1].c_str(), "%f", &v);
    return v;
}

// Output files replace what is there, never through a symbolic link.
FILE* openOut(const std::string& path) {
    // O_NOFOLLOW makes the open fail if the last part of the path is a symbolic link, and the
    // caller then gets a null pointer as for any other failure.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return nullptr;
    FILE* fp = ::fdopen(fd, "w");
    // fdopen takes over the descriptor only when it succeeds, so it has to be closed here on
    // failure.
    if (fp == nullptr) ::close(fd);
    return fp;
}

// Returns false on the first failed call and may then leave an incomplete target. The cycle loop
// ignores the result, so a failed copy of an intermediate table does not end the run.
bool copyFile(const std::string& from, const std::string& to) {
    const int in = ::open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (in < 0) return false;
    const int outFd = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (outFd < 0) {
        ::close(in);
        return false;
    }
    char buf[65536];
    bool ok = true;
    for (;;) {
        const ssize_t r = ::read(in, buf, sizeof buf);
        if (r == 0) break;
        if (r < 0) { ok = false; break; }
        ssize_t off = 0;
        // write may accept fewer bytes than asked, so the rest of the block is offered again until
        // all r bytes are out.
        while (off < r) {
            const ssize_t w = ::write(outFd, buf + off, static_cast<size_t>(r - off));
            if (w <= 0) { ok = false; break; }
            off += w;
        }
        if (!ok) break;
    }
    ::close(in);
    ::close(outFd);
    return ok;
}

// A leading number is enough: "12abc" gives 12 and "2.7" gives 2. On failure v keeps its old
// value, which callers rely on when they set a default first.
bool scanInt(const std::string& line, int& v) { return std::sscanf(line.c_str(), "%d", &v) == 1; }
bool scanFloat(const std::string& line, float& v) { return std::sscanf(line.c_str(), "%f", &v) == 1; }

}  // namespace

// Sets up interactive mode with its defaults and runs nothing; Begin or Manual starts the work.
TulvInsMEM::TulvInsMEM()
    : capacity(4096), lorentzLimit(10), pi(3.1415927f), lineLength(256), nameLength(30), sect(0.0f),
      rFactor(0.0f), prefix("Mem >> "), mode(1), spectrumComments(0), resComments(0), spectrumEnergyCol(2),
      spectrumIntensityCol(3), spectrumErrorCol(4), resEnergyCol(2), resIntensityCol(3), initialModel(1), numLorentz(0),
      maxCycles(0), constraintParam(1.0f), lastResult(0) {}

// Runs the complete batch analysis before it returns. Bad arguments throw, while a run that fails
// later is reported through lastResult. columns must hold seven entries in the order that store
// reads them.
TulvInsMEM::TulvInsMEM(char* spectrumFile, char* resolutionFile, int initModel, int nLor, int* columns,
                       double* w, double* c, double* a, int maxc, double constraint, char* pfx)
    : TulvInsMEM() {
    if (initModel != 1 && initModel != 2)
        throw std::invalid_argument("TulvInsMEM::TulvInsMEM:the initial model must be 1 or 2");
    if (nLor < 0 || nLor > 10)
        throw std::invalid_argument("TulvInsMEM::TulvInsMEM:the number of Lorentzians must be 0 to 10");
    // The three Lorentzian arrays may be null when nLor is 0, since store then reads nothing from
    // them.
    if (columns == nullptr || (nLor > 0 && (w == nullptr || c == nullptr || a == nullptr)))
        throw std::invalid_argument("TulvInsMEM::TulvInsMEM:a settings array is missing");
    setConstants();
    mode = 0;
    store(spectrumFile, resolutionFile, initModel, nLor, columns, w, c, a, maxc, constraint, pfx);
    lastResult = execute();
}

// Called ahead of every run, so that a reused object starts with the same limits and message
// prefix.
void TulvInsMEM::setConstants() {
    capacity = 4096;
    lorentzLimit = 10;
    pi = 3.1415927f;
    lineLength = 256;
    nameLength = 30;
    prefix = "Mem >> ";
}

// Copies all settings, so the caller's buffers are not needed afterwards. Null names become empty
// strings, and the arrays must hold nLor values.
void TulvInsMEM::store(char* spectrumFile, char* resolutionFile, int initModel, int nLor, const int* columns,
                       const double* w, const double* c, const double* a, int maxc, double constraint,
                       char* pfx) {
    spectrumName = spectrumFile ? spectrumFile : "";
    resolutionName = resolutionFile ? resolutionFile : "";
    initialModel = initModel;
    numLorentz = nLor;
    spectrumComments = columns[0];
    spectrumEnergyCol = columns[1];
    spectrumIntensityCol = columns[2];
    spectrumErrorCol = columns[3];
    resComments = columns[4];
    resEnergyCol = columns[5];
    resIntensityCol = columns[6];
    // assign also discards the values of an earlier run, which may have had more Lorentzians.
    widths.assign(nLor, 0.0f);
    centres.assign(nLor, 0.0f);
    intensities.assign(nLor, 0.0f);
    for (int i = 0; i < nLor; ++i) {
        widths[i] = static_cast<float>(w[i]);
        centres[i] = static_cast<float>(c[i]);
        intensities[i] = static_cast<float>(a[i]);
    }
    maxCycles = maxc;
    constraintParam = static_cast<float>(constraint);
    outputPrefix = pfx ? pfx : "";
}

// Batch run whose Lorentzian settings come from a text file with one width, centre and intensity
// per row. Arguments out of range throw; an unusable parameter file returns 1 before any setting
// is stored.
int TulvInsMEM::Begin(char* spectrumFile, char* resolutionFile, int initModel, int nLor, int sc, int se, int si,
                      int serr, int rc, int re, int ri, int maxc, double constraint, char* pfx) {
    if (initModel != 1 && initModel != 2)
        throw std::invalid_argument("TulvInsMEM::Begin:the initial model must be 1 or 2");
    if (nLor < 0 || nLor > 10)
        throw std::invalid_argument("TulvInsMEM::Begin:the number of Lorentzians must be 0 to 10");
    setConstants();
    mode = 0;
    const char* env = std::getenv("OPTRELL_MEM_PARAM_FILE");
    const std::string path = (env != nullptr && env[0] != '\0') ? std::string(env) : std::string(defaultParamFile);
    // Only a regular file that no other user can rewrite is read.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    // fstat looks at the open descriptor and not at the path, so the checks concern the same file
    // that is read afterwards. O_NONBLOCK lets the open return at once for a pipe, which S_ISREG
    // then refuses.
    struct stat st;
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || (st.st_mode & S_IWOTH) != 0) {
        if (fd >= 0) ::close(fd);
        out("file open error!!\n");
        return 1;
    }
    FILE* fp = ::fdopen(fd, "r");
    if (fp == nullptr) {
        ::close(fd);
        out("file open error!!\n");
        return 1;
    }
    // The table starts at zero, so Lorentzians without a row of their own get zeros.
    // init0_Lorentzian later turns a zero width into 1.0 but leaves a zero intensity as it is.
    double table[20][3] = {};
    for (int row = 0; row < 20; ++row) {
        double v[3];
        // Reading ends at the first incomplete row. The values pass through v, so a row with two
        // numbers leaves no partial entry in the table.
        if (std::fscanf(fp, "%lf %lf %lf", &v[0], &v[1], &v[2]) != 3) break;
        for (int k = 0; k < 3; ++k) table[row][k] = v[k];
    }
    std::fclose(fp);
    // Ten entries suffice because nLor was checked above. Those past nLor stay unset, and store
    // does not read them.
    double w[10], c[10], a[10];
    for (int i = 0; i < nLor; ++i) {
        w[i] = table[i][0];
        c[i] = table[i][1];
        a[i] = table[i][2];
    }
    const int columns[7] = {sc, se, si, serr, rc, re, ri};
    store(spectrumFile, resolutionFile, initModel, nLor, columns, w, c, a, maxc, constraint, pfx);
    lastResult = execute();
    return lastResult;
}

// Starts an interactive run, with the answers taken from standard input.
int TulvInsMEM::Manual() {
    setConstants();
    mode = 1;
    lastResult = execute();
    return lastResult;
}

void TulvInsMEM::out(const char* format, ...) const {
    va_list ap;
    va_start(ap, format);
    std::vprintf(format, ap);
    va_end(ap);
    // Prompts end without a newline, so they might stay in the buffer while the program already
    // waits for input.
    std::fflush(stdout);
}

std::string TulvInsMEM::outName(const char* name) const {
    // The prefix is joined without a separator: "run1_" gives "run1_TEMP1.DAT", and a directory
    // needs its own trailing slash. Interactive runs write to the current directory.
    return mode == 0 ? outputPrefix + name : std::string(name);
}

// Skips empty lines and returns the next other line with its newline. It leaves by returning true
// or by throwing at the end of input, so callers need not test the result. Input longer than 255
// characters is delivered in pieces by successive calls.
bool TulvInsMEM::readLine(std::string& line, bool invalidMessage) {
    std::vector<char> buf(static_cast<size_t>(lineLength));
    for (;;) {
        if (std::fgets(buf.data(), lineLength, stdin) == nullptr) throw MemEndOfInput();
        line = buf.data();
        if (line == "\n") {
            if (invalidMessage) out("Invalid :: ");
            continue;
        }
        return true;
    }
}

std::string TulvInsMEM::askLine(const char* prompt) {
    // The prompt is passed as an argument and not as the format, so a percent sign in it is
    // printed as it is.
    out("%s", prompt);
    std::string line;
    readLine(line);
    return line;
}

// The memory is zeroed and must be released with free. The result is null for n <= 0 and when the
// allocation fails.
float* TulvInsMEM::alloc_float(int n) {
    if (n <= 0) return nullptr;
    return static_cast<float*>(std::calloc(static_cast<size_t>(n), sizeof(float)));
}

// Integrates by the trapezoid rule and also serves as the check of the x values: fewer than two
// points or a falling x returns 1 with area 0. Equal neighbours pass and add nothing.
int TulvInsMEM::trap(float* x, float* y, int count, float* area) {
    *area = 0.0f;
    if (count < 2) {
        out("%s Cannot execute integral (nn<=0)\n", prefix.c_str());
        out("%s Program was exited abnormally.\n", prefix.c_str());
        return 1;
    }
    for (int i = 0; i < count - 1; ++i) {
        if (x[i] > x[i + 1]) {
            out("%s Cannot execute integral (x[i]>=x[i+1]) i=%d, x[i]=%f, x[i+1]=%f\n", prefix.c_str(), i, x[i],
                x[i + 1]);
            out("%s Program was exited abnormally.\n", prefix.c_str());
            return 1;
        }
    }
    if (count == 2) {
        *area = (x[1] - x[0]) * (y[0] + y[1]) * 0.5f;
        return 0;
    }
    // The trapezoids are regrouped so that each y is used once. For x = 0, 1, 3 and y = 2, 4, 6
    // the sum is 1*2 + 3*4 + 2*6 = 26, and half of it is 13, the same as 3 + 10 from the two
    // trapezoids.
    float s = (x[1] - x[0]) * y[0];
    for (int i = 1; i <= count - 2; ++i) s += (x[i + 1] - x[i - 1]) * y[i];
    s += (x[count - 1] - x[count - 2]) * y[count - 1];
    *area = 0.5f * s;
    return 0;
}

// Solves a tridiagonal system with a below, b on and c above the diagonal. a[0] and c[k-1] are not
// used. There is no pivoting, so the diagonal has to dominate, as it does for the system that
// spline3 builds.
void TulvInsMEM::Thomas(int k, float* a, float* b, float* c, float* d, float* x) {
    if (k < 1) return;
    if (k == 1) {
        x[0] = d[0] / b[0];
        return;
    }
    // The changed coefficients go into copies, so the caller's arrays stay as they were.
    std::vector<float> cp(static_cast<size_t>(k)), dp(static_cast<size_t>(k));
    cp[0] = c[0] / b[0];
    dp[0] = d[0] / b[0];
    for (int i = 1; i < k; ++i) {
        const float w = b[i] - a[i] * cp[i - 1];
        // The last row has nothing above the diagonal, hence no coefficient to carry on.
        if (i <= k - 2) cp[i] = c[i] / w;
        dp[i] = (d[i] - a[i] * dp[i - 1]) / w;
    }
    x[k - 1] = dp[k - 1];
    // Back substitution runs from the end, because x[i] needs x[i + 1].
    for (int i = k - 2; i >= 0; --i) x[i] = dp[i] - cp[i] * x[i + 1];
}

// Evaluates a natural cubic spline through m knots at the ne positions in v. The knots must rise
// strictly, since the gaps between them are divisors.
void TulvInsMEM::spline3(int m, float* x, float* y, int ne, float* v, float* out) {
    if (m < 2) {
        // One knot gives a constant and no knot gives zero, as no interval exists in either case.
        for (int j = 0; j < ne; ++j) out[j] = m == 1 ? y[0] : 0.0f;
        return;
    }
    // M holds the second derivatives at the knots. Both ends stay 0, which makes the spline
    // natural; with just two knots all of M is 0 and the curve is a straight line.
    std::vector<float> h(static_cast<size_t>(m - 1)), M(static_cast<size_t>(m), 0.0f);
    for (int i = 0; i < m - 1; ++i) h[i] = x[i + 1] - x[i];
    if (m >= 3) {
        const int k = m - 2;
        std::vector<float> a(k), b(k), c(k), d(k), s(k);
        for (int r = 0; r < k; ++r) {
            const int i = r + 1;
            a[r] = h[i - 1];
            // The diagonal is twice the sum of its two neighbours, which keeps the elimination in
            // Thomas stable. For x = 0, 1, 2 and y = 0, 1, 0 the single equation is 4 * M1 = -12,
            // so M1 = -3.
            b[r] = 2.0f * (h[i - 1] + h[i]);
            c[r] = h[i];
            d[r] = 6.0f * ((y[i + 1] - y[i]) / h[i] - (y[i] - y[i - 1]) / h[i - 1]);
        }
        Thomas(k, a.data(), b.data(), c.data(), d.data(), s.data());
        for (int r = 0; r < k; ++r) M[r + 1] = s[r];
    }
    std::vector<float> A(static_cast<size_t>(m - 1)), B(static_cast<size_t>(m - 1)), C(static_cast<size_t>(m - 1));
    for (int i = 0; i < m - 1; ++i) {
        // The coefficients come from differences of nearby numbers, so they are formed in double
        // and rounded to float at the end. In the example above the first piece has A = -0.5, B =
        // 0 and C = 1.5, which gives 0.6875 at t = 0.5.
        const double hi = h[i];
        const double ai = (static_cast<double>(M[i + 1]) - M[i]) / 6.0 / hi;
        const double bi = M[i] * 0.5;
        const double ci = (static_cast<double>(y[i + 1]) - y[i] - hi * hi * hi * ai - hi * hi * bi) / hi;
        A[i] = static_cast<float>(ai);
        B[i] = static_cast<float>(bi);
        C[i] = static_cast<float>(ci);
    }
    for (int j = 0; j < ne; ++j) {
        // Knots are ascending: the interval by bisection.
        int i = static_cast<int>(std::upper_bound(x, x + m, v[j]) - x) - 1;
        // A position at the last knot or beyond is moved to the last interval, and one below the
        // first knot to the first interval. Outside the knots the end pieces are therefore
        // extended.
        i = std::max(0, std::min(i, m - 2));
        const float t = v[j] - x[i];
        out[j] = y[i] + C[i] * t + B[i] * t * t + A[i] * t * t * t;
    }
}

// Convolves f, given on the grid e, with the resolution curve r and writes the result on the same
// grid. result is cleared first and must not be the same array as f. The step comes from the first
// two energies, so the grid is taken to be even.
void TulvInsMEM::convol(int n, float* e, float* f, int m, float* er, float* r, float* result) {
    for (int j = 0; j < n; ++j) result[j] = 0.0f;
    std::vector<int> ks;
    std::vector<float> xs;
    const float de = n >= 2 ? e[1] - e[0] : 0.0f;
    if (de > 0.0f && m >= 1) {
        bool zeroTaken = false;
        for (int j = 0; j < n; ++j) {
            // Only energies inside the range of the resolution curve become shifts, so the spline
            // is not asked for values far outside its knots. The negated form also skips NaN.
            if (!(e[j] >= er[0] && e[j] <= er[m - 1])) continue;
            const float q = e[j] / de;
            // Converting a float that does not fit into an int is undefined, so very large
            // quotients and NaN are dropped before the cast.
            if (!(std::fabs(q) < 1e9f)) continue;
            const int k = static_cast<int>(q);
            // The zero shift is taken once, also when a single energy gives it.
            if (k == 0) {
                // The cast cuts towards zero, so quotients from both sides can give 0. With a step
                // of 0.5 the energies -0.2 and 0.3 give -0.4 and 0.6, both cut to 0, and counting
                // both would double the centre of the kernel.
                if (zeroTaken) continue;
                zeroTaken = true;
            }
            ks.push_back(k);
            // The kernel is sampled at whole multiples of the step and not at the energy itself,
            // so that it matches the shift by k positions.
            xs.push_back(k * de);
        }
    }
    const int nk = static_cast<int>(ks.size());
    std::vector<float> K(static_cast<size_t>(nk));
    if (nk > 0) spline3(m, er, r, nk, xs.data(), K.data());
    float area = 0.0f;
    // Fewer than two kernel points or shifts out of order end the run here, before the division by
    // the area.
    if (trap(xs.data(), K.data(), nk, &area) != 0) throw MemAbort();
    // The kernel is scaled to unit area on this grid, so the convolution keeps the total of f
    // apart from what is shifted past the ends.
    for (float& k : K) k /= area;
    // Each kernel point shifts the whole model: one contiguous pass per shift.
    for (int l = 0; l < nk; ++l) {
        const int k = ks[l];
        const float w = K[l] * de;
        // The limits keep both j and j + k inside the grid. For n = 100, k = 3 uses j from 0 to 96
        // and k = -3 uses 3 to 99; a shift of n or more leaves an empty range.
        const int j0 = std::max(0, -k), j1 = std::min(n, n - k);
        for (int j = j0; j < j1; ++j) result[j + k] += f[j] * w;
    }
}

// One correction step from the model f to the new model fn. The misfit is carried back through the
// resolution to get a direction, a step length follows from a quadratic equation, and the result
// is scaled to unit area.
void TulvInsMEM::memproc(int n, float* e, float* O, float* sig, float* f, int m, float* er, float* r, float* fn) {
    std::vector<float> C(n), g(n), G(n), P(n), H(n);
    convol(n, e, f, m, er, r, C.data());
    const float N = static_cast<float>(n);
    // Points with zero error carry no weight. read_data_spectrum marks negative intensities this
    // way, and the test also prevents a division by zero.
    for (int k = 0; k < n; ++k) g[k] = sig[k] != 0.0f ? (C[k] - O[k]) / sig[k] / sig[k] / N : 0.0f;
    convol(n, e, g.data(), m, er, r, G.data());
    // The correction is proportional to the model itself. H then tells how the convolved curve
    // would respond to a step of length 1 along it.
    for (int k = 0; k < n; ++k) P[k] = f[k] * G[k];
    convol(n, e, P.data(), m, er, r, H.data());
    // With these sums the misfit after a step of length lambda is D * lambda^2 + 2 * S * lambda +
    // E.
    float D = 0.0f, S = 0.0f, E = 0.0f;
    for (int k = 0; k < n; ++k) {
        if (sig[k] == 0.0f) continue;
        const float hs = H[k] / sig[k];
        const float d = C[k] - O[k];
        D += hs * hs;
        S += H[k] * d / sig[k] / sig[k];
        E += (d / sig[k]) * (d / sig[k]);
    }
    float disc = S * (S - (D / S) * E);
    // A negative value means that no step brings the misfit to zero. Setting it to 0 gives lambda
    // = -S / D, the minimum of the parabola. D = 2, S = 3, E = 4 gives lambda = -1 and misfit 0; E
    // = 5 gives -1.5 and a remaining 0.5.
    if (disc < 0.0f) disc = 0.0f;
    const float lambda = (std::sqrt(disc) - S) / D;
    for (int k = 0; k < n; ++k) {
        if (std::fabs(H[k]) >= 1e-20f) {
            fn[k] = f[k] + lambda * f[k] * G[k];
            // The model may not become negative. A point that reaches 0 stays there in later
            // steps, because the change is a multiple of its old value.
            if (fn[k] < 1e-20f) fn[k] = 0.0f;
        } else {
            fn[k] = f[k];
        }
    }
    float area = 0.0f;
    if (trap(e, fn, n, &area) != 0) throw MemAbort();
    for (int k = 0; k < n; ++k) fn[k] /= area;
}

// Uses the normalised measured spectrum itself as the start model.
void TulvInsMEM::init0_ObservedData(int n, float* src, float* dst) {
    for (int i = 0; i < n; ++i) dst[i] = src[i];
}

// Fills model with a weighted sum of Lorentzians. Batch mode repairs unusable settings because it
// cannot ask again, whereas interactive mode repeats the question until the value is valid.
void TulvInsMEM::init0_Lorentzian(int n, float* e, float* model) {
    const char* p = prefix.c_str();
    for (int i = 0; i < n; ++i) model[i] = 0.0f;
    if (mode == 0) {
        out("%s creation of an initial Lorentzian function\n", p);
        out("%s num of Lorentzian  = %d  \n", p, numLorentz);
        if (numLorentz == 0) {
            out("%s invalid intensity\n", p);
            return;
        }
        float total = 0.0f;
        for (int l = 0; l < numLorentz; ++l) {
            out("%s Lorentzian : %d\n", p, l + 1);
            float w = widths[l];
            out("%s input omega (meV) = %f \n", p, w);
            // The sign of a negative width is dropped, so -0.5 is used as 0.5. A zero width would
            // remove the peak and divide by zero at its centre, so it is replaced by 1.0.
            if (w < 0.0f) {
                out("%s Input Error!!!\n", p);
                out("%s Please input positive float number again(omega%d=%f)\n", p, l, w);
                w = std::fabs(w);
            } else if (w == 0.0f) {
                out("%s Input Error!!!\n", p);
                out("%s Please input positive float number again(omega%d=%f)\n", p, l, w);
                out("%s In this time, forcedly set 1.0 (omega%d=%f)\n", p, l, w);
                w = 1.0f;
            }
            const float c = centres[l];
            out("%s input center E (meV) = %f\n", p, c);
            float a = intensities[l];
            out("%s input relative intensity = %f \n", p, a);
            // The negated comparison also catches NaN. An intensity of zero passes on as zero, and
            // that Lorentzian adds nothing.
            if (!(a > 0.0f)) {
                out("%s Input Error!!!\n", p);
                out("%s Please input positive float number again(val%d=%f)\n", p, l, a);
                a = std::fabs(a);
            }
            // Each term has area a and half width w at half height, so its height is a / (pi * w).
            // With a = 2 and w = 0.5 the peak is about 1.27.
            for (int i = 0; i < n; ++i) model[i] += a * w / ((e[i] - c) * (e[i] - c) + w * w) / pi;
            total += a;
        }
        if (!(total > 0.0f)) {
            out("%s invalid intensity\n", p);
            return;
        }
        // Dividing by the total makes the intensities relative: 1 and 3 become weights of 0.25 and
        // 0.75.
        for (int i = 0; i < n; ++i) model[i] /= total;
        return;
    }
    for (;;) {
        out("%s creation of an initial Lorentzian function\n", p);
        int count = -1;
        out("%s how many Lorentzian ? (=< %d ) :: ", p, lorentzLimit);
        for (;;) {
            std::string line;
            readLine(line);
            // The limit keeps the count within lorentzLimit. Zero passes this test but is turned
            // down below, and the questions start again.
            if (scanInt(line, count) && count >= 0 && count <= lorentzLimit) break;
            out("%s Input Error!!!\n", p);
            out("%s Please input digital number again\n", p);
        }
        if (count == 0) {
            out("%s invalid intensity\n", p);
            continue;
        }
        float total = 0.0f;
        for (int l = 0; l < count; ++l) {
            out("%s Lorentzian : %d\n", p, l + 1);
            float w = 0.0f, c = 0.0f, a = 0.0f;
            for (;;) {
                const std::string line = askLine((prefix + " input omega (meV) :: ").c_str());
                if (!scanFloat(line, w)) {
                    out("%s Input Error!!!\n", p);
                    out("%s Please input float number again(omega%d=%f)\n", p, l, w);
                } else if (!(w > 0.0f)) {
                    out("%s Input Error!!!\n", p);
                    out("%s Please input positive float number again(omega%d=%f)\n", p, l, w);
                } else {
                    break;
                }
            }
            for (;;) {
                const std::string line = askLine((prefix + " input center E (meV) :: ").c_str());
                if (scanFloat(line, c)) break;
                out("%s Input Error!!!\n", p);
                out("%s Please input float number again(centerE%d=%f)\n", p, l, c);
            }
            for (;;) {
                const std::string line = askLine((prefix + " input relative intensity :: ").c_str());
                if (!scanFloat(line, a)) {
                    out("%s Input Error!!!\n", p);
                    out("%s Please input float number again(val%d=%f)\n", p, l, a);
                } else if (!(a > 0.0f)) {
                    out("%s Input Error!!!\n", p);
                    out("%s Please input positive float number again(val%d=%f)\n", p, l, a);
                } else {
                    break;
                }
            }
            for (int i = 0; i < n; ++i) model[i] += a * w / ((e[i] - c) * (e[i] - c) + w * w) / pi;
            total += a;
        }
        // Here total cannot be zero, since at least one Lorentzian was entered and every intensity
        // was checked to be positive.
        for (int i = 0; i < n; ++i) model[i] /= total;
        return;
    }
}

// ok is set to false on failure and otherwise left alone, so one flag can collect the outcome of
// several tables.
void TulvInsMEM::writeTable(const std::string& path, int n, const float* x, const float* y, bool& ok) const {
    FILE* fp = openOut(path);
    if (fp == nullptr) {
        ok = false;
        return;
    }
    for (int i = 0; i < n; ++i) std::fprintf(fp, "%f\t%10.7e\n", x[i], y[i]);
    // Buffered data may reach the disk only when the file is closed, so a full disk can show up
    // first in this result.
    if (std::fclose(fp) != 0) ok = false;
}

// Builds the start model, convolves it with the resolution and writes both curves for plotting. An
// interactive user can repeat this until the curves look right; batch mode makes one pass.
void TulvInsMEM::init_mem_proc(int n, int m, float* e, float* s, float* er, float* r, float* model, float* conv) {
    const char* p = prefix.c_str();
    for (;;) {
        int choice = initialModel;
        out("%s MEM :: Initial Data\n", p);
        if (mode == 0) {
            out(choice == 1 ? "%s     Convination of Lorentzian functions\n" : "%s     Observed data \n", p);
        } else {
            for (;;) {
                const std::string line = askLine((prefix + " 1 = Conbination of Lorentzian functions / 2 = Observed data :: ").c_str());
                if (scanInt(line, choice) && (choice == 1 || choice == 2)) break;
                out("%s MEM :: Initial Data\n", p);
            }
        }
        if (choice == 1) init0_Lorentzian(n, e, model);
        else init0_ObservedData(n, s, model);
        convol(n, e, model, m, er, r, conv);
        const std::string n3 = outName("TEMP3.DAT"), n4 = outName("TEMP4.DAT");
        bool ok = true;
        writeTable(n3, n, e, model, ok);
        if (ok) writeTable(n4, n, e, conv, ok);
        if (!ok) {
            out("%s Cannnot open file %s or %s\n", p, n3.c_str(), n4.c_str());
            out("%s Program was exited abnormally.^n", p);
            // MemAbort unwinds to execute, which ends the run with 1.
            throw MemAbort();
        }
        auto hints = [&]() {
            out("%s PLOT DATA IN A GRAPH SOFTWARE (ex. NGRAPH)\n", p);
            out("%s     TEMP3.DAT    :initial Lorentzian\n", p);
            out("%s     TEMP4.DAT    : -----*resolution\n", p);
        };
        hints();
        if (mode == 0) return;
        for (;;) {
            const std::string line = askLine((prefix + " Initial function again (1=yes, 2=no) :: ").c_str());
            int again = 0;
            // Answer 1 leaves the inner loop and builds a new start model, and 2 accepts the
            // present one. Other input leaves a value that matches neither, so the hints and the
            // question are repeated.
            if (scanInt(line, again) && again == 1) break;
            if (again == 2) return;
            hints();
        }
    }
}

// Runs the correction cycles on model in place. *memMode is 1 for stepping and 2 for automatic,
// and it becomes 3 when the user ends the stepping, which execute reads afterwards. conv and
// rFactor belong to the latest model after each cycle.
int TulvInsMEM::main_mem_proc(int* memMode, int n, int m, float* scratch, float* model, float* conv, float* e,
                              float* s, float* err, float* er, float* r, int nmin, int nmax) {
    const char* p = prefix.c_str();
    // Stepping keeps these defaults, at most 1000 cycles and a limit of 1.0. The automatic mode
    // replaces them.
    int maxc = 1000;
    float constraint = 1.0f;
    if (*memMode == 2) {
        if (mode == 1) {
            for (;;) {
                const std::string line = askLine((prefix + " input max cycle").c_str());
                if (scanInt(line, maxc) && maxc > 0) break;
            }
            const std::string line = askLine((prefix + " input constraint parameter").c_str());
            // Unreadable input falls back to 1.0, the level at which the mean squared deviation
            // equals the squared errors.
            if (!scanFloat(line, constraint)) constraint = 1.0f;
        } else {
            if (maxCycles <= 0) return 1;
            maxc = maxCycles;
            out("%s input max cycle = %d\n", p, maxc);
            out("%s input constraint parameter\n", p);
            constraint = constraintParam;
        }
    }
    const std::string n5 = outName("TEMP5.DAT"), n6 = outName("TEMP6.DAT");
    // Indices outside the data would be read past the arrays.
    const int lo = std::max(nmin, 0), hi = std::min(nmax, n - 1);
    for (int i = 1; i <= maxc; ++i) {
        if (*memMode == 1) {
            const std::string line = askLine((prefix + " MEM procedure : (1=yes /2=finish) :: ").c_str());
            int a = 0;
            if (scanInt(line, a) && a == 2) {
                *memMode = 3;
                break;
            }
        }
        // memproc writes its result into model while still reading the old one, so the old model
        // is copied to scratch first.
        for (int k = 0; k < n; ++k) scratch[k] = model[k];
        memproc(n, e, s, err, scratch, m, er, r, model);
        // The convolved curve is renewed after the step, so the R-factor and both tables describe
        // the new model and not the previous one.
        convol(n, e, model, m, er, r, conv);
        rFactor = 0.0f;
        float sum = 0.0f;
        int cnt = 0;
        for (int k = lo; k <= hi; ++k) {
            // Points without a usable error are left out of both the sum and the count, so the
            // excluded negative intensities do not lower the average.
            if (s[k] != 0.0f && err[k] > 0.0f) {
                const float d = (s[k] - conv[k]) / err[k];
                sum += d * d;
                ++cnt;
            }
        }
        // The R-factor is the mean squared deviation in units of the error: deviations of 1 and 2
        // give (1 + 4) / 2 = 2.5. With no usable point it is NaN, which fails the comparison
        // below, so the cycles run to their limit.
        rFactor = (nmax < nmin || cnt == 0) ? std::numeric_limits<float>::quiet_NaN() : sum / cnt;
        out("%s MEM : %d R-factor=%f\n", p, i, rFactor);
        bool ok = true;
        writeTable(n5, n, e, model, ok);
        if (ok) writeTable(n6, n, e, conv, ok);
        if (!ok) {
            out("%s Cannot open file :: %s, %s\n", p, n5.c_str(), n6.c_str());
            out("%s Program was exited abnormally.\n", p);
            throw MemAbort();
        }
        // This leaves the loop before the numbered copies are made, so the final cycle is found in
        // TEMP5.DAT and TEMP6.DAT without a number.
        if (rFactor <= constraint) {
            out("%s CONGRATULATION !!!\n", p);
            break;
        }
        // Cycle 3 is kept as TEMP5.DAT_3, because the next cycle overwrites the plain file.
        copyFile(n5, n5 + "_" + std::to_string(i));
        copyFile(n6, n6 + "_" + std::to_string(i));
        if (*memMode != 2) {
            out("%s PLOT DATA IN A GRAPH SOFTWARE (ex. NGRAPH)\n", p);
            out("%s     TEMP5.DAT    :present S(q,e)\n", p);
            out("%s     TEMP6.DAT    : -----*resolution\n", p);
        }
    }
    return 0;
}

// Loads energy, intensity and error and scales them to unit area. A file that cannot be opened
// returns 1 in batch mode and is asked for again in interactive mode. The arrays must have room
// for capacity entries.
int TulvInsMEM::read_data_spectrum(int* n, float* e, float* s, float* err, char*) {
    const char* p = prefix.c_str();
    FILE* fp = nullptr;
    if (mode == 0) {
        out("%s Input data file name :: %s\n", p, spectrumName.c_str());
        fp = std::fopen(spectrumName.c_str(), "r");
        if (fp == nullptr) {
            out("%s Input file is not found :: input file name = %s.\n", p, spectrumName.c_str());
            out("%s Please input file name again", p);
            return 1;
        }
    } else {
        std::string prompt = prefix + " Input data file name :: ";
        for (;;) {
            // Extraction takes the first word and drops the newline that askLine leaves, so a file
            // name cannot contain blanks.
            std::istringstream in(askLine(prompt.c_str()));
            in >> spectrumName;
            fp = std::fopen(spectrumName.c_str(), "r");
            if (fp != nullptr) break;
            out("%s Input file is not found :: input file name = %s.\n", p, spectrumName.c_str());
            prompt = prefix + " Please input file name again";
        }
    }
    // Closes the file on every way out, including the exceptions that the prompts and the area
    // check can throw.
    struct Closer { FILE* f; ~Closer() { if (f) std::fclose(f); } } closer{fp};
    if (mode == 0) {
        out("%s comment lines :: %i\n", p, spectrumComments);
    } else {
        for (;;) {
            const std::string line = askLine((prefix + " How many comment lines ? :: ").c_str());
            if (scanInt(line, spectrumComments)) break;
            out("%s Input Error!!!\n", p);
            out("%s Please input digital number again\n", p);
        }
    }
    std::vector<char> buf(static_cast<size_t>(lineLength));
    for (int i = 0; i < spectrumComments; ++i) {
        // Comment lines are counted in reads of at most 255 characters, so a longer line uses up
        // more than one.
        if (std::fgets(buf.data(), lineLength, fp) == nullptr) break;
        out("%s %s", p, buf.data());
    }
    if (mode == 0) {
        out("%s Column number of energy axis = %d :: \n", p, spectrumEnergyCol);
        out("%s Column number of scattering intensity = %d :: \n", p, spectrumIntensityCol);
        out("%s Column number of statistical error = %d :: \n", p, spectrumErrorCol);
    } else {
        int done = 0;
        spectrumEnergyCol = 2;
        spectrumIntensityCol = 3;
        spectrumErrorCol = 4;
        out("%s Column number of energy axis ? < default= %d > :: ", p, spectrumEnergyCol);
        done = 0;
        while (!done) set_column_num(&spectrumEnergyCol, &done);
        out("%s Column number of scattering intensity ? < default = %d > :: ", p, spectrumIntensityCol);
        done = 0;
        while (!done) set_column_num(&spectrumIntensityCol, &done);
        out("%s Column number of statistical error ? < default = %d > :: ", p, spectrumErrorCol);
        done = 0;
        while (!done) set_column_num(&spectrumErrorCol, &done);
    }
    int count = 0;
    // The capacity test comes first, so no line is read that could not be stored. Lines beyond
    // 4096 are ignored.
    while (count < capacity && std::fgets(buf.data(), lineLength, fp) != nullptr) {
        const std::vector<std::string> t = tokens(buf.data());
        e[count] = column(t, spectrumEnergyCol);
        s[count] = column(t, spectrumIntensityCol);
        err[count] = column(t, spectrumErrorCol);
        // A negative intensity is set to zero together with its error, and a zero error takes the
        // point out of both the correction and the R-factor.
        if (s[count] < 0.0f) {
            s[count] = 0.0f;
            err[count] = 0.0f;
        }
        ++count;
    }
    *n = count;
    float area = 0.0f;
    if (trap(e, s, count, &area) != 0) throw MemAbort();
    out("%s normalization of spectrum :: sect=%f\n", p, area);
    // The area is kept so that the result file can also give the curves on the original scale.
    sect = area;
    for (int i = 0; i < count; ++i) {
        // Intensity and error are divided by the same area, so their ratio, which weights the fit,
        // does not change.
        s[i] /= area;
        err[i] /= area;
    }
    return 0;
}

// Loads the resolution curve in the same way but without errors, and scales it to unit area.
// convol scales its samples once more, because they lie on the grid of the spectrum.
int TulvInsMEM::read_data_resolution(int* m, float* er, float* r, char*) {
    const char* p = prefix.c_str();
    FILE* fp = nullptr;
    if (mode == 0) {
        out("%s Input file name for the resolution function :: %s\n", p, resolutionName.c_str());
        fp = std::fopen(resolutionName.c_str(), "r");
        if (fp == nullptr) {
            out("%s Input file is not found :: input file name = %s.\n", p, resolutionName.c_str());
            out("%s Please input file name again\n", p);
            return 1;
        }
    } else {
        std::string prompt = prefix + " Input file name for the resolution function :: ";
        for (;;) {
            std::istringstream in(askLine(prompt.c_str()));
            in >> resolutionName;
            fp = std::fopen(resolutionName.c_str(), "r");
            if (fp != nullptr) break;
            out("%s Input file is not found :: input file name = %s.\n", p, resolutionName.c_str());
            prompt = prefix + " Please input file name again\n";
        }
    }
    struct Closer { FILE* f; ~Closer() { if (f) std::fclose(f); } } closer{fp};
    if (mode == 0) {
        out("%s How many comment lines = %d :: \n", p, resComments);
    } else {
        for (;;) {
            const std::string line = askLine((prefix + " How many comment lines ? :: ").c_str());
            if (scanInt(line, resComments)) break;
            out("%s Input Error!!!\n", p);
            out("%s Please input digital number again\n", p);
        }
    }
    std::vector<char> buf(static_cast<size_t>(lineLength));
    for (int i = 0; i < resComments; ++i) {
        if (std::fgets(buf.data(), lineLength, fp) == nullptr) break;
        out("%s %s\n", p, buf.data());
    }
    if (mode == 0) {
        out("%s Column number of energy axis = :: %d\n", p, resEnergyCol);
        out("%s Column number of scattering intensity = :: %d\n", p, resIntensityCol);
    } else {
        int done = 0;
        resEnergyCol = 2;
        resIntensityCol = 3;
        out("%s Column number of energy axis =  ? < default= %d > ::  ", p, resEnergyCol);
        while (!done) set_column_num(&resEnergyCol, &done);
        done = 0;
        out("%s Column number of scattering intensity =  ? < default= %d > ::  ", p, resIntensityCol);
        while (!done) set_column_num(&resIntensityCol, &done);
    }
    int count = 0;
    while (count < capacity && std::fgets(buf.data(), lineLength, fp) != nullptr) {
        const std::vector<std::string> t = tokens(buf.data());
        const float v = column(t, resIntensityCol);
        // Rows without intensity are dropped. count does not advance for them, so the stored
        // points stay contiguous and skipped rows do not use up capacity.
        if (v == 0.0f) continue;
        er[count] = column(t, resEnergyCol);
        r[count] = v;
        ++count;
    }
    *m = count;
    out("%s resolution data point =%i\n", p, count);
    float area = 0.0f;
    if (trap(er, r, count, &area) != 0) throw MemAbort();
    out("%s normalization of resolution function :: sres=%f\n", p, area);
    for (int i = 0; i < count; ++i) r[i] /= area;
    return 0;
}

// Handles one answer, and the caller repeats the call until *done is set. The column changes only
// when a number was read; one that does not exist in the file later reads as zeros.
void TulvInsMEM::set_column_num(int* columnNo, int* done) {
    if (mode == 0) {
        *done = 1;
        return;
    }
    const char* p = prefix.c_str();
    std::string line;
    readLine(line);
    out("%s read %s", p, line.c_str());
    int v = 0;
    if (scanInt(line, v)) {
        *columnNo = v;
        *done = 1;
    } else {
        out("%s Input Error!!!\n", p);
        out("%s Please input digital number again\n", p);
    }
}

// Writes the two normalised input curves as tables, so they can be plotted before the fit starts.
void TulvInsMEM::graphics_treatment(int n, int m, float* e, float* s, float* er, float* r) {
    const char* p = prefix.c_str();
    bool ok = true;
    writeTable(outName("TEMP1.DAT"), n, e, s, ok);
    if (ok) writeTable(outName("TEMP2.DAT"), m, er, r, ok);
    if (!ok) {
        out("%s TEMP1.DAT or TEMP2.DAT cannot open. \n", p);
        out("%s Program was exited abnormally.\n", p);
        throw MemAbort();
    }
    out("%s PLOT DATA IN A GRAPH SOFTWARE (ex. NGRAPH)\n", p);
    out("%s     TEMP1.DAT    :EXPERIMENTAL DATA FROM SAMPLE\n", p);
    out("%s     TEMP2.DAT    :RESOLUTION FUNCTION\n", p);
    if (mode == 1) {
        askLine((prefix + " hit any key to continue...").c_str());
    } else {
        out("%s \n", p);
    }
}

// Runs the states in the order load, start model and cycles, then goes by the menu. State numbers
// equal the menu answers: 1 writes the result, 2 makes a new start model, 3 runs cycles, 4 loads
// new data and 5 ends. It returns 0 at a normal end and 1 on failure.
int TulvInsMEM::execute() {
    const char* p = prefix.c_str();
    const size_t cap = static_cast<size_t>(capacity);
    // All arrays have the full capacity, which is also the limit for both readers. They are
    // released on every return.
    std::vector<float> e(cap), s(cap), err(cap), er(cap), r(cap), model0(cap), model(cap), conv(cap),
        scratch(cap);
    int n = 0, m = 0, nmin = 0, nmax = 0;
    int state = 4;
    int menuCount = 0;
    try {
        for (;;) {
            if (state == 4) {
                const char* frame = "%s $*$*$*$*$*$*$*$*$*$*$*$*$*$*$*$*$*$*$*$*$*$*$*$*$*$*$*$\n";
                out("%s \n", p);
                out(frame, p);
                out("%s \n", p);
                out("%s This program is for the analysis of high-resolution\n", p);
                out("%s inelastic x-ray scattering spectra. \n", p);
                out("%s \n", p);
                out(frame, p);
                out("%s \n", p);
                // State 4 can be entered again from the menu, so values left from a longer earlier
                // file are cleared.
                std::fill(e.begin(), e.end(), 0.0f);
                std::fill(s.begin(), s.end(), 0.0f);
                std::fill(err.begin(), err.end(), 0.0f);
                std::fill(er.begin(), er.end(), 0.0f);
                std::fill(r.begin(), r.end(), 0.0f);
                if (read_data_spectrum(&n, e.data(), s.data(), err.data(), nullptr) != 0) return 1;
                if (read_data_resolution(&m, er.data(), r.data(), nullptr) != 0) return 1;
                // Half the range of the resolution curve. Closer than this to either end of the
                // spectrum the convolution lacks part of its input, so the R-factor leaves those
                // points out. Both readers end the run with fewer than two points, so the end
                // indices here exist.
                const float eedge = std::fabs((er[m - 1] - er[0]) * 0.5f);
                const float emin = e[0] + eedge, emax = e[n - 1] - eedge;
                int below = 0, notAbove = 0;
                for (int i = 0; i < n; ++i) {
                    if (e[i] < emin) ++below;
                    if (e[i] <= emax) ++notAbove;
                }
                // With energies from -20 to 20 in steps of 1 and a resolution from -5 to 5, the
                // limits are -15 and 15. Five points lie below, so nmin is 4, and 36 points are
                // not above, so nmax is 35. With none below, nmin is -1, which main_mem_proc
                // raises to 0.
                nmin = below - 1;
                nmax = notAbove - 1;
                out("Debug >>  ndat=%d\n", n);
                out("Debug >>  e[0]=%f\n", e[0]);
                out("Debug >>  e[ndat-1]=%f\n", e[n - 1]);
                out("Debug >>  eedge=%f\n", eedge);
                out("Debug >>  nres=%d\n", m);
                out("Debug >>  emin=%f\n", emin);
                out("Debug >>  emax=%f\n", emax);
                out("Debug >>  nmin=%d\n", nmin);
                out("Debug >>  nmax=%d\n", nmax);
                graphics_treatment(n, m, e.data(), s.data(), er.data(), r.data());
                state = 2;
            }
            if (state == 2) {
                std::fill(model0.begin(), model0.end(), 0.0f);
                std::fill(conv.begin(), conv.end(), 0.0f);
                init_mem_proc(n, m, e.data(), s.data(), er.data(), r.data(), model0.data(), conv.data());
                // The start model is copied here and not in state 3, so choosing MEM again from
                // the menu continues from the last result.
                model = model0;
                state = 3;
            }
            if (state == 3) {
                int memMode = 2;
                if (mode == 1) {
                    const std::string line = askLine((prefix + " MEM (1=step by step / 2=auto) ::").c_str());
                    int a = 0;
                    // Input other than 2 selects stepping.
                    memMode = (scanInt(line, a) && a == 2) ? 2 : 1;
                }
                main_mem_proc(&memMode, n, m, scratch.data(), model.data(), conv.data(), e.data(), s.data(),
                              err.data(), er.data(), r.data(), nmin, nmax);
                // While stepping, these hints were already printed after the cycles, so they are
                // left out unless the user ended the stepping.
                if (memMode != 1) {
                    out("%s PLOT DATA IN A GRAPH SOFTWARE (ex. NGRAPH)\n", p);
                    out("%s     TEMP5.DAT    :present S(q,e)\n", p);
                    out("%s     TEMP6.DAT    : -----*resolution\n", p);
                }
            } else if (state == 1) {
                std::string name;
                if (mode == 0) {
                    name = outputPrefix + "outputSqe.txt";
                    out("%s output file name  = %s \n", p, name.c_str());
                } else {
                    std::istringstream in(askLine((prefix + " output file name ? :: ").c_str()));
                    in >> name;
                }
                FILE* fp = std::fopen(name.c_str(), "w");
                if (fp == nullptr) {
                    out("%s fiout file cannot open. \n", p);
                    out("%s Program was exited abnormally.\n", p);
                    return 1;
                }
                std::fprintf(fp, "MEM procedure   R-factor = %f\n", rFactor);
                std::fprintf(fp, "spectrum   : %s \n", spectrumName.c_str());
                std::fprintf(fp, "resolution : %s \n", resolutionName.c_str());
                // Each row has the energy, then data, model and convolved model at unit area, then
                // the same three multiplied by sect to return to the scale of the input.
                for (int i = 0; i < n; ++i)
                    std::fprintf(fp, "%10.5f\t%10.5f\t%10.5f\t%10.5f\t%14.7e\t%14.7e\t%14.7e\n", e[i], s[i], model[i],
                                 conv[i], s[i] * sect, model[i] * sect, conv[i] * sect);
                std::fclose(fp);
            }
            int choice = 0;
            if (mode == 0) {
                // A batch run has no menu. The first pass picks 1 to write the result file and the
                // second picks 5 to end.
                choice = (menuCount++ == 0) ? 1 : 5;
            } else {
                for (;;) {
                    const std::string line =
                        askLine((prefix + " 1=outputSqe /2=initialize /3=MEM /4=new data /5=end :: ").c_str());
                    if (scanInt(line, choice) && choice >= 1 && choice <= 5) break;
                }
            }
            if (choice == 5) {
                out("%s program finish \n", p);
                return 0;
            }
            // The answer becomes the next state. After 4 or 2 the later steps follow within the
            // same pass, because each of those blocks sets the state for the one below it.
            state = choice;
        }
    } catch (const MemAbort&) {
        // Failures inside the helpers end up here. Unwinding has already closed the input files,
        // and tables written before the failure remain on disk.
        return 1;
    } catch (const MemEndOfInput&) {
        return 1;
    }
}
