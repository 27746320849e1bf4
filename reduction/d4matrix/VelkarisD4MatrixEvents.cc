// Event lists into the on-disk matrix, and one matrix into another.
#include "reduction/d4matrix/VelkarisD4Matrix.hh"
#include "reduction/d4matrix/VelkarisD4MatrixFileIO.hh"

#include "core/CppToPython.hh"
#include "reduction/environment/VelkarisLogger.hh"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iostream>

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

}  // namespace

// Events are grouped into windows of cells (a stable counting sort, so each
// cell still sees its events in list order and the sums are bit-identical to
// one seek per event); a window dense enough is read and written in one go,
// two system calls for thousands of events instead of four per event
// (10^8 events into 2.4 GB: 62 s, 8.3x cat+dd, bench_d4matrix_block.py; a
// shared mapping of the blocks instead measured 26x its cat+dd, its pages
// written back on every list).
Int4 VelkarisD4Matrix::_ApplyEvents(const std::vector<UInt4>& blk, const std::vector<UInt4>& cell,
                                    const std::vector<float>& dI, const std::vector<float>& dE, float dC,
                                    const std::string& readMsg, const std::string& writeMsg) {
    const size_t n = blk.size();
    if (n == 0) return 0;
    const UInt8 planeCells = static_cast<UInt8>(size_of_Ax[3]) / 12;
    const UInt4 kShift = 16;
    std::vector<UInt8> winStart(fs_list.size() + 1, 0);
    for (size_t b = 0; b < fs_list.size(); ++b) {
        const UInt8 cells = static_cast<UInt8>(index_of_blocks[b + 1] - index_of_blocks[b]) * planeCells;
        winStart[b + 1] = winStart[b] + ((cells + (1u << kShift) - 1) >> kShift);
    }
    const UInt8 nWin = winStart.back();
    std::vector<UInt8> count(nWin + 1, 0);
    std::vector<UInt8> win(n);
    for (size_t i = 0; i < n; ++i) {
        win[i] = winStart[blk[i]] + (cell[i] >> kShift);
        ++count[win[i] + 1];
    }
    for (UInt8 w = 0; w < nWin; ++w) count[w + 1] += count[w];
    std::vector<UInt8> pos(count.begin(), count.end() - 1);
    std::vector<UInt4> order(n);
    for (size_t i = 0; i < n; ++i) order[pos[win[i]]++] = static_cast<UInt4>(i);

    std::vector<float> buf;
    for (UInt8 w = 0; w < nWin; ++w) {
        const UInt8 from = count[w], to = count[w + 1];
        if (from == to) continue;
        const UInt4 b = blk[order[from]];
        const int fd = fileno(fs_list[b]);
        UInt4 lo = cell[order[from]], hi = lo;
        for (UInt8 k = from; k < to; ++k) {
            lo = std::min(lo, cell[order[k]]);
            hi = std::max(hi, cell[order[k]]);
        }
        const UInt8 span = static_cast<UInt8>(hi - lo) + 1;
        const UInt8 events = to - from;
        if (span <= 32 * events || span <= 1024) {
            buf.resize(span * 3);
            const size_t bytes = span * 12;
            if (d4mat_io::ReadAt(fd, buf.data(), bytes, static_cast<UInt8>(lo) * 12) != bytes) {
                VelkarisError(_messageTag + readMsg);
                return -1;
            }
            for (UInt8 k = from; k < to; ++k) {
                const UInt4 i = order[k];
                UpdateCell(&buf[3 * static_cast<UInt8>(cell[i] - lo)], dI[i], dE[i], dC);
            }
            if (!d4mat_io::WriteAt(fd, buf.data(), bytes, static_cast<UInt8>(lo) * 12)) {
                VelkarisError(_messageTag + writeMsg);
                return -1;
            }
        } else {
            for (UInt8 k = from; k < to; ++k) {
                const UInt4 i = order[k];
                float c[3];
                const UInt8 off = static_cast<UInt8>(cell[i]) * 12;
                if (d4mat_io::ReadAt(fd, c, 12, off) != 12) {
                    VelkarisError(_messageTag + readMsg);
                    return -1;
                }
                UpdateCell(c, dI[i], dE[i], dC);
                if (!d4mat_io::WriteAt(fd, c, 12, off)) {
                    VelkarisError(_messageTag + writeMsg);
                    return -1;
                }
            }
        }
    }
    return 0;
}

// rec: six floats a record (negative errors already dropped).
Int4 VelkarisD4Matrix::_AddRecords(const std::string& filename, const std::vector<float>& rec, bool isAdd,
                                   bool isBin) {
    if (isAdd) {
        file_components.push_back(filename);
    } else {
        // One entry a list taken away, so the names keep matching the cells.
        auto it = std::find(file_components.begin(), file_components.end(), filename);
        if (it != file_components.end()) file_components.erase(it);
    }
    const size_t N = rec.size() / 6;
    const float s = isAdd ? 1.0f : -1.0f;
    if (isBin) VelkarisMessage(_messageTag + "_AddToMatFromBin > --- Under loading data (size=" + U(N) + ")");
    const UInt8 d = (N > 0) ? static_cast<UInt8>(static_cast<double>(N - 1) / 5.0) : 0;

    d4mat_io::ExclusiveLock lock(fs_list.empty() ? NULL : fs_list[0]);
    std::vector<UInt4> blk, cell;
    std::vector<float> dI, dE;
    blk.reserve(N);
    cell.reserve(N);
    dI.reserve(N);
    dE.reserve(N);
    for (size_t i = 0; i < N; ++i) {
        if (isBin && d != 0 && i % d == 0)
            VelkarisMessage(_messageTag + "_AddToMatFromBin > " + std::to_string(static_cast<long long>(20 * (i / d))) +
                            " %");
        const float* r = &rec[6 * i];
        UInt4 b = 0;
        UInt8 off = 0;
        if (_CalcIndex(r[0], r[1], r[2], r[3], &b, &off) != 0) continue;
        blk.push_back(b);
        cell.push_back(static_cast<UInt4>(off / 12));
        dI.push_back(s * r[4]);
        dE.push_back(s * (r[5] * r[5]));
    }
    const std::string readMsg = isBin ? "_AddToMatFromBin > Failed to read." : "_AddToMatFromText Failed to read";
    const std::string writeMsg =
        isBin ? "_AddToMatFromBin > Failed to write." : "_AddToMatFromText Failed to write";
    if (_ApplyEvents(blk, cell, dI, dE, s, readMsg, writeMsg) != 0) return -1;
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
    return _AddRecords(filename, rec, isAdd, false);
}

Int4 VelkarisD4Matrix::_AddToMatFromBin(std::string filename, bool isAdd) {
    if (!_EnsureOpened("_AddToMatFromBin")) return -1;
    FILE* fp = std::fopen(filename.c_str(), "rb");
    if (fp == NULL) {
        VelkarisError(_messageTag + "_AddToMatFromBin > Cannot open file " + filename);
        return -1;
    }
    struct stat st;
    UInt8 size = 0;
    if (::fstat(fileno(fp), &st) == 0 && S_ISREG(st.st_mode)) size = static_cast<UInt8>(st.st_size);
    std::vector<float> raw;
    std::vector<float> chunk(6 * 65536);
    raw.reserve((size / 24) * 6);
    for (;;) {
        const size_t got = std::fread(chunk.data(), 24, 65536, fp);
        for (size_t i = 0; i < got; ++i) {
            const float* r = &chunk[6 * i];
            if (r[5] < 0.0f) continue;
            raw.insert(raw.end(), r, r + 6);
        }
        if (got < 65536) break;
    }
    std::fclose(fp);
    return _AddRecords(filename, raw, isAdd, true);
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
    for (const std::string& name : names) {
        const std::string path = folderpath + sep + name;
        struct stat fst;
        if (::stat(path.c_str(), &fst) != 0 || !S_ISREG(fst.st_mode)) continue;
        if (_AddToMatFromBin(path, true) < 0) return false;
    }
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
    std::vector<UInt4> blk, cell;
    std::vector<float> dI, dE;
    for (size_t i = 0; i < a1.size(); ++i) {
        UInt4 b = 0;
        UInt8 off = 0;
        if (_CalcIndex(a1[i], a2[i], a3[i], a4[i], &b, &off) != 0) continue;
        blk.push_back(b);
        cell.push_back(static_cast<UInt4>(off / 12));
        dI.push_back(static_cast<float>(vi[i]));
        dE.push_back(static_cast<float>(ve[i] * ve[i]));
    }
    if (_ApplyEvents(blk, cell, dI, dE, 1.0f, "AddToMatFromPyList > Failed to read.",
                     "AddToMatFromPyList > Failed to write.") != 0)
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
