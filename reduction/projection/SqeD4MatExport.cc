// Export of projected points as four-dimensional event lists that the on-disk
// matrix reads: binned into cells in passes along the fourth axis (a cell
// index table of at most 50 Mi entries a pass), or raw, one record a point.
#include "reduction/projection/VelkarisSqeCalcBase.hh"

#include "facility/YxaHeader.hh"
#include "reduction/environment/VelkarisHeader.hh"
#include "reduction/environment/VelkarisLogger.hh"
#include "reduction/steps/HistogramBinToPoint.hh"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <new>

namespace {

// The order is fixed: entry k belongs to axis k of the binning and to column k of each written
// record.
const char* kViewKeys[4] = {"Vx", "Vy", "Vz", "Vw"};

// 1 text, 2 binary; 0 refused, with the error line that shows why.
int ExportKind(const std::string& path, const std::string& tag) {
    // A kind is accepted when the last occurrence of its ending closes the name: "a.txt" has N = 5
    // and t = 1, and 1 + 4 = 5, while "a.txt.bak" has N = 9 and is refused. The tests against -1
    // matter because -1 + 4 = 3 would otherwise let a three-character name pass as text.
    const Int4 N = static_cast<Int4>(path.size());
    const size_t tp = path.rfind(".txt"), bp = path.rfind(".vbin");
    const Int4 t = (tp == std::string::npos) ? -1 : static_cast<Int4>(tp);
    const Int4 b = (bp == std::string::npos) ? -1 : static_cast<Int4>(bp);
    if (t != -1 && N == t + 4) return 1;
    if (b != -1 && N == b + 5) return 2;
    StringTools st;
    VelkarisError(tag + "ConvertToD4Mat > Error, file name is invalid." + path + "\n" +
                  "                File name was required .txt or .vbin as extention.\n" +
                  "                length,i0,i1=" + st.Int4ToString(N) + "," + st.Int4ToString(t) + "," +
                  st.Int4ToString(b));
    return 0;
}

// The event list being written: records of six 32-bit floats, or text lines
// of six numbers in the stream's default form, each line flushed. Closed on
// every road out of an export.
class EventListFile {
public:
    EventListFile() : _bin(NULL), _ok(true) {}
    // _bin is still set here only if Close() was not reached, as on an early return; the text
    // stream closes itself.
    ~EventListFile() {
        if (_bin != NULL) std::fclose(_bin);
    }
    // The object owns a raw FILE handle, so a copy would close the same handle twice.
    EventListFile(const EventListFile&) = delete;
    EventListFile& operator=(const EventListFile&) = delete;

    // Replaces any file of that name; false after logging the export's own
    // line for a binary or a text list that cannot be opened.
    bool Open(const std::string& path, int kind, const std::string& binFailure, const std::string& txtFailure) {
        if (kind == 2) {
            _bin = std::fopen(path.c_str(), "wb");
            if (_bin == NULL) VelkarisError(binFailure + path);
            return _bin != NULL;
        }
        _txt.open(path.c_str(), std::ios::out | std::ios::trunc);
        if (!_txt) VelkarisError(txtFailure + path);
        return static_cast<bool>(_txt);
    }
    // A text line writes the values as given (float or double), a binary
    // record their float roundings; false once a write has failed.
    template <class T>
    bool Write(const T (&rec)[6]) {
        if (_bin != NULL) {
            const float f[6] = {static_cast<float>(rec[0]), static_cast<float>(rec[1]), static_cast<float>(rec[2]),
                                static_cast<float>(rec[3]), static_cast<float>(rec[4]), static_cast<float>(rec[5])};
            // The result of the latest write replaces _ok, so a later success would hide an
            // earlier failure. Callers therefore test Good() before each further record.
            _ok = std::fwrite(f, sizeof(f), 1, _bin) == 1;
        } else {
            _txt << rec[0] << "," << rec[1] << "," << rec[2] << "," << rec[3] << "," << rec[4] << "," << rec[5]
                 << std::endl;
            _ok = static_cast<bool>(_txt);
        }
        return _ok;
    }
    bool Good() const { return _ok; }
    // True when every record reached the file.
    bool Close() {
        if (_bin != NULL) {
            // fclose writes out what is still buffered, so a full disk may show up only here. The
            // handle is cleared even on failure, because the destructor must not close it again.
            if (std::fclose(_bin) != 0) _ok = false;
            _bin = NULL;
        } else {
            _txt.close();
            if (!_txt) _ok = false;
        }
        return _ok;
    }

private:
    FILE* _bin;
    std::ofstream _txt;
    bool _ok;
};

// A missing header counts as unmasked, and the key is looked up before its value is read.
bool IsMasked(HeaderBase* h) {
    return h != NULL && h->CheckKey(VELKARIS_KEY_HEAD_MASKED) == 1 && h->PutInt4(VELKARIS_KEY_HEAD_MASKED) != 0;
}

// The spectra that can be exported: unmasked, carrying the four view vectors
// and an error vector at least as long as the intensities.
template <class Fn>
void ForEachSpectrum(ElementContainerMatrix* ecm, bool useBinCorr, const std::string& tag, Fn fn) {
    if (ecm == NULL) return;
    HistogramBinToPoint conv;
    for (UInt4 i = 0; i < ecm->PutSize(); ++i) {
        ElementContainerArray* eca = ecm->PutPointer(i);
        if (eca == NULL || IsMasked(eca->PutHeaderPointer())) continue;
        for (UInt4 j = 0; j < eca->PutSize(); ++j) {
            ElementContainer* ec = eca->PutPointer(j);
            if (ec == NULL || IsMasked(ec->PutHeaderPointer())) continue;
            std::vector<Double> Y, E;
            // With useBinCorr the intensities and errors come from the converter instead of the
            // container itself; the view vectors below are taken from the container in both cases.
            if (useBinCorr) {
                conv.SetTarget(ec);
                conv.Convert();
                Y = conv.PutY();
                E = conv.PutE();
            } else {
                Y = ec->PutY();
                E = ec->PutE();
            }
            bool ok = E.size() >= Y.size();
            const std::vector<Double>* v[4];
            // The loop ends at the first missing or short vector and leaves the later entries of v
            // unset, so v may be used only while ok is true. Longer vectors pass, since callers
            // read just the first Y.size() entries.
            for (int k = 0; k < 4 && ok; ++k) {
                ok = ec->CheckKey(kViewKeys[k]) == 1;
                if (ok) {
                    v[k] = ec->PutP(kViewKeys[k]);
                    ok = v[k] != NULL && v[k]->size() >= Y.size();
                }
            }
            if (!ok) {
                VelkarisWarning(tag + "ConvertToD4Mat > spectrum " + std::to_string(j) + " of array " +
                                std::to_string(i) + " has no complete view vectors; skipped.");
                continue;
            }
            fn(Y, E, v);
        }
    }
}

}  // namespace

// Bins the points and writes one record for each cell that received a point: four cell centres,
// intensity and error. Each axis vector holds start, end and width. Returns 0 on success and -1
// after a logged error.
Int4 VelkarisSqeCalcBase::_ConvertToD4Mat(std::string filepath, std::vector<Double> ax1, std::vector<Double> ax2,
                                          std::vector<Double> ax3, std::vector<Double> ax4,
                                          std::vector<Double> foldings, bool isAverageMode, bool useBinCorr) {
    StringTools st;
    const int kind = ExportKind(filepath, _messageTag);
    if (kind == 0) return -1;
    const std::vector<Double>* ax[4] = {&ax1, &ax2, &ax3, &ax4};
    Double lo[4], hi[4], w[4];
    Int4 n[4];
    for (int k = 0; k < 4; ++k) {
        const std::vector<Double>& r = *ax[k];
        // The width must be positive because it divides below, and a range of 2147483648 widths or
        // more is refused before the bin count is cast to Int4.
        if (r.size() < 3 || !std::isfinite(r[0]) || !std::isfinite(r[1]) || !std::isfinite(r[2]) || !(r[2] > 0.0) ||
            (r[1] - r[0]) / r[2] >= 2147483648.0) {
            VelkarisError(_messageTag + "ConvertToD4Mat > Invalid range of axis " + st.Int4ToString(k));
            return -1;
        }
        std::vector<Double> g = CalcRangeAsBinCenterZero(r[0], r[1], r[2], true);
        lo[k] = g[0];
        hi[k] = g[1];
        w[k] = r[2];
        n[k] = static_cast<Int4>(g[2]);
    }
    if (foldings.size() < 4) {
        VelkarisError(_messageTag + "ConvertToD4Mat > Foldings must hold four values.");
        return -1;
    }
    // A zero count here would make n012 zero and break the division that gives L. The fourth axis
    // is not tested: with fewer than one bin no pass runs, and the export ends normally with an
    // empty list.
    if (n[0] < 1 || n[1] < 1 || n[2] < 1) {
        VelkarisError(_messageTag + "ConvertToD4Mat > Axes 0-2 need at least one bin each.");
        return -1;
    }
    // The first factor is widened so that the product is formed in 64 bits: 2000 bins on each axis
    // give 8000000000 cells, which the next test refuses.
    const UInt8 n012 = static_cast<UInt8>(n[0]) * n[1] * n[2];
    if (n012 >= 2147483648ULL) {
        VelkarisError(_messageTag + "ConvertToD4Mat > Too many cells on axes 0-2.");
        return -1;
    }
    std::string summary = "ConvertToD4Mat >> \n";
    for (int k = 0; k < 4; ++k)
        summary += "X" + st.UInt4ToString(k) + "=" + st.DoubleToString(lo[k]) + "," + st.DoubleToString(hi[k]) + "," +
                   st.DoubleToString(w[k]) + "," + st.DoubleToString(n[k]) + "\n";
    VelkarisMessage(_messageTag + summary);

    // Opening truncates the target, so it waits until the ranges and foldings have been checked; a
    // refused request leaves an existing file untouched.
    EventListFile out;
    if (!out.Open(filepath, kind, _messageTag + "ConvertToD4Mat >> Cannot open file=",
                  _messageTag + "ConvertToD4Mat >> Error, cannot open file."))
        return -1;
    // L is the number of fourth-axis bins handled in one pass. With 100 x 100 x 100 cells on axes
    // 0-2 it is 52428800 / 1000000, cut to 52.
    UInt4 L = static_cast<UInt4>(52428800.0 / static_cast<double>(static_cast<Int4>(n012)));
    // Above 52428800 cells the quotient is cut to 0, and the pass loop would never advance. One
    // bin a pass is then used, with a table of n012 entries.
    if (L < 1) L = 1;
    VelkarisMessage(_messageTag + "ConvertToD4Mat > Step =" + st.UInt4ToString(L));

    // Exactly 1.0 makes an axis use the absolute value of its coordinate; any other number leaves
    // the coordinate as it is.
    const bool fold[4] = {foldings[0] == 1.0, foldings[1] == 1.0, foldings[2] == 1.0, foldings[3] == 1.0};
    ElementContainerMatrix* ecm = Put();
    // Each pass reads all exportable spectra again and keeps the points in its own window. With
    // 120 bins and L = 52 the passes cover 52, 52 and 16 bins. A failed write ends the loop, and
    // Close() then reports it.
    for (Int4 x = 0; n[3] >= 1 && x < n[3] && out.Good(); x += static_cast<Int4>(L)) {
        // The start is computed from the bin number rather than by adding up steps, so rounding
        // does not build up from pass to pass.
        const Double a = std::fma(static_cast<Double>(x), w[3], lo[3]);
        if (a > hi[3]) break;
        Double bnd = a + static_cast<Double>(L) * w[3];
        if (bnd > hi[3]) bnd = hi[3];
        VelkarisMessage(_messageTag + "ConvertToD4Mat > hw =" + st.DoubleToString(a) + "-" + st.DoubleToString(bnd));
        const UInt4 passBins = std::min<UInt4>(L, static_cast<UInt4>(n[3] - x));
        // The cell numbering only finds a cell again; its stride is the pass's
        // own bin count, so a short last pass (or a short fourth axis) does
        // not allocate a table for L bins.
        std::vector<Int4> table;
        try {
            // -1 marks a cell without a point; any other entry is the cell's position in the
            // parallel lists cen, sI, sE and sN. Records thus come out in the order cells were
            // first hit, not in grid order.
            table.assign(n012 * passBins, -1);
        } catch (const std::bad_alloc&) {
            VelkarisError(_messageTag + "ConvertToD4Mat > Cannot allocate the cell table.");
            return -1;
        }
        std::vector<float> cen[4], sI, sE, sN;
        ForEachSpectrum(ecm, useBinCorr, _messageTag,
                        [&](const std::vector<Double>& Y, const std::vector<Double>& E, const std::vector<Double>** v) {
            for (size_t j = 0; j < Y.size(); ++j) {
                // A point with a negative error adds neither to the sums nor to the count used for
                // averaging.
                if (E[j] < 0.0) continue;
                Double p[4];
                for (int k = 0; k < 4; ++k) p[k] = fold[k] ? std::fabs((*v[k])[j]) : (*v[k])[j];
                bool in = true;
                for (int k = 0; k < 3 && in; ++k) in = (lo[k] <= p[k] && p[k] <= hi[k]);
                // A coordinate that is not a number fails these comparisons and is dropped. Axes
                // 0-2 include their upper edge, but the fourth window is half-open, so a point
                // exactly at hi[3] falls in no pass.
                if (!in || !(a <= p[3] && p[3] < bnd)) continue;
                UInt4 i[4];
                for (int k = 0; k < 3; ++k) {
                    i[k] = static_cast<UInt4>((p[k] - lo[k]) / w[k]);
                    // The upper edge and rounding just below it go to the last bin.
                    if (i[k] >= static_cast<UInt4>(n[k])) i[k] = static_cast<UInt4>(n[k]) - 1;
                }
                // This index counts from the start of the pass, not from lo[3], and so matches the
                // table's stride.
                i[3] = static_cast<UInt4>((p[3] - a) / w[3]);
                if (i[3] >= passBins) i[3] = passBins - 1;
                // The fourth axis runs fastest. With n[1] = 4, n[2] = 5, passBins = 2 and indices
                // 1, 2, 3, 1 the cell is ((1 * 4 + 2) * 5 + 3) * 2 + 1 = 67.
                const UInt8 c = ((static_cast<UInt8>(i[0]) * n[1] + i[1]) * n[2] + i[2]) * passBins + i[3];
                const float yi = static_cast<float>(Y[j]);
                // Errors are summed as squares; the root is taken when the pass is written.
                const float e2 = static_cast<float>(E[j] * E[j]);
                if (table[c] == -1) {
                    table[c] = static_cast<Int4>(sI.size());
                    // The record carries the cell centre, not the mean position of its points:
                    // index 3 with lo = -0.05 and width 0.1 gives 3.5 * 0.1 - 0.05 = 0.3.
                    for (int k = 0; k < 3; ++k)
                        cen[k].push_back(static_cast<float>(
                            std::fma(static_cast<Double>(static_cast<float>(i[k])) + 0.5, w[k], lo[k])));
                    cen[3].push_back(
                        static_cast<float>(std::fma(static_cast<Double>(static_cast<float>(i[3])) + 0.5, w[3], a)));
                    sI.push_back(yi);
                    sE.push_back(e2);
                    sN.push_back(1.0f);
                } else {
                    const Int4 at = table[c];
                    sI[at] += yi;
                    sE[at] += e2;
                    sN[at] += 1.0f;
                }
            }
        });
        for (size_t c = 0; c < sI.size() && out.Good(); ++c) {
            float inten = sI[c], err = std::sqrt(sE[c]);
            // Intensities 2, 4, 6 with errors 1, 2, 2 give sum 12 and error 3, or 4 and 1 when
            // averaged. The count is at least 1, since a cell is created together with its first
            // point.
            if (isAverageMode) {
                inten = sI[c] / sN[c];
                err = std::sqrt(sE[c]) / sN[c];
            }
            const float rec[6] = {cen[0][c], cen[1][c], cen[2][c], cen[3][c], inten, err};
            out.Write(rec);
        }
    }
    if (!out.Close()) {
        VelkarisError(_messageTag + "ConvertToD4Mat >> Cannot write file=" + filepath);
        return -1;
    }
    VelkarisMessage(_messageTag + "ConvertToD4Mat > complete.");
    return 0;
}

// Writes one record a point with no ranges, folding or summing; the error goes out as it stands,
// not squared. Points with a negative error are left out, as in the binned export.
Int4 VelkarisSqeCalcBase::_ConvertToD4MatRaw(std::string filepath, bool useBinCorr) {
    const int kind = ExportKind(filepath, _messageTag);
    if (kind == 0) return -1;
    EventListFile out;
    if (!out.Open(filepath, kind, _messageTag + "ConvertToD4Mat > Cannot open file=",
                  _messageTag + "ConvertToD4Mat > Cannot open file."))
        return -1;
    ForEachSpectrum(Put(), useBinCorr, _messageTag,
                    [&](const std::vector<Double>& Y, const std::vector<Double>& E, const std::vector<Double>** v) {
        // Testing Good() here also makes the spectra that follow a failed write pass without
        // output, as ForEachSpectrum itself does not stop.
        for (size_t j = 0; j < Y.size() && out.Good(); ++j) {
            if (E[j] < 0.0) continue;
            const Double rec[6] = {(*v[0])[j], (*v[1])[j], (*v[2])[j], (*v[3])[j], Y[j], E[j]};
            out.Write(rec);
        }
    });
    if (!out.Close()) {
        VelkarisError(_messageTag + "ConvertToD4Mat > Cannot write file=" + filepath);
        return -1;
    }
    VelkarisMessage(_messageTag + "ConvertToD4Mat >> complete.");
    return 0;
}

Int4 VelkarisSqeCalcBase::_ConvertToD4MatStored(std::string filepath, bool isAverageMode, bool useBinCorr,
                                                bool isThickRange) {
    // Without crystal parameters there are no stored axes to bin on, so the points go out raw, and
    // isAverageMode and isThickRange have no effect.
    if (!_isSetXtalParams) return _ConvertToD4MatRaw(filepath, useBinCorr);
    std::vector<Double> ax[4];
    for (UInt4 k = 0; k < 4; ++k) ax[k] = _xtalParams->PutAxRange(k, isThickRange);
    return _ConvertToD4Mat(filepath, ax[0], ax[1], ax[2], ax[3], _xtalParams->PutFolding(), isAverageMode,
                           useBinCorr);
}
