/*
 * Fills the bin edges and weights that a convolved function folds with, from a histogram container
 * or from a text file, and also builds an artificial decaying resolution for tests.
 * SetResolutionEC and ParseResolutionText collect into local vectors and swap them in at the end,
 * so an exception thrown on the way leaves the former arrays in place. ReadResolutionFile instead
 * empties both arrays first, and hands the file's text to ParseResolutionText only after the file
 * has passed its checks. The two ResolTest methods return their vectors and leave ResX and ResY
 * alone.
 */
#include "fitting/functions/TulvFuncConv.hh"

#include "core/HeaderBase.hh"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <sstream>
#include <stdexcept>

const std::string TulvFuncConv::DEFAULT_RESOLUTION_FILE = "/usr/local/yxa/KWO/tmp/res.dat";

namespace {

const char* const kConvolRange = "CONVOLRANGE";

// Text that does not begin with a number gives 0.0 instead of an error, and whatever follows a
// number is ignored: "2.5;" gives 2.5.
Double fieldToDouble(const std::string& field) {
    std::istringstream in(field);
    Double v = 0.0;
    if (!(in >> v)) return 0.0;
    return v;
}

// The number of test bins, or false where the quotient is no count.
bool testBinCount(Double start, Double end, Double step, UInt4& n) {
    const Double q = (end - start) / step;
    // Written as !(q >= 0.0) so that NaN, from 0/0, is refused along with negative quotients. The
    // upper bound also refuses infinity, from a zero step, and keeps n + 2 in ResolTestXbin from
    // wrapping round.
    if (!(q >= 0.0) || q > static_cast<Double>(std::numeric_limits<UInt4>::max() - 2u)) return false;
    // Truncates: 0 to 1 in steps of 0.3 gives 3.33 and so n = 3.
    n = static_cast<UInt4>(q);
    return true;
}

}  // namespace

void TulvFuncConv::SetResolutionEC(ElementContainer ec) {
    const std::vector<Double> x = ec.PutX();
    const std::vector<Double> y = ec.PutY();
    if (x.size() != y.size() + 1)
        throw std::invalid_argument(
            "TulvFuncConv::SetResolutionEC(ElementContainer): the resolution must be a histogram "
            "(x one value longer than y)");
    HeaderBase* header = ec.PutHeaderPointer();
    const bool ranged = header != nullptr && header->CheckKey(kConvolRange) == 1;
    std::vector<Double> range;
    if (ranged) {
        range = header->PutDoubleVector(kConvolRange);
        if (range.size() < 2)
            throw std::invalid_argument(
                "TulvFuncConv::SetResolutionEC(ElementContainer): \"CONVOLRANGE\" needs a lower and an upper limit");
    }
    std::vector<Double> rx, ry;
    if (!ranged) {
        rx.assign(x.begin(), x.begin() + y.size());
        ry = y;
        rx.push_back(x[y.size()]);
    } else {
        const Double lower = range[0], upper = range[1];
        size_t last = 0;
        bool any = false;
        for (size_t i = 0; i < y.size(); ++i) {
            // A bin is kept or dropped whole, by its centre, with both limits inclusive. With
            // edges 0, 1, 2, 3 and a range of 0.5 to 1.5, the centres 0.5 and 1.5 pass, leaving
            // edges 0, 1, 2 and two weights.
            const Double centre = (x[i] + x[i + 1]) * 0.5;
            if (lower <= centre && centre <= upper) {
                rx.push_back(x[i]);
                ry.push_back(y[i]);
                last = i;
                any = true;
            }
        }
        // The loop stores lower edges only, so the upper edge of the last kept bin closes the list
        // and keeps ResX one longer than ResY. If no bin was kept, both stay empty.
        if (any) rx.push_back(x[last + 1]);
    }
    ResX.swap(rx);
    ResY.swap(ry);
}

std::string TulvFuncConv::ResolutionFilePath() {
    const char* env = std::getenv("OPTRELL_RESOLUTION_FILE");
    if (env != nullptr && env[0] != '\0') return env;
    return DEFAULT_RESOLUTION_FILE;
}

void TulvFuncConv::ReadResolutionFile() {
    // Cleared before the file is touched, so a missing or refused file leaves no resolution rather
    // than the previous one.
    ResX.clear();
    ResY.clear();
    const std::string path = ResolutionFilePath();
    // Non-blocking, so that a FIFO or device put in its place cannot hang the
    // open; only a regular file that others cannot write is read.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return;
    struct stat st;
    // Tests the open descriptor, not the path, so the file checked is the file that is read even
    // if the path is replaced meanwhile.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || (st.st_mode & S_IWOTH) != 0) {
        ::close(fd);
        std::fflush(stdout);
        std::fprintf(stderr, "TulvFuncConv::ReadResolutionFile(): %s is refused: not a regular file, or writable by others\n",
                     path.c_str());
        std::fflush(stderr);
        return;
    }
    std::string text;
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof(buf));
        if (n > 0) {
            text.append(buf, static_cast<size_t>(n));
        } else if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
            continue;
        } else {
            break;
        }
    }
    ::close(fd);
    ParseResolutionText(text);
}

// A closing edge without a weight needs a blank after it. The lines "0 5", "1 3" and "2 " give
// edges 0, 1, 2 and weights 5, 3; without that last blank the 2 would be dropped.
void TulvFuncConv::ParseResolutionText(const std::string& text) {
    std::vector<Double> rx, ry;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        // Fields end at a blank; the text after the last blank counts only as
        // the second field of its line.
        UInt4 field = 0;
        size_t start = pos;
        // Runs up to and including end, so that the end of the line closes a field as a blank
        // does; the i < end tests keep text[i] within the line.
        for (size_t i = pos; i <= end; ++i) {
            const bool blank = i < end && text[i] == ' ';
            if (!blank && i < end) continue;
            // Skips empty pieces, so a run of blanks separates fields like a single one.
            if (i > start) {
                ++field;
                const bool last = (i == end);
                if (field == 1 && !last) rx.push_back(fieldToDouble(text.substr(start, i - start)));
                else if (field == 2) ry.push_back(fieldToDouble(text.substr(start, i - start)));
            }
            start = i + 1;
        }
        pos = end + 1;
    }
    ResX.swap(rx);
    ResY.swap(ry);
}

std::vector<Double> TulvFuncConv::ResolTestXbin(Double start, Double end, Double step) {
    std::vector<Double> v;
    UInt4 n = 0;
    if (!testBinCount(start, end, step, n)) return v;
    v.reserve(static_cast<size_t>(n) + 2);
    // One edge more than the weights of ResolTestYbin: -100 to 100 in steps of 1 gives n = 200,
    // hence 202 edges up to 101 for 201 weights.
    for (UInt4 i = 0; i < n + 2; ++i) v.push_back(start + step * i);
    return v;
}

std::vector<Double> TulvFuncConv::ResolTestYbin(Double start, Double end, Double step, Double decay) {
    std::vector<Double> v;
    UInt4 n = 0;
    if (!testBinCount(start, end, step, n)) return v;
    v.reserve(static_cast<size_t>(n) + 1);
    // Bins whose lower edge is negative weigh nothing. The exponent counts bins from start, not
    // from zero: with start -100, step 1 and decay 0.07, the bin at 0 has i = 100 and weight
    // exp(-7). That common factor cancels once a sum is divided by the total weight.
    for (UInt4 i = 0; i <= n; ++i) v.push_back(start + step * i < 0.0 ? 0.0 : std::exp(-decay * i));
    return v;
}
