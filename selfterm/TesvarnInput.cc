/*
 * Reads the program's input in a fixed order from a stream, with two helpers: one drops the rest
 * of a line, the other reads whole-number counts. The counts decide how much follows, so each is
 * checked before it is used, and the first failure ends the reading.
 */
#include "selfterm/TesvarnInput.hh"

#include <cctype>
#include <limits>

namespace {

void SkipLineRest(std::istream& in) {
    if (in) in.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
    // The last line may end without a line feed.
    if (in.eof() && !in.bad()) in.clear(std::ios::eofbit);
}

// A count: an integer that ends where the number ends. ">>" would take "2.5"
// as 2 and leave ".5" to the skipped line rest.
bool ReadCount(std::istream& in, long long& v) {
    if (!(in >> v)) return false;
    const std::istream::int_type next = in.peek();
    if (next == std::istream::traits_type::eof()) {
        in.clear(std::ios::eofbit);
        return true;
    }
    return std::isspace(static_cast<unsigned char>(next)) != 0;
}

}  // namespace

bool ReadTesvarnInput(std::istream& in, TesvarnInput* out) {
    double first = 0.0, step = 0.0;
    long long points = 0;
    if (!(in >> first >> step) || !ReadCount(in, points)) return false;
    SkipLineRest(in);
    if (points > TESVARN_MAX_POINTS) return false;
    out->lambda.clear();
    // Multiplying by the index avoids the rounding error that repeated addition would build up. A
    // count of zero or less leaves the grid empty.
    for (long long i = 0; i < points; ++i) out->lambda.push_back(static_cast<double>(i) * step + first);

    long long kinds = 0;
    if (!ReadCount(in, kinds)) return false;
    SkipLineRest(in);
    if (kinds > std::numeric_limits<int>::max()) return false;
    out->numKinds = kinds < 0 ? 0 : static_cast<int>(kinds);
    out->masses.clear();
    out->concentrations.clear();
    out->crossSections.clear();
    for (int n = 0; n < out->numKinds; ++n) {
        double m = 0.0, c = 0.0, s = 0.0;
        if (!(in >> m >> c >> s)) return false;
        SkipLineRest(in);
        out->masses.push_back(m);
        out->concentrations.push_back(c);
        out->crossSections.push_back(s);
    }
    if (!(in >> out->temperature)) return false;
    SkipLineRest(in);
    if (!(in >> out->twoTheta)) return false;
    SkipLineRest(in);
    if (!(in >> out->detectorParam)) return false;
    SkipLineRest(in);
    if (!(in >> out->L1 >> out->L2)) return false;
    SkipLineRest(in);
    out->coefficients.assign(9, 0.0);
    // Extraction skips line breaks, so the nine may be spread over lines, but no text may stand
    // between them.
    for (double& c : out->coefficients)
        if (!(in >> c)) return false;
    return true;
}
