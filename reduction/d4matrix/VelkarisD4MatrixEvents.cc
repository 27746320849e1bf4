// Event lists into the on-disk matrix, and one matrix into another.
#include "reduction/d4matrix/VelkarisD4Matrix.hh"
#include "reduction/d4matrix/VelkarisD4MatrixFileIO.hh"

#include "core/CppToPython.hh"
#include "reduction/environment/VelkarisLogger.hh"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>

namespace {

std::string U(UInt8 v) { return std::to_string(v); }

inline void UpdateCell(float* c, float dI, float dE, float dC) {
    if (c[2] < 0.5f)
        c[0] = dI;
    else
        c[0] += dI;
    c[1] += dE;
    c[2] += dC;
}

// One event as the fill applies it: its cell inside its block and what it adds.
struct BinnedEvent {
    UInt4 cell;
    float dI, dE;
};

// Cells of a window: 2^16 cells are 768 kB, read, changed in event order
// while they stay in cache, and written back in one go.
const UInt4 kWindowShift = 16;

// Bytes of events a folder fill gathers before it applies them: a sixteenth
// of the matrix, at least 64 MiB. A pass over the matrix through the page
// cache is cheap (0.55 s for 2.4 GB) next to bringing fresh memory into use
// for more events (7 s per GB here); the memory of applied lists is used
// again for the next ones.
UInt8 FillBudget(UInt8 matrixBytes) { return std::max<UInt8>(UInt8(64) << 20, matrixBytes / 16); }

}  // namespace

// The events of the lists of one fill, list by list. Each list's events are
// ordered by window of cells with a stable counting sort, so that inside a
// window they keep their list order; applying window by window, list by list,
// gives every cell its events in the order of one seek per event, and so the
// same float sums.
struct VelkarisD4Matrix::_EventBatch {
    struct List;

    explicit _EventBatch(const VelkarisD4Matrix& m)
        : blockWin(1, 0), events(0), _valid(m._HasGrid() && !m._isVirtualMode), _overflow(false) {
        if (!_valid) return;
        const std::vector<std::vector<Double> >& r = m.range_list;
        for (UInt4 k = 0; k < 4; ++k) {
            _lo[k] = r[k][0];
            _hi[k] = r[k][1];
            _w[k] = r[k][2];
            _n[k] = m.NumBin[k];
            _nf[k] = static_cast<float>(m.NumBin[k]);
            _step[k] = m.size_of_Ax[k];
        }
        // The block of each index of axis 3: the first block whose range
        // holds it, as the search of the point-to-cell rule finds it.
        const std::vector<UInt4>& ib = m.index_of_blocks;
        _blockOf.assign(m.NumBin[3], kNone);
        for (size_t b = 0; b + 1 < ib.size(); ++b)
            for (UInt4 i = ib[b]; i < ib[b + 1] && i < m.NumBin[3]; ++i)
                if (_blockOf[i] == kNone) _blockOf[i] = static_cast<UInt4>(b);
        _first = ib;
        const UInt8 planeCells = static_cast<UInt8>(m.size_of_Ax[3]) / 12;
        blockWin.assign(1, 0);
        for (size_t b = 0; b + 1 < ib.size(); ++b) {
            const UInt8 cells = (ib[b + 1] > ib[b] ? static_cast<UInt8>(ib[b + 1] - ib[b]) : 0) * planeCells;
            blockWin.push_back(blockWin.back() + ((cells + (UInt8(1) << kWindowShift) - 1) >> kWindowShift));
        }
    }

    // The point-to-cell rule of _CalcIndex, with the same arithmetic.
    bool Locate(Double x0, Double x1, Double x2, Double x3, UInt4& block, UInt4& cell) const {
        if (!_valid) return false;
        const Double x[4] = {x0, x1, x2, x3};
        UInt4 idx[4];
        for (UInt4 k = 0; k < 4; ++k) {
            if (!(_lo[k] <= x[k] && x[k] <= _hi[k])) return false;
            const float q = static_cast<float>((x[k] - _lo[k]) / _w[k]);
            if (!(q < _nf[k])) return false;
            idx[k] = static_cast<UInt4>(q);
            if (idx[k] >= _n[k]) return false;
        }
        const UInt4 b = _blockOf[idx[3]];
        if (b == kNone) return false;
        const UInt8 off = static_cast<UInt8>(idx[0]) * _step[0] + static_cast<UInt8>(idx[1]) * _step[1] +
                          static_cast<UInt8>(idx[2]) * _step[2] + static_cast<UInt8>(idx[3] - _first[b]) * _step[3];
        block = b;
        cell = static_cast<UInt4>(off / 12);
        return true;
    }

    // A list is binned in two passes over its events, the same events in the
    // same order each time: Count every event, then Place every event. The
    // counts give each window its place, so the events go straight to their
    // sorted position without a copy of the list (a list read twice from the
    // page cache costs less than 16 bytes an event of fresh memory).
    void StartList() {
        if (_spare.empty()) {
            _cur = List();
        } else {
            _cur = std::move(_spare.back());
            _spare.pop_back();
        }
        _cur.at.assign(blockWin.back() + 1, 0);
    }
    void Count(UInt4 block, UInt4 cell) { ++_cur.at[Window(block, cell) + 1]; }
    void Prepare() {
        const UInt8 nWin = blockWin.back();
        for (UInt8 w = 0; w < nWin; ++w) _cur.at[w + 1] += _cur.at[w];
        const UInt8 n = _cur.at[nWin];
        if (n > _cur.cap) {
            _cur.ev.reset(new BinnedEvent[n]);
            _cur.cap = n;
        }
        _pos.assign(_cur.at.begin(), _cur.at.end() - 1);
        _stage.resize(nWin * kStage);
        _staged.assign(nWin, 0);
        _overflow = false;
    }
    // Events go to their window through a few staged ones a window, so that
    // each store into the list writes whole cache lines of one window instead
    // of one event into any of thousands of pages (10^7 events into 3,052
    // windows: the scatter took 85% of the fill before).
    void Place(UInt4 block, UInt4 cell, float dI, float dE) {
        const UInt8 w = Window(block, cell);
        BinnedEvent* st = &_stage[w * kStage];
        st[_staged[w]] = BinnedEvent{cell, dI, dE};
        if (++_staged[w] == kStage) _Unstage(w);
    }
    // False when the second pass did not meet the events of the first (a
    // list file changed while it was read); the list is then dropped.
    bool CloseList(float dC) {
        for (size_t w = 0; w < _staged.size(); ++w)
            if (_staged[w] != 0) _Unstage(w);
        bool same = !_overflow;
        for (size_t w = 0; same && w < _pos.size(); ++w) same = _pos[w] == _cur.at[w + 1];
        if (!same) {
            _spare.push_back(std::move(_cur));
            return false;
        }
        _cur.dC = dC;
        events += _cur.at.back();
        lists.push_back(std::move(_cur));
        return true;
    }
    bool Empty() const { return lists.empty(); }
    // The lists' memory is kept for the next lists of the same fill.
    void Clear() {
        for (List& l : lists) _spare.push_back(std::move(l));
        lists.clear();
        events = 0;
    }

    struct List {
        List() : cap(0), dC(0.0f) {}
        std::unique_ptr<BinnedEvent[]> ev;  // by window; in list order inside a window
        UInt8 cap;
        std::vector<UInt8> at;  // events of window w: ev[at[w]] up to ev[at[w + 1]]
        float dC;
    };
    std::vector<UInt8> blockWin;  // first window of each block, then the number of windows
    std::vector<List> lists;
    UInt8 events;

private:
    static constexpr UInt4 kNone = ~UInt4(0);
    bool _valid;
    Double _lo[4], _hi[4], _w[4];
    UInt4 _n[4];
    float _nf[4];
    UInt8 _step[4];
    std::vector<UInt4> _blockOf, _first;
    List _cur;
    std::vector<List> _spare;
    std::vector<UInt8> _pos;
    static constexpr UInt4 kStage = 16;
    std::vector<BinnedEvent> _stage;
    std::vector<UInt4> _staged;
    bool _overflow;

    void _Unstage(size_t w) {
        const UInt4 n = _staged[w];
        _staged[w] = 0;
        if (_pos[w] + n > _cur.at[w + 1]) {
            _overflow = true;
            return;
        }
        std::memcpy(&_cur.ev[_pos[w]], &_stage[w * kStage], n * sizeof(BinnedEvent));
        _pos[w] += n;
    }

    UInt8 Window(UInt4 block, UInt4 cell) const { return blockWin[block] + (cell >> kWindowShift); }
};

// Each window of cells that holds events is read once, changed by the events
// of every gathered list in list order and written once: two system calls for
// thousands of events instead of four per event, and one pass over the matrix
// for all the lists gathered. A window with few events far apart is changed
// cell by cell instead.
Int4 VelkarisD4Matrix::_ApplyEvents(const _EventBatch& batch, const std::string& readMsg,
                                    const std::string& writeMsg) {
    if (batch.events == 0) return 0;
    std::vector<float> buf;
    for (size_t b = 0; b + 1 < batch.blockWin.size(); ++b) {
        for (UInt8 w = batch.blockWin[b]; w < batch.blockWin[b + 1]; ++w) {
            UInt8 events = 0;
            UInt4 lo = ~UInt4(0), hi = 0;
            for (const _EventBatch::List& l : batch.lists) {
                for (UInt8 k = l.at[w]; k < l.at[w + 1]; ++k) {
                    lo = std::min(lo, l.ev[k].cell);
                    hi = std::max(hi, l.ev[k].cell);
                }
                events += l.at[w + 1] - l.at[w];
            }
            if (events == 0) continue;
            if (b >= fs_list.size()) {
                VelkarisError(_messageTag + readMsg);
                return -1;
            }
            const int fd = fileno(fs_list[b]);
            const UInt8 span = static_cast<UInt8>(hi - lo) + 1;
            if (span <= 32 * events || span <= 1024) {
                buf.resize(span * 3);
                const size_t bytes = span * 12;
                if (d4mat_io::ReadAt(fd, buf.data(), bytes, static_cast<UInt8>(lo) * 12) != bytes) {
                    VelkarisError(_messageTag + readMsg);
                    return -1;
                }
                for (const _EventBatch::List& l : batch.lists)
                    for (UInt8 k = l.at[w]; k < l.at[w + 1]; ++k) {
                        const BinnedEvent& e = l.ev[k];
                        UpdateCell(&buf[3 * static_cast<UInt8>(e.cell - lo)], e.dI, e.dE, l.dC);
                    }
                if (!d4mat_io::WriteAt(fd, buf.data(), bytes, static_cast<UInt8>(lo) * 12)) {
                    VelkarisError(_messageTag + writeMsg);
                    return -1;
                }
            } else {
                for (const _EventBatch::List& l : batch.lists)
                    for (UInt8 k = l.at[w]; k < l.at[w + 1]; ++k) {
                        const BinnedEvent& e = l.ev[k];
                        float c[3];
                        const UInt8 off = static_cast<UInt8>(e.cell) * 12;
                        if (d4mat_io::ReadAt(fd, c, 12, off) != 12) {
                            VelkarisError(_messageTag + readMsg);
                            return -1;
                        }
                        UpdateCell(c, e.dI, e.dE, l.dC);
                        if (!d4mat_io::WriteAt(fd, c, 12, off)) {
                            VelkarisError(_messageTag + writeMsg);
                            return -1;
                        }
                    }
            }
        }
    }
    return 0;
}

void VelkarisD4Matrix::_EnterName(const std::string& filename, bool isAdd) {
    if (isAdd) {
        file_components.push_back(filename);
    } else {
        // One entry a list taken away, so the names keep matching the cells.
        auto it = std::find(file_components.begin(), file_components.end(), filename);
        if (it != file_components.end()) file_components.erase(it);
    }
}

void VelkarisD4Matrix::_AddRecords(const std::string& filename, const std::vector<float>& rec, bool isAdd,
                                   _EventBatch& batch) {
    _EnterName(filename, isAdd);
    const size_t N = rec.size() / 6;
    const float s = isAdd ? 1.0f : -1.0f;
    batch.StartList();
    UInt4 b = 0, c = 0;
    for (size_t i = 0; i < N; ++i) {
        const float* r = &rec[6 * i];
        if (batch.Locate(r[0], r[1], r[2], r[3], b, c)) batch.Count(b, c);
    }
    batch.Prepare();
    for (size_t i = 0; i < N; ++i) {
        const float* r = &rec[6 * i];
        if (batch.Locate(r[0], r[1], r[2], r[3], b, c)) batch.Place(b, c, s * r[4], s * (r[5] * r[5]));
    }
    batch.CloseList(s);
}

Int4 VelkarisD4Matrix::_ReadBinList(const std::string& filename, bool isAdd, _EventBatch& batch) {
    FILE* fp = std::fopen(filename.c_str(), "rb");
    if (fp == NULL) {
        VelkarisError(_messageTag + "_AddToMatFromBin > Cannot open file " + filename);
        return -1;
    }
    const float s = isAdd ? 1.0f : -1.0f;
    const size_t kChunk = 65536;
    std::vector<float> chunk(6 * kChunk);
    // Both passes read the records the first one found, no more.
    UInt8 records = 0, N = 0;
    batch.StartList();
    for (int pass = 0; pass < 2; ++pass) {
        if (pass == 1) {
            batch.Prepare();
            std::rewind(fp);
        }
        UInt8 left = pass == 0 ? ~UInt8(0) : records;
        while (left > 0) {
            const size_t got = std::fread(chunk.data(), 24, static_cast<size_t>(std::min<UInt8>(kChunk, left)), fp);
            if (pass == 0) records += got;
            left -= got;
            for (size_t i = 0; i < got; ++i) {
                const float* r = &chunk[6 * i];
                if (r[5] < 0.0f) continue;
                UInt4 b = 0, c = 0;
                if (pass == 0) {
                    ++N;
                    if (batch.Locate(r[0], r[1], r[2], r[3], b, c)) batch.Count(b, c);
                } else if (batch.Locate(r[0], r[1], r[2], r[3], b, c)) {
                    batch.Place(b, c, s * r[4], s * (r[5] * r[5]));
                }
            }
            if (got < kChunk) break;
        }
    }
    std::fclose(fp);
    if (!batch.CloseList(s)) {
        VelkarisError(_messageTag + "_AddToMatFromBin > Failed to read.");
        return -1;
    }
    _EnterName(filename, isAdd);
    // The whole list is read before any cell changes, so its progress is told
    // once it is in.
    VelkarisMessage(_messageTag + "_AddToMatFromBin > --- Under loading data (size=" + U(N) + ")");
    const UInt8 d = (N > 0) ? static_cast<UInt8>(static_cast<double>(N - 1) / 5.0) : 0;
    for (UInt8 i = 0; d != 0 && i < N; i += d)
        VelkarisMessage(_messageTag + "_AddToMatFromBin > " + std::to_string(static_cast<long long>(20 * (i / d))) +
                        " %");
    return 0;
}

Int4 VelkarisD4Matrix::_Flush(_EventBatch& batch, bool isBin) {
    const std::string readMsg = isBin ? "_AddToMatFromBin > Failed to read." : "_AddToMatFromText Failed to read";
    const std::string writeMsg =
        isBin ? "_AddToMatFromBin > Failed to write." : "_AddToMatFromText Failed to write";
    d4mat_io::ExclusiveLock lock(fs_list.empty() ? NULL : fs_list[0]);
    const Int4 applied = _ApplyEvents(batch, readMsg, writeMsg);
    batch.Clear();
    if (applied != 0) return -1;
    if (SaveParamXml(d4mat_data_dir, d4mat_param_file) != 0) return -1;
    return 0;
}

Int4 VelkarisD4Matrix::_AddToMatFromText(std::string filename, bool isAdd) {
    if (!_EnsureOpened("_AddToMatFromText")) return -1;
    FILE* fp = std::fopen(filename.c_str(), "r");
    if (fp == NULL) {
        VelkarisError(_messageTag + "_AddToMatFromText > Cannot open file " + filename);
        return -1;
    }
    std::vector<float> rec;
    UInt8 nrec = 0;
    for (;;) {
        float v[6];
        const int r = std::fscanf(fp, "%f,%f,%f,%f,%f,%f", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]);
        if (r == EOF) break;
        if (r != 6) {
            // A broken record refuses the whole list: nothing is added.
            std::fclose(fp);
            VelkarisError(_messageTag + "_AddToMatFromText > Invalid record " + U(nrec) + " in file " + filename);
            return -1;
        }
        ++nrec;
        if (v[5] < 0.0f) continue;
        rec.insert(rec.end(), v, v + 6);
    }
    std::fclose(fp);
    _EventBatch batch(*this);
    _AddRecords(filename, rec, isAdd, batch);
    return _Flush(batch, false);
}

Int4 VelkarisD4Matrix::_AddToMatFromBin(std::string filename, bool isAdd) {
    if (!_EnsureOpened("_AddToMatFromBin")) return -1;
    _EventBatch batch(*this);
    if (_ReadBinList(filename, isAdd, batch) != 0) return -1;
    return _Flush(batch, true);
}

void VelkarisD4Matrix::AddToMatFromText(std::string filename) { _isStatusOK = (_AddToMatFromText(filename, true) == 0); }

void VelkarisD4Matrix::SubtractFromMatByText(std::string filename) {
    _isStatusOK = (_AddToMatFromText(filename, false) == 0);
}

bool VelkarisD4Matrix::AddToMatFromBin(std::string filename) {
    _isStatusOK = (_AddToMatFromBin(filename, true) == 0);
    return _isStatusOK;
}

void VelkarisD4Matrix::SubtractFromMatByBin(std::string filename) {
    _isStatusOK = (_AddToMatFromBin(filename, false) == 0);
}

// The lists are gathered and applied together, each window of the matrix read
// and written once for all the lists gathered (up to the budget, then again
// for the next ones); the cells, the names and the parameter file end as
// after adding the lists one by one in name order. 10^8 events of ten lists
// into 2.4 GB: 12.8 s, against 30-40 s adding the lists one by one
// (bench_d4matrix_block.py).
bool VelkarisD4Matrix::AddToMatFromBinFolder(std::string folderpath, std::string _ext) {
    _isStatusOK = false;
    struct stat st;
    if (::stat(folderpath.c_str(), &st) != 0) {
        VelkarisError(_messageTag + "AddToMatFromBinFolder > Cannot find folder=" + folderpath);
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        VelkarisError(_messageTag + "AddToMatFromBinFolder > Not a folder=" + folderpath);
        return false;
    }
    DIR* dir = ::opendir(folderpath.c_str());
    if (dir == NULL) {
        VelkarisError(_messageTag + "AddToMatFromBinFolder > Cannot read folder=" + folderpath);
        return false;
    }
    std::vector<std::string> names;
    while (struct dirent* e = ::readdir(dir)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        if (name.size() < _ext.size() || name.compare(name.size() - _ext.size(), _ext.size(), _ext) != 0) continue;
        names.push_back(name);
    }
    ::closedir(dir);
    // Name order, so the float sums do not depend on the folder's layout.
    std::sort(names.begin(), names.end());
    const std::string sep = (!folderpath.empty() && folderpath.back() == '/') ? "" : "/";
    std::unique_ptr<_EventBatch> batch;
    UInt8 budget = 0;
    for (const std::string& name : names) {
        const std::string path = folderpath + sep + name;
        struct stat fst;
        if (::stat(path.c_str(), &fst) != 0 || !S_ISREG(fst.st_mode)) continue;
        if (!batch) {
            if (!_EnsureOpened("_AddToMatFromBin")) return false;
            batch.reset(new _EventBatch(*this));
            budget = FillBudget(static_cast<UInt8>(NumBin[3]) * size_of_Ax[3]);
        }
        if (_ReadBinList(path, true, *batch) != 0) {
            // The lists before this one stay added.
            if (!batch->Empty()) _Flush(*batch, true);
            return false;
        }
        if (batch->events * sizeof(BinnedEvent) >= budget && _Flush(*batch, true) != 0) return false;
    }
    if (batch && !batch->Empty() && _Flush(*batch, true) != 0) return false;
    _isStatusOK = true;
    return true;
}

Int4 VelkarisD4Matrix::AddToMatFromPyList(std::string title, PyObject* ax1, PyObject* ax2, PyObject* ax3,
                                          PyObject* ax4, PyObject* ii, PyObject* ee) {
    if (!_EnsureOpened("AddToMatFromPyList")) return -1;
    CppToPython conv;
    std::vector<Double> a1 = conv.ListToDoubleVector(ax1), a2 = conv.ListToDoubleVector(ax2),
                        a3 = conv.ListToDoubleVector(ax3), a4 = conv.ListToDoubleVector(ax4),
                        vi = conv.ListToDoubleVector(ii), ve = conv.ListToDoubleVector(ee);
    if (a2.size() != a1.size() || a3.size() != a1.size() || a4.size() != a1.size()) {
        VelkarisError(_messageTag + "AddToMatFromPyList > Cannot Add given lists to D4Mat 1" + U(a1.size()) + "," +
                      U(a2.size()) + "," + U(a3.size()) + "," + U(a4.size()));
        return -1;
    }
    if (vi.size() != a1.size() || ve.size() != a1.size()) {
        VelkarisError(_messageTag + "AddToMatFromPyList > Cannot Add given lists to D4Mat 2" + U(a1.size()) + "," +
                      U(vi.size()) + "," + U(ve.size()));
        return -1;
    }
    d4mat_io::ExclusiveLock lock(fs_list[0]);
    _EventBatch batch(*this);
    batch.StartList();
    UInt4 b = 0, c = 0;
    for (size_t i = 0; i < a1.size(); ++i)
        if (batch.Locate(a1[i], a2[i], a3[i], a4[i], b, c)) batch.Count(b, c);
    batch.Prepare();
    for (size_t i = 0; i < a1.size(); ++i)
        if (batch.Locate(a1[i], a2[i], a3[i], a4[i], b, c))
            batch.Place(b, c, static_cast<float>(vi[i]), static_cast<float>(ve[i] * ve[i]));
    batch.CloseList(1.0f);
    if (_ApplyEvents(batch, "AddToMatFromPyList > Failed to read.", "AddToMatFromPyList > Failed to write.") != 0)
        return -1;
    file_components.push_back(title);
    if (SaveParamXml(d4mat_data_dir, d4mat_param_file) != 0) return -1;
    return 0;
}

void VelkarisD4Matrix::SavePyListToBin(std::string filepath, PyObject* ax1, PyObject* ax2, PyObject* ax3,
                                       PyObject* ax4, PyObject* ii, PyObject* ee) {
    _isStatusOK = false;
    CppToPython conv;
    std::vector<Double> a1 = conv.ListToDoubleVector(ax1), a2 = conv.ListToDoubleVector(ax2),
                        a3 = conv.ListToDoubleVector(ax3), a4 = conv.ListToDoubleVector(ax4),
                        vi = conv.ListToDoubleVector(ii), ve = conv.ListToDoubleVector(ee);
    if (a2.size() != a1.size() || a3.size() != a1.size() || a4.size() != a1.size()) {
        VelkarisError(_messageTag + "SavePyListToBin > Cannot Add given lists to D4Mat 1" + U(a1.size()) + "," +
                      U(a2.size()) + "," + U(a3.size()) + "," + U(a4.size()));
        return;
    }
    if (vi.size() != a1.size() || ve.size() != a1.size()) {
        VelkarisError(_messageTag + "SavePyListToBin > Cannot Add given lists to D4Mat 2" + U(a1.size()) + "," +
                      U(vi.size()) + "," + U(ve.size()));
        return;
    }
    FILE* fp = std::fopen(filepath.c_str(), "wb");
    if (fp == NULL) {
        VelkarisError(_messageTag + "SavePyListToBin > Cannot open file=" + filepath);
        return;
    }
    for (size_t i = 0; i < a1.size(); ++i) {
        if (!(vi[i] > -1000000.0)) continue;
        const float r[6] = {static_cast<float>(a1[i]), static_cast<float>(a2[i]), static_cast<float>(a3[i]),
                            static_cast<float>(a4[i]), static_cast<float>(vi[i]), static_cast<float>(ve[i])};
        if (!d4mat_io::FWriteRetry(r, sizeof(r), 1, fp)) {
            VelkarisError(_messageTag + "SavePyListToBin > Failed to write");
            std::fclose(fp);
            return;
        }
    }
    if (std::fclose(fp) != 0) {
        VelkarisError(_messageTag + "SavePyListToBin > Failed to write");
        return;
    }
    _isStatusOK = true;
}

// ---- matrix into matrix ---------------------------------------------------------

void VelkarisD4Matrix::AddMatToMat(std::string dir_from, std::string file_from, std::string dir_to,
                                   std::string file_to) {
    VelkarisMessage(_messageTag + "Add Matrix dir=" + dir_from + " to Matrix dir= " + dir_to);
    if (_isMatOpened) CloseMat();
    _isStatusOK = false;
    if (_ReadParamXml(dir_from, file_from) != 0) {
        _ClearAllParams();
        return;
    }
    const std::string fDir = d4mat_data_dir;
    const std::vector<std::vector<Double> > fRange = range_list;
    const std::vector<UInt4> fNum = NumBin;
    const std::vector<std::string> fNames = name_of_blocks;
    const std::vector<UInt4> fIndex = index_of_blocks;
    const std::vector<std::string> fComp = file_components;
    const std::vector<UInt4> fSize = size_of_Ax;
    const std::vector<std::string> fTitles = ax_titles;
    CloseMat();
    _ClearAllParams();
    if (_isDebugMode) {
        std::cout << "from_d4mat_data_dir=" << fDir << std::endl;
        std::cout << "from_d4mat_param_file=" << file_from << std::endl;
        for (UInt4 k = 0; k < 4; ++k)
            for (UInt4 j = 0; j < 3; ++j)
                std::cout << "from_range_list=" << fRange[k][j] << " at " << k << "," << j << std::endl;
        for (UInt4 k = 0; k < 4 && k < fTitles.size(); ++k)
            std::cout << "title(AX" << k << ")=" << fTitles[k] << std::endl;
    }
    // The whole source must fit its grid before anything is merged.
    const UInt8 fPlane = static_cast<UInt8>(fNum[0]) * fNum[1] * fNum[2] * 12;
    if (fNames.empty() || fIndex.size() != fNames.size() + 1 || fIndex.back() != fNum[3] ||
        !_CheckBlockSizes(fDir, fNames, fIndex, fPlane, "AddMatToMat"))
        return;
    for (size_t b = 0; b + 1 < fIndex.size(); ++b)
        if (fIndex[b] >= fIndex[b + 1]) return;
    if (!OpenMat(dir_to, file_to)) {
        _isStatusOK = false;
        return;
    }
    _isStatusOK = false;
    d4mat_io::ExclusiveLock lock(fs_list[0]);

    const UInt4 N0 = fNum[0], N1 = fNum[1], N2 = fNum[2];
    std::vector<float> line(static_cast<size_t>(N2) * 3);
    for (size_t b = 0; b < fNames.size(); ++b) {
        const std::string path = fDir + fNames[b];
        FILE* src = std::fopen(path.c_str(), "rb");
        if (src == NULL) {
            VelkarisError(_messageTag + "Cannot open file=" + path);
            return;
        }
        VelkarisMessage(_messageTag + "Now converting : file = " + path);
        for (UInt4 i3 = fIndex[b]; i3 < fIndex[b + 1]; ++i3) {
            for (UInt4 i0 = 0; i0 < N0; ++i0) {
                for (UInt4 i1 = 0; i1 < N1; ++i1) {
                    if (N2 > 0 && std::fread(line.data(), 12, N2, src) != N2) {
                        VelkarisError(_messageTag + "Failed to read:i0,i1,i3=" + U(i0) + "," + U(i1) + "," + U(i3));
                        continue;
                    }
                    for (UInt4 i2 = 0; i2 < N2; ++i2) {
                        const float I = line[3 * i2], E2 = line[3 * i2 + 1], N = line[3 * i2 + 2];
                        if (!(I < 1.0e30f)) continue;
                        const UInt4 ii[4] = {i0, i1, i2, i3};
                        Double c[4];
                        bool inside = true;
                        UInt4 j[4];
                        for (UInt4 k = 0; k < 4 && inside; ++k) {
                            c[k] = fRange[k][0] + fRange[k][2] * (ii[k] + 0.5);
                            const std::vector<Double>& r = range_list[k];
                            if (!(r[0] <= c[k] && c[k] <= r[1])) {
                                inside = false;
                                break;
                            }
                            const float q = static_cast<float>((c[k] - r[0]) / r[2]);
                            if (!(q < static_cast<float>(NumBin[k]))) inside = false;
                            else j[k] = static_cast<UInt4>(q);
                            if (inside && j[k] >= NumBin[k]) inside = false;
                        }
                        if (!inside) continue;
                        size_t bb = 0;
                        while (bb + 1 < index_of_blocks.size() &&
                               !(index_of_blocks[bb] <= j[3] && j[3] < index_of_blocks[bb + 1]))
                            ++bb;
                        if (bb + 1 >= index_of_blocks.size()) continue;
                        const UInt8 off = static_cast<UInt8>(size_of_Ax[0]) * j[0] +
                                          static_cast<UInt8>(size_of_Ax[1]) * j[1] +
                                          static_cast<UInt8>(size_of_Ax[2]) * j[2] +
                                          static_cast<UInt8>(size_of_Ax[3]) * (j[3] - index_of_blocks[bb]);
                        const int fd = fileno(fs_list[bb]);
                        float d[3];
                        if (d4mat_io::ReadAt(fd, d, 12, off) != 12) {
                            char buf[256];
                            std::snprintf(buf, sizeof(buf), "%f,%f,%f,%f", c[0], c[1], c[2], c[3]);
                            VelkarisError(_messageTag + "Failed to READ:ax0,ax1,ax2,ax3=" + buf);
                            continue;
                        }
                        d[0] = (d[0] < 1.0e30f) ? d[0] + I : I;
                        d[1] += E2;
                        d[2] += N;
                        if (!d4mat_io::WriteAt(fd, d, 12, off)) {
                            VelkarisError(_messageTag + "Failed to write");
                            std::fclose(src);
                            return;
                        }
                    }
                }
            }
        }
        std::fclose(src);
    }
    (void)fSize;
    lock.Release();
    VelkarisMessage(_messageTag + "file_components.size()=" + U(file_components.size()));
    for (const std::string& f : fComp) {
        VelkarisMessage(_messageTag + "from_file_components =" + f);
        file_components.push_back(f);
    }
    if (SaveParamXml(d4mat_data_dir, d4mat_param_file) != 0) return;
    CloseMat();
    _ClearAllParams();
    VelkarisMessage(_messageTag + "Converting completed.");
    _isStatusOK = true;
}
