/*
 * Cuts a thin slab out of data with three coordinates per point, bins it into a plane, and cuts
 * lines out of that plane. SetAxes must succeed first: it looks at the first container of the
 * target and records whether a coordinate comes from a data vector, a header value or an index.
 * GetPlane and the detector map end in the vector form of Slice, which projects and bins the
 * points and keeps its own copy of the result. GetLine works on that copy, or on a plane handed in
 * through SetPlane.
 */
#include "facility/slicing/YxaMatrixSlicer.hh"

#include "core/CppToPython.hh"
#include "facility/BinCount.hh"
#include "facility/YxaHeader.hh"
#include "facility/YxaPhysicalConstants.hh"
#include "facility/slicing/CutBins.hh"

#include <omp.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <limits>
#include <map>

namespace {

const char* const kTag = "YxaMatrixSlicer::";
const char* const kMaskKey = "MASKED";
// Held as a Double so that bin counts can be compared in floating point before they are cast to an
// integer that might not hold them.
const Double kMaxBins = YXA_MAX_SLICE_BINS;
// Both cut loops and the axis ranges run on exactly this many threads.
const int kTeam = 2;

// CheckKey comes first so that PutInt4 is asked only for a key that is there. A header without the
// key, or with a value other than 1, counts as unmasked.
bool IsMasked(HeaderBase* h) { return h->CheckKey(kMaskKey) == 1 && h->PutInt4(kMaskKey) == 1; }

// Refuses NaN as well as infinities. An empty vector passes, so callers test the size themselves.
bool AllFinite(const std::vector<Double>& v) {
    for (Double d : v)
        if (!std::isfinite(d)) return false;
    return true;
}

// The index of the first value within 1e-30 of v, or -1.
Int8 IndexOf(const std::vector<Double>& values, Double v) {
    // For values of ordinary size this tolerance amounts to equality. That is enough here because
    // the values looked up come from the same _LevelValue calls that filled the lists.
    for (size_t k = 0; k < values.size(); ++k)
        if (std::fabs(values[k] - v) < 1e-30) return static_cast<Int8>(k);
    return -1;
}

}  // namespace

// The binned plane of one cut: its geometry, and per thread one set of
// bins (cell iu * nV + iv), merged after the loops.
struct YxaMatrixSlicer::Grid {
    // n is the cross product of the two in-plane vectors, not normalised, and d is chosen so that
    // n.p + d is zero for a point p on the plane. nn is the squared length of n, norm its length,
    // and half is half the slab thickness.
    Double n[3], d, half, nn, norm;
    // u and v have unit length, so a projection onto them is in data units and can be divided
    // directly by xbin or ybin.
    Double org[3], u[3], v[3];
    Double xbin, ybin;
    Int8 nU, nV;
    // A thread adds only to the entry of its own number, so the loops need no lock.
    std::vector<CutBins> bins;

    // Bin (iu, iv) of a point, or false when it lies outside the slab or the
    // bins. A value goes to the nearest bin centre.
    inline bool Locate(Double x, Double y, Double z, Int8& iu, Int8& iv) const {
        // s is the signed distance times the length of n. With n = (0, 0, 2) and d = -6 the plane
        // is z = 3; a point at z = 4 gives s = 2, distance 2 / 2 = 1 and f = 2 / 4 = 0.5, and the
        // projection below takes z back to 4 - 0.5 * 2 = 3.
        const Double s = n[0] * x + n[1] * y + n[2] * z + d;
        // A point exactly half a thickness away is still inside.
        if (std::fabs(s) / norm > half) return false;
        const Double f = s / nn;
        const Double qx = x - f * n[0] - org[0], qy = y - f * n[1] - org[1], qz = z - f * n[2] - org[2];
        // Coordinates are measured from org, and the added 0.5 puts bin centres on whole multiples
        // of the width. With xbin 0.5, an offset of 0.7 gives floor(1.9) = 1 and -0.2 gives
        // floor(0.1) = 0, while -0.3 gives -1 and is refused below.
        const Double fu = std::floor((qx * u[0] + qy * u[1] + qz * u[2]) / xbin + 0.5);
        const Double fv = std::floor((qx * v[0] + qy * v[1] + qz * v[2]) / ybin + 0.5);
        // The negated comparisons also refuse NaN, which passes the slab test above. The limits
        // are checked on the Doubles because converting an out-of-range value to Int8 is
        // undefined.
        if (!(fu >= 0.0) || !(fv >= 0.0) || fu >= static_cast<Double>(nU) || fv >= static_cast<Double>(nV))
            return false;
        iu = static_cast<Int8>(fu);
        iv = static_cast<Int8>(fv);
        return true;
    }
};

void YxaMatrixSlicer::_Initialize() {
    _axisKeys.assign(3, std::string());
    // The first number of a record is the source of the axis: 0 a vector in the container, 1 the
    // array header, 2 the container header, -1 not resolved. The second is the type number of the
    // header value, or -1 when the index itself is the coordinate.
    _axisRecords.assign(3, std::make_pair(-1, -1));
    _isAverage = true;
    _vecPos.assign(3, -1);
    _planeXKey = "X";
    _planeYKey = "Y";
    _lineXKey = "X";
    _lineYKey = "Y";
    _geometry.assign(5, 0.0);
}

YxaMatrixSlicer::YxaMatrixSlicer()
    : _isValid(false), _planeOwned(false), _kind(-1), _ecm(NULL), _eca(NULL), _plane(NULL) {
    _Initialize();
}

// _kind is -1 without a target, 0 for a matrix and 1 for an array; SetAxes turns 0 into 2 when
// only one axis is a data vector. A null pointer gives -1, which SetAxes refuses.
YxaMatrixSlicer::YxaMatrixSlicer(ElementContainerMatrix* ecm)
    : _isValid(false), _planeOwned(false), _kind(ecm ? 0 : -1), _ecm(ecm), _eca(NULL), _plane(NULL) {
    _Initialize();
}

YxaMatrixSlicer::YxaMatrixSlicer(ElementContainerArray* eca)
    : _isValid(false), _planeOwned(false), _kind(eca ? 1 : -1), _ecm(NULL), _eca(eca), _plane(NULL) {
    _Initialize();
}

// Only a plane made by Slice is deleted; the target pointers are left to the caller.
YxaMatrixSlicer::~YxaMatrixSlicer() { _DropOwnedPlane(); }

// A plane given through SetPlane is not owned, so this neither deletes it nor clears the pointer
// to it.
void YxaMatrixSlicer::_DropOwnedPlane() {
    if (_planeOwned) {
        delete _plane;
        _plane = NULL;
        _planeOwned = false;
    }
}

// Only the target and _kind change here. The axis records still describe the first container of
// the earlier target, so SetAxes has to be called again before the next cut.
void YxaMatrixSlicer::SetTarget(ElementContainerMatrix* ecm) {
    _ecm = ecm;
    _eca = NULL;
    _kind = ecm ? 0 : -1;
}

void YxaMatrixSlicer::SetTarget(ElementContainerArray* eca) {
    _eca = eca;
    _ecm = NULL;
    _kind = eca ? 1 : -1;
}

// Slice writes these names into the plane, so they must be set before it runs. GetPlaneAsDetectMap
// replaces them with its own keys.
void YxaMatrixSlicer::SetPlaneKeys(std::string xkey, std::string ykey) {
    _planeXKey = xkey;
    _planeYKey = ykey;
}

// Names the position and intensity columns of the container that GetLine returns.
void YxaMatrixSlicer::SetLineKeys(std::string xkey, std::string ykey) {
    _lineXKey = xkey;
    _lineYKey = ykey;
}

// Returns the first container of the first array, which stands for the whole target when axes are
// resolved. NULL means that there is no target or that this first place is empty; later arrays are
// not searched.
ElementContainer* YxaMatrixSlicer::_Reference() const {
    if (_kind == 1) return (_eca != NULL && _eca->PutSize() > 0) ? _eca->PutPointer(0) : NULL;
    if (_kind == 0 || _kind == 2) {
        if (_ecm == NULL || _ecm->PutSize() == 0 || _ecm->PutPointer(0) == NULL) return NULL;
        ElementContainerArray* a = _ecm->PutPointer(0);
        return a->PutSize() > 0 ? a->PutPointer(0) : NULL;
    }
    return NULL;
}

// Two layouts are accepted: three data vectors, or one data vector with the other two coordinates
// taken from the array level and the container level, one from each. _isValid is cleared first, so
// a failed call also withdraws the axes set before it.
Bool YxaMatrixSlicer::SetAxes(std::string keyX, std::string keyY, std::string keyZ) {
    _isValid = false;
    _axisRecords.assign(3, std::make_pair(-1, -1));
    if (_kind < 0) return false;
    ElementContainer* ref = _Reference();
    if (ref == NULL) {
        std::cerr << kTag << "SetAxes > There is no container in the target." << std::endl;
        return false;
    }
    HeaderBase* ah = (_kind == 1) ? _eca->PutHeaderPointer() : _ecm->PutPointer(0)->PutHeaderPointer();
    HeaderBase* ch = ref->PutHeaderPointer();
    const std::string keys[3] = {keyX, keyY, keyZ};
    const char* const names[3] = {"KeyX(", "KeyY(", "KeyZ("};
    bool unsupported = false;
    for (int a = 0; a < 3; ++a) {
        const std::string& k = keys[a];
        _axisKeys[a] = k;
        if (k.empty()) continue;
        // The lookup order settles a name that occurs in several places: a data vector wins over
        // the array header, and that over the container header.
        const Int8 pos = ref->PutIndexNumber(k);
        if (pos >= 0) {
            _axisRecords[a] = std::make_pair(0, 0);
            // The position found in the first container is used for the other containers too, so
            // they must hold their vectors in the same order.
            _vecPos[a] = static_cast<Int4>(pos);
        } else if (ah->CheckKey(k) == 1) {
            _axisRecords[a] = std::make_pair(1, static_cast<Int4>(ah->PutKeyLocation(k)));
        } else if (ch->CheckKey(k) == 1) {
            _axisRecords[a] = std::make_pair(2, static_cast<Int4>(ch->PutKeyLocation(k)));
        } else {
            // An unknown key is handled like an empty one from here on: the record stays at -1 and
            // the axis may fall back to an index.
            _axisKeys[a].clear();
            std::cout << kTag << "SetAxes > " << names[a] << k << ") is not exist. Use index No" << std::endl;
            continue;
        }
        const Int4 type = _axisRecords[a].second;
        // _LevelValue can turn only these four types into a number, so other header types fail
        // here instead of giving a made-up coordinate later.
        if (_axisRecords[a].first != 0 && type != 1 && type != 2 && type != 4 && type != 5) unsupported = true;
    }

    int vectors = 0, vecAxis = -1;
    for (int a = 0; a < 3; ++a)
        if (_axisRecords[a].first == 0) {
            ++vectors;
            vecAxis = a;
        }
    // Two data vectors or none fit neither layout. An unresolved axis is not counted as a vector,
    // so it cannot pass as part of the three-vector layout.
    if (unsupported || (vectors != 3 && vectors != 1)) {
        std::cerr << kTag << "SetAxes > Failed." << std::endl;
        return false;
    }
    if (vectors == 3) {
        _isValid = true;
        return true;
    }

    // A and B are the two axes that are not the data vector, in rising order. A vector on Y
    // (vecAxis 1), for example, leaves A = 0 and B = 2.
    const int A = vecAxis == 0 ? 1 : 0;
    const int B = vecAxis == 2 ? 1 : 2;
    std::pair<Int4, Int4>& ra = _axisRecords[A];
    std::pair<Int4, Int4>& rb = _axisRecords[B];
    const bool aIndex = ra.first < 0, bIndex = rb.first < 0;
    if (aIndex && bIndex) {
        // With two free axes the levels are assigned only when the vector is on Z: X becomes the
        // array index and Y the container index.
        if (vecAxis != 2) return false;
        ra = std::make_pair(1, -1);
        rb = std::make_pair(2, -1);
    } else if (aIndex) {
        // The free axis takes the level that the other one does not use, since 3 - 1 = 2 and 3 - 2
        // = 1. Type -1 makes _LevelValue return the index.
        ra = std::make_pair(3 - rb.first, -1);
    } else if (bIndex) {
        rb = std::make_pair(3 - ra.first, -1);
    } else if (ra.first == rb.first) {
        // Two header keys of the same level are refused, because the two axes must come from
        // different levels.
        return false;
    }
    _isValid = true;
    // A later call still treats 2 as a matrix, in _Reference as in the cut.
    if (_kind == 0) _kind = 2;
    return true;
}

// Fills bins with positions on whole multiples of step, so that ranges with different limits but
// the same step share one set of positions. The limits may come in either order.
Bool YxaMatrixSlicer::_MakeBin(std::vector<Double>& bins, std::vector<Double> range, Double step) {
    bins.clear();
    // The negated test refuses a NaN step along with zero and negative ones. range must hold at
    // least two values, which callers ensure.
    if (!(step > 0.0) || !std::isfinite(step) || !std::isfinite(range[0]) || !std::isfinite(range[1])) return false;
    const Double lo = std::min(range[0], range[1]), hi = std::max(range[0], range[1]);
    // Checked before any position is built, so a tiny step cannot ask for a huge vector. A range
    // of 0 to 10 with step 0.1 needs 100 + 2 against the limit. The first term also bounds the
    // index of the starting multiple.
    if (std::fabs(lo) / step > kMaxBins || (hi - lo) / step + 2.0 > kMaxBins) return false;
    // The multiple of step at or below lo, and as many steps as reach hi,
    // both with the bin-edge tolerance: a range that is a whole number of
    // steps gets that many whatever the rounding of its limits.
    const Double first = FloorBinIndex(lo, step);
    bins = StepPositions(first * step, step, std::max(0.0, CeilBinIndex(hi, step) - first));
    return true;
}

// Gives the coordinate of a header or index axis. The caller passes the header and index of the
// level recorded for that axis; mixing the levels would look the key up in the wrong header.
Double YxaMatrixSlicer::_LevelValue(Int4 axis, HeaderBase* header, Int4 index) const {
    const Int4 type = _axisRecords[axis].second;
    if (type < 0) return static_cast<Double>(index);
    const std::string& k = _axisKeys[axis];
    // A later array or container may lack a key that the first one has; its coordinate is then
    // 0.0.
    if (header->CheckKey(k) != 1) return 0.0;
    if (type == 1 || type == 2) return header->PutDouble(k);
    if (type == 4) {
        // A pair is read as the two limits of a range and gives its middle, so {3, 4} becomes 3.5.
        // A single entry is used as it is, and an empty vector gives 0.0.
        const std::vector<Int4> v = header->PutInt4Vector(k);
        if (v.size() < 2) return v.empty() ? 0.0 : static_cast<Double>(v[0]);
        return static_cast<Double>(v[0] + v[1]) / 2.0;
    }
    if (type == 5) {
        const std::vector<Double> v = header->PutDoubleVector(k);
        if (v.size() < 2) return v.empty() ? 0.0 : v[0];
        return (v[0] + v[1]) / 2.0;
    }
    return -1.0;
}

// ---- plane cut ----

void YxaMatrixSlicer::_SlicePlaneFromArray(ElementContainerArray* eca, Int4 index, Grid& grid) {
    HeaderBase* ah = eca->PutHeaderPointer();
    // Array-level coordinates are the same for the whole array, so they are worked out once,
    // before the threads start.
    Double level1[3] = {0.0, 0.0, 0.0};
    for (int a = 0; a < 3; ++a)
        if (_axisRecords[a].first == 1) level1[a] = _LevelValue(a, ah, index);
    const Int4 n = static_cast<Int4>(eca->PutSize());
    const Int8 nV = grid.nV;

#pragma omp parallel num_threads(kTeam)
    {
        // The thread number is a valid index because the team has at most kTeam members and Slice
        // makes kTeam sets. With the static schedule below, a container goes to the same thread in
        // runs of equal team size, so the sums build up in the same order.
        CutBins& bins = grid.bins[omp_get_thread_num()];
        // Declared inside the parallel region so that a thread has its own buffers and can reuse
        // their memory from one container to the next.
        std::vector<Double> centres[3];
#pragma omp for schedule(static)
        for (Int4 j = 0; j < n; ++j) {
            ElementContainer* ec = eca->PutPointer(j);
            if (ec == NULL) continue;
            HeaderBase* ch = ec->PutHeaderPointer();
            if (IsMasked(ch)) continue;
            const std::string& yk = ec->PutYKey();
            const std::string& ek = ec->PutEKey();
            // Without both intensity and error there is nothing to add, so the container is passed
            // over without a message.
            if (ec->CheckKey(yk) != 1 || ec->CheckKey(ek) != 1) continue;
            const std::vector<Double>& I = *ec->PutP(yk);
            const std::vector<Double>& E = *ec->PutP(ek);
            const size_t nI = I.size();
            // Per axis: a list of coordinates (vector axes) or one value.
            const Double* list[3] = {NULL, NULL, NULL};
            Double single[3];
            bool ok = true;
            for (int a = 0; a < 3 && ok; ++a) {
                const Int4 src = _axisRecords[a].first;
                if (src == 0) {
                    const std::vector<Double>* v = (*ec)(static_cast<UInt4>(_vecPos[a]));
                    if (v == NULL) {
                        ok = false;
                    } else if (v->size() == nI + 1) {
                        // One value more than the intensities means bin edges, which are turned
                        // into centres: edges 0, 1, 3 give 0.5 and 2. The list then points into
                        // this thread's buffer, which stays valid until the next container.
                        centres[a].resize(nI);
                        for (size_t k = 0; k < nI; ++k) centres[a][k] = ((*v)[k] + (*v)[k + 1]) / 2.0;
                        list[a] = centres[a].data();
                    } else if (v->size() == nI) {
                        // With equal sizes the values are points already and are read in place,
                        // without a copy.
                        list[a] = v->data();
                    } else {
                        // A vector of another length cannot be matched to the intensities, so the
                        // whole container is left out.
                        ok = false;
                    }
                } else if (src == 1) {
                    single[a] = level1[a];
                } else {
                    // j is the container's place in its array, which becomes the coordinate when
                    // the axis is an index.
                    single[a] = _LevelValue(a, ch, j);
                }
            }
            if (!ok) continue;
            // Stops at the shorter of the two vectors, so that E is not read past its end.
            const size_t nk = std::min(nI, E.size());
            for (size_t k = 0; k < nk; ++k) {
                // A negative error or the mask value marks a point that must not enter the sums.
                if (E[k] < 0.0 || I[k] == YXA_MASKVALUE) continue;
                const Double x = list[0] ? list[0][k] : single[0];
                const Double y = list[1] ? list[1][k] : single[1];
                const Double z = list[2] ? list[2][k] : single[2];
                Int8 iu, iv;
                // The cell number runs fastest along v, and Slice reads the cells back with the
                // same formula, so the two must change together.
                if (grid.Locate(x, y, z, iu, iv)) bins.Add(static_cast<size_t>(iu * nV + iv), I[k], E[k]);
            }
        }
    }
}

// Arrays are taken one after another; the threads share the containers inside one array. An array
// target is handled as array 0.
void YxaMatrixSlicer::_SlicePlaneFromMatrix(Grid& grid) {
    if (_kind == 1) {
        _SlicePlaneFromArray(_eca, 0, grid);
        return;
    }
    for (UInt4 i = 0; i < _ecm->PutSize(); ++i) {
        ElementContainerArray* eca = _ecm->PutPointer(i);
        // The flag on an array header leaves out all its containers, whatever their own headers
        // say.
        if (eca == NULL || IsMasked(eca->PutHeaderPointer())) continue;
        _SlicePlaneFromArray(eca, static_cast<Int4>(i), grid);
    }
}

Bool YxaMatrixSlicer::Slice(ElementContainerArray* eca, std::vector<Double> org, std::vector<Double> ux,
                            std::vector<Double> uy, std::vector<Double> xrange, std::vector<Double> yrange,
                            Double thickness) {
    // Done before any check, so a failed Slice also discards the plane kept from an earlier one.
    // This loses nothing of a plane given through SetPlane.
    _DropOwnedPlane();
    if (!_isValid) {
        if (_kind < 0)
            std::cerr << kTag << "Slice > There is no data to slice." << std::endl;
        else
            std::cerr << kTag << "Slice > Keys have not set yet." << std::endl;
        return false;
    }
    if (eca == NULL) {
        std::cerr << kTag << "Slice > There is no array to fill." << std::endl;
        return false;
    }
    const std::vector<Double>* three[3] = {&org, &ux, &uy};
    const char* const threeNames[3] = {"org", "ux", "uy"};
    for (int i = 0; i < 3; ++i) {
        if (three[i]->size() != 3 || !AllFinite(*three[i])) {
            std::cerr << kTag << "Slice > " << threeNames[i] << " is invalid." << std::endl;
            return false;
        }
    }
    std::vector<Double> uCentres, vCentres;
    // The third value of a range is the bin width. The size is tested first, because _MakeBin
    // reads the first two entries without checking.
    if (xrange.size() != 3 || !_MakeBin(uCentres, xrange, xrange[2])) {
        std::cerr << kTag << "Slice > xrange is invalid." << std::endl;
        return false;
    }
    if (yrange.size() != 3 || !_MakeBin(vCentres, yrange, yrange[2])) {
        std::cerr << kTag << "Slice > yrange is invalid." << std::endl;
        return false;
    }
    const Double xbin = xrange[2], ybin = yrange[2];
    const Int8 nU = static_cast<Int8>(uCentres.size()), nV = static_cast<Int8>(vCentres.size());
    // Either axis can be within the limit while the product is not. Multiplying as Doubles keeps
    // the test itself from overflowing.
    if (static_cast<Double>(nU) * static_cast<Double>(nV) > kMaxBins) {
        std::cerr << kTag << "Slice > xrange is invalid." << std::endl;
        return false;
    }

    Grid g;
    // The normal is left unnormalised; Locate divides by norm or nn where a true distance or a
    // projection is needed.
    g.n[0] = ux[1] * uy[2] - ux[2] * uy[1];
    g.n[1] = ux[2] * uy[0] - ux[0] * uy[2];
    g.n[2] = ux[0] * uy[1] - ux[1] * uy[0];
    g.d = -(g.n[0] * org[0] + g.n[1] * org[1] + g.n[2] * org[2]);
    g.half = thickness / 2.0;
    g.nn = g.n[0] * g.n[0] + g.n[1] * g.n[1] + g.n[2] * g.n[2];
    g.norm = std::sqrt(g.nn);
    const Double lu = std::sqrt(ux[0] * ux[0] + ux[1] * ux[1] + ux[2] * ux[2]);
    const Double lv = std::sqrt(uy[0] * uy[0] + uy[1] * uy[1] + uy[2] * uy[2]);
    Double dot = 0.0;
    for (int i = 0; i < 3; ++i) {
        g.org[i] = org[i];
        // A zero-length direction becomes a zero vector rather than a division by zero; the check
        // on nn then refuses it.
        g.u[i] = lu > 0.0 ? ux[i] / lu : 0.0;
        g.v[i] = lv > 0.0 ? uy[i] / lv : 0.0;
        dot += g.u[i] * g.v[i];
    }
    // Stored before the check below, so it is also updated when the directions turn out to be
    // unusable.
    _geometry = {g.n[0], g.n[1], g.n[2], g.d, g.half};
    // Parallel or zero directions span no plane. The threshold is far below the spacing of Doubles
    // near 1, so the last test holds only when the dot product of the unit vectors has rounded to
    // 1 or more in size.
    if (!(g.nn > 0.0) || !std::isfinite(g.nn) || 1.0 - std::fabs(dot) < 2.2250738585072014e-305) {
        std::cerr << kTag << "GetPlane > 3 points are on a same line." << std::endl;
        return false;
    }
    g.xbin = xbin;
    g.ybin = ybin;
    g.nU = nU;
    g.nV = nV;
    // The positions are bin centres, so the first edge lies half a width below the first centre:
    // centre 0 with width 1 starts at -0.5.
    const Double startU = uCentres[0] - xbin / 2.0;
    const Double startV = vCentres[0] - ybin / 2.0;

    HeaderBase head;
    // This is the first Double vector in a new header, and GetLine fetches it by position 0 to
    // learn where the rows lie. Another Double vector must not be put before it.
    head.Add(_planeXKey, uCentres);
    eca->InputHeader(head);

    // The sets must exist before the loops start, as the threads index them without a check.
    g.bins.assign(kTeam, CutBins(static_cast<size_t>(nU * nV)));
    _SlicePlaneFromMatrix(g);
    // Merged in thread order after the loops have ended, so the order of the additions does not
    // depend on which thread finishes first.
    for (int th = 1; th < kTeam; ++th) {
        g.bins[0].Merge(g.bins[th]);
        // Frees a thread's cells as soon as they are merged, before the rows are built.
        g.bins[th] = CutBins();
    }

    // One more edge than centres, which is how GetLine recognises a histogram row.
    std::vector<Double> vEdges(nV + 1);
    vEdges[0] = startV;
    for (Int8 k = 1; k <= nV; ++k) vEdges[k] = vEdges[k - 1] + ybin;
    Double lo = startU;
    for (Int8 j = 0; j < nU; ++j) {
        ElementContainer* row = new ElementContainer();
        row->AddToHeader(YXA_KEY_HEAD_XRANGE, std::vector<Double>{lo, lo + xbin});
        // The same position stands in the row header and, at the row's index, in the array
        // header's vector.
        row->AddToHeader(_planeXKey, uCentres[j]);
        lo += xbin;
        std::vector<Double> I(nV), E(nV);
        // GetLine skips a cell with a negative error, so a cell left with an error of -1.0 adds
        // nothing to a line.
        for (Int8 k = 0; k < nV; ++k)
            g.bins[0].Value(static_cast<size_t>(j * nV + k), _isAverage, 0.0, -1.0, I[k], E[k]);
        const std::string binKey = _planeYKey + "_bin";
        row->Add(_planeYKey, vCentres, "None");
        row->Add(binKey, vEdges, "None");
        row->Add("Intensity", I, "None");
        row->Add("Error", E, "None");
        row->SetKeys(binKey, "Intensity", "Error");
        // The row is handed over as a pointer and is not deleted here.
        eca->AddPointer(row);
    }
    // GetLine works on this copy, so the caller may change or delete eca afterwards.
    _plane = new ElementContainerArray(*eca);
    _planeOwned = true;
    return true;
}

// Exactly three values are required here, so a range must already carry its bin width as the third
// entry.
Bool YxaMatrixSlicer::Slice(ElementContainerArray* eca, PyObject* org, PyObject* ux, PyObject* uy,
                            PyObject* xrange, PyObject* yrange, Double thickness) {
    CppToPython conv;
    PyObject* lists[5] = {org, ux, uy, xrange, yrange};
    const char* const names[5] = {"org", "ux", "uy", "xrange", "yrange"};
    std::vector<Double> v[5];
    for (int i = 0; i < 5; ++i) {
        v[i] = conv.ListToDoubleVector(lists[i]);
        if (v[i].size() != 3) {
            std::cerr << kTag << "Slice > " << names[i] << " is invalid." << std::endl;
            return false;
        }
    }
    return Slice(eca, v[0], v[1], v[2], v[3], v[4], thickness);
}

// Takes three points instead of an origin and two directions. The directions are the differences
// from org: org (1, 0, 0) and x (3, 0, 0) give ux = (2, 0, 0).
Bool YxaMatrixSlicer::GetPlane(ElementContainerArray* eca, std::vector<Double> org, std::vector<Double> x,
                               std::vector<Double> y, Double xbin, Double ybin, std::vector<Double> xrange,
                               std::vector<Double> yrange, Double thickness) {
    std::vector<Double> ux, uy;
    // With a wrong size the directions stay empty, and the size check in Slice reports the
    // failure.
    if (org.size() == 3 && x.size() == 3 && y.size() == 3) {
        for (int i = 0; i < 3; ++i) {
            ux.push_back(x[i] - org[i]);
            uy.push_back(y[i] - org[i]);
        }
    }
    // Appending the width gives the three-entry form that Slice expects. A range that does not
    // hold exactly two values ends up with a wrong size and is refused there.
    xrange.push_back(xbin);
    yrange.push_back(ybin);
    return Slice(eca, org, ux, uy, xrange, yrange, thickness);
}

Bool YxaMatrixSlicer::GetPlane(ElementContainerArray* eca, PyObject* org, PyObject* x, PyObject* y, Double xbin,
                               Double ybin, PyObject* xrange, PyObject* yrange, Double thickness) {
    CppToPython conv;
    PyObject* lists[5] = {org, x, y, xrange, yrange};
    const char* const names[5] = {"org", "x", "y", "xrange", "yrange"};
    std::vector<Double> v[5];
    bool failed = false;
    // The loop goes on after a failure, so that one call names every argument that could not be
    // converted.
    for (int i = 0; i < 5; ++i) {
        v[i] = conv.ListToDoubleVector(lists[i]);
        if (v[i].empty()) {
            std::cerr << kTag << "GetPlane > " << names[i] << " cannot be converted." << std::endl;
            failed = true;
        }
    }
    if (failed) return false;
    return GetPlane(eca, v[0], v[1], v[2], xbin, ybin, v[3], v[4], thickness);
}

ElementContainerArray* YxaMatrixSlicer::GetPlane(std::vector<Double> org, std::vector<Double> x,
                                                 std::vector<Double> y, Double xbin, Double ybin,
                                                 std::vector<Double> xrange, std::vector<Double> yrange,
                                                 Double thickness) {
    // The caller receives the only pointer to this array and has to delete it. It is returned on
    // failure as well, without rows, so a non-null result does not mean success.
    ElementContainerArray* eca = new ElementContainerArray();
    if (!GetPlane(eca, org, x, y, xbin, ybin, xrange, yrange, thickness))
        std::cerr << kTag << "GetPlane > Failed." << std::endl;
    return eca;
}

// ---- detector maps ----

Bool YxaMatrixSlicer::GetPlaneAsDetectMap(ElementContainerArray* ret_eca, std::string keyX, std::string keyY,
                                          std::string keyZ, std::vector<Double> zrange, Bool withBankGap) {
    // Cleared at once, so after an early failure SetAxes has to be called again before another
    // cut.
    _isValid = false;
    if (_kind == 1 || _kind < 0 || ret_eca == NULL) {
        std::cerr << kTag << "GetPlaneAsDetectMap > A detector map needs a matrix and an output array." << std::endl;
        return false;
    }
    ElementContainer* ref = _Reference();
    if (ref == NULL) {
        std::cerr << kTag << "GetPlaneAsDetectMap > There is no container in the target." << std::endl;
        return false;
    }
    if (ref->CheckKey(keyZ) != 1) {
        std::cerr << kTag << "GetPlaneAsDetectMap > No keyZ in data (" << keyZ << ")" << std::endl;
        return false;
    }
    // Without a usable range, the first and last values of keyZ in the first container are taken.
    if (zrange.size() < 2) {
        const std::vector<Double> zv = ref->Put(keyZ);
        zrange.clear();
        if (!zv.empty()) zrange = {zv.front(), zv.back()};
        if (zrange.size() < 2) {
            std::cerr << kTag << "GetPlaneAsDetectMap > No keyZ in data (" << keyZ << ")" << std::endl;
            return false;
        }
    }
    if (!SetAxes(keyX, keyY, keyZ)) return false;
    // A map needs one row per array-level value and one cell per container-level value, so X must
    // come from the arrays and Y from the containers. Three data vectors, which SetAxes accepts,
    // are refused here.
    if (_axisRecords[0].first != 1 || _axisRecords[1].first != 2) {
        _isValid = false;
        return false;
    }

    std::vector<Double> xs, ys;
    for (UInt4 i = 0; i < _ecm->PutSize(); ++i) {
        ElementContainerArray* eca = _ecm->PutPointer(i);
        if (eca == NULL) continue;
        xs.push_back(_LevelValue(0, eca->PutHeaderPointer(), static_cast<Int4>(i)));
        for (UInt4 j = 0; j < eca->PutSize(); ++j) {
            ElementContainer* ec = eca->PutPointer(j);
            if (ec != NULL) ys.push_back(_LevelValue(1, ec->PutHeaderPointer(), static_cast<Int4>(j)));
        }
    }
    // Sorting brings equal values together, which std::unique needs to remove them all, and puts
    // the smallest first for the origin and the bin width.
    std::sort(xs.begin(), xs.end());
    xs.erase(std::unique(xs.begin(), xs.end()), xs.end());
    std::sort(ys.begin(), ys.end());
    ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
    // The bin widths come from the first two values of each axis.
    if (xs.size() < 2 || ys.size() < 2) {
        std::cerr << kTag << "GetPlaneAsDetectMap > Fewer than two detector or pixel values." << std::endl;
        _isValid = false;
        return false;
    }

    // The slab is centred in the Z range and as thick as the range: limits 10 and 20 give centre
    // 15 and thickness 10, so points 5 either side are kept. The absolute value allows reversed
    // limits.
    const Double z0 = zrange[0], z1 = zrange[1];
    const Double zc = (z0 + z1) / 2.0, thick = std::fabs(z1 - z0);
    _planeXKey = keyX.empty() ? "index" : keyX;
    _planeYKey = keyY.empty() ? "index" : keyY;
    ElementContainerArray* tmp = new ElementContainerArray();
    // The three corners share one Z, so the plane is perpendicular to the Z axis, with u along X
    // and v along Y. The origin at the smallest X and Y puts bin 0 on those values.
    const Bool ok = GetPlane(tmp, {xs.front(), ys.front(), zc}, {xs.back(), ys.front(), zc},
                             {xs.front(), ys.back(), zc}, xs[1] - xs[0], ys[1] - ys[0], {xs.front(), xs.back()},
                             {ys.front(), ys.back()}, thick);
    Bool result = ok;
    if (ok) {
        // Bank slots are matched by array index, so the bank layout is used only when both axes
        // are plain indices and the matrix header lists banks.
        if (withBankGap && _planeXKey == "index" && _planeYKey == "index" &&
            _ecm->PutHeaderPointer()->CheckKey("BANKIDLIST") == 1)
            result = _BankLayout(ret_eca, tmp);
        else
            _PlainLayout(ret_eca, tmp, xs, ys);
    }
    // Both layouts copy the rows they need out of tmp, and Slice has kept its own copy, so tmp can
    // go here on success and on failure.
    delete tmp;
    return result;
}

Bool YxaMatrixSlicer::GetPlaneAsDetectMap(ElementContainerArray* ret_eca, std::string keyX, std::string keyY,
                                          std::string keyZ, PyObject* zrange, Bool withBankGap) {
    CppToPython conv;
    std::vector<Double> z = conv.ListToDoubleVector(zrange);
    if (z.empty()) {
        std::cerr << kTag << "GetPlaneAsDetectMap > zrange cannot be converted." << std::endl;
        return false;
    }
    return GetPlaneAsDetectMap(ret_eca, keyX, keyY, keyZ, z, withBankGap);
}

void YxaMatrixSlicer::_PlainLayout(ElementContainerArray* ret_eca, ElementContainerArray* plane,
                                   const std::vector<Double>& xs, const std::vector<Double>& ys) {
    // Copies the plane unchanged and builds _ConvMat, which leads from a map cell back to the
    // array and container that gave it.
    ret_eca->InputHeader(plane->PutHeader());
    for (UInt4 r = 0; r < plane->PutSize(); ++r) ret_eca->Add(*plane->PutPointer(r));
    const size_t rows = ret_eca->PutSize();
    size_t cols = 0;
    if (rows > 0 && ret_eca->PutPointer(0) != NULL) {
        ElementContainer* f = ret_eca->PutPointer(0);
        if (f->CheckKey(f->PutYKey()) == 1) cols = f->PutSize(f->PutYKey());
    }
    // Cells that no container claims keep the pair (-1, -1).
    _ConvMat.assign(rows, std::vector<std::pair<Int4, Int4> >(cols, std::make_pair(-1, -1)));
    for (UInt4 i = 0; i < _ecm->PutSize(); ++i) {
        ElementContainerArray* eca = _ecm->PutPointer(i);
        if (eca == NULL) continue;
        const Double x = _LevelValue(0, eca->PutHeaderPointer(), static_cast<Int4>(i));
        // The place among the sorted distinct values serves as the cell number. With X values 5, 6
        // and 7, an array at 6 gets row 1.
        const Int8 N = IndexOf(xs, x);
        for (UInt4 j = 0; j < eca->PutSize(); ++j) {
            ElementContainer* ec = eca->PutPointer(j);
            if (ec == NULL) continue;
            const Double y = _LevelValue(1, ec->PutHeaderPointer(), static_cast<Int4>(j));
            const Int8 O = IndexOf(ys, y);
            if (N < 0 || O < 0) continue;
            // There can be more distinct values than bins, so the number is checked before it is
            // used as an index.
            if (static_cast<size_t>(N) >= rows) {
                std::cerr << kTag << "GetPlaneAsDetectMap > indX Over _ConvMat.size() ("
                          << _st.UInt4ToString(static_cast<UInt4>(N)) << "/"
                          << _st.UInt4ToString(static_cast<UInt4>(rows)) << std::endl;
            } else if (static_cast<size_t>(O) >= cols) {
                std::cerr << kTag << "GetPlaneAsDetectMap > indY Over _ConvMat[0].size() ("
                          << _st.UInt4ToString(static_cast<UInt4>(O)) << "/"
                          << _st.UInt4ToString(static_cast<UInt4>(cols)) << std::endl;
            } else {
                // When several containers share a cell, the last one visited stays in the table.
                _ConvMat[N][O] = std::make_pair(static_cast<Int4>(i), static_cast<Int4>(j));
            }
        }
    }
}

Bool YxaMatrixSlicer::_BankLayout(ElementContainerArray* ret_eca, ElementContainerArray* plane) {
    // Reorders the rows by bank and slot rather than by array index, with a masked row for an
    // unclaimed slot and another between banks.
    ret_eca->InputHeader(plane->PutHeader());
    HeaderBase* mh = _ecm->PutHeaderPointer();
    const std::vector<Int4> ids = mh->PutInt4Vector("BANKIDLIST");
    const std::vector<Int4> sizes = mh->CheckKey("BANKSIZELIST") == 1 ? mh->PutInt4Vector("BANKSIZELIST")
                                                                      : std::vector<Int4>();
    // A missing size list counts as empty, so it fails here unless the list of banks is empty too.
    // The loops below index both lists with the same b.
    if (ids.size() != sizes.size()) {
        std::cerr << kTag << "GetPlaneAsDetectMap >> invalid Bank Id List in given data." << std::endl;
        return false;
    }
    _ConvMat.clear();
    // A copy of the first row has the right vectors and keys for a filler, and the mask flag makes
    // the cuts pass over it.
    ElementContainer dummy = *plane->PutPointer(0);
    dummy.AddToHeader(kMaskKey, static_cast<Int4>(1));
    const Int4 nPix = static_cast<Int4>(_ecm->PutPointer(0)->PutSize());

    // The last array of each (bank, slot) claims it.
    std::map<std::pair<Int4, Int4>, Int4> slotOwner;
    for (UInt4 i = 0; i < _ecm->PutSize(); ++i) {
        ElementContainerArray* eca = _ecm->PutPointer(i);
        if (eca == NULL) continue;
        HeaderBase* h = eca->PutHeaderPointer();
        if (h->CheckKey("BANKID") != 1 || h->CheckKey("INDEXINBANK") != 1) continue;
        slotOwner[std::make_pair(h->PutInt4("BANKID"), h->PutInt4("INDEXINBANK"))] = static_cast<Int4>(i);
    }

    // A copied row may already carry the range written by Slice, which has to be overwritten;
    // otherwise the key is added.
    auto setRange = [](ElementContainer& row, Double J) {
        const std::vector<Double> r{J - 0.5, J + 0.5};
        if (row.PutHeaderPointer()->CheckKey(YXA_KEY_HEAD_XRANGE) == 1)
            row.PutHeaderPointer()->OverWrite(YXA_KEY_HEAD_XRANGE, r);
        else
            row.AddToHeader(YXA_KEY_HEAD_XRANGE, r);
    };
    const std::vector<std::pair<Int4, Int4> > empty(nPix > 0 ? nPix : 0, std::make_pair(-1, -1));
    std::vector<Int4> separators;
    Int4 J = 0;
    for (size_t b = 0; b < ids.size(); ++b) {
        for (Int4 m = 0; m < sizes[b]; ++m) {
            std::map<std::pair<Int4, Int4>, Int4>::const_iterator it = slotOwner.find(std::make_pair(ids[b], m));
            const Int4 O = it == slotOwner.end() ? -1 : it->second;
            // A slot without an owner, or one whose array index lies beyond the plane, gets the
            // filler row.
            const bool placed = O >= 0 && static_cast<UInt4>(O) < plane->PutSize();
            ElementContainer row = placed ? *plane->PutPointer(static_cast<UInt4>(O)) : dummy;
            setRange(row, J);
            ret_eca->Add(row);
            if (placed) {
                std::vector<std::pair<Int4, Int4> > cells;
                // Cell p of a placed row is taken to be container p of array O.
                for (Int4 p = 0; p < nPix; ++p) cells.push_back(std::make_pair(O, p));
                _ConvMat.push_back(cells);
            } else {
                _ConvMat.push_back(empty);
            }
            ++J;
        }
        // A gap row goes between banks, not after the last. With two banks of two slots, J is 2 at
        // the gap, which gets the range 1.5 to 2.5 and the separators 1 and 2; J is not advanced,
        // so the next bank starts at 2.
        if (b + 1 < ids.size()) {
            ElementContainer gap = dummy;
            setRange(gap, J);
            ret_eca->Add(gap);
            separators.push_back(J - 1);
            separators.push_back(J);
            // The gap gets an entry too, which keeps _ConvMat in step with the rows added to
            // ret_eca.
            _ConvMat.push_back(empty);
        }
    }
    ret_eca->PutHeaderPointer()->Add("BANKSEPARATOR", separators);
    return true;
}

std::vector<Int4> YxaMatrixSlicer::PutDetectMapIndex(UInt4 xind, UInt4 yind) {
    // Bank layout rows can differ in length, so yind is checked against the chosen row as well as
    // the first. A cell without a source returns {-1, -1}, while an index out of range returns an
    // empty vector.
    if (xind < _ConvMat.size() && !_ConvMat.empty() && yind < _ConvMat[0].size() && yind < _ConvMat[xind].size()) {
        const std::pair<Int4, Int4>& c = _ConvMat[xind][yind];
        return std::vector<Int4>{c.first, c.second};
    }
    std::cerr << kTag << "PutDetectorMapIndex > Failed Convert from [x][y] to (i,j) : index over" << std::endl;
    return std::vector<Int4>();
}

// The plane is borrowed and not copied, so the caller must keep it alive while GetLine may be
// used, and delete it afterwards. Setting _isValid lets GetLine run without SetAxes.
void YxaMatrixSlicer::SetPlane(ElementContainerArray* plane) {
    _DropOwnedPlane();
    _plane = plane;
    _isValid = true;
}

// ---- lines ----

ElementContainer YxaMatrixSlicer::GetLine(std::vector<Double> start, std::vector<Double> end, Double bin,
                                          Double width) {
    // Failures return this container still empty.
    ElementContainer ret;
    if (!_isValid || _plane == NULL) {
        std::cerr << kTag << "GetLine > There is no valid plane." << std::endl;
        return ret;
    }
    if (start.size() < 2 || end.size() < 2 || !AllFinite(start) || !AllFinite(end)) {
        std::cerr << kTag << "GetLine > start or end is invalid." << std::endl;
        return ret;
    }
    const Double dx = end[0] - start[0], dy = end[1] - start[1];
    const Double L = std::sqrt(dx * dx + dy * dy);
    // A bin that is not positive would never reach the end of the line.
    if (!(bin > 0.0) || !std::isfinite(bin) || !(width > 0.0) || !std::isfinite(width) || !(L > 0.0) ||
        !std::isfinite(L) || L / bin > kMaxBins) {
        std::cerr << kTag << "GetLine > bin, width or length is invalid." << std::endl;
        return ret;
    }
    // Reads the row positions that Slice put first in the header. start and end are given in plane
    // coordinates: the row position first, the position within the row second.
    const std::vector<Double> rowPos = _plane->PutHeaderPointer()->PutDoubleVector(0u);
    HeaderBase head;
    head.Add("STARTPOINT", start);
    head.Add("ENDPOINT", end);
    ret.InputHeader(head);

    // Projecting onto this unit vector gives the distance along the line. From (0, 0) to (3, 4)
    // the length is 5 and the vector (0.6, 0.8), so a point at (2, 1) lies 2 * 0.6 + 1 * 0.8 = 2
    // along it.
    const Double ex = dx / L, ey = dy / L;
    const LineCut line(dx, dy, L, width, bin);
    CutBins bins(line.Positions().size());

    // Rows beyond the known positions cannot be placed and are left out.
    for (UInt4 m = 0; m < _plane->PutSize() && m < rowPos.size(); ++m) {
        ElementContainer* row = _plane->PutPointer(m);
        if (row == NULL || IsMasked(row->PutHeaderPointer())) continue;
        if (row->CheckKey(row->PutYKey()) != 1) continue;
        const std::vector<Double> E = row->PutE(), I = row->PutY(), X = row->PutX();
        const bool hist = X.size() == E.size() + 1;
        for (size_t k = 0; k < E.size() && k < I.size(); ++k) {
            // The same test as in the plane cut, so cells that carry no data stay out of the line
            // as well.
            if (E[k] < 0.0 || I[k] == YXA_MASKVALUE) continue;
            Double xv;
            if (hist)
                xv = (X[k] + X[k + 1]) / 2.0;
            else if (k < X.size())
                xv = X[k];
            else
                continue;
            const Double px = rowPos[m] - start[0], py = xv - start[1];
            size_t idx;
            // A cell is dropped when it is too far to the side of the line or has no position to
            // go to; idx is used only after Nearest has succeeded.
            if (line.Off(px, py) || !line.Nearest(px * ex + py * ey, idx)) continue;
            bins.Add(idx, I[k], E[k]);
        }
    }
    std::vector<Double> y, e;
    bins.Values(_isAverage, 0.0, 0.0, y, e);
    // A position whose sum reaches the mask value keeps its raw sums.
    for (size_t k = 0; k < y.size(); ++k) {
        // The negated comparison also holds when the sum is NaN.
        if (bins.Count(k) > 0 && !(bins.Sum(k) < YXA_MASKVALUE)) {
            y[k] = bins.Sum(k);
            e[k] = bins.SquaredErrorSum(k);
        }
    }
    ret.Add(_lineXKey, line.Positions(), "None");
    ret.Add(_lineYKey, y, "None");
    ret.Add("Error", e, "None");
    ret.SetKeys(_lineXKey, _lineYKey, "Error");
    return ret;
}

ElementContainer YxaMatrixSlicer::GetLine(PyObject* start, PyObject* end, Double bin, Double width) {
    CppToPython conv;
    std::vector<Double> s = conv.ListToDoubleVector(start);
    // Only an empty conversion is caught here; a list with a single value is refused by the vector
    // form.
    if (s.empty()) {
        std::cerr << kTag << "GetLine > start cannot be converted." << std::endl;
        return ElementContainer();
    }
    std::vector<Double> e = conv.ListToDoubleVector(end);
    if (e.empty()) {
        std::cerr << kTag << "GetPlane > end cannot be converted." << std::endl;
        return ElementContainer();
    }
    return GetLine(s, e, bin, width);
}

// ---- axis ranges ----

std::vector<Double> YxaMatrixSlicer::PutAllAxesRanges(std::string keyX, std::string keyY, std::string keyZ) {
    if (!_isValid) {
        if (_kind < 0)
            std::cerr << kTag << "PutAllAxesRanges > There is no data to slice." << std::endl;
        else
            std::cerr << kTag << "PutAllAxesRanges > Keys have not set yet." << std::endl;
        return std::vector<Double>();
    }
    // Giving any key resolves the axes anew, with the current keys filling the blanks. The new
    // choice stays in force for later cuts, and a failure leaves no valid axes.
    if (!keyX.empty() || !keyY.empty() || !keyZ.empty()) {
        if (keyX.empty()) keyX = _axisKeys[0];
        if (keyY.empty()) keyY = _axisKeys[1];
        if (keyZ.empty()) keyZ = _axisKeys[2];
        if (!SetAxes(keyX, keyY, keyZ)) {
            std::cerr << kTag << "PutAllAxesRanges > Keys are invalid." << std::endl;
            return std::vector<Double>();
        }
    }
    ElementContainer* ref = _Reference();
    if (ref == NULL) {
        std::cerr << kTag << "PutAllAxesRanges > There is no data to slice." << std::endl;
        return std::vector<Double>();
    }
    // An array target stands as the one array of a matrix.
    std::vector<ElementContainerArray*> arrays;
    if (_kind == 1)
        arrays.push_back(_eca);
    else
        for (UInt4 i = 0; i < _ecm->PutSize(); ++i) arrays.push_back(_ecm->PutPointer(i));

    // Starting from infinities with reversed signs, an axis that receives no value keeps its low
    // limit above its high one, which the final check detects.
    const Double inf = std::numeric_limits<Double>::infinity();
    Double lo[3] = {inf, inf, inf}, hi[3] = {-inf, -inf, -inf};
    for (int a = 0; a < 3; ++a) {
        if (_axisRecords[a].first != 0) continue;
        const std::vector<Double>* v = (*ref)(static_cast<UInt4>(_vecPos[a]));
        if (v == NULL) continue;
        for (Double d : *v) {
            // The stored value is the first argument on purpose: std::min and std::max then keep
            // it when d is NaN.
            lo[a] = std::min(lo[a], d);
            hi[a] = std::max(hi[a], d);
        }
    }

    for (size_t i = 0; i < arrays.size(); ++i) {
        ElementContainerArray* eca = arrays[i];
        if (eca == NULL) continue;
        Double level1[3] = {0.0, 0.0, 0.0};
        // The position i serves as the coordinate when the array level is an index; for an array
        // target it is 0.
        for (int a = 0; a < 3; ++a)
            if (_axisRecords[a].first == 1) level1[a] = _LevelValue(a, eca->PutHeaderPointer(), static_cast<Int4>(i));
        const Int4 n = static_cast<Int4>(eca->PutSize());
        Double tlo[kTeam][3], thi[kTeam][3];
        for (int th = 0; th < kTeam; ++th)
            for (int a = 0; a < 3; ++a) {
                tlo[th][a] = inf;
                thi[th][a] = -inf;
            }
#pragma omp parallel num_threads(kTeam)
        {
            const int th = omp_get_thread_num();
#pragma omp for schedule(static)
            for (Int4 j = 0; j < n; ++j) {
                ElementContainer* ec = eca->PutPointer(j);
                if (ec == NULL || IsMasked(ec->PutHeaderPointer())) continue;
                for (int a = 0; a < 3; ++a) {
                    const Int4 src = _axisRecords[a].first;
                    if (src == 0) {
                        const std::vector<Double>* v = (*ec)(static_cast<UInt4>(_vecPos[a]));
                        if (v == NULL) continue;
                        // Raw vector values are used, edges included. Edges 0, 1, 3 give the range
                        // 0 to 3, although the cut places the points at 0.5 and 2.
                        for (Double d : *v) {
                            tlo[th][a] = std::min(tlo[th][a], d);
                            thi[th][a] = std::max(thi[th][a], d);
                        }
                    } else {
                        const Double d = src == 1 ? level1[a] : _LevelValue(a, ec->PutHeaderPointer(), j);
                        tlo[th][a] = std::min(tlo[th][a], d);
                        thi[th][a] = std::max(thi[th][a], d);
                    }
                }
            }
        }
        // Runs after the parallel region has ended, so the limits of the threads are complete when
        // they are combined.
        for (int th = 0; th < kTeam; ++th)
            for (int a = 0; a < 3; ++a) {
                lo[a] = std::min(lo[a], tlo[th][a]);
                hi[a] = std::max(hi[a], thi[th][a]);
            }
    }
    for (int a = 0; a < 3; ++a) {
        // One axis without a value makes the whole result empty, so a caller gets either six
        // numbers or none.
        if (lo[a] > hi[a]) {
            std::cerr << kTag << "PutAllAxesRanges > There is no data to slice." << std::endl;
            return std::vector<Double>();
        }
    }
    return std::vector<Double>{lo[0], hi[0], lo[1], hi[1], lo[2], hi[2]};
}
