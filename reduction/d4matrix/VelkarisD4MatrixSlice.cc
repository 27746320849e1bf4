// Slice geometry, the cell walk, cuts, point access and dumps of the matrix.
#include "reduction/d4matrix/VelkarisD4Matrix.hh"
#include "reduction/d4matrix/VelkarisD4MatrixFileIO.hh"

#include "core/CppToPython.hh"
#include "core/StringTools.hh"
#include "facility/BinCount.hh"
#include "facility/YxaHeader.hh"
#include "reduction/environment/VelkarisHeader.hh"
#include "reduction/environment/VelkarisLogger.hh"

#include <cmath>
#include <cstdio>
#include <iostream>
#include <new>

namespace {

std::string U(UInt8 v) { return std::to_string(v); }

// Shared ceiling for the bins on one axis and for the bins of a whole result. It is a Double so
// that a quotient such as range / step can be compared before any cast, since converting a value
// too large for the integer type is undefined.
const Double kMaxBins = 2147483648.0;  // 2^31

// Plain rule: beyond 2F a coordinate keeps its value.
inline Double Fold(Double v, Double F) {
    // A negative F switches folding off for the axis; _WalkCells fills axes without an entry with
    // -1 for this reason.
    if (F < 0.0) return v;
    const Double a = std::fabs(v);
    // Zero folds about the origin with no upper limit, so -7 becomes 7. It needs its own branch
    // because the two tests below would match only v = 0.
    if (F == 0.0) return a;
    // Values between F and 2F on either side are reflected back at F. With F = 2, both 3 and -3
    // give 4 - 3 = 1, while 5 and -5 lie beyond 4 and come back unchanged, sign included.
    if (F <= a && a <= 2.0 * F) return 2.0 * F - a;
    if (-F < v && v < F) return a;
    return v;
}

// Diagonal folding of a cell centre: 1 swap, 2 mirror, 3 both (swap first).
inline void DiagonalFold(Double* p, Int4 type, UInt4 a, UInt4 b) {
    // Type 1 reflects across the line b = a and leaves p[a] <= p[b]: (3, 1) becomes (1, 3).
    if (type == 1 || type == 3) {
        if (p[b] < p[a]) std::swap(p[a], p[b]);
    }
    // Type 2 reflects across the line b = -a: (1, -3) becomes (3, -1). For type 3 the swap has
    // already run, so (1, -3) goes to (-3, 1) and then to (-1, 3). The mirror keeps the order p[a]
    // <= p[b] that the swap set up, which is why the swap can come first without being repeated.
    if (type == 2 || type == 3) {
        if (p[b] < -p[a]) {
            const Double pa = p[a];
            p[a] = -p[b];
            p[b] = -pa;
        }
    }
}

}  // namespace

// Layout of the list: entries 0-3 are the fold positions of the four matrix axes, entry 4 is the
// diagonal type and entries 5 and 6 are the two axes it acts on. Callers run this before
// _WalkCells, which casts the axis entries to indices without testing them again.
bool VelkarisD4Matrix::_CheckFoldings(const std::vector<Double>& f) {
    if (!(f.empty() || f.size() == 4 || f.size() == 7)) {
        VelkarisError(_messageTag + "Folding list must hold 0, 4 or 7 numbers (" + U(f.size()) + ")");
        return false;
    }
    // A NaN would fail every comparison in Fold and so pass as "no folding" without a word; it is
    // refused here instead.
    for (Double v : f)
        if (std::isnan(v)) {
            VelkarisError(_messageTag + "Folding list holds a value that is not a number.");
            return false;
        }
    if (f.size() == 7) {
        // The test is written as a negated range so that anything not provably inside 0 to 4 is
        // refused. A fraction is accepted and later cut off by the cast, so 2.7 selects axis 2.
        for (int i = 5; i < 7; ++i)
            if (!(f[i] >= 0.0 && f[i] < 4.0)) {
                VelkarisError(_messageTag + "Diagonal folding axes must lie in 0-3.");
                return false;
            }
    }
    return true;
}

// Turns the user's ranges and axis letters into what the walk needs. Two index orders are in play:
// ranges is indexed by matrix axis k, while order and nBins are indexed by role q (X, Y, Z, T),
// and order[q] gives the axis that plays role q. The four range vectors are changed in place, so a
// caller that needs the original request must pass copies.
bool VelkarisD4Matrix::_CalcRangeInfo(UInt4 dim, std::vector<Double>& a1range, std::vector<Double>& a2range,
                                      std::vector<Double>& a3range, std::vector<Double>& a4range,
                                      std::vector<std::string>& def_axes, std::vector<UInt4>& order,
                                      std::vector<std::vector<Double> >& ranges, std::vector<UInt4>& nBins) {
    std::vector<Double>* in[4] = {&a1range, &a2range, &a3range, &a4range};
    // A range without both limits fails here with no message, unlike the checks that follow.
    for (auto* r : in)
        if (r->size() < 2) return false;
    if (dim < 1 || dim > 4) {
        VelkarisError(_messageTag + "_CalcRangeInfo > dim is invalid.");
        return false;
    }
    if (range_list.size() != 4) {
        VelkarisError(_messageTag + "_CalcRangeInfo > The matrix has no grid.");
        return false;
    }
    for (UInt4 k = 0; k < 4; ++k) {
        std::vector<Double>& r = *in[k];
        // The step is tested only when the user gave one. The negated form also refuses NaN, zero
        // and negative steps, all of which would spoil the division into bins.
        if (!std::isfinite(r[0]) || !std::isfinite(r[1]) || (r.size() >= 3 && !(std::isfinite(r[2]) && r[2] > 0.0))) {
            VelkarisError(_messageTag + "_CalcRangeInfo > Invalid range, param=" + U(k));
            return false;
        }
        // The request is cut to the grid: with a grid from 0 to 10, a request of -5 to 4 becomes 0
        // to 4.
        if (r[0] < range_list[k][0]) r[0] = range_list[k][0];
        if (r[1] > range_list[k][1]) r[1] = range_list[k][1];
        // Appending the grid step supplies a default without a branch, because only element 2 is
        // read as the step later. {0, 4} on a grid step of 0.1 becomes {0, 4, 0.1}, whereas {0, 4,
        // 0.5} becomes {0, 4, 0.5, 0.1} and keeps 0.5.
        r.push_back(range_list[k][2]);
    }
    ranges.assign(4, std::vector<Double>());
    for (UInt4 k = 0; k < 4; ++k) ranges[k] = *in[k];

    const UInt4 kNone = 99;
    UInt4 role[4] = {kNone, kNone, kNone, kNone};  // X, Y, Z, T
    // "T" means an axis to integrate when fewer than four dimensions are kept, so it may occur
    // several times. For dim 1, {"X","T","T","T"} fills Y, Z and T in that order; for dim 2,
    // {"X","Y","T","T"} fills Z and then T. A "Z" below dim 3 is ignored and leaves a role open.
    for (UInt4 k = 0; k < 4 && k < def_axes.size(); ++k) {
        const std::string& t = def_axes[k];
        if (t == "X" || t == "x") {
            role[0] = k;
        } else if (t == "Y" || t == "y") {
            role[1] = k;
        } else if (t == "T" || t == "t") {
            if (dim == 1) {
                if (role[1] == kNone) role[1] = k;
                else if (role[2] == kNone) role[2] = k;
                else role[3] = k;
            } else if (dim == 2) {
                if (role[2] == kNone) role[2] = k;
                else role[3] = k;
            } else {
                role[3] = k;
            }
        } else if ((t == "Z" || t == "z") && dim >= 3) {
            role[2] = k;
        }
    }
    const char* names[4] = {"X", "Y", "Z", "T"};
    // Each axis takes at most one role, so four filled roles prove that order is a permutation of
    // 0-3. A repeated letter, an unknown letter or a short list leaves a gap and is refused here.
    for (UInt4 q = 0; q < 4; ++q) {
        if (role[q] == kNone) {
            VelkarisError(_messageTag + "_CalcRangeInfo > No axis takes the role " + names[q] + ".");
            return false;
        }
    }
    order.assign(role, role + 4);

    std::vector<Double> bins[4];
    for (UInt4 q = 0; q < 4; ++q) {
        std::vector<Double>& r = ranges[order[q]];
        // Tested before the edges are worked out and before the bin count is cast to UInt4.
        if ((r[1] - r[0]) / r[2] >= kMaxBins) {
            VelkarisError(_messageTag + "_CalcRangeInfo > Too many bins, param=" + U(order[q]));
            return false;
        }
        bins[q] = CalcSliceRangeAsBinCenterZero(r[0], r[1], r[2]);
    }
    // For a binned role, the limits are replaced by the adjusted edges, so that edge j is at start
    // + step * j and agrees with the bin count in bins[q][2]. The step itself stays as it was.
    auto take = [&](UInt4 q) {
        ranges[order[q]][0] = bins[q][0];
        ranges[order[q]][1] = bins[q][1];
    };
    // For an integrated role, the step becomes the full width of the clamped range, which makes
    // every accepted cell fall into bin 0. The limits are not moved to bin edges.
    auto integrate = [&](UInt4 q) {
        std::vector<Double>& r = ranges[order[q]];
        r[2] = r[1] - r[0];
    };
    take(0);
    if (dim == 1) {
        integrate(1);
        integrate(2);
        integrate(3);
    } else if (dim == 2) {
        take(1);
        integrate(2);
        integrate(3);
    } else if (dim == 3) {
        take(1);
        take(2);
        integrate(3);
    } else {
        take(1);
        take(2);
        take(3);
    }
    // Integrated roles keep a count of 1, so callers can use the same index formula for any dim.
    nBins.assign(4, 1);
    nBins[0] = static_cast<UInt4>(bins[0][2]);
    if (dim >= 2) nBins[1] = static_cast<UInt4>(bins[1][2]);
    if (dim >= 3) nBins[2] = static_cast<UInt4>(bins[2][2]);
    if (dim == 4) nBins[3] = static_cast<UInt4>(bins[3][2]);

    if (_isDebugMode) {
        const char* lbl[4] = {"xrange=", "yrange=", "zrange=", "trange="};
        std::cout << std::string(35, '-') << std::endl;
        for (UInt4 q = 0; q < 4; ++q) {
            const auto& r = ranges[order[q]];
            std::cout << lbl[q] << r[0] << "," << r[1] << "," << r[2] << std::endl;
        }
        std::cout << std::string(35, '-') << std::endl;
        for (UInt4 k = 0; k < 4; ++k)
            std::cout << "range_list[" << k << "]=" << range_list[k][0] << "," << range_list[k][1] << ","
                      << range_list[k][2] << std::endl;
    }
    return true;
}

// Visits each cell whose folded centre lies inside ranges and hands fn its bin numbers, its folded
// centre and its intensity, squared error and count. Bins and centres are ordered by matrix axis,
// so fn must map them through order itself. Several cells can land in one bin, and whether to sum,
// list or overwrite them is up to fn. The result is false if any wanted cell could not be read,
// although fn has still been called for the others.
template <class Fn>
bool VelkarisD4Matrix::_WalkCells(const std::vector<std::vector<Double> >& ranges,
                                  const std::vector<Double>& foldings, bool withDiagonal, Fn fn) {
    const UInt4 n0 = NumBin[0], n1 = NumBin[1], n2 = NumBin[2], n3 = NumBin[3];
    Double F[4] = {-1.0, -1.0, -1.0, -1.0};
    for (UInt4 k = 0; k < 4 && k < foldings.size(); ++k) F[k] = foldings[k];
    Int4 dType = 0;
    UInt4 dA = 0, dB = 0;
    if (withDiagonal && foldings.size() == 7) {
        const Double t = foldings[4];
        // Only the exact values 1, 2 and 3 select a diagonal fold; any other number in the list,
        // 1.5 for example, means none.
        dType = (t == 1.0 || t == 2.0 || t == 3.0) ? static_cast<Int4>(t) : 0;
        dA = static_cast<UInt4>(foldings[5]);
        dB = static_cast<UInt4>(foldings[6]);
    }
    Double start[4], end[4], width[4];
    for (UInt4 k = 0; k < 4; ++k) {
        start[k] = ranges[k][0];
        end[k] = ranges[k][1];
        width[k] = ranges[k][2];
    }
    bool allRead = true;
    // Row buffers are indexed by i2 itself and allocated once. Entries of cells that were not
    // accepted hold stale values, so they may be read only for indices listed in pass.
    std::vector<UInt4> bin1(n2), bin2(n2), bin0(n2), bin3(n2);
    std::vector<Double> cen(4 * static_cast<size_t>(n2));
    std::vector<UInt4> pass;
    std::vector<float> line;
    pass.reserve(n2);
    for (UInt4 i3 = 0; i3 < n3; ++i3) {
        // The centre of cell i is min + step * (i + 0.5). Axis 3 depends on the outer loop alone,
        // so a rejected layer is skipped before any of its rows is examined or read.
        Double t = Fold(range_list[3][0] + range_list[3][2] * (i3 + 0.5), F[3]);
        // Ranges are half open: a centre on the lower limit counts, one on the upper limit does
        // not. The difference to start is therefore never negative and the cast to UInt4 rounds
        // down.
        if (t < start[3] || t >= end[3]) continue;
        const UInt4 b3 = static_cast<UInt4>((t - start[3]) / width[3]);
        UInt4 blk = 0;
        UInt8 base = 0;
        // Finds the block file that holds layer i3, namely the last one whose first layer is not
        // above i3. With first layers 0, 10 and 20, layer 12 is in block 1 and begins 2 layers
        // into that file.
        if (!_isVirtualMode) {
            while (blk + 1 < index_of_blocks.size() && !(i3 < index_of_blocks[blk + 1])) ++blk;
            base = static_cast<UInt8>(i3 - index_of_blocks[blk]) * size_of_Ax[3];
        }
        for (UInt4 i0 = 0; i0 < n0; ++i0) {
            for (UInt4 i1 = 0; i1 < n1; ++i1) {
                pass.clear();
                for (UInt4 i2 = 0; i2 < n2; ++i2) {
                    Double p[4] = {range_list[0][0] + range_list[0][2] * (i0 + 0.5),
                                   range_list[1][0] + range_list[1][2] * (i1 + 0.5),
                                   range_list[2][0] + range_list[2][2] * (i2 + 0.5), t};
                    // The diagonal fold works on the raw centres of axes 0-2 and has to come
                    // before the per-axis folds, because folding the signs away first would change
                    // which side of the diagonal a cell is on.
                    if (dType != 0) DiagonalFold(p, dType, dA, dB);
                    UInt4 b[3];
                    bool in = true;
                    for (UInt4 k = 0; k < 3; ++k) {
                        p[k] = Fold(p[k], F[k]);
                        if (p[k] < start[k] || p[k] >= end[k]) {
                            in = false;
                            break;
                        }
                        // The quotient can round up to the bin count for a centre just under the
                        // upper limit, so the callbacks check the bin numbers before using them as
                        // indices.
                        b[k] = static_cast<UInt4>((p[k] - start[k]) / width[k]);
                    }
                    if (!in) continue;
                    bin0[i2] = b[0];
                    bin1[i2] = b[1];
                    bin2[i2] = b[2];
                    bin3[i2] = b3;
                    for (UInt4 k = 0; k < 4; ++k) cen[4 * i2 + k] = p[k];
                    // Accepted cells need not be neighbours: with a fold at 0 and a range of 1 to
                    // 2, centres -1.5 and 1.5 both pass while those between them do not.
                    pass.push_back(i2);
                }
                if (pass.empty()) continue;
                const UInt4 first = pass.front(), last = pass.back();
                if (_isVirtualMode) {
                    // In virtual mode size_of_Ax counts array elements, whereas for files it
                    // counts bytes. The single stored value is passed as intensity, error and
                    // count alike.
                    const std::vector<Float>& arr = *(*_virtualData)[i3];
                    const UInt8 rowBase = static_cast<UInt8>(size_of_Ax[0]) * i0 + static_cast<UInt8>(size_of_Ax[1]) * i1;
                    for (UInt4 i2 : pass) {
                        const float v = arr[rowBase + static_cast<UInt8>(size_of_Ax[2]) * i2];
                        const UInt4 bb[4] = {bin0[i2], bin1[i2], bin2[i2], bin3[i2]};
                        fn(bb, &cen[4 * i2], v, v, v);
                    }
                    continue;
                }
                // Cells along axis 2 lie next to each other at 12 bytes apiece, so one read from
                // the first to the last accepted cell serves the row. Cells in the gaps are read
                // too but never passed on.
                const UInt8 off = base + static_cast<UInt8>(size_of_Ax[0]) * i0 +
                                  static_cast<UInt8>(size_of_Ax[1]) * i1 + static_cast<UInt8>(first) * 12;
                const size_t cells = static_cast<size_t>(last - first) + 1;
                line.resize(cells * 3);
                // Dividing by 12 counts complete cells only; a cell cut off by a short read is
                // treated as not read.
                const size_t got = d4mat_io::ReadAt(fileno(fs_list[blk]), line.data(), cells * 12, off) / 12;
                for (UInt4 i2 : pass) {
                    const size_t j = i2 - first;
                    // A failed cell is reported and skipped rather than ending the walk, so the
                    // message can appear once for each missing cell.
                    if (j >= got) {
                        VelkarisError(_messageTag + "SliceMat failed to read data");
                        allRead = false;
                        continue;
                    }
                    const UInt4 bb[4] = {bin0[i2], bin1[i2], bin2[i2], bin3[i2]};
                    fn(bb, &cen[4 * i2], line[3 * j], line[3 * j + 1], line[3 * j + 2]);
                }
            }
        }
    }
    return allRead;
}

// Common core of the 1-, 2- and 3-dimensional cuts. It checks the request, sums the cells into
// flat X-Y-Z arrays through _WalkCells, turns the sums into means and then stores them: dim 1 and
// 2 in the _sliced members, dim 3 in _ecm. The vectors are taken by value because _CalcRangeInfo
// rewrites them. _ecm is used only for dim 3 and must not be null there.
bool VelkarisD4Matrix::_SliceMat(ElementContainerMatrix* _ecm, UInt4 dim, std::vector<Double> a1range,
                                 std::vector<Double> a2range, std::vector<Double> a3range,
                                 std::vector<Double> a4range, std::vector<std::string> def_axes,
                                 std::vector<Double> foldings, std::vector<std::string> key_axes) {
    if (!_RequireGrid("SliceMat")) return false;
    if (!_isVirtualMode && !_isMatOpened && _OpenFiles() != 0) return false;
    if (!_CheckFoldings(foldings)) return false;
    std::vector<UInt4> order, nBins;
    std::vector<std::vector<Double> > ranges;
    if (!_CalcRangeInfo(dim, a1range, a2range, a3range, a4range, def_axes, order, ranges, nBins)) return false;
    // Kept for PutSlicedECA and Slice2d, which look up axis units by role after the cut.
    _sliceAxisOrder = order;
    if (foldings.empty()) foldings.assign(4, -1.0);
    if (dim == 3 && key_axes.size() < 3) {
        VelkarisError(_messageTag + "Slice > key_axes is invalid.");
        return false;
    }
    // T has no factor here because it is integrated to one bin for every dim up to 3.
    const UInt8 nX = nBins[0], nY = nBins[1], nZ = nBins[2];
    const UInt8 total = nX * nY * nZ;
    if (static_cast<Double>(total) >= kMaxBins) {
        VelkarisError(_messageTag + "Slice > Too many bins in the cut.");
        return false;
    }
    // Intensities, squared errors and counts are summed separately and divided only at the end, so
    // each bin becomes a count-weighted mean rather than a mean of means.
    std::vector<float> sI, sE, sC;
    try {
        sI.assign(total, 0.0f);
        sE.assign(total, 0.0f);
        sC.assign(total, 0.0f);
    } catch (const std::bad_alloc&) {
        VelkarisError(_messageTag + "Slice > Cannot allocate the cut.");
        return false;
    }
    const bool isVirtual = _isVirtualMode;
    const UInt4 o0 = order[0], o1 = order[1], o2 = order[2];
    const bool ok = _WalkCells(ranges, foldings, true, [&](const UInt4* b, const Double*, float I, float E, float C) {
        const UInt8 x = b[o0], y = b[o1], z = b[o2];
        // Drops a cell whose bin number was rounded up to the bin count; without this it would be
        // added to the neighbouring row or written past the end.
        if (x >= nX || y >= nY || z >= nZ) return;
        // Z runs fastest, then Y, then X. With nY = 3 and nZ = 4, bin (1, 2, 3) is at (1 * 3 + 2)
        // * 4 + 3 = 23.
        const UInt8 at = (x * nY + y) * nZ + z;
        if (isVirtual) {
            sI[at] += I;
            sE[at] += E;
            sC[at] += C;
        } else if (C != 0.0f) {
            sI[at] += I;
            sE[at] += E;
            sC[at] += C;
        }
    });
    // Leaves before anything is stored, so a read error does not replace the results of an earlier
    // cut.
    if (!ok) return false;

    const bool is3 = (dim == 3);
    std::vector<Double> vI(total), vE(total);
    for (UInt8 i = 0; i < total; ++i) {
        // Two cells of (10, 10, 2) and (20, 15, 3) sum to (30, 25, 5) and give the intensity 30 /
        // 5 = 6 and the error sqrt(25) / 5 = 1. In virtual mode the three sums are equal, so a bin
        // with a finite sum other than zero has intensity 1.
        if (sC[i] != 0.0f) {
            vI[i] = static_cast<Double>(sI[i] / sC[i]);
            vE[i] = static_cast<Double>(std::sqrt(sE[i]) / sC[i]);
        } else {
            // Bins without counts are marked differently by dim: a 3-D cut stores 0 with error -1,
            // the others store the mask value with error 0. OutputText3D relies on the negative
            // error to recognise empty bins.
            vI[i] = is3 ? 0.0 : VELKARISMASKVALUE64;
            vE[i] = is3 ? -1.0 : 0.0;
        }
    }
    // Yields n + 1 edges for n bins, computed from the start each time so that rounding does not
    // build up.
    auto bounds = [&](UInt4 q, UInt8 n) {
        const std::vector<Double>& r = ranges[order[q]];
        std::vector<Double> v(n + 1);
        for (UInt8 j = 0; j <= n; ++j) v[j] = r[0] + r[2] * j;
        return v;
    };
    if (dim == 2) {
        _slicedIntensities.clear();
        _slicedErrors.clear();
        _slicedXArray = bounds(0, nX);
        _slicedYArray = bounds(1, nY);
        for (UInt8 x = 0; x < nX; ++x) {
            std::vector<Double> ri(nY), re(nY);
            for (UInt8 y = 0; y < nY; ++y) {
                ri[y] = vI[(x * nY + y) * nZ];
                re[y] = vE[(x * nY + y) * nZ];
            }
            _slicedIntensities.push_back(ri);
            _slicedErrors.push_back(re);
        }
    } else if (dim == 1) {
        // A 1-D cut is stored as a single row. _slicedXArray gets nY + 1 = 2 zeros, which
        // PutSlicedECA reads as one X bin, and the edges along X go into _slicedYArray.
        _slicedIntensities.clear();
        _slicedErrors.clear();
        _slicedXArray.assign(nY + 1, 0.0);
        _slicedYArray = bounds(0, nX);
        std::vector<Double> ri(nX), re(nX);
        for (UInt8 x = 0; x < nX; ++x) {
            ri[x] = vI[x * nY * nZ];
            re[x] = vE[x * nY * nZ];
        }
        _slicedIntensities.push_back(ri);
        _slicedErrors.push_back(re);
    } else if (dim == 3) {
        // The X and Y edges go into the headers of the arrays and containers, and Z is a histogram
        // axis with nZ + 1 edges. The three key_axes columns hold bin centres instead, one per
        // intensity, with X and Y constant within a container. The _sliced members are left
        // untouched.
        const std::vector<Double> bx = bounds(0, nX), by = bounds(1, nY), bz = bounds(2, nZ);
        _ecm->Allocate(static_cast<UInt4>(nX));
        for (UInt8 x = 0; x < nX; ++x) {
            ElementContainerArray* eca = new ElementContainerArray();
            eca->AddToHeader("XRANGE", std::vector<Double>{bx[x], bx[x + 1]});
            eca->Allocate(static_cast<UInt4>(nY));
            const Double cx = (bx[x] + bx[x + 1]) / 2.0;
            for (UInt8 y = 0; y < nY; ++y) {
                ElementContainer* ec = new ElementContainer();
                ec->PutHeaderPointer()->Add("YRANGE", std::vector<Double>{by[y], by[y + 1]});
                std::vector<Double> ri(nZ), re(nZ), zc(nZ);
                for (UInt8 z = 0; z < nZ; ++z) {
                    ri[z] = vI[(x * nY + y) * nZ + z];
                    re[z] = vE[(x * nY + y) * nZ + z];
                    zc[z] = (bz[z] + bz[z + 1]) / 2.0;
                }
                ec->Add("Z", bz, "None");
                ec->Add("Intensity", ri, "None");
                ec->Add("Error", re, "None");
                ec->SetKeys("Z", "Intensity", "Error");
                const Double cy = (by[y] + by[y + 1]) / 2.0;
                ec->Add(key_axes[0], std::vector<Double>(nZ, cx), "None");
                ec->Add(key_axes[1], std::vector<Double>(nZ, cy), "None");
                ec->Add(key_axes[2], zc, "None");
                eca->Set(static_cast<UInt4>(y), ec);
            }
            _ecm->Set(static_cast<UInt4>(x), eca);
        }
        _ecm->AddToHeader("SLICE3DKEYS", key_axes);
    }
    return true;
}

// The outcome is reported only through _isStatusOK; the results are fetched with PutSliceResults
// or PutSlicedECA. The null target is never used for a 2-D cut.
void VelkarisD4Matrix::SliceMat(std::vector<Double> a1range, std::vector<Double> a2range,
                                std::vector<Double> a3range, std::vector<Double> a4range,
                                std::vector<std::string> def_axes, std::vector<Double> foldings) {
    _isStatusOK = _SliceMat(NULL, 2, a1range, a2range, a3range, a4range, def_axes, foldings, {});
}

void VelkarisD4Matrix::SliceMat1d(std::vector<Double> a1range, std::vector<Double> a2range,
                                  std::vector<Double> a3range, std::vector<Double> a4range,
                                  std::vector<std::string> def_axes, std::vector<Double> foldings) {
    _isStatusOK = _SliceMat(NULL, 1, a1range, a2range, a3range, a4range, def_axes, foldings, {});
}

void VelkarisD4Matrix::SliceVirtualMat(std::vector<Double> a1range, std::vector<Double> a2range,
                                       std::vector<Double> a3range, std::vector<Double> a4range,
                                       std::vector<std::string> def_axes, std::vector<Double> foldings) {
    // Cleared first so that the early return below counts as a failure and not as the success of
    // an earlier cut.
    _isStatusOK = false;
    if (_virtualData == NULL || !_isVirtualMode) return;
    _isStatusOK = _SliceMat(NULL, 2, a1range, a2range, a3range, a4range, def_axes, foldings, {});
}

// Requires at least three key_axes, checked in _SliceMat; they name the X, Y and Z centre columns
// in that order.
Int4 VelkarisD4Matrix::SliceMat3D(ElementContainerMatrix* _ecm, std::vector<Double> a1range,
                                  std::vector<Double> a2range, std::vector<Double> a3range,
                                  std::vector<Double> a4range, std::vector<std::string> def_axes,
                                  std::vector<Double> foldings, std::vector<std::string> key_axes) {
    if (_ecm == NULL) {
        VelkarisError(_messageTag + "SliceMat3D > No matrix to write the cut into.");
        _isStatusOK = false;
        return -1;
    }
    _isStatusOK = _SliceMat(_ecm, 3, a1range, a2range, a3range, a4range, def_axes, foldings, key_axes);
    return _isStatusOK ? 0 : -1;
}

// Hands out one row of the last 1-D or 2-D cut, or one of its edge arrays. Failure is a vector
// holding the single value -1, so callers have to tell it from real data by its length or by
// checking their arguments.
std::vector<Double> VelkarisD4Matrix::PutSliceResults(UInt4 type, UInt4 Xindex) {
    const size_t n = _slicedIntensities.size();
    // Xindex picks a row only for types 0 and 1, where it must be below n. Types 2 and 3 also
    // accept Xindex = n, which lets index 0 through when no cut has been stored and n is 0.
    if (Xindex > n || (Xindex == n && type <= 1)) {
        VelkarisError(_messageTag + "Arguments is too large < " + U(n));
        return {-1.0};
    }
    switch (type) {
        case 0:
            return _slicedIntensities[Xindex];
        case 1:
            return _slicedErrors[Xindex];
        case 2:
            return _slicedXArray;
        case 3:
            return _slicedYArray;
        default:
            VelkarisError(_messageTag + "type is invalid.(0=Intensity, 1=Error, 2=X array, 3=Y array)");
            return {-1.0};
    }
}

// Builds one container per X bin from the stored cut: Y has one more entry than Intensity and
// Error because it holds edges. Without a stored cut the array comes back empty and without
// headers.
ElementContainerArray VelkarisD4Matrix::PutSlicedECA() {
    ElementContainerArray eca;
    if (_slicedIntensities.empty()) return eca;
    const std::string xunit = _sliceAxisOrder[0] < ax_units.size() ? ax_units[_sliceAxisOrder[0]] : "None";
    const std::string yunit = _sliceAxisOrder[1] < ax_units.size() ? ax_units[_sliceAxisOrder[1]] : "None";
    eca.AddToHeader("isHistogram", static_cast<Int4>(0));
    eca.AddToHeader("Xunit", xunit);
    for (size_t i = 0; i + 1 < _slicedXArray.size(); ++i) {
        ElementContainer ec;
        ec.PutHeaderPointer()->Add("XRANGE", std::vector<Double>{_slicedXArray[i], _slicedXArray[i + 1]});
        ec.PutHeaderPointer()->Add("Xunit", xunit);
        ec.Add("Y", _slicedYArray, yunit);
        ec.Add("Intensity", PutSliceResults(0, static_cast<UInt4>(i)), "arb. unit");
        ec.Add("Error", PutSliceResults(1, static_cast<UInt4>(i)), "arb. unit");
        ec.SetKeys("Y", "Intensity", "Error");
        eca.Add(ec);
    }
    return eca;
}

// Runs the cut through SliceMat and, if a target is given, copies the result into it. With a null
// target the cut stays in the _sliced members only.
bool VelkarisD4Matrix::Slice2d(ElementContainerArray* _eca, PyObject* a1range, PyObject* a2range,
                               PyObject* a3range, PyObject* a4range, PyObject* def_axes, PyObject* foldings) {
    CppToPython conv;
    SliceMat(conv.ListToDoubleVector(a1range), conv.ListToDoubleVector(a2range), conv.ListToDoubleVector(a3range),
             conv.ListToDoubleVector(a4range), conv.ListToStringVector(def_axes), conv.ListToDoubleVector(foldings));
    if (_eca != NULL && _isStatusOK) {
        ElementContainerArray made = PutSlicedECA();
        const std::string xunit = _sliceAxisOrder[0] < ax_units.size() ? ax_units[_sliceAxisOrder[0]] : "None";
        // The array headers are set again because only the containers are taken over from made.
        _eca->AddToHeader("isHistogram", static_cast<Int4>(0));
        _eca->AddToHeader("Xunit", xunit);
        _eca->Allocate(made.PutSize());
        // Each container is copied onto the heap, since made is destroyed at the end of this
        // block.
        for (UInt4 i = 0; i < made.PutSize(); ++i) _eca->Set(i, new ElementContainer(made.Put(i)));
    }
    return _isStatusOK;
}

// Failure shows only as an empty array plus the logged message; _isStatusOK holds the outcome as
// well.
ElementContainerArray VelkarisD4Matrix::Slice2d(PyObject* a1range, PyObject* a2range, PyObject* a3range,
                                                PyObject* a4range, PyObject* def_axes, PyObject* foldings) {
    ElementContainerArray eca;
    if (!Slice2d(&eca, a1range, a2range, a3range, a4range, def_axes, foldings))
        VelkarisError(_messageTag + "Slice2d >> Failed. return empty ElementContainerArray.");
    return eca;
}

// Unlike Slice2d, a null target is an error here, because a 3-D cut has no other place for its
// result.
bool VelkarisD4Matrix::Slice3d(ElementContainerMatrix* _ecm, PyObject* a1range, PyObject* a2range,
                               PyObject* a3range, PyObject* a4range, PyObject* def_axes, PyObject* foldings,
                               PyObject* key_axes) {
    CppToPython conv;
    return SliceMat3D(_ecm, conv.ListToDoubleVector(a1range), conv.ListToDoubleVector(a2range),
                      conv.ListToDoubleVector(a3range), conv.ListToDoubleVector(a4range),
                      conv.ListToStringVector(def_axes), conv.ListToDoubleVector(foldings),
                      conv.ListToStringVector(key_axes)) == 0;
}

ElementContainerMatrix VelkarisD4Matrix::Slice3d(PyObject* a1range, PyObject* a2range, PyObject* a3range,
                                                 PyObject* a4range, PyObject* def_axes, PyObject* foldings,
                                                 PyObject* key_axes) {
    ElementContainerMatrix ecm;
    if (!Slice3d(&ecm, a1range, a2range, a3range, a4range, def_axes, foldings, key_axes))
        VelkarisError(_messageTag + "Slice3d >> Failed. return empty ElementContainerMatrix.");
    return ecm;
}

// Runs a 2-D cut without a target, for callers that fetch the result afterwards from the stored
// arrays.
bool VelkarisD4Matrix::SliceMat(PyObject* a1range, PyObject* a2range, PyObject* a3range, PyObject* a4range,
                                PyObject* def_axes, PyObject* foldings) {
    return Slice2d(static_cast<ElementContainerArray*>(NULL), a1range, a2range, a3range, a4range, def_axes,
                   foldings);
}

bool VelkarisD4Matrix::SliceMat3D(ElementContainerMatrix* _ecm, PyObject* a1range, PyObject* a2range,
                                  PyObject* a3range, PyObject* a4range, PyObject* def_axes, PyObject* foldings,
                                  PyObject* key_axes) {
    return Slice3d(_ecm, a1range, a2range, a3range, a4range, def_axes, foldings, key_axes);
}

// ---- point access ---------------------------------------------------------------

std::vector<Double> VelkarisD4Matrix::PickUpInten(Double a1, Double a2, Double a3, Double a4) {
    // The return value separates two cases: an empty vector means the files could not be opened or
    // read, while {0, 0} means the point has no cell or its cell has no counts. A point outside
    // the grid is therefore not told apart from an empty cell.
    if (!_EnsureOpened("PickUpInten")) return {};
    UInt4 b = 0;
    UInt8 off = 0;
    if (_CalcIndex(a1, a2, a3, a4, &b, &off) != 0) return {0.0, 0.0};
    float c[3];
    if (d4mat_io::ReadAt(fileno(fs_list[b]), c, 12, off) != 12) {
        VelkarisError(_messageTag + "Fail to read data from file.");
        return {};
    }
    if (_isDebugMode) {
        std::cout << _messageTag << "target file=" << name_of_blocks[b] << std::endl;
        std::cout << _messageTag << "ind = " << off << std::endl;
        std::cout << _messageTag << "Intensity = " << c[0] << std::endl;
        std::cout << _messageTag << "Error = " << c[1] << std::endl;
        std::cout << _messageTag << "Counts = " << c[2] << std::endl;
    }
    // The cell holds sums, so the mean and its error are derived as in _SliceMat: (30, 25, 5)
    // gives 6 and 1.
    if (c[2] != 0.0f) return {static_cast<Double>(c[0] / c[2]), static_cast<Double>(std::sqrt(c[1]) / c[2])};
    return {0.0, 0.0};
}

// Stores the three numbers as they are, narrowed to float. They are sums and a squared error, not
// the values PickUpInten returns: to read back 6 with error 1 at 5 counts, pass 30, 25 and 5.
void VelkarisD4Matrix::ReplaceInten(Double a1, Double a2, Double a3, Double a4, Double Inten, Double Error,
                                    Double Counts) {
    if (!_EnsureOpened("ReplaceInten")) return;
    UInt4 b = 0;
    UInt8 off = 0;
    if (_CalcIndex(a1, a2, a3, a4, &b, &off) != 0) {
        VelkarisError(_messageTag + "This argument is out of range ");
        return;
    }
    const float c[3] = {static_cast<float>(Inten), static_cast<float>(Error), static_cast<float>(Counts)};
    // The lock is taken on the first block file even when the cell is in another one, so that
    // writers to different blocks still exclude each other. The guard releases it on return.
    d4mat_io::ExclusiveLock lock(fs_list[0]);
    if (!d4mat_io::WriteAt(fileno(fs_list[b]), c, 12, off)) VelkarisError(_messageTag + "Failed to replace data");
}

// ---- dumps ------------------------------------------------------------------------

Int4 VelkarisD4Matrix::OutputText3D(std::vector<Double> a1range, std::vector<Double> a2range,
                                    std::vector<Double> a3range, std::vector<Double> a4range,
                                    std::vector<std::string> def_axes, std::vector<Double> foldings,
                                    std::string filename, bool isIgnoreMaskVal, std::string maskValStr) {
    // Makes a 3-D cut into a local matrix and prints one line per bin. Returns 0 on success, -1 if
    // the cut or the writing fails, -2 if the ranges are refused and -3 if the file cannot be
    // opened. The file is opened only after the cut has succeeded, so a refused request does not
    // truncate an existing one.
    ElementContainerMatrix ecm;
    _isStatusOK = _SliceMat(&ecm, 3, a1range, a2range, a3range, a4range, def_axes, foldings, {"XX", "YY", "ZZ"});
    if (!_isStatusOK) return -1;
    std::vector<UInt4> order, nBins;
    std::vector<std::vector<Double> > ranges;
    // _SliceMat worked on copies, so the same request yields the same bins here, and the indices
    // below match the containers in ecm.
    if (!_CalcRangeInfo(3, a1range, a2range, a3range, a4range, def_axes, order, ranges, nBins)) return -2;
    std::vector<Double> cen[3];
    for (UInt4 q = 0; q < 3; ++q) {
        const auto& r = ranges[order[q]];
        for (UInt4 j = 0; j < nBins[q]; ++j) cen[q].push_back(r[0] + r[2] * (j + 0.5));
    }
    Double maskVal = VELKARISMASKVALUE64;
    // Any text containing "MASK" selects the standard mask value; other text is converted to a
    // number. When empty bins are to be left out, the text is not looked at.
    if (!isIgnoreMaskVal && maskValStr.find("MASK") == std::string::npos) {
        StringTools st;
        maskVal = st.StringToDouble(maskValStr);
    }
    FILE* fp = std::fopen(filename.c_str(), "w");
    if (fp == NULL) {
        VelkarisError(_messageTag + "OutputText3D : Failed to open " + filename);
        return -3;
    }
    const char* hdr[3] = {"# XRANGE=%f, %f, %f, %f\n", "# YRANGE=%f, %f, %f, %f\n", "# ZRANGE=%f, %f, %f, %f\n"};
    bool ok = true;
    for (UInt4 q = 0; q < 3; ++q) {
        const auto& r = ranges[order[q]];
        // The header gives the first centre, last centre, step and bin count: edges 0 to 1 in
        // steps of 0.25 print 0.125, 0.875, 0.25 and 4.
        const Double first = r[0] + r[2] * 0.5;
        const Double last = r[0] + r[2] * (static_cast<Double>(nBins[q]) - 0.5);
        ok = ok && std::fprintf(fp, hdr[q], first, last, r[2], static_cast<Double>(nBins[q])) > 0;
    }
    for (UInt4 x = 0; ok && x < nBins[0]; ++x) {
        ElementContainerArray* eca = ecm.PutPointer(x);
        for (UInt4 y = 0; ok && y < nBins[1]; ++y) {
            ElementContainer* ec = eca->PutPointer(y);
            const std::vector<Double> I = ec->PutY();
            const std::vector<Double> E = ec->PutE();
            for (UInt4 z = 0; ok && z < nBins[2]; ++z) {
                Double iv = I[z], ev = E[z];
                // A negative error is the mark _SliceMat puts on a bin without counts. Such a bin
                // is left out or printed with the mask value and error 0, so the -1 never reaches
                // the file.
                if (ev < 0.0) {
                    if (isIgnoreMaskVal) continue;
                    iv = maskVal;
                    ev = 0.0;
                }
                ok = std::fprintf(fp, "%f, %f, %f, %g, %g\n", cen[0][x], cen[1][y], cen[2][z], iv, ev) > 0;
            }
        }
    }
    // Buffered output may fail only when it is flushed, so the result of fclose counts as part of
    // the write.
    if (std::fclose(fp) != 0) ok = false;
    if (!ok) {
        VelkarisError(_messageTag + "OutputText3D : Failed to write " + filename);
        return -1;
    }
    return 0;
}

// Writes one record per accepted cell, not per bin: cells sharing a bin after folding or with a
// wider step give separate records with equal coordinates. Records follow the order of the walk,
// with matrix axis 3 outermost and axis 2 innermost, whatever roles the axes have. Cells without
// counts are written too.
Int4 VelkarisD4Matrix::DumpD4MatToFile(std::vector<Double> a1range, std::vector<Double> a2range,
                                       std::vector<Double> a3range, std::vector<Double> a4range,
                                       std::vector<std::string> def_axes, std::vector<Double> foldings,
                                       std::string filename, bool isText, bool isAve) {
    if (!_EnsureOpened("DumpD4MatToFile")) return -1;
    if (!_CheckFoldings(foldings)) return -1;
    std::vector<UInt4> order, nBins;
    std::vector<std::vector<Double> > ranges;
    if (!_CalcRangeInfo(4, a1range, a2range, a3range, a4range, def_axes, order, ranges, nBins)) return -1;
    if (foldings.empty()) foldings.assign(4, -1.0);
    std::vector<Double> cen[4];
    for (UInt4 q = 0; q < 4; ++q) {
        const auto& r = ranges[order[q]];
        for (UInt4 j = 0; j < nBins[q]; ++j) cen[q].push_back(r[0] + r[2] * (j + 0.5));
    }
    FILE* fp = std::fopen(filename.c_str(), isText ? "w" : "wb");
    if (fp == NULL) {
        VelkarisError(_messageTag + "DumpD4MatToFile : Failed to open " + filename);
        return -3;
    }
    bool ok = true;
    // Only the text form has header lines; the binary form consists of nothing but records of six
    // floats, 24 bytes each.
    if (isText) {
        const char* hdr[4] = {"# XRANGE=%f, %f, %f, %f\n", "# YRANGE=%f, %f, %f, %f\n",
                              "# ZRANGE=%f, %f, %f, %f\n", "# TRANGE=%f, %f, %f, %f\n"};
        for (UInt4 q = 0; q < 4; ++q) {
            const auto& r = ranges[order[q]];
            ok = ok && std::fprintf(fp, hdr[q], r[0] + r[2] * 0.5, r[0] + r[2] * (static_cast<Double>(nBins[q]) - 0.5),
                                    r[2], static_cast<Double>(nBins[q])) > 0;
        }
    }
    // Diagonal folding is switched off for dumps, so of a seven-entry list only the first four
    // entries take effect.
    const bool read = _WalkCells(ranges, foldings, false, [&](const UInt4* b, const Double*, float I, float E, float C) {
        // The walk cannot be stopped from here, so after a failed write the remaining cells are
        // visited but ignored.
        if (!ok) return;
        float c[4];
        for (UInt4 q = 0; q < 4; ++q) {
            const UInt4 j = b[order[q]];
            // Coordinates are the centres of the cell's bins in the order X, Y, Z, T. A bin number
            // past the end is caught before the lookup and the cell is then dropped.
            c[q] = static_cast<float>(j < cen[q].size() ? cen[q][j] : 0.0);
            if (j >= cen[q].size()) return;
        }
        float v, e;
        // A cell without counts is written with its raw intensity even when averages are asked
        // for, which avoids a division by zero.
        if (isAve && C != 0.0f) {
            v = I / C;
            e = std::sqrt(E) / C;
        } else {
            v = I;
            e = std::sqrt(E);
        }
        if (isText) {
            ok = std::fprintf(fp, "%f, %f, %f, %f, %g, %g\n", c[0], c[1], c[2], c[3], v, e) > 0;
        } else {
            const float rec[6] = {c[0], c[1], c[2], c[3], v, e};
            ok = std::fwrite(rec, sizeof(rec), 1, fp) == 1;
        }
    });
    if (std::fclose(fp) != 0) ok = false;
    if (!ok) {
        VelkarisError(_messageTag + "DumpD4MatToFile : Failed to write " + filename);
        return -1;
    }
    // After a read failure the file is still there with the cells that could be read, but the
    // result is -1.
    return read ? 0 : -1;
}

// Fills a dense four-dimensional grid: the first four result vectors get the bin centres of X, Y,
// Z and T, and the last two get values and errors at the same flat index. All six pointers are
// required. As in DumpD4MatToFile, diagonal folding is not applied.
Int4 VelkarisD4Matrix::DumpD4MatIntoVect(std::vector<Double> a1r, std::vector<Double> a2r, std::vector<Double> a3r,
                                         std::vector<Double> a4r, std::vector<std::string> def_axes,
                                         std::vector<Double> foldings, bool isAve, std::vector<Double>* ax1,
                                         std::vector<Double>* ax2, std::vector<Double>* ax3,
                                         std::vector<Double>* hws, std::vector<Double>* intensity,
                                         std::vector<Double>* error) {
    if (!ax1 || !ax2 || !ax3 || !hws || !intensity || !error) {
        VelkarisError(_messageTag + "DumpD4MatIntoVect > A result vector is missing.");
        return -1;
    }
    if (!_EnsureOpened("DumpD4MatIntoVect")) return -1;
    if (!_CheckFoldings(foldings)) return -1;
    std::vector<UInt4> order, nBins;
    std::vector<std::vector<Double> > ranges;
    if (!_CalcRangeInfo(4, a1r, a2r, a3r, a4r, def_axes, order, ranges, nBins)) return -1;
    if (foldings.empty()) foldings.assign(4, -1.0);
    const UInt8 total = static_cast<UInt8>(nBins[0]) * nBins[1] * nBins[2] * nBins[3];
    if (static_cast<Double>(total) >= kMaxBins) {
        VelkarisError(_messageTag + "DumpD4MatIntoVect > Too many bins.");
        return -1;
    }
    std::vector<Double>* axes[4] = {ax1, ax2, ax3, hws};
    for (UInt4 q = 0; q < 4; ++q) {
        const auto& r = ranges[order[q]];
        axes[q]->resize(nBins[q]);
        for (UInt4 j = 0; j < nBins[q]; ++j) (*axes[q])[j] = r[0] + r[2] * (j + 0.5);
    }
    // resize sets only newly added elements to zero, so bins that no cell reaches read 0 when the
    // vectors come in empty.
    intensity->resize(total);
    error->resize(total);
    const UInt8 nY = nBins[1], nZ = nBins[2], nT = nBins[3];
    const bool read = _WalkCells(ranges, foldings, false, [&](const UInt4* b, const Double*, float I, float E, float C) {
        const UInt8 x = b[order[0]], y = b[order[1]], z = b[order[2]], t = b[order[3]];
        // Y, Z and T have to be tested one by one, since a number too large would still give a
        // valid index in a neighbouring row. Once they are in range, the size test below catches
        // an X that is too large.
        if (y >= nY || z >= nZ || t >= nT) return;
        // T runs fastest and X slowest. With sizes 2, 3, 4 and 5, bin (1, 2, 3, 4) is at 4 + 5 *
        // (3 + 4 * (2 + 3 * 1)) = 119, the last of 120.
        const UInt8 idx = t + nT * (z + nZ * (y + nY * x));
        if (idx >= intensity->size()) {
            VelkarisError(_messageTag + "index_of_intensity is too large :" + U(idx));
            return;
        }
        // Values are assigned, not summed: if several cells fall into one bin, the last one
        // visited remains. Use steps no finer or coarser than the grid if each cell is to have its
        // own bin.
        float v, e;
        if (isAve && C != 0.0f) {
            v = I / C;
            e = std::sqrt(E) / C;
        } else {
            v = I;
            e = std::sqrt(E);
        }
        (*intensity)[idx] = v;
        (*error)[idx] = e;
    });
    return read ? 0 : -1;
}

// The Python forms reduce the return codes to true for 0 and false for the rest, so the reason for
// a failure is found only in the log.
bool VelkarisD4Matrix::OutputText3D(PyObject* a1range, PyObject* a2range, PyObject* a3range, PyObject* a4range,
                                    PyObject* def_axes, PyObject* foldings, std::string filename,
                                    bool isIgnoreMaskVal, std::string maskValStr) {
    CppToPython conv;
    return OutputText3D(conv.ListToDoubleVector(a1range), conv.ListToDoubleVector(a2range),
                        conv.ListToDoubleVector(a3range), conv.ListToDoubleVector(a4range),
                        conv.ListToStringVector(def_axes), conv.ListToDoubleVector(foldings), filename,
                        isIgnoreMaskVal, maskValStr) == 0;
}

bool VelkarisD4Matrix::DumpD4MatToFile(PyObject* a1range, PyObject* a2range, PyObject* a3range, PyObject* a4range,
                                       PyObject* def_axes, PyObject* foldings, std::string filename, bool isText,
                                       bool isAve) {
    CppToPython conv;
    return DumpD4MatToFile(conv.ListToDoubleVector(a1range), conv.ListToDoubleVector(a2range),
                           conv.ListToDoubleVector(a3range), conv.ListToDoubleVector(a4range),
                           conv.ListToStringVector(def_axes), conv.ListToDoubleVector(foldings), filename, isText,
                           isAve) == 0;
}

bool VelkarisD4Matrix::DumpD4MatIntoVect(PyObject* a1range, PyObject* a2range, PyObject* a3range,
                                         PyObject* a4range, PyObject* def_axes, PyObject* foldings, bool isAve,
                                         std::vector<Double>* ax1, std::vector<Double>* ax2,
                                         std::vector<Double>* ax3, std::vector<Double>* hws,
                                         std::vector<Double>* intensity, std::vector<Double>* error) {
    CppToPython conv;
    return DumpD4MatIntoVect(conv.ListToDoubleVector(a1range), conv.ListToDoubleVector(a2range),
                             conv.ListToDoubleVector(a3range), conv.ListToDoubleVector(a4range),
                             conv.ListToStringVector(def_axes), conv.ListToDoubleVector(foldings), isAve, ax1, ax2,
                             ax3, hws, intensity, error) == 0;
}
