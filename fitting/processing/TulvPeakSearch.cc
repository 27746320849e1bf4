/*
 * Turns a smoothed curve and its first two derivatives into a list of peaks and shoulders. The run
 * fits the method, takes its trend, chooses bin boundaries to match the trend's length and hands
 * both to search. There each pair of neighbouring points is classified by derivative signs, and
 * walks to the left and right from the pair find where the feature ends. Trend row 0 is the value,
 * row 1 the first and row 2 the second derivative; point j belongs to the bin from x[j] to x[j +
 * 1].
 */
#include "fitting/processing/TulvPeakSearch.hh"

#include <memory>
#include <stdexcept>

const std::string TulvPeakSearch::className = "TulvPeakSearch";

namespace {
// Checked reads: j - 1 of an unsigned 0 wraps and is refused like any index
// beyond the vector.
inline Double At(const TulvPeakSearch::Trend& t, UInt4 m, UInt4 j) { return t.at(m).at(j); }
inline Double Before(const TulvPeakSearch::Trend& t, UInt4 m, UInt4 j) {
    if (j == 0) throw std::out_of_range("TulvPeakSearch: no point before point 0");
    return t.at(m).at(j - 1);
}
}  // namespace

// Both tests are strict: slopes 0.4 and -0.2 make a peak, while 0.4, 0, -0.2 make none in either
// pair.
Bool TulvPeakSearch::isPeak(const Trend& t, UInt4 j) const { return At(t, 1, j) > 0 && At(t, 1, j + 1) < 0; }

Bool TulvPeakSearch::isSholderInIncreaseRegion(const Trend& t, UInt4 j) const {
    // The curve rises at both points while its second derivative turns from negative to positive,
    // so the slope has a local minimum without reaching zero.
    return At(t, 1, j) > 0 && At(t, 1, j + 1) > 0 && At(t, 2, j) < 0 && At(t, 2, j + 1) > 0;
}

Bool TulvPeakSearch::isSholderInDecreaseRegion(const Trend& t, UInt4 j) const {
    return At(t, 1, j) < 0 && At(t, 1, j + 1) < 0 && At(t, 2, j) > 0 && At(t, 2, j + 1) < 0;
}

Bool TulvPeakSearch::isHalfHeightInIncreaseRegion(const Trend& t, UInt4 j, Double h) const {
    const Double half = h / 2;
    // For h = 10 the values 4 and 6 enclose the half height 5; a value of exactly 5 does not
    // count. j must be at least 1.
    return Before(t, 0, j) < half && half < At(t, 0, j);
}

Bool TulvPeakSearch::isHalfHeightInDecreaseRegion(const Trend& t, UInt4 j, Double h) const {
    const Double half = h / 2;
    return Before(t, 0, j) > half && half > At(t, 0, j);
}

Bool TulvPeakSearch::isHigherValley(const Trend& t, UInt4 j, Double h) const {
    const Double half = h / 2;
    // A dip that stays above half the height ends the walk, which would otherwise run on into the
    // neighbouring peak.
    return At(t, 0, j) > half && At(t, 0, j + 1) > half && At(t, 1, j) < 0 && At(t, 1, j + 1) > 0 &&
           At(t, 2, j) > 0 && At(t, 2, j + 1) > 0;
}

Bool TulvPeakSearch::isHigherSholderInIncreaseRegion(const Trend& t, UInt4 j, Double h) const {
    return isHalfHeightInIncreaseRegion(t, j, h) && isSholderInIncreaseRegion(t, j);
}

Bool TulvPeakSearch::isHigherSholderInDecreaseRegion(const Trend& t, UInt4 j, Double h) const {
    return isHalfHeightInDecreaseRegion(t, j, h) && isSholderInDecreaseRegion(t, j);
}

Bool TulvPeakSearch::isHigherEndInIncreaseRegion(const Trend& t, UInt4 j, Double h) const {
    return j == 1 && At(t, 0, 0) > h / 2 && At(t, 0, 0) < At(t, 0, 1);
}

Bool TulvPeakSearch::isHigherEndInDecreaseRegion(const Trend& t, UInt4 j, Double h) const {
    const size_t n = t.at(0).size();
    return n >= 2 && j == n - 2 && At(t, 0, j) > At(t, 0, j + 1) && At(t, 0, j + 1) > h / 2;
}

Double TulvPeakSearch::searchHalfHeightInIncreaseRegion(const Trend& t, std::vector<Double> x, UInt4 k,
                                                        Double h) const {
    if (k == 0) return x.at(0);
    // Stops at 1 because the test reads point j - 1; with no match the first boundary is the
    // limit.
    for (UInt4 j = k; j >= 1; --j)
        if (isHalfHeightInIncreaseRegion(t, j, h) || isHigherValley(t, j, h) || isHigherSholderInIncreaseRegion(t, j, h))
            return x.at(j);
    return x.at(0);
}

Double TulvPeakSearch::searchHalfHeightInDecreaseRegion(const Trend& t, std::vector<Double> x, UInt4 k,
                                                        Double h) const {
    const size_t n = t.at(0).size();
    if (static_cast<size_t>(k) + 1 >= n) return x.at(n);
    // The valley test reads point j + 1, so j goes no further than n - 2.
    for (UInt4 j = k; j + 2 <= n; ++j) {
        if (isHalfHeightInDecreaseRegion(t, j, h) || isHigherValley(t, j, h) || isHigherSholderInDecreaseRegion(t, j, h))
            return x.at(j + 1);
        if (j + 2 == n && isHigherEndInDecreaseRegion(t, j, h)) return x.at(n);
    }
    return x.at(n);
}

TulvPeakData TulvPeakSearch::search(const Trend& t, const std::vector<Double>& x) const {
    TulvPeakData found;
    if (t.size() < 3) return found;
    const size_t n = t[0].size();
    if (n < 2) return found;
    if (x.size() < n + 1)
        throw std::out_of_range(className + "::search: fewer bin boundaries than trend points + 1");
    for (UInt4 i = 0; i + 1 < n; ++i) {
        // The feature is placed on the boundary shared by bins i and i + 1, with the mean of both
        // values as height.
        const Double c = x[i + 1];
        const Double h = (t[0][i] + t[0][i + 1]) / 2;
        if (isPeak(t, i)) {
            const Double e = searchHalfHeightInIncreaseRegion(t, x, i, h);
            const Double f = searchHalfHeightInDecreaseRegion(t, x, i + 1, h);
            // The wider side is passed on. With values 1, 4, 9, 8, 3, 1, boundaries 0 to 6 and the
            // peak at i = 2, c is 3, h is 8.5, e is 2 and f is 5, which gives 2.
            found.add(PEAK, c, h, (c - e) > (f - c) ? c - e : f - c, e, f);
        } else if (isSholderInIncreaseRegion(t, i)) {
            const Double e = searchHalfHeightInIncreaseRegion(t, x, i, h);
            // A shoulder is bounded on its outer side only; the side towards the peak ends at c
            // itself.
            found.add(SHOLDER_I, c, h, c - e, e, c);
        } else if (isSholderInDecreaseRegion(t, i)) {
            const Double f = searchHalfHeightInDecreaseRegion(t, x, i + 1, h);
            found.add(SHOLDER_D, c, h, f - c, c, f);
        }
    }
    return found;
}

void TulvPeakSearch::execute() {
    TulvMethod& m = requireMethod("execute()");
    if (!checkAndFit(m, *source, domain)) return;
    const Trend t = m.getTrend();
    const size_t n = t.empty() ? 0 : t[0].size();
    std::vector<Double> x;
    // The domain's boundaries win when its bin count equals the trend length; otherwise the
    // source's are used, and search throws if they are too few.
    if (n == domain.getNumberOfBin()) {
        std::unique_ptr<std::vector<Double> > b(domain.getBin());
        x = *b;
    } else {
        x = source->PutX();
    }
    peaks = search(t, x);
}
