/*
 * Smooths a histogram's values and errors with a sliding window and derives smoothed slopes from
 * the result. The average at p covers p - lower to p + upper, cut off at the ends of the data.
 * checkParam makes sure that the window fits and the domain lies inside the values; toInnerForm
 * then copies the input and drops old results, and eval averages the full data. The domain bounds
 * matter only later, in likehood and toElementContainer. getTrend calls eval itself if no average
 * exists yet.
 */
#include "fitting/processing/TulvMovingAverage.hh"

#include <iostream>
#include <limits>
#include <memory>
#include <stdexcept>

const std::string TulvMovingAverage::className = "TulvMovingAverage";
const std::string TulvMovingAverage::WINDOW_WIDTH = "window width";
const std::string TulvMovingAverage::WINDOW_UPPER = "window upper";
const std::string TulvMovingAverage::USE_STRICT_DEFINITION = "use strict definition";
const Bool TulvMovingAverage::DEFAULT_USE_STRICT_DEFINITION = false;

namespace {
const char* const CHECK = "checkParam(ElementContainer&, Domain&, ParamSer&)";
}

// upperID below lowerID stands for an empty domain, so likehood and toElementContainer return
// early until toInnerForm has run.
TulvMovingAverage::TulvMovingAverage()
    : TulvMethod("moving average"),
      bin(nullptr),
      averagedY(new std::vector<Double>()),
      averagedE(new std::vector<Double>()),
      lowerID(0),
      upperID(-1),
      width(0),
      upper(0),
      lower(0) {}

TulvMovingAverage::~TulvMovingAverage() {
    delete bin;
    delete averagedY;
    delete averagedE;
}

// The window grows with the data: 3 up to 30 values, 7 up to 100, then a tenth of the count.
// Setting the lowest bit makes the width odd, so the window is symmetric: 200 values give b = 20,
// width 21 and upper 10, which leaves lower = 10.
TulvParamSet TulvMovingAverage::setDefaultParam(ElementContainer& src) {
    const UInt4 n = src.PutYKey().empty() ? 0 : static_cast<UInt4>(src.PutY().size());
    UInt4 b = 0;
    if (n >= 1 && n <= 30) b = 3;
    else if (n >= 31 && n <= 100) b = 7;
    else if (n >= 101) b = n / 10;
    TulvParamSet p;
    p.add(WINDOW_WIDTH, static_cast<UInt4>(b | 1u));
    p.add(WINDOW_UPPER, static_cast<UInt4>(b / 2));
    p.add(USE_STRICT_DEFINITION, DEFAULT_USE_STRICT_DEFINITION);
    return p;
}

Bool TulvMovingAverage::checkParam(ElementContainer& src, TulvDomain& domain, TulvParamSet& param) {
    // The keys are tested first so that a column without a key counts as empty and gets its own
    // message below.
    const std::vector<Double> x = src.PutXKey().empty() ? std::vector<Double>() : src.PutX();
    const std::vector<Double> y = src.PutYKey().empty() ? std::vector<Double>() : src.PutY();
    const std::vector<Double> e = src.PutEKey().empty() ? std::vector<Double>() : src.PutE();
    if (x.size() < 2) {
        errorMessage(className, CHECK, "no bin in the geiven element container as the source\n");
        return false;
    }
    if (y.empty()) {
        errorMessage(className, CHECK, "no data in the geiven element container as the source\n");
        return false;
    }
    if (e.empty()) {
        errorMessage(className, CHECK, "no error in the geiven element container as the source\n");
        return false;
    }
    // The data are a histogram: n values and n errors need n + 1 edges.
    if (y.size() + 1 != x.size() || e.size() + 1 != x.size()) {
        errorMessage(className, CHECK, "the number of data is not consistent\n");
        errorMessage(className, CHECK, "size for %s: %u\n", src.PutXKey().c_str(), static_cast<UInt4>(x.size()));
        errorMessage(className, CHECK, "size for %s: %u\n", src.PutYKey().c_str(), static_cast<UInt4>(y.size()));
        errorMessage(className, CHECK, "size for %s: %u\n", src.PutEKey().c_str(), static_cast<UInt4>(e.size()));
        return false;
    }
    // Both bounds are inclusive value indexes, so hi itself must be below the number of values.
    const UInt4 lo = domain.getLowerBoundID();
    const UInt4 hi = domain.getUpperBoundID();
    // A last bin beyond the values would be read past their end.
    if (domain.getUpperBinBoundID() == 0 || lo > hi || hi >= y.size()) {
        errorMessage(className, CHECK, "lowwe and upper bounds of domain are not consistent\n");
        errorMessage(className, CHECK, "lower and upper bounds of domain: %u, %u\n", lo, hi);
        errorMessage(className, CHECK, "number of data: %u\n", static_cast<UInt4>(y.size()));
        return false;
    }
    if (!param.contain(WINDOW_WIDTH)) {
        errorMessage(className, CHECK, "no window width specified\n");
        return false;
    }
    const Int4 w = param.getInt4(WINDOW_WIDTH);
    if (w <= 0) {
        errorMessage(className, CHECK, "window width must be equal to or lager than 1: user's width=%d\n", w);
        return false;
    }
    if (static_cast<size_t>(w) > y.size()) {
        errorMessage(className, CHECK, "window width %d is too wide for the element container that has %d data", w,
                     static_cast<Int4>(y.size()));
        return false;
    }
    // u is how far the window reaches beyond the current position, and the rest, w - u - 1, lies
    // before it. For w = 5, u = 0 looks only back, u = 4 only ahead and the default 2 is centred;
    // a u outside 0 to 4 would make one side negative.
    Int4 u = w / 2;
    if (param.contain(WINDOW_UPPER)) {
        u = param.getInt4(WINDOW_UPPER);
        if (u < 0 || u >= w) {
            errorMessage(className, CHECK, "offset of upper bound of window is out of range: %d\n", u);
            errorMessage(className, CHECK, "possibel value: 0 <= upper bound of window <= %d\n", w - 1);
            return false;
        }
    } else {
        infoMessage(className, CHECK, "set upper bound of window to %d (a half of window width) by default \n", u);
    }
    // The flag only adds limits on the domain here. do_moving_average does not read it and
    // shortens the window at the ends either way.
    if (param.contain(USE_STRICT_DEFINITION) && param.getBool(USE_STRICT_DEFINITION)) {
        infoMessage(className, CHECK, "the functonality \"%s\"=%d is not implemented yet.\n",
                    USE_STRICT_DEFINITION.c_str(), 0);
        const Int4 l = w - u - 1;
        if (static_cast<Int4>(lo) < l) {
            errorMessage(className, CHECK, "wrong lower bound of domain: %d\n", static_cast<Int4>(lo));
            errorMessage(className, CHECK, "the lower bound of domain must be larger  than %d\n", l - 1);
            return false;
        }
        // Added in a wider type so that a large hi cannot wrap round and pass the test.
        const unsigned long long top = static_cast<unsigned long long>(hi) + static_cast<unsigned long long>(u);
        if (top > std::numeric_limits<UInt4>::max() || top >= x.size()) {
            errorMessage(className, CHECK, "wrong upper bound of domain: %d\n", static_cast<Int4>(hi));
            errorMessage(className, CHECK, "the upper bound of domain must be less than %d\n",
                         static_cast<Int4>(x.size()) - u);
            return false;
        }
    }
    return true;
}

// Takes the full columns, not just the domain, so averages near the domain's edges still use
// neighbours outside it. Emptying the averages makes getTrend run eval again for the new data.
void TulvMovingAverage::toInnerForm(ElementContainer& src, TulvDomain& domain, TulvParamSet& param) {
    srcX = src.PutX();
    srcY = src.PutY();
    srcE = src.PutE();
    xc.clear();
    // Centres of the bins, one per value, used as x for the slopes: edges 0, 2, 6 give 1 and 4.
    for (size_t i = 1; i < srcX.size(); ++i) xc.push_back((srcX[i - 1] + srcX[i]) / 2.0);
    lowerID = static_cast<Int4>(domain.getLowerBoundID());
    upperID = static_cast<Int4>(domain.getUpperBoundID());
    // The object owns the edges that getBin returned, so the earlier ones are freed before the
    // pointer is replaced.
    delete bin;
    bin = domain.getBin();
    width = param.getInt4(WINDOW_WIDTH);
    upper = param.contain(WINDOW_UPPER) ? param.getInt4(WINDOW_UPPER) : width / 2;
    lower = width - upper - 1;
    averagedY->clear();
    averagedE->clear();
}

// Keeps a running sum, so the cost does not depend on the window width. For 1, 2, 3, 4, 5 with
// upper = lower = 1 the result is 1.5, 2, 3, 4, 4.5: the end values average two numbers, the
// others three. The caller owns the returned vector.
std::vector<Double>* TulvMovingAverage::do_moving_average(std::vector<Double>& v) {
    const Int4 n = static_cast<Int4>(v.size());
    // With n >= width all the indexes below stay inside v; a smaller n would read past its ends.
    if (width < 1 || upper < 0 || lower < 0 || n < width)
        throw std::out_of_range(className + "::do_moving_average: the window does not fit the data");
    std::unique_ptr<std::vector<Double> > out(new std::vector<Double>(v.size()));
    std::vector<Double>& o = *out;
    Double s = 0.0;
    for (Int4 i = 0; i <= upper; ++i) s += v[i];
    o[0] = s / (upper + 1);
    // The window still starts at 0 here and gains one value per step until it is full.
    for (Int4 k = 0; k < lower; ++k) {
        s += v[k + upper + 1];
        o[k + 1] = s / (k + upper + 2);
    }
    // Full window: one value enters on the right and one leaves on the left.
    for (Int4 p = lower + 1; p <= n - upper - 1; ++p) {
        s += v[p + upper] - v[p - lower - 1];
        o[p] = s / width;
    }
    // Nothing is left to add on the right, so the window only loses values and the divisor falls
    // from width - 1 to lower + 1.
    for (Int4 t = 0; t < upper; ++t) {
        const Int4 p = n - upper + t;
        s -= v[p - lower - 1];
        o[p] = s / (width - 1 - t);
    }
    return out.release();
}

// Slope over both neighbours inside the data and over the single neighbour at each end: x = 0, 1,
// 3 with y = 0, 1, 9 gives 1, 9/3 = 3 and 8/2 = 4. x may be longer than y; its surplus is ignored.
// The caller owns the result.
std::vector<Double>* TulvMovingAverage::diff_quot(std::vector<Double>& x, std::vector<Double>& y) {
    const size_t m = y.size();
    if (x.size() < 2 || m < 2 || x.size() < m)
        throw std::out_of_range(className + "::diff_quot: fewer than two values");
    std::vector<Double>* out = new std::vector<Double>(m);
    std::vector<Double>& o = *out;
    o[0] = (y[1] - y[0]) / (x[1] - x[0]);
    for (size_t j = 1; j + 1 < m; ++j) o[j] = (y[j + 1] - y[j - 1]) / (x[j + 1] - x[j - 1]);
    o[m - 1] = (y[m - 1] - y[m - 2]) / (x[m - 1] - x[m - 2]);
    return out;
}

// Both averages are finished before the old ones are deleted, so an exception from
// do_moving_average leaves the earlier results in place. Errors are averaged just like values, not
// combined in quadrature.
void TulvMovingAverage::eval() {
    std::unique_ptr<std::vector<Double> > y(do_moving_average(srcY));
    std::unique_ptr<std::vector<Double> > e(do_moving_average(srcE));
    delete averagedY;
    averagedY = y.release();
    delete averagedE;
    averagedE = e.release();
    likelihood = likehood();
}

// Mean over the domain of the squared distance between data and average, in units of the error:
// distances of 1 and 3 errors give (1 + 9) / 2 = 5. Without an average or a domain it returns the
// stored likelihood.
Double TulvMovingAverage::likehood() {
    if (averagedY->empty() || upperID < lowerID) return likelihood;
    Double sum = 0.0;
    for (Int4 p = lowerID; p <= upperID; ++p) {
        const Double r = (srcY[p] - (*averagedY)[p]) / srcE[p];
        sum += r * r;
    }
    return sum / (upperID - lowerID + 1);
}

// Returns the average, its slope and the slope of that slope, each over the full data. Each slope
// is smoothed again with the same window before use, since differences amplify noise. At least two
// values are needed, or diff_quot throws.
std::vector<std::vector<Double> > TulvMovingAverage::getTrend() {
    if (averagedY->empty()) eval();
    std::vector<std::vector<Double> > t(3);
    t[0] = *averagedY;
    std::unique_ptr<std::vector<Double> > d1(diff_quot(xc, t[0]));
    std::unique_ptr<std::vector<Double> > a1(do_moving_average(*d1));
    t[1] = *a1;
    std::unique_ptr<std::vector<Double> > d2(diff_quot(xc, t[1]));
    std::unique_ptr<std::vector<Double> > a2(do_moving_average(*d2));
    t[2] = *a2;
    return t;
}

// Leaves result untouched when there is no average or the domain does not fit it.
void TulvMovingAverage::toElementContainer(ElementContainer& src, ElementContainer& result) const {
    if (averagedY->empty() || bin == nullptr || upperID < lowerID || upperID >= static_cast<Int4>(averagedY->size()))
        return;
    // The + 1 is there because upperID is inclusive while the end iterator is not.
    const std::vector<Double> y(averagedY->begin() + lowerID, averagedY->begin() + upperID + 1);
    const std::vector<Double> e(averagedE->begin() + lowerID, averagedE->begin() + upperID + 1);
    const std::string head = DEBUG_LEADER + SEPARATOR + className + SEPARATOR +
                             "toElementContainer(ElementContainer &, ElementContainer &) const" + SEPARATOR;
    std::cerr << head << "size of resultX = " << bin->size() << "\n"
              << head << "size of resultY = " << y.size() << "\n"
              << head << "size of resultE = " << e.size() << std::endl;
    const std::string xk = src.PutXKey(), yk = src.PutYKey(), ek = src.PutEKey();
    result.Add(xk, *bin, src.PutUnit(xk));
    result.Add(yk, y, src.PutUnit(yk));
    result.Add(ek, e, src.PutUnit(ek));
    result.SetKeys(xk, yk, ek);
}

// Reports the window actually used, including an upper offset that toInnerForm filled in as width
// / 2.
TulvParamSet TulvMovingAverage::getFittedParam() const {
    TulvParamSet p;
    p.add(WINDOW_WIDTH, width);
    p.add(WINDOW_UPPER, upper);
    p.add(USE_STRICT_DEFINITION, false);
    return p;
}

void TulvMovingAverage::getParamDescription() const {
    message("%s %s %s %s\n", WINDOW_WIDTH.c_str(), "UInt4", "mandatory", "windw width for moving average");
    message("%s %s %s %s\n", WINDOW_UPPER.c_str(), "Int4", "mandatory",
            "offset of windoe upper bound for the position where moving average is calcurateed");
}
