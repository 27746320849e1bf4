/*
 * Turns an array of histograms into a two-dimensional map of columns and rows and cuts
 * one-dimensional spectra out of it. _initData copies the input into the map, either as a
 * rectangular one or, for powder data with an energy axis, as |Q| against energy. The cuts and
 * SetMask then work on that copy, so a change of axes needs a rebuild and a rebuild drops the
 * masks. Regions come from SetClipRegion, directly or through _OneCut, and ExecInteg hands each to
 * the cut method that its mode and the kind of map select. Masked cells hold YXA_MASKVALUE.
 */
#include "facility/slicing/YxaArraySlicer.hh"

#include "facility/BinCount.hh"
#include "facility/slicing/CutBins.hh"
#include "facility/YxaHeader.hh"
#include "facility/YxaPhysicalConstants.hh"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <limits>
#include <numeric>

namespace {

const char* const kMaskKey = "MASKED";
const char* const kPolarKey = "PixelPolarAngle";
// More positions or bins than this along one cut are refused.
const Double kMaxBins = YXA_MAX_SLICE_BINS;

// A header without the key counts as not masked; CheckKey comes first so that PutInt4 is not asked
// for a key that is absent.
bool IsMasked(HeaderBase* h) { return h->CheckKey(kMaskKey) == 1 && h->PutInt4(kMaskKey) == 1; }

// m centres -> m + 1 edges; one centre c gives c - 1/2 and c + 1/2.
std::vector<Double> CentresToEdges(const std::vector<Double>& c) {
    std::vector<Double> e;
    const size_t m = c.size();
    if (m == 0) return e;
    if (m == 1) return {c[0] - 0.5, c[0] + 0.5};
    e.reserve(m + 1);
    // The inner edges are midpoints, and the outer ones lie half the neighbouring spacing beyond
    // the end centres. Centres 1, 2, 4 give the edges 0.5, 1.5, 3 and 5.
    e.push_back(c[0] - (c[1] - c[0]) / 2.0);
    for (size_t k = 1; k < m; ++k) e.push_back((c[k - 1] + c[k]) / 2.0);
    e.push_back(c[m - 1] + (c[m - 1] - c[m - 2]) / 2.0);
    return e;
}

std::vector<Double> ToDouble(const std::vector<Int4>& v) { return std::vector<Double>(v.begin(), v.end()); }

// The centre of the first two values of a header vector (an Int4 vector's
// integer sum halved as a double); one value stands for itself.
Double VectorCentre(HeaderBase* h, const std::string& key, bool isInt) {
    if (isInt) {
        const std::vector<Int4> v = h->PutInt4Vector(key);
        if (v.size() >= 2) return static_cast<Double>(v[0] + v[1]) / 2.0;
        return v.empty() ? 0.0 : static_cast<Double>(v[0]);
    }
    const std::vector<Double> v = h->PutDoubleVector(key);
    if (v.size() >= 2) return (v[0] + v[1]) / 2.0;
    return v.empty() ? 0.0 : v[0];
}

// The source code of a vector of the array header: as many values as items
// are centres (5 for Int4, 6 for Double), one more are edges (7, 8); any
// other type or size gives 0.
UInt4 ArrayHeaderCode(HeaderBase* ah, const std::string& key, size_t items) {
    const UInt4 loc = ah->PutKeyLocation(key);
    size_t s;
    if (loc == 4)
        s = ah->PutInt4Vector(key).size();
    else if (loc == 5)
        s = ah->PutDoubleVector(key).size();
    else
        return 0;
    // With 10 items a Double vector of 10 values gives 6, one of 11 gives 8 and one of 12 gives 0.
    // _MakeRectMap picks the vector type and the centre-to-edge step from these numbers, so the
    // two methods have to agree on them.
    const UInt4 centres = loc == 4 ? 5 : 6;
    return s == items ? centres : s == items + 1 ? centres + 2 : 0;
}

std::string Format(const char* fmt, Double a, Double b) {
    char buf[100];
    std::snprintf(buf, sizeof(buf), fmt, a, b);
    return buf;
}

std::string Format(const char* fmt, Double a, Double b, Double c, Double d) {
    char buf[100];
    std::snprintf(buf, sizeof(buf), fmt, a, b, c, d);
    return buf;
}

// The edges of at least lo, scanned in order up to the first above hi;
// first is the index of the first one taken.
std::vector<Double> EdgesWithin(const std::vector<Double>& edges, Double lo, Double hi, size_t& first) {
    std::vector<Double> taken;
    for (size_t k = 0; k < edges.size(); ++k) {
        // Stopping at the first edge above hi relies on ascending edges. Both bounds are
        // inclusive: edges 0, 1, 2, 3 with lo 0.5 and hi 2 give 1 and 2 with first = 1. When
        // nothing is taken, first keeps the caller's value.
        if (edges[k] > hi) break;
        if (edges[k] >= lo) {
            if (taken.empty()) first = k;
            taken.push_back(edges[k]);
        }
    }
    return taken;
}

// The smallest and the largest of all values.
std::pair<Double, Double> Span(const std::vector<std::vector<Double> >& lists) {
    // Without a single value the result stays (+inf, -inf). SetClipRegion refuses such bounds as
    // not finite, so a cut over a map without row edges ends with no region.
    Double lo = std::numeric_limits<Double>::infinity(), hi = -lo;
    for (const std::vector<Double>& list : lists)
        for (Double v : list) {
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
    return std::make_pair(lo, hi);
}

// Area between the line |Q| = x and a boundary line running from |Q| qa at
// the lower to qb at the upper energy edge, on the side of larger |Q|, in
// units of half the bin height.
inline Double SideArea(Double qa, Double qb, Double x) {
    // a and b are the distances of the boundary beyond x at the two energy edges. With both
    // positive the area is a trapezoid, a + b in these units. With one negative it is the triangle
    // past the crossing point: a = -1 and b = 3 give 9 / 4 = 2.25. The signs differ in the last
    // two cases, so the divisor cannot be zero.
    const Double a = qa - x, b = qb - x;
    if (a < 0.0 && b < 0.0) return 0.0;
    if (a >= 0.0 && b >= 0.0) return a + b;
    if (a < 0.0) return b * b / (b - a);
    return a * a / (a - b);
}

}  // namespace

// ---- construction and the map ----

void YxaArraySlicer::_initialize() {
    // The object starts out invalid and stays so until _initData has built a map. The matrix
    // constructor relies on this when it returns early: ExecInteg then refuses to cut.
    _isInvalid = true;
    _Ei = 0.0;
    _numMask = 0;
    _runNumber.clear();
    _keys.clear();
    _units.clear();
    _xUnit.clear();
    _axisKeys.assign(2, std::make_pair(std::string(), 0u));
    _clipRegions.clear();
    _yBins.clear();
    _intensity.clear();
    _error.clear();
    _isoBin.clear();
    _polarAngles.clear();
    _MessageTag = "YxaArraySlicer::";
    _qBin = 0.0;
    _qRange = std::make_pair(0.0, 0.0);
    _isPowder = false;
    _qByEnergy.clear();
    _qIncreasing = false;
}

YxaArraySlicer::YxaArraySlicer() { _initialize(); }

YxaArraySlicer::YxaArraySlicer(ElementContainerArray* eca, std::string keyX, std::string keyY) {
    _initialize();
    _runNumber = "Unknown";
    if (eca != NULL && eca->PutHeaderPointer()->CheckKey("RUNNUMBER") == 1)
        _runNumber = eca->PutHeaderPointer()->PutString("RUNNUMBER");
    // The input has to be in place before SetAxes, which checks the keys against it. SetAxes is
    // told not to rebuild because _initData follows anyway, and that call also marks the object
    // invalid when there is no array.
    if (eca != NULL) SetInputP(eca);
    SetAxes(keyX, keyY, false);
    _initData(0.0);
}

YxaArraySlicer::YxaArraySlicer(ElementContainerMatrix* ecm, std::string keyX, std::string keyY) {
    _initialize();
    if (ecm == NULL || ecm->PutSize() == 0 || ecm->PutPointer(0) == NULL) return;
    // The first array of the matrix alone is sliced. The run number and Ei are read from the
    // matrix header instead, but an Ei in the array's own header takes precedence in _initData.
    SetInputP(ecm->PutPointer(0));
    SetAxes(keyX, keyY, false);
    HeaderBase* h = ecm->PutHeaderPointer();
    _runNumber = "Unknown";
    if (h->CheckKey("RUNNUMBER") == 1) _runNumber = h->PutString("RUNNUMBER");
    if (h->CheckKey("Ei") == 1) {
        const Double ei = h->PutDouble("Ei");
        std::cout << _MessageTag << "Constructor > Ei =" << ei << std::endl;
        _initData(ei);
    } else {
        _initData(0.0);
    }
}

YxaArraySlicer::~YxaArraySlicer() {}

ElementContainerArray* YxaArraySlicer::_Source() const { return _Inputs.empty() ? NULL : _Inputs[0]; }

Bool YxaArraySlicer::SetAxes(std::string keyX, std::string keyY, Bool rebuild) {
    ElementContainerArray* src = _Source();
    const bool usable = src != NULL && src->PutSize() > 0 && src->PutPointer(0) != NULL;
    if (!usable) {
        // Constructors pass empty keys when the defaults are wanted. For a missing array that is
        // no error here, since _initData reports the missing data itself.
        if (keyX.empty() && keyY.empty() && !rebuild) return true;
        std::cerr << _MessageTag << "SetAxes > Array size is 0." << std::endl;
        return false;
    }
    HeaderBase* ah = src->PutHeaderPointer();
    ElementContainer* first = src->PutPointer(0);
    HeaderBase* ch = first->PutHeaderPointer();
    const size_t n = src->PutSize();

    if (!keyX.empty()) {
        // The old setting is cleared before the new key is examined, so a refused key leaves this
        // axis on its default. A refusal also returns before the Y key is looked at and before the
        // rebuild, which leaves the present map as it was.
        _axisKeys[0] = std::make_pair(std::string(), 0u);
        UInt4 code = 0;
        if (ah->CheckKey(keyX) == 1) {
            // The array header has precedence: a key found there with an unfit type or size is
            // refused, even if the containers carry the same key. For X the vector must match the
            // number of containers, for Y the number of intensities in the first container.
            code = ArrayHeaderCode(ah, keyX, n);
        } else if (ch->CheckKey(keyX) == 1) {
            // The first container stands for the others when the key's type is decided. A later
            // container without the key is placed at position 0 by _MakeRectMap. Vectors need two
            // values or more, since VectorCentre takes the middle of the first two.
            const UInt4 loc = ch->PutKeyLocation(keyX);
            if (loc == 1) code = 1;
            else if (loc == 2) code = 2;
            else if (loc == 4 && ch->PutInt4Vector(keyX).size() > 1) code = 3;
            else if (loc == 5 && ch->PutDoubleVector(keyX).size() > 1) code = 4;
        }
        if (code == 0) {
            std::cout << _MessageTag << "Given KeyX (" << keyX << ") is ignored." << std::endl;
            return false;
        }
        _axisKeys[0] = std::make_pair(keyX, code);
    }

    if (!keyY.empty()) {
        _axisKeys[1] = std::make_pair(std::string(), 0u);
        const size_t ny = first->CheckKey(first->PutYKey()) == 1 ? first->PutSize(first->PutYKey()) : 0;
        bool found = false;
        if (ah->CheckKey(keyY) == 1) {
            const UInt4 code = ArrayHeaderCode(ah, keyY, ny);
            if (code != 0) {
                _axisKeys[1] = std::make_pair(keyY, code);
                found = true;
            }
        } else if (first->CheckKey(keyY) == 1) {
            // The intensity vector cannot serve as its own row axis, so this key is refused rather
            // than ignored.
            if (keyY == first->PutYKey()) {
                std::cerr << _MessageTag << "keyY(" << keyY << ") is used as Intensity " << std::endl;
                return false;
            }
            // Code 0 together with a name means that each container supplies its own row vector;
            // code 0 without a name means the default, the container's X vector.
            _axisKeys[1] = std::make_pair(keyY, 0u);
            found = true;
        }
        if (!found) {
            std::cout << _MessageTag << "Given KeyY (" << keyY << ") is ignored." << std::endl;
            return false;
        }
    }

    if (rebuild) _initData(_Ei);
    return true;
}

// Builds the map afresh from the input. Masks, the |Q| bin width and the |Q| range are lost, so
// SetQbin has to be called again after a rebuild; axis keys, clip regions and the run number
// survive.
void YxaArraySlicer::_initData(Double Ei) {
    _isInvalid = false;
    _yBins.clear();
    _intensity.clear();
    _error.clear();
    _isoBin.clear();
    _polarAngles.clear();
    _keys.clear();
    _units.clear();
    _numMask = 0;
    _qBin = 0.0;
    _qRange = std::make_pair(0.0, 0.0);
    _qByEnergy.clear();
    _qIncreasing = false;

    ElementContainerArray* src = _Source();
    bool empty = src == NULL || src->PutSize() == 0;
    // One NULL container is enough to refuse the whole array, which is why the map builders can
    // use the pointers without checking them again.
    for (UInt4 i = 0; !empty && i < src->PutSize(); ++i)
        if (src->PutPointer(i) == NULL) empty = true;
    if (empty) {
        std::cerr << _MessageTag << "_initData > Array size is 0." << std::endl;
        _isInvalid = true;
        return;
    }
    ElementContainer* first = src->PutPointer(0);
    // The first container's keys and units name the output of the cuts, whichever containers
    // contribute to them.
    _keys = {first->PutXKey(), first->PutYKey(), first->PutEKey()};
    for (const std::string& k : _keys) _units.push_back(first->PutUnit(k));

    _isPowder = false;
    HeaderBase* ah = src->PutHeaderPointer();
    // The array's own Ei overrides the one passed in. The powder map needs an X key containing
    // "Energy", a sample type of exactly "Powder" and a positive Ei; if one of them fails, the
    // same data become a rectangular map.
    if (ah->CheckKey("Ei") == 1) Ei = ah->PutDouble("Ei");
    const bool energy = _keys[0].find("Energy") != std::string::npos;
    const bool powder = ah->CheckKey("SAMPLETYPE") == 1 && ah->PutString("SAMPLETYPE") == "Powder";
    if (energy && powder && Ei > 0.0) {
        std::cout << _MessageTag << std::endl << "This is Powder data with Energy axis." << std::endl;
        _isPowder = true;
        _MakePowderMap(Ei);
        // Ei is remembered because ClearMask and SetAxes rebuild the map with it; the array header
        // may lack the value when it came from the matrix header.
        _Ei = Ei;
    } else {
        _MakeRectMap();
        _Ei = energy ? Ei : 0.0;
    }
}

void YxaArraySlicer::_MakeRectMap() {
    ElementContainerArray* src = _Source();
    HeaderBase* ah = src->PutHeaderPointer();
    const size_t n = src->PutSize();
    const std::string& xName = _axisKeys[0].first;
    const UInt4 xCode = _axisKeys[0].second;
    const std::string& yName = _axisKeys[1].first;
    const UInt4 yCode = _axisKeys[1].second;

    // 1. and 2. Column order and X edges from the X setting.
    std::vector<size_t> order(n);
    // order[k] is the container shown as column k. It stays the identity unless positions are
    // sorted below, so edges given by the array header apply to the containers in array order.
    std::iota(order.begin(), order.end(), 0);
    bool edgesDone = false;
    if (!xName.empty()) {
        if (xCode == 7 || xCode == 8) {
            _isoBin = xCode == 7 ? ToDouble(ah->PutInt4Vector(xName)) : ah->PutDoubleVector(xName);
        } else {
            std::vector<Double> pos(n, 0.0);
            if (xCode == 5 || xCode == 6) {
                const std::vector<Double> v =
                    xCode == 5 ? ToDouble(ah->PutInt4Vector(xName)) : ah->PutDoubleVector(xName);
                for (size_t i = 0; i < n && i < v.size(); ++i) pos[i] = v[i];
            } else {
                for (size_t i = 0; i < n; ++i) {
                    HeaderBase* h = src->PutPointer(i)->PutHeaderPointer();
                    if (xCode == 1 || xCode == 2)
                        pos[i] = h->CheckKey(xName) == 1 ? h->PutDouble(xName) : 0.0;
                    else
                        pos[i] = h->CheckKey(xName) == 1 ? VectorCentre(h, xName, xCode == 3) : 0.0;
                }
            }
            // The sort is stable, so containers at equal positions keep their array order. Sorting
            // the order and not the data leaves the input untouched. Positions 3, 1, 2 give the
            // order 1, 2, 0 and the edges 0.5, 1.5, 2.5 and 3.5.
            std::stable_sort(order.begin(), order.end(), [&pos](size_t a, size_t b) { return pos[a] < pos[b]; });
            std::vector<Double> sorted(n);
            for (size_t k = 0; k < n; ++k) sorted[k] = pos[order[k]];
            _isoBin = CentresToEdges(sorted);
        }
        edgesDone = true;
    }

    // 3. Row edges shared by every column, when the array header gives them.
    std::vector<Double> sharedRows;
    const bool shared = !yName.empty() && yCode != 0;
    if (shared) {
        std::vector<Double> v = (yCode == 5 || yCode == 7) ? ToDouble(ah->PutInt4Vector(yName))
                                                           : ah->PutDoubleVector(yName);
        sharedRows = (yCode == 5 || yCode == 6) ? CentresToEdges(v) : v;
    }

    // 4. The X unit of the first column that has one.
    _xUnit.clear();
    for (size_t k = 0; k < n && _xUnit.empty(); ++k) {
        HeaderBase* h = src->PutPointer(order[k])->PutHeaderPointer();
        if (h->CheckKey(YXA_KEY_HEAD_XUNIT) == 1) _xUnit = h->PutString(YXA_KEY_HEAD_XUNIT);
    }

    // 5. Columns.
    _yBins.resize(n);
    _intensity.resize(n);
    _error.resize(n);
    _polarAngles.assign(n, -1.0);
    for (size_t k = 0; k < n; ++k) {
        ElementContainer* ec = src->PutPointer(order[k]);
        HeaderBase* h = ec->PutHeaderPointer();
        const std::string& yk = ec->PutYKey();
        const std::string& ek = ec->PutEKey();
        std::vector<Double> y = ec->CheckKey(yk) == 1 ? ec->Put(yk) : std::vector<Double>();
        std::vector<Double> e = ec->CheckKey(ek) == 1 ? ec->Put(ek) : std::vector<Double>();
        const size_t ny = y.size();
        if (shared) {
            // The shared edges are taken whatever the number of intensities in this column, so the
            // two lengths may differ. The cuts therefore check the row index against both vectors.
            _yBins[k] = sharedRows;
        } else {
            const std::string vk = yName.empty() ? ec->PutXKey() : yName;
            std::vector<Double> v = ec->CheckKey(vk) == 1 ? ec->Put(vk) : std::vector<Double>();
            // One value more than the intensities means edges, as many means centres. With
            // neither, the rows are numbered: three intensities get the edges 0, 1, 2 and 3.
            if (v.size() == ny + 1) {
                _yBins[k] = v;
            } else if (v.size() == ny && ny > 0) {
                _yBins[k] = CentresToEdges(v);
            } else {
                std::cout << _MessageTag << " Y axis info is invalid. Use index." << std::endl;
                _yBins[k].resize(ny + 1);
                for (size_t r = 0; r <= ny; ++r) _yBins[k][r] = static_cast<Double>(r);
            }
        }
        const size_t rows = _yBins[k].empty() ? 0 : _yBins[k].size() - 1;
        // A masked column keeps its place with as many masked rows as its edges bound, so column
        // indices still match _isoBin. Its polar angle stays at -1, the sign for no angle.
        if (IsMasked(h)) {
            _intensity[k].assign(rows, YXA_MASKVALUE);
            _error[k].assign(rows, -1.0);
            continue;
        }
        // Missing errors count as 0, which keeps the values usable. A negative error marks a bad
        // bin: its value is masked below, while the negative error itself is kept.
        e.resize(ny, 0.0);
        for (size_t r = 0; r < ny; ++r)
            if (e[r] < 0.0) y[r] = YXA_MASKVALUE;
        _intensity[k] = y;
        _error[k] = e;
        if (h->CheckKey(kPolarKey) == 1) {
            const std::vector<Double> a = h->PutDoubleVector(kPolarKey);
            if (!a.empty()) _polarAngles[k] = a[0];
        }
    }

    // 6. X edges from the columns' own headers.
    if (!edgesDone) {
        _isoBin.clear();
        std::vector<Double> centres;
        bool allXaxis = n > 0;
        bool lastRange = false;
        Double lastUpper = 0.0;
        for (size_t k = 0; k < n; ++k) {
            // Array order and column order agree here, because a sort takes place just when an X
            // key is set, and then the edges are already done.
            HeaderBase* h = src->PutPointer(k)->PutHeaderPointer();
            std::vector<Double> range;
            if (h->CheckKey(YXA_KEY_HEAD_XRANGE) == 1) range = h->PutDoubleVector(YXA_KEY_HEAD_XRANGE);
            lastRange = false;
            if (!range.empty()) {
                // Each column gives its lower edge, and the last one closes the list. Ranges
                // (0,1), (1,2), (2,3) give 0, 1, 2 and then the upper value 3. The end of an
                // earlier range is not used, so a gap between two ranges is absorbed by the column
                // before it.
                _isoBin.push_back(range[0]);
                allXaxis = false;
                if (range.size() >= 2) {
                    lastRange = true;
                    lastUpper = range[1];
                }
            } else if (h->CheckKey(YXA_KEY_HEAD_XAXIS) == 1) {
                const Double c = h->PutDouble(YXA_KEY_HEAD_XAXIS);
                _isoBin.push_back(c);
                centres.push_back(c);
            } else {
                _isoBin.push_back(static_cast<Double>(k));
                allXaxis = false;
            }
        }
        // The collected numbers are real centres just when each column gave a centre and no range;
        // only then are they turned into edges. In a mixed list they stand as lower edges, closed
        // by the last column's upper range value or, without one, by n.
        if (allXaxis)
            _isoBin = CentresToEdges(centres);
        else if (lastRange)
            _isoBin.push_back(lastUpper);
        else
            _isoBin.push_back(static_cast<Double>(n));
    }
    // A short edge list of the array header cannot bound every column.
    if (_isoBin.size() != n + 1) {
        std::cerr << _MessageTag << "_MakeRectMap > X axis info is invalid." << std::endl;
        _isInvalid = true;
    }
}

Double YxaArraySlicer::_EtoK2(Double E) const {
    // From E = hbar^2 k^2 / 2m. The factor 1.0e20 turns square metres into square angstroms, so
    // that E in meV gives k^2 in 1/A^2. For a neutron the divisor is about 2.072, so 20.72 meV
    // gives about 10.
    return E / (YXA_HBAR * YXA_HBAR / (2.0 * YXA_Mn) * 1.0e20 * YXA_J2MEV);
}

void YxaArraySlicer::_MakePowderMap(Double Ei) {
    ElementContainerArray* src = _Source();
    const size_t n = src->PutSize();
    const Double deg2rad = 3.141592653589793 / 180.0;

    // 1. Angles.
    std::vector<Double> a(n, -1.0);
    // An angle of -1 marks a container to leave out. Masked ones are expected and passed over, but
    // an unmasked one without an angle makes the whole map invalid, since its place in |Q| would
    // be unknown.
    for (size_t i = 0; i < n; ++i) {
        HeaderBase* h = src->PutPointer(i)->PutHeaderPointer();
        if (IsMasked(h)) {
            std::cout << _MessageTag << "_MakePowderMap > " << i << ": Masked" << std::endl;
            continue;
        }
        std::vector<Double> v;
        if (h->CheckKey(kPolarKey) == 1) v = h->PutDoubleVector(kPolarKey);
        if (v.empty()) {
            std::cerr << _MessageTag << "_MakePowderMap >  Missing PixelPolarAngle in EC header:" << i << std::endl;
            _isInvalid = true;
            return;
        }
        a[i] = v[0];
    }

    // 2. Neighbour pairs.
    Int8 firstPair = -1, lastPair = -1;
    // A pair is two adjacent containers that both have an angle. At least one is needed to get an
    // angular spacing: the first pair gives the width at the start of the map, the last pair the
    // width at its end.
    for (size_t j = 0; j + 1 < n; ++j) {
        if (a[j] >= 0.0 && a[j + 1] >= 0.0) {
            if (firstPair < 0) firstPair = static_cast<Int8>(j);
            lastPair = static_cast<Int8>(j);
        }
    }
    if (firstPair < 0) {
        std::cerr << _MessageTag << "_MakePowderMap > Inappropriate mask." << std::endl;
        _isInvalid = true;
        return;
    }

    // 3. The containers with an angle, and one more angle beyond the last.
    std::vector<size_t> c;
    std::vector<Double> p;
    for (size_t i = 0; i < n; ++i) {
        if (a[i] >= 0.0) {
            c.push_back(i);
            p.push_back(a[i] * deg2rad);
        }
    }
    const size_t V = c.size();
    // Angles 10, 11 and 12 give 13 as the extra angle. With 10, 11, a masked one and 20 the last
    // pair is 10 and 11 and gives 12, which is not beyond 20, so the line below takes 20 + 1 = 21.
    Double pV = (2.0 * a[lastPair + 1] - a[lastPair]) * deg2rad;
    // A last container without a neighbour lies beyond that angle: it keeps
    // the spacing of the last pair instead of getting a reversed edge.
    if (!(pV > p[V - 1])) pV = p[V - 1] + std::fabs(a[lastPair + 1] - a[lastPair]) * deg2rad;
    p.push_back(pV);

    // 4. Angle edges and columns; -1 marks a gap column.
    Double h = (a[firstPair + 1] - a[firstPair]) * deg2rad / 2.0;
    Double T = 3.0 * h;
    std::vector<Double> edges{p[0] - h};
    std::vector<Int8> cols;
    for (size_t k = 0; k < V; ++k) {
        const Double d = p[k + 1] - p[k];
        // A gap gets a column of its own, so that no detector is stretched across it. Angles 10,
        // 11, 12 and 15 give the edges 9.5, 10.5, 11.5, 12.5, 14.5 and 15.5, with the column from
        // 12.5 to 14.5 empty. Each step adds as many edges as columns, so there is one edge more
        // than columns.
        if (d >= T) {
            edges.push_back(p[k] + h);
            edges.push_back(p[k + 1] - h);
            cols.push_back(static_cast<Int8>(c[k]));
            cols.push_back(-1);
            T = 3.0 * h;
        } else {
            h = d / 2.0;
            edges.push_back(p[k] + h);
            cols.push_back(static_cast<Int8>(c[k]));
        }
    }

    // 5. and 6. Energy edges, values and angles of the columns.
    ElementContainer* first = src->PutPointer(0);
    // The energy edges of the first container serve for all columns: values of the others are
    // placed by index, without comparing their energy axes.
    _isoBin = first->CheckKey(first->PutXKey()) == 1 ? first->PutX() : std::vector<Double>();
    if (_isoBin.size() < 2) {
        std::cerr << _MessageTag << "_MakePowderMap > Energy axis is invalid." << std::endl;
        _isInvalid = true;
        return;
    }
    const size_t nE = _isoBin.size() - 1;
    const size_t nc = cols.size();
    // Everything starts masked, so gap columns and containers without an intensity or error vector
    // need no further handling.
    _intensity.assign(nc, std::vector<Double>(nE, YXA_MASKVALUE));
    _error.assign(nc, std::vector<Double>(nE, 0.0));
    _polarAngles.assign(nc, -1.0);
    for (size_t m = 0; m < nc; ++m) {
        if (cols[m] < 0) continue;
        ElementContainer* ec = src->PutPointer(static_cast<UInt4>(cols[m]));
        _polarAngles[m] = a[cols[m]];
        const std::string& yk = ec->PutYKey();
        const std::string& ek = ec->PutEKey();
        if (ec->CheckKey(yk) != 1 || ec->CheckKey(ek) != 1) continue;
        const std::vector<Double>& y = *ec->PutP(yk);
        const std::vector<Double>& e = *ec->PutP(ek);
        // Rows a short container lacks stay masked.
        for (size_t r = 0; r < nE && r < y.size() && r < e.size(); ++r) {
            _intensity[m][r] = e[r] < 0.0 ? YXA_MASKVALUE : y[r];
            _error[m][r] = e[r];
        }
    }

    // 7. |Q| of every angle edge at every energy edge. Above Ei the final
    // wave number is taken as 0, so cells there are empty instead of NaN.
    const Double ki2 = _EtoK2(Ei);
    const Double ki = std::sqrt(ki2);
    std::vector<Double> kf2(nE + 1), kf(nE + 1);
    for (size_t e = 0; e <= nE; ++e) {
        kf2[e] = std::max(0.0, _EtoK2(Ei - _isoBin[e]));
        kf[e] = std::sqrt(kf2[e]);
    }
    const size_t t = edges.size();
    // In a powder map _yBins[r][e] is |Q| at angle edge r and energy edge e, so it has one list
    // more than there are columns; column m lies between lists m and m + 1. In a rectangular map
    // _yBins[k] holds the row edges of column k instead.
    _yBins.assign(t, std::vector<Double>(nE + 1));
    for (size_t r = 0; r < t; ++r) {
        const Double cs = std::cos(edges[r]);
        Double* q = _yBins[r].data();
        // The cosine rule for the momentum transfer. The lower limit of 0 guards the root against
        // a slightly negative sum through rounding, as can happen near angle 0 with equal wave
        // numbers.
        for (size_t e = 0; e <= nE; ++e) q[e] = std::sqrt(std::max(0.0, ki2 + kf2[e] - 2.0 * ki * kf[e] * cs));
    }
    // The same numbers by energy edge, transposed in tiles that stay in cache.
    const size_t tile = 64;
    _qByEnergy.assign(t * (nE + 1), 0.0);
    for (size_t r0 = 0; r0 < t; r0 += tile)
        for (size_t e0 = 0; e0 <= nE; e0 += tile)
            for (size_t r = r0; r < std::min(t, r0 + tile); ++r)
                for (size_t e = e0; e < std::min(nE + 1, e0 + tile); ++e) _qByEnergy[e * t + r] = _yBins[r][e];
    // Records whether |Q| does not fall from one angle edge to the next at each energy edge, which
    // the bisections need. Equal neighbours are allowed, as they occur above Ei, where the angle
    // no longer matters. Indices divisible by t start a new energy edge and have no predecessor to
    // compare with.
    _qIncreasing = true;
    for (size_t i = 1; i < _qByEnergy.size() && _qIncreasing; ++i)
        if (i % t != 0 && _qByEnergy[i] < _qByEnergy[i - 1]) _qIncreasing = false;
}

size_t YxaArraySlicer::_FirstColumnReaching(size_t c, size_t c2, Double x) const {
    const size_t t = _yBins.size();
    // Without the ordering a bisection could jump over a matching column, so the callers are sent
    // to column 0 and scan from there.
    if (!_qIncreasing) return 0;
    // Bisection over the right boundaries 1 ... t - 1, which grow with m.
    size_t lo = 0, hi = t - 1;
    // The larger |Q| of the two energy edges decides, so a column that reaches x at one edge is
    // found. Right boundaries 1.0, 1.2, 1.4 and x = 1.1 give column 1. If none reaches x the
    // result is t - 1, one past the last column, and the callers' loops end at once.
    while (lo < hi) {
        const size_t m = (lo + hi) / 2;
        if (std::max(_Q(m + 1, c), _Q(m + 1, c2)) >= x)
            hi = m;
        else
            lo = m + 1;
    }
    return lo;
}

void YxaArraySlicer::SetMask(Double x0, Double y0, Double x1, Double y1) {
    if (!_isInvalid && !_isPowder) {
        const size_t nc = _intensity.size();
        for (size_t k = 0; k < nc && k + 1 < _isoBin.size(); ++k) {
            if (_isoBin[k] > x1) break;
            if (_isoBin[k + 1] < x0 - 0.5) continue;
            const std::vector<Double>& yb = _yBins[k];
            for (size_t r = 0; r < _intensity[k].size() && r + 1 < yb.size(); ++r) {
                if (yb[r] > y1) break;
                // A row is masked as a whole as soon as it overlaps or touches the range. The
                // overwritten value is gone from the map; ClearMask gets it back from the input.
                if (yb[r + 1] >= y0) {
                    _intensity[k][r] = YXA_MASKVALUE;
                    _error[k][r] = 0.0;
                }
            }
        }
    } else if (!_isInvalid) {
        const size_t nE = _isoBin.size() - 1;
        const size_t nc = _intensity.size();
        for (size_t c = 0; c < nE; ++c) {
            if (_isoBin[c] > y1) break;
            if (_isoBin[c + 1] < y0) continue;
            // In a powder map x is |Q| and y is energy. The boundaries are read at the lower
            // energy edge of the bin, and a column is masked whole there when its |Q| interval
            // meets the range.
            for (size_t m = 0; m < nc; ++m) {
                if (_yBins[m][c] > x1) break;
                if (_yBins[m + 1][c] >= x0) {
                    _intensity[m][c] = YXA_MASKVALUE;
                    _error[m][c] = 0.0;
                }
            }
        }
    }
    ++_numMask;
    std::cout << _MessageTag << "SetMask > _numMask= " << _numMask << std::endl;
}

// Masks are not stored as regions, so they are removed together by building the map again from the
// input.
void YxaArraySlicer::ClearMask() { _initData(_Ei); }

// ---- clip regions and integration ----

void YxaArraySlicer::SetClipRegion(Double x0, Double y0, Double x1, Double y1, Bool strict) {
    // A bound that is no finite number compares false with every edge: the
    // cut would be taken from whichever bins the scans stop at.
    if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1)) {
        std::cerr << _MessageTag << "SetClipRegion > Range error!!" << std::endl;
        return;
    }
    if (strict ? (x1 < x0 || y0 > y1) : (x0 > x1))
        std::cerr << _MessageTag << "SetClipRegion > Range error!!" << std::endl;
    if (_isInvalid || _isoBin.empty()) return;
    // Just the direction that has one common edge list, _isoBin, is checked and trimmed: energy
    // for a powder map, X for a rectangular one. The other direction differs from column to column
    // and is left to the cut methods.
    if (_isPowder) {
        const Double lo = _isoBin.front(), hi = _isoBin.back();
        if (y1 < lo || y0 > hi) {
            std::cerr << _MessageTag << "SetClipRegion > Out of Energy range!!" << std::endl;
            std::cout << _MessageTag << "y1,_isoBin[0] =" << y1 << " < " << lo << std::endl;
            std::cout << _MessageTag << "y0,_isoBin[last] =" << y0 << " > " << hi << std::endl;
            return;
        }
        if (y0 < lo) y0 = lo;
        if (y1 > hi) y1 = hi;
    } else {
        const Double lo = _isoBin.front(), hi = _isoBin.back();
        if (x1 < lo || x0 > hi) {
            std::cerr << _MessageTag << "SetClipRegion > Out of index range!!" << std::endl;
            return;
        }
        if (x0 < lo) x0 = lo;
        if (x1 > hi) x1 = hi;
    }
    // Regions accumulate, and a later ExecInteg makes one spectrum for each.
    _clipRegions.push_back({x0, y0, x1, y1});
}

Bool YxaArraySlicer::ExecInteg(ElementContainerArray* out, Bool average, Int4 mode, Double w1, Double w2) {
    if (_isInvalid) {
        std::cerr << _MessageTag << "ExecInteg > Invalid data!!" << std::endl;
        return false;
    }
    if (out == NULL) return false;
    for (const std::vector<Double>& region : _clipRegions) {
        ElementContainer ec;
        if (mode == 2) {
            // For a diagonal cut w1 is the width of the band and w2 the bin along the line, and
            // the callee takes the bin first. The other rectangular cuts use neither.
            _MakeRectDiagCutData(region, w2, w1, average, ec);
        } else if (_isPowder && mode != 0) {
            // The first non-zero width wins and stays in _qBin for later cuts. With both zero the
            // width set by SetQbin is used, and if that is 0 too, the map's own |Q| edges.
            if (w1 != 0.0)
                _qBin = std::fabs(w1);
            else if (w2 != 0.0)
                _qBin = std::fabs(w2);
            _MakeQbinCutData(region, average, ec, _qBin);
        } else if (_isPowder) {
            _MakeEbinCutData(region, average, ec);
        } else if (mode != 0) {
            _MakeRectXbinCutData(region, average, ec);
        } else {
            _MakeRectYbinCutData(region, average, ec);
        }
        // A container is added even when the cut method returned early and left it empty, so the
        // order of the results follows the order of the regions.
        out->Add(ec);
    }
    return true;
}

ElementContainerArray YxaArraySlicer::ExecInteg(Bool average, Int4 mode, Double w1, Double w2) {
    ElementContainerArray out;
    if (!ExecInteg(&out, average, mode, w1, w2))
        std::cerr << _MessageTag << "ExecInteg > return empty ElementContainerArray" << std::endl;
    return out;
}

std::pair<Double, Double> YxaArraySlicer::_XSpan() const {
    if (!_isPowder) return std::make_pair(_isoBin.front(), _isoBin.back());
    return Span(_yBins);
}

std::pair<Double, Double> YxaArraySlicer::_YSpan() const {
    if (_isPowder) return std::make_pair(_isoBin.front(), _isoBin.back());
    return Span(_yBins);
}

Bool YxaArraySlicer::_OneCut(ElementContainer* ec, const std::vector<Double>& region, Bool strict, Int4 mode,
                             Double w1, Double w2, Bool average) {
    // A single cut replaces the regions collected so far; the caller's own list is not restored
    // afterwards. If SetClipRegion refuses the new region the list stays empty, no spectrum is
    // made and the result is false.
    _clipRegions.clear();
    if (!_isInvalid) SetClipRegion(region[0], region[1], region[2], region[3], strict);
    ElementContainerArray tmp;
    if (!ExecInteg(&tmp, average, mode, w1, w2) || tmp.PutSize() == 0 || ec == NULL) return false;
    ElementContainer* r = tmp.PutPointer(0);
    ec->InputHeader(r->PutHeader());
    for (const std::string& k : r->PutKeys()) ec->Add(k, r->Put(k), r->PutUnit(k));
    // A one-value cut holds its vectors under no keys: the core refuses keys
    // for a single X value.
    if (r->PutXKey() != "None") ec->SetKeys(r->PutXKey(), r->PutYKey(), r->PutEKey());
    return true;
}

Bool YxaArraySlicer::CutAlongX(ElementContainer* ec, Double y0, Double y1, Bool average) {
    // Swapped bounds are put in order here because the strict test in SetClipRegion would report
    // them.
    if (y0 > y1) std::swap(y0, y1);
    std::vector<Double> region{0.0, y0, 0.0, y1};
    if (!_isInvalid) {
        const std::pair<Double, Double> xs = _XSpan();
        // The cut covers the whole X span, so that just the Y range limits it. For an invalid map
        // the zeros stay and ExecInteg does the refusing.
        region[0] = xs.first;
        region[2] = xs.second;
    }
    return _OneCut(ec, region, true, 1, 0.0, 0.0, average);
}

Bool YxaArraySlicer::CutAlongY(ElementContainer* ec, Double x0, Double x1, Bool average) {
    if (x0 > x1) std::swap(x0, x1);
    std::vector<Double> region{x0, 0.0, x1, 0.0};
    if (!_isInvalid) {
        const std::pair<Double, Double> ys = _YSpan();
        region[1] = ys.first;
        region[3] = ys.second;
    }
    return _OneCut(ec, region, true, 0, 0.0, 0.0, average);
}

Bool YxaArraySlicer::CutDiagonal(ElementContainer* ec, Double x0, Double y0, Double x1, Double y1, Double width,
                                 Double bin, Bool average) {
    // The end points are not reordered: the direction from the first to the second decides where
    // position 0 of the result lies.
    return _OneCut(ec, {x0, y0, x1, y1}, false, 2, width, bin, average);
}

ElementContainer YxaArraySlicer::CutAlongX(Double y0, Double y1, Bool average) {
    ElementContainer ec;
    if (!CutAlongX(&ec, y0, y1, average))
        std::cerr << _MessageTag << "CutAlongX > return empty ElementContainer" << std::endl;
    return ec;
}

ElementContainer YxaArraySlicer::CutAlongY(Double x0, Double x1, Bool average) {
    ElementContainer ec;
    if (!CutAlongY(&ec, x0, x1, average))
        std::cerr << _MessageTag << "CutAlongY > return empty ElementContainer" << std::endl;
    return ec;
}

ElementContainer YxaArraySlicer::CutDiagonal(Double x0, Double y0, Double x1, Double y1, Double width, Double bin,
                                             Bool average) {
    ElementContainer ec;
    if (!CutDiagonal(&ec, x0, y0, x1, y1, width, bin, average))
        std::cerr << _MessageTag << "CutDiagonal > return empty ElementContainer" << std::endl;
    return ec;
}

// Cuts the regions already collected by SetClipRegion. The zero widths leave a powder cut along
// |Q| to the width from SetQbin.
ElementContainerArray YxaArraySlicer::CutAlongX(Bool average) { return ExecInteg(average, 1, 0.0, 0.0); }

ElementContainerArray YxaArraySlicer::CutAlongY(Bool average) { return ExecInteg(average, 0, 0.0, 0.0); }

Bool YxaArraySlicer::CutAlongX(ElementContainerArray* out, Bool average) {
    return ExecInteg(out, average, 1, 0.0, 0.0);
}

Bool YxaArraySlicer::CutAlongY(ElementContainerArray* out, Bool average) {
    return ExecInteg(out, average, 0, 0.0, 0.0);
}

ElementContainerArray YxaArraySlicer::CutDiagonal(Double width, Double bin, Bool average) {
    return ExecInteg(average, 2, width, bin);
}

Bool YxaArraySlicer::CutDiagonal(ElementContainerArray* out, Double width, Double bin, Bool average) {
    return ExecInteg(out, average, 2, width, bin);
}

void YxaArraySlicer::SetHeaderToEC(ElementContainer& ec, Double from, Double to, Bool average, Bool) {
    _makeHeader(from, to, average, ec);
}

void YxaArraySlicer::_makeHeader(Double from, Double to, Bool average, ElementContainer& ec) {
    HeaderBase h;
    // A range of 1 to 2.5 gives "Ave of 1.000 to 2.500" or "Integ 1.000 to 2.500".
    h.Add("Label", Format(average ? "Ave of %.3f to %.3f" : "Integ %.3f to %.3f", from, to));
    h.Add("RUNNUMBER", _runNumber);
    ec.InputHeader(h);
}

// ---- rectangular cuts ----

void YxaArraySlicer::_PutCut(ElementContainer& ec, const std::string& xKey, const std::vector<Double>& x,
                             const std::string& xUnit, const std::vector<Double>& y, const std::vector<Double>& e) {
    ec.Add(xKey, x, xUnit);
    ec.Add(_keys[1], y, _units[1]);
    ec.Add(_keys[2], e, _units[2]);
    // The core refuses keys for a single X value: such a cut keeps its
    // vectors under no keys.
    if (x.size() >= 2) ec.SetKeys(xKey, _keys[1], _keys[2]);
}

void YxaArraySlicer::_MakeRectXbinCutData(std::vector<Double> region, Bool average, ElementContainer& ec) {
    const Double x0 = region[0], y0 = region[1], x1 = region[2], y1 = region[3];
    size_t firstIdx = 0;
    // Output bins are whole columns that lie within the range. Edges 0, 1, 2, 3 and a range of 0.5
    // to 3 give the edges 1, 2, 3 from columns 1 and 2; fewer than two edges leave ec empty.
    const std::vector<Double> taken = EdgesWithin(_isoBin, x0, x1, firstIdx);
    if (taken.size() < 2) return;
    const size_t nb = taken.size() - 1;
    CutBins bins(nb);
    for (size_t b = 0; b < nb; ++b) {
        const size_t col = firstIdx + b;
        const std::vector<Double>& yb = _yBins[col];
        const std::vector<Double>& I = _intensity[col];
        const std::vector<Double>& E = _error[col];
        for (size_t r = 0; r < I.size() && r + 1 < yb.size(); ++r) {
            // The first row whose upper edge reaches y1 is the last one and counts even if it
            // starts below y0, so a range within a single row still finds that row. With edges 0
            // to 5 and a range of 1.5 to 3.5, rows 2 and 3 are taken: the row cut by y0 is left
            // out, the one cut by y1 is counted whole.
            const bool last = yb[r + 1] >= y1;
            if ((yb[r] >= y0 || last) && I[r] < YXA_MASKVALUE) bins.Add(b, I[r], E[r]);
            if (last) break;
        }
    }
    std::vector<Double> y, e;
    bins.Values(average, YXA_MASKVALUE, 0.0, y, e);
    _makeHeader(y0, y1, average, ec);
    _PutCut(ec, _axisKeys[0].first.empty() ? std::string("Xvalue") : _axisKeys[0].first, taken, _xUnit, y, e);
}

void YxaArraySlicer::_MakeRectYbinCutData(std::vector<Double> region, Bool average, ElementContainer& ec) {
    const Double x0 = region[0], y0 = region[1], x1 = region[2], y1 = region[3];
    const Double xm = x0 + (x1 - x0) / 2.0;
    const Int8 nc = static_cast<Int8>(_intensity.size());
    Int8 mid = -1, start = -1, end = -1;
    for (Int8 k = 0; k < nc && static_cast<size_t>(k + 1) < _isoBin.size(); ++k) {
        const Double lo = _isoBin[k], hi = _isoBin[k + 1];
        // Columns are half open, so a bound on an edge belongs to one column: mid and start
        // include their lower edge, end its upper one. With edges 0, 1, 2, 3 a range of 1 to 2
        // takes column 1 alone. Columns cut by a bound count whole.
        if (mid < 0 && lo <= xm && hi > xm) mid = k;
        if (start < 0 && lo <= x0 && hi > x0) start = k;
        if (end < 0 && lo < x1 && hi >= x1) end = k;
    }
    if (mid < 0 || start < 0 || end < 0) {
        std::cerr << _MessageTag << "_MakeRectYbinCutData > Index is out" << std::endl;
        return;
    }
    size_t jA = 0;
    // The column in the middle of the range supplies the row edges of the result. jA is its first
    // row taken, so output bin b collects row jA + b of each column.
    const std::vector<Double> taken = EdgesWithin(_yBins[mid], y0, y1, jA);
    if (taken.size() < 3) return;
    const size_t nb = taken.size() - 1;
    CutBins bins(nb);
    // The row index alone decides: the other columns' row edges are not read.
    for (Int8 col = start; col <= end; ++col) {
        const std::vector<Double>& I = _intensity[col];
        const std::vector<Double>& E = _error[col];
        for (size_t b = 0; b < nb; ++b) {
            const size_t j = jA + b;
            if (j < I.size() && I[j] < YXA_MASKVALUE) bins.Add(b, I[j], E[j]);
        }
    }
    std::vector<Double> y, e;
    bins.Values(average, YXA_MASKVALUE, 0.0, y, e);
    _makeHeader(x0, x1, average, ec);
    _PutCut(ec, _axisKeys[1].first.empty() ? _keys[0] : _axisKeys[1].first, taken, _units[0], y, e);
}

void YxaArraySlicer::_MakeRectDiagCutData(std::vector<Double> region, Double bin, Double width, Bool average,
                                          ElementContainer& ec) {
    const Double x0 = region[0], y0 = region[1], x1 = region[2], y1 = region[3];
    // A bin that is not positive would never reach the end of the line.
    if (!(bin > 0.0) || !std::isfinite(bin) || !(width > 0.0) || !std::isfinite(width)) return;
    const Double dx = x1 - x0, dy = y1 - y0;
    const Double L = std::sqrt(dx * dx + dy * dy);
    // Refuses a line with too many positions before LineCut allocates them.
    if (!std::isfinite(L) || L / bin > kMaxBins) return;

    const LineCut line(dx, dy, L, width, bin);
    CutBins bins(line.Positions().size());
    // Off and the projection both divide by the length, so a line of length 0 collects no cells
    // and its bins come out empty.
    if (L > 0.0) {
        const size_t nc = _intensity.size();
        for (size_t m = 0; m < nc; ++m) {
            const std::vector<Double>& I = _intensity[m];
            const std::vector<Double>& E = _error[m];
            for (size_t r = 0; r < I.size(); ++r) {
                if (I[r] == YXA_MASKVALUE || E[r] < 0.0) continue;
                Double cx, cy;
                if (_isPowder) {
                    // A powder cell's centre: the mean |Q| of its four corners.
                    cx = (_yBins[m][r] + _yBins[m][r + 1] + _yBins[m + 1][r] + _yBins[m + 1][r + 1]) / 4.0;
                    cy = (_isoBin[r] + _isoBin[r + 1]) / 2.0;
                } else {
                    if (m + 1 >= _isoBin.size() || r + 1 >= _yBins[m].size()) continue;
                    cx = (_isoBin[m] + _isoBin[m + 1]) / 2.0;
                    cy = (_yBins[m][r] + _yBins[m][r + 1]) / 2.0;
                }
                const Double px = cx - x0, py = cy - y0;
                size_t k;
                // A cell counts whole, by its centre, once it lies in the band; its projection on
                // the line picks the position. For a line (3, 4) of length 5 and a bin of 2, a
                // centre at (1.5, 2) projects to 12.5 / 5 = 2.5 and falls to position 1, at 2.
                if (line.Off(px, py) || !line.Nearest((px * dx + py * dy) / L, k)) continue;
                bins.Add(k, I[r], E[r]);
            }
        }
    }

    std::vector<Double> y, e;
    // An empty position gets the error -1 here, not 0 as in the other cuts. A negative error is
    // also what the map builders take as the sign of a masked bin.
    bins.Values(average, YXA_MASKVALUE, -1.0, y, e);
    _PutCut(ec, "Xval", line.Positions(), _units[0], y, e);
    ec.AddToHeader("Label", Format(average ? "Average of (%.3f,%.3f) to (%.3f,%.3f)"
                                           : "Integrated (%.3f,%.3f) to (%.3f,%.3f)",
                                   x0, y0, x1, y1));
    ec.AddToHeader("RUNNUMBER", _runNumber);
}

// ---- powder cuts ----

void YxaArraySlicer::SetQbin(Double width, Double qmin, Double qmax) {
    _qBin = std::fabs(width);
    // A pair of -1 asks for the whole |Q| span of the present map, so the map has to be built
    // first. The span is copied as numbers and does not follow later changes.
    if (qmin == -1.0 && qmax == -1.0 && _isPowder && !_yBins.empty()) {
        const std::pair<Double, Double> span = _XSpan();
        qmin = span.first;
        qmax = span.second;
    }
    // The range is stored in ascending order. Equal bounds are stored as (0, 0), which
    // _MakeQbinCutData reads as no range given.
    if (qmin < qmax)
        _qRange = std::make_pair(qmin, qmax);
    else if (qmin > qmax)
        _qRange = std::make_pair(qmax, qmin);
    else
        _qRange = std::make_pair(0.0, 0.0);
}

void YxaArraySlicer::_MakeEbinCutData(std::vector<Double> region, Bool average, ElementContainer& ec) {
    const Double x0 = region[0], y0 = region[1], x1 = region[2], y1 = region[3];
    const size_t nEdges = _isoBin.size();
    const size_t t = _yBins.size();
    if (nEdges < 2 || t < 2) return;
    // Energy edges 0, 1, 2, 3 with a range of 0.5 to 1.5 give s = 1 and e = 2, one bin from 1 to
    // 2: the bin cut by y0 is dropped, the one cut by y1 is kept whole.
    size_t s = nEdges, e = nEdges - 1;
    for (size_t c = 0; c < nEdges; ++c) {
        if (_isoBin[c] >= y0) {
            s = c;
            break;
        }
    }
    for (size_t c = 0; c < nEdges; ++c) {
        if (_isoBin[c] > y1) {
            e = c;
            break;
        }
    }
    if (s >= nEdges || e <= s) return;

    std::vector<Double> X(_isoBin.begin() + s, _isoBin.begin() + e + 1);
    std::vector<Double> Y, Er;
    for (size_t c = s; c < e; ++c) {
        Double value = YXA_MASKVALUE, error = 0.0;
        if (x0 != x1) {
            // Columns whose right boundary lies below x0 add nothing: with |Q|
            // growing along the angle edges they are passed by bisection (an
            // energy cut of 10^4 angles x 500 bins: 286 ms -> 13 ms).
            Double S = 0.0, V = 0.0, W = 0.0;
            UInt4 N = 0;
            size_t m = _FirstColumnReaching(c, c + 1, x0);
            Double aL = SideArea(_Q(m, c), _Q(m, c + 1), x0), bL = SideArea(_Q(m, c), _Q(m, c + 1), x1);
            for (; m + 1 < t; ++m) {
                const Double qa = _Q(m + 1, c), qb = _Q(m + 1, c + 1);
                const Double aR = SideArea(qa, qb, x0), bR = SideArea(qa, qb, x1);
                // The right boundary of this column is the left one of the next. It is handed on
                // before the skips below, or the column after a masked one would be weighed from
                // the wrong boundary.
                const Double aM = aL, bM = bL;
                aL = aR;
                bL = bR;
                const Double I = _intensity[m][c];
                // Written as a negation so that a NaN value is skipped as well.
                if (!(I < YXA_MASKVALUE)) continue;
                if (qa - x0 < 0.0 && qb - x0 < 0.0) continue;
                if (_Q(m, c) >= x1 && _Q(m, c + 1) >= x1 && qa >= x1 && qb >= x1) break;
                // The area of the cell beyond x0 minus its area beyond x1, that is the part
                // between them. Upright boundaries at 1 and 2 with x0 = 1.5 and x1 = 3 give (1 -
                // 0) - (0 - 0) = 1, which is 0.5 in |Q| times two half heights.
                const Double w = (aR - aM) - (bR - bM);
                const Double sg = _error[m][c];
                S += w * I;
                V += w * w * sg * sg;
                W += w;
                ++N;
            }
            if (W != 0.0) {
                value = S / W;
                error = std::sqrt(V) / W;
                // The integral is the area-weighted mean times the number of columns taken: a mean
                // of 2 over 3 columns gives 6. The error is scaled alike. If the weights sum to 0
                // the bin stays masked.
                if (!average) {
                    value *= N;
                    error *= N;
                }
            }
        } else {
            const std::vector<Double>& q0 = _yBins.front();
            const std::vector<Double>& qt = _yBins.back();
            // For a single |Q| value nothing is integrated, and average makes no difference. The
            // bin stays masked if the value lies before the first or beyond the last boundary at
            // both of its energy edges.
            const bool outside = (q0[c] > x0 && q0[c + 1] > x0) || (qt[c] < x0 && qt[c + 1] < x0);
            if (!outside) {
                size_t i = t;
                for (size_t m = _FirstColumnReaching(c, c + 1, x0); m + 1 < t; ++m) {
                    if (_Q(m + 1, c) >= x0 || _Q(m + 1, c + 1) >= x0) {
                        i = m;
                        break;
                    }
                }
                if (i < t) {
                    const std::vector<Double>& qb = _yBins[i + 1];
                    // The value stays within column i if the right boundary is at or beyond it at
                    // both energy edges, or if there is no next column. Otherwise the boundary
                    // crosses it inside the bin and two columns share the result.
                    const bool inside = (qb[c] >= x0 && qb[c + 1] >= x0) || i + 2 == t;
                    const Double I1 = _intensity[i][c], s1 = _error[i][c];
                    if (inside) {
                        if (I1 < YXA_MASKVALUE) {
                            value = I1;
                            error = s1;
                        }
                    } else {
                        const Double I2 = _intensity[i + 1][c], s2 = _error[i + 1][c];
                        const bool m1 = !(I1 < YXA_MASKVALUE), m2 = !(I2 < YXA_MASKVALUE);
                        // If one of the two columns is masked, the other stands for the whole bin;
                        // with both masked the bin stays masked.
                        if (m1 && !m2) {
                            value = I2;
                            error = s2;
                        } else if (!m1 && m2) {
                            value = I1;
                            error = s1;
                        } else if (!m1 && !m2) {
                            const Double q1 = qb[c] >= x0 ? qb[c] : qb[c + 1];
                            const Double q2 = qb[c] >= x0 ? qb[c + 1] : qb[c];
                            // The shares of the bin height spent in each column. A boundary at 2.2
                            // and 1.8 with x0 = 2.1 gives f1 = 0.25 for column i and f2 = 0.75 for
                            // the next. Exactly one edge lies at or above x0 here, so q1 > q2 and
                            // the divisor is positive.
                            const Double f1 = (q1 - x0) / (q1 - q2), f2 = (x0 - q2) / (q1 - q2);
                            value = f1 * I1 + f2 * I2;
                            error = std::sqrt(f1 * f1 * s1 * s1 + f2 * f2 * s2 * s2);
                        }
                    }
                }
            }
        }
        Y.push_back(value);
        Er.push_back(error);
    }
    // Masked bins at the upper energy end are cut off together with their upper edges, which keeps
    // X one longer than Y. One bin remains even if it is masked.
    while (Y.size() > 1 && !(Y.back() < YXA_MASKVALUE)) {
        Y.pop_back();
        Er.pop_back();
        X.pop_back();
    }
    _makeHeader(x0, x1, average, ec);
    _PutCut(ec, _keys[0], X, _units[0], Y, Er);
}

void YxaArraySlicer::_MakeQbinCutData(std::vector<Double> region, Bool average, ElementContainer& ec, Double width) {
    const Double x0 = region[0], y0 = region[1], x1 = region[2], y1 = region[3];
    const size_t nEdges = _isoBin.size();
    const size_t t = _yBins.size();
    if (nEdges < 2 || t < 2) return;
    const size_t nE = nEdges - 1;

    // 1. Energy rows s..r and the middle energy edge.
    const Double Em = y0 + (y1 - y0) / 2.0;
    // Energy edges 0, 1, 2, 3, 4 with a range of 1.2 to 2.6 give rows 1 and 2, since a row cut by
    // a bound counts whole. The middle 1.9 is nearest to edge 2, so mid = 2. If y1 is not passed,
    // r keeps the last row.
    size_t s = nEdges, mid = nE, r = nE - 1;
    bool haveS = false, haveMid = false;
    for (size_t c = 0; c < nEdges; ++c) {
        const Double E = _isoBin[c];
        if (!haveS && E > y0) {
            s = c == 0 ? 0 : c - 1;
            haveS = true;
        }
        if (!haveMid && E > Em) {
            if (c == 0)
                mid = 0;
            else
                mid = (std::fabs(E - Em) <= std::fabs(Em - _isoBin[c - 1])) ? c : c - 1;
            haveMid = true;
        }
        if (E > y1) {
            r = c == 0 ? 0 : c - 1;
            break;
        }
    }
    if (!haveS) return;
    if (s >= nE) s = nE - 1;
    if (r >= nE) r = nE - 1;
    if (s == r) mid = s;

    // 2. |Q| edges at the middle energy edge.
    std::vector<Double> taken;
    Int8 first = -1, last = static_cast<Int8>(t) - 2;
    for (size_t k = 0; k < t; ++k) {
        const Double q = _yBins[k][mid];
        // The upper bound applies only when it is positive; otherwise the edges are taken up to
        // the end of the map. first and last are later used as column indices for the angle in the
        // header.
        if (x1 > 0.0 && q > x1) {
            last = static_cast<Int8>(k) - 1;
            break;
        }
        if (q >= x0) {
            if (first < 0) first = static_cast<Int8>(k);
            taken.push_back(q);
        }
    }
    if (taken.empty()) return;

    // 3. Output edges: the taken |Q| values, or a grid whose bin centres are
    // the multiples of the width.
    std::vector<Double> edges;
    if (width == 0.0) {
        edges = taken;
    } else {
        const Double w = std::fabs(width);
        Double lo = taken.front(), hi = taken.back();
        if (_qRange.first != _qRange.second) {
            lo = _qRange.first;
            hi = _qRange.second;
        }
        if (!std::isfinite(w) || !std::isfinite(lo) || !std::isfinite(hi)) return;
        // An index n stands for the bin from (n - 0.5) w to (n + 0.5) w: with w = 0.1, n = 3
        // starts at 0.25 and its centre is 0.3. Cuts with the same width thus share one grid,
        // whatever their range.
        const Double nLo = lo >= 0.0 ? CeilBinIndex(lo, w, 0.5) : FloorBinIndex(lo, w, 0.5);
        const Double nHi = CeilBinIndex(hi, w, 0.5);
        // The negated test also refuses a NaN count, and it comes before the loop that fills the
        // edges.
        if (!(nHi - nLo < kMaxBins)) return;
        for (Double n = nLo; n <= nHi; n += 1.0) edges.push_back((n - 0.5) * w);
    }
    if (edges.size() < 2) return;
    const size_t nb = edges.size() - 1;

    // 4. and 5. Rows rebinned onto the edges and combined.
    CutBins bins(nb);
    std::vector<Double> vals, errs;
    for (size_t row = s; row <= r; ++row) {
        // Each row is first reduced to a weighted mean per output bin, and CutBins then counts
        // rows, not cells. An average is thus the plain mean over the rows that have a value in
        // that bin, and an integral is the sum of those row means.
        _Rebin(static_cast<UInt4>(row), edges, vals, errs);
        for (size_t b = 0; b < nb; ++b)
            if (vals[b] < YXA_MASKVALUE) bins.Add(b, vals[b], errs[b]);
    }
    std::vector<Double> y, e;
    bins.Values(average, YXA_MASKVALUE, 0.0, y, e);

    // 6. Output.
    _makeHeader(y0, y1, average, ec);
    _PutCut(ec, _axisKeys[0].first.empty() ? _keys[0] : _axisKeys[0].first, edges, "1/A", y, e);
    // The angle goes into the header that _makeHeader has put into ec, so this step comes last.
    _AddAngle(ec.PutHeaderPointer(), static_cast<Int4>(first), static_cast<Int4>(last));
}

void YxaArraySlicer::_Rebin(UInt4 row, const std::vector<Double>& edges, std::vector<Double>& values,
                            std::vector<Double>& errors) {
    const size_t nb = edges.size() - 1;
    std::vector<Double> sum(nb, 0.0), sq(nb, 0.0), wt(nb, 0.0);
    const size_t nc = _intensity.size();
    // q points to the |Q| of the angle edges at the row's lower energy edge, one more than there
    // are columns, so q[m + 1] is valid for the last column. Each column is treated as the
    // interval from q[m] to q[m + 1].
    const Double* q = &_qByEnergy[row * _yBins.size()];
    // The first column whose lower boundary reaches the first output edge.
    size_t m = _qIncreasing ? static_cast<size_t>(std::lower_bound(q, q + nc, edges[0]) - q) : 0;
    while (m < nc && q[m] < edges[0]) ++m;
    for (; m < nc; ++m) {
        const Double I = _intensity[m][row];
        if (!(I < YXA_MASKVALUE)) continue;
        const Double qa = q[m], qb = q[m + 1];
        // A column without width, as found above Ei, has no share to give and is passed over.
        if (!(qb > qa)) continue;
        if (qa >= edges[nb]) break;
        const Double sg = _error[m][row];
        // The first output bin the column reaches, found by bisection.
        size_t j = static_cast<size_t>(std::upper_bound(edges.begin(), edges.end(), qa) - edges.begin());
        // upper_bound finds the first edge above qa, so the bin holding qa is the one before it.
        j = j == 0 ? 0 : j - 1;
        for (; j < nb && edges[j] < qb; ++j) {
            // The overlap of the column with the output bin is its weight. If columns with the
            // values 4 and 9 cover 0.02 and 0.08 of a bin, it gets (0.08 + 0.72) / 0.1 = 8. A
            // column that spans several bins gives each its own part.
            const Double d = std::min(qb, edges[j + 1]) - std::max(qa, edges[j]);
            if (d <= 0.0) continue;
            sum[j] += d * I;
            sq[j] += d * d * sg * sg;
            wt[j] += d;
        }
    }
    values.assign(nb, YXA_MASKVALUE);
    errors.assign(nb, 0.0);
    for (size_t j = 0; j < nb; ++j) {
        // A bin that received no weight stays masked, and the caller leaves it out of the count
        // for this row.
        if (wt[j] == 0.0) continue;
        values[j] = sum[j] / wt[j];
        errors[j] = std::sqrt(sq[j]) / wt[j];
    }
}

void YxaArraySlicer::_AddAngle(HeaderBase* header, Int4 first, Int4 last) {
    const Int4 nc = static_cast<Int4>(_polarAngles.size());
    // An index outside the columns, such as first = -1 when no edge was taken, adds no angle. The
    // same holds below for a masked or gap column at either end, whose angle is -1.
    if (header == NULL || first < 0 || last < 0 || first >= nc || last >= nc) return;
    const Double a1 = _polarAngles[first], a2 = _polarAngles[last];
    if (a1 < 0.0 || a2 < 0.0) return;
    // The mean of the two end angles comes first in the vector, the element that _MakeRectMap and
    // _MakePowderMap read: 10 and 14 give 12.
    header->Add(kPolarKey, std::vector<Double>{(a1 + a2) / 2.0, 0.0});
}
