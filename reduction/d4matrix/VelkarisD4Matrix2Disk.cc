// Export of the projected points to the on-disk block matrix: a grid over the
// four view axes, one block file per run of planes along axis 4, and the
// parameter XML its reader opens. Everything that can be refused is refused
// before the first file is touched.
#include "core/CppToPython.hh"
#include "facility/YxaHeader.hh"
#include "reduction/d4matrix/VelkarisD4Matrix.hh"
#include "reduction/d4matrix/VelkarisD4Matrix2.hh"
#include "reduction/environment/VelkarisHeader.hh"

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>

namespace {

// An empty string comes back as "/"; AllocateD4MatOnDisk turns an empty folder away before it
// calls this.
std::string WithSlash(const std::string& dir) {
    if (!dir.empty() && dir.back() == '/') return dir;
    return dir + "/";
}

bool WriteWithRetry(const void* p, size_t bytes, FILE* fp) {
    if (bytes == 0) return true;
    if (std::fwrite(p, 1, bytes, fp) == bytes) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return std::fwrite(p, 1, bytes, fp) == bytes;
}

// Compares with all the physical memory of the machine, not with what is free at the moment. If
// the system does not report its page figures, the request passes. The long double arithmetic
// keeps large products from wrapping.
bool FitsMemory(long double bytes) {
    const long pages = sysconf(_SC_PHYS_PAGES), page = sysconf(_SC_PAGE_SIZE);
    if (pages <= 0 || page <= 0) return true;
    return bytes <= static_cast<long double>(pages) * static_cast<long double>(page);
}

}  // namespace

// Fills a temporary VelkarisD4Matrix with the description and lets it write the XML, so the file
// format is defined in one place. No record of this object is read.
Int4 VelkarisD4Matrix2::SaveParamXmlD4MatOnDisk(std::string d4mat_datadir, std::string d4mat_param_file,
                                                std::vector<std::string> name_of_blocks,
                                                std::vector<UInt4> index_of_blocks,
                                                std::vector<std::vector<Double>> ranges,
                                                std::vector<std::string> axtitles, std::vector<std::string> units,
                                                std::vector<std::string> pathbinfiles) {
    // The on-disk matrix writes the same document its reader opens.
    VelkarisD4Matrix disk;
    disk.range_list = ranges;
    disk.name_of_blocks = name_of_blocks;
    disk.index_of_blocks = index_of_blocks;
    disk.ax_titles = axtitles;
    disk.ax_units = units;
    disk.file_components = pathbinfiles;
    if (disk.SaveParamXml(d4mat_datadir, d4mat_param_file) < 0) {
        VelkarisError(_MessageTag + "SaveParamXmlD4MatOnDisk > Cannot write " + WithSlash(d4mat_datadir) +
                      d4mat_param_file);
        return -1;
    }
    return 0;
}

// Same job with the axes given one by one; their order in ranges is the axis order 1 to 4.
Int4 VelkarisD4Matrix2::SaveParamXmlD4MatOnDisk(std::string d4mat_datadir, std::string d4mat_param_file,
                                                std::vector<std::string> name_of_blocks,
                                                std::vector<UInt4> index_of_blocks, std::vector<Double> ax1range,
                                                std::vector<Double> ax2range, std::vector<Double> ax3range,
                                                std::vector<Double> ax4range, std::vector<std::string> axtitles,
                                                std::vector<std::string> axunits,
                                                std::vector<std::string> pathbinfiles) {
    std::vector<std::vector<Double>> ranges = {ax1range, ax2range, ax3range, ax4range};
    return SaveParamXmlD4MatOnDisk(d4mat_datadir, d4mat_param_file, name_of_blocks, index_of_blocks, ranges,
                                   axtitles, axunits, pathbinfiles);
}

// Bins the points of all records onto the grid and writes the blocks. The order matters: ranges,
// titles, folder and sizes are checked first, then the XML is written, then the blocks one after
// another.
bool VelkarisD4Matrix2::AllocateD4MatOnDisk(std::vector<Double> a1range, std::vector<Double> a2range,
                                            std::vector<Double> a3range, std::vector<Double> a4range,
                                            std::vector<std::string> titles, std::vector<std::string> units,
                                            std::string data_dir, std::string paramfile) {
    const std::vector<Double>* in[4] = {&a1range, &a2range, &a3range, &a4range};
    const char* names[4] = {"vx", "vy", "vz", "vw"};
    Double lo[4], hi[4], w[4];
    UInt8 N[4];
    for (int a = 0; a < 4; ++a) {
        const std::vector<Double>& r = *in[a];
        const std::string bad = _MessageTag + "AllocateD4MatOnDisk " + names[a] + "_range is invalid.";
        if (r.size() < 2) {
            VelkarisError(bad);
            return false;
        }
        // A third entry is the bin width. With two entries the whole range is one bin: {0, 2}
        // gives a width of 2. A reversed pair then gives a negative width and is refused below.
        w[a] = r.size() >= 3 ? r[2] : r[1] - r[0];
        // Written as a negated comparison so that a NaN width is refused too.
        if (!(w[a] > 0.0) || !std::isfinite(w[a]) || !std::isfinite(r[0]) || !std::isfinite(r[1])) {
            VelkarisError(bad);
            return false;
        }
        // From here on the grid is what this call returns (lower edge, upper edge, bin count),
        // which need not equal the requested limits.
        const std::vector<Double> g = CalcRangeAsBinCenterZero(r[0], r[1], w[a], true);
        lo[a] = g[0];
        hi[a] = g[1];
        // A negative or NaN count becomes 0, because converting such a value to an unsigned
        // integer is undefined. Zero bins are refused for the first three axes but allowed on axis
        // 4, where they lead to an XML without blocks.
        N[a] = g[2] > 0.0 ? static_cast<UInt8>(g[2]) : 0;
        if (a < 3 && N[a] == 0) {
            VelkarisError(bad);
            return false;
        }
    }
    if (titles.size() != 4 || units.size() != 4) {
        VelkarisError(_MessageTag + "AllocateD4MatOnDisk >> titles and units must hold four entries each.");
        return false;
    }
    if (data_dir.empty()) {
        VelkarisError(_MessageTag + "AllocateD4MatOnDisk >> the data folder is empty.");
        return false;
    }
    const UInt8 planeCells = N[0] * N[1] * N[2];
    // Each cell takes three 4-byte floats on disk, 12 bytes in all. A plane of 1000 x 1000 x 357
    // cells comes to 4,284,000,000 bytes and stays under the 4 GiB limit; with 358 it is over.
    const UInt8 planeBytes = planeCells * 12;
    if (N[0] > (UInt8(1) << 31) || N[1] > (UInt8(1) << 31) || planeCells > (UInt8(1) << 31) ||
        planeBytes >= (UInt8(1) << 32)) {
        VelkarisError(_MessageTag + "AllocateD4MatOnDisk >> one plane would take 4 GiB or more.");
        return false;
    }
    const float planeMB = static_cast<float>(static_cast<Double>(planeBytes) / 1024.0 / 1024.0);
    // k is the number of axis-4 planes in a block, chosen to keep a block near 1000 MB. A plane of
    // 100 x 100 x 100 cells is about 11.44 MB, so k is 87. A plane above 1000 MB gets a block of
    // its own, and k never exceeds a non-zero N[3].
    UInt8 k = planeMB > 1000.0f ? 1 : static_cast<UInt8>(1000.0 / static_cast<Double>(planeMB));
    if (k < 1) k = 1;
    if (N[3] > 0 && k > N[3]) k = N[3];
    // Plane numbers are stored as UInt4 in starts, so a larger count has to be refused before the
    // casts below.
    if (N[3] >= (UInt8(1) << 32)) {
        VelkarisError(_MessageTag + "AllocateD4MatOnDisk vw_range is invalid.");
        return false;
    }
    // The factor 12 here stands for the three float tables sumI, sumE and cnt, each with one value
    // per cell of a block. With no planes on axis 4 no table is made, so the test is skipped.
    if (N[3] > 0 && (planeCells * k > (UInt8(1) << 31) || !FitsMemory(12.0L * planeCells * k))) {
        VelkarisError(_MessageTag + "AllocateD4MatOnDisk >> the block table does not fit in memory.");
        return false;
    }
    // starts has one entry more than there are blocks: block b covers planes starts[b] up to but
    // not including starts[b + 1]. For 200 planes and k = 87 it holds 0, 87, 174, 200, so the last
    // block has 26 planes.
    std::vector<UInt4> starts;
    for (UInt8 s = 0; s < N[3]; s += k) starts.push_back(static_cast<UInt4>(s));
    starts.push_back(static_cast<UInt4>(N[3]));

    // The name may come with or without its extension: "run" and "run.xml" both give run.xml and
    // blocks named run_00000.bin, run_00087.bin and so on. The number is the first plane of the
    // block.
    std::string base = paramfile, xmlName = paramfile;
    if (paramfile.size() >= 4 && paramfile.compare(paramfile.size() - 4, 4, ".xml") == 0)
        base = paramfile.substr(0, paramfile.size() - 4);
    else
        xmlName = paramfile + ".xml";
    const std::string folder = WithSlash(data_dir);
    std::vector<std::string> blockNames;
    for (size_t b = 0; b + 1 < starts.size(); ++b) {
        char num[32];
        std::snprintf(num, sizeof(num), "%05d", static_cast<int>(starts[b]));
        blockNames.push_back(base + "_" + num + ".bin");
    }
    std::vector<std::vector<Double>> ranges;
    for (int a = 0; a < 4; ++a) ranges.push_back({lo[a], hi[a], w[a]});
    if (SaveParamXmlD4MatOnDisk(folder, xmlName, blockNames, starts, ranges, titles, units, _vbinFileComponents) <
        0) {
        VelkarisError(_MessageTag + "Fail to make new param.xml.");
        return false;
    }
    if (blockNames.empty()) return true;

    const UInt8 tableCells = planeCells * k;
    // Allocated once for the largest block and used again for each one, which relies on the cells
    // being cleared as they are written out.
    std::vector<Float> sumI(tableCells, 0.0f), sumE(tableCells, 0.0f), cnt(tableCells, 0.0f);
    std::vector<Float> out(planeCells * 3);
    // Each block goes through all records again. That costs one full pass per block but keeps only
    // k planes in memory.
    for (size_t b = 0; b + 1 < starts.size(); ++b) {
        const UInt8 s0 = starts[b], s1 = starts[b + 1];
        const std::string path = folder + blockNames[b];
        FILE* fp = std::fopen(path.c_str(), "wb");
        if (fp == nullptr) {
            VelkarisError(_MessageTag + "Cannot open file=" + path);
            return false;
        }
        for (D4MatOne* rec : *_D4mat->data) {
            if (rec == nullptr || rec->Vx == nullptr || rec->Vy == nullptr || rec->Vz == nullptr ||
                rec->Vw == nullptr || rec->Intensity == nullptr || rec->Error == nullptr)
                continue;
            // If the vectors of a record differ in length, only the points present in all six are
            // used.
            size_t n = rec->Vx->size();
            n = std::min({n, rec->Vy->size(), rec->Vz->size(), rec->Vw->size(), rec->Intensity->size(),
                          rec->Error->size()});
            for (size_t p = 0; p < n; ++p) {
                const Float e = (*rec->Error)[p];
                // A point whose error is zero, negative or NaN adds nothing, not even to the
                // count.
                if (!(e > 0.0f)) continue;
                const Double v[4] = {(*rec->Vx)[p], (*rec->Vy)[p], (*rec->Vz)[p], (*rec->Vw)[p]};
                if (!(lo[3] <= v[3] && v[3] <= hi[3])) continue;
                const UInt8 j4 = static_cast<UInt8>((v[3] - lo[3]) / w[3]);
                // A point belongs to the one block that holds its plane; the passes for the other
                // blocks skip it here.
                if (j4 < s0 || j4 >= s1) continue;
                UInt8 j[3];
                bool inside = true;
                for (int a = 0; a < 3 && inside; ++a) {
                    // The lower edge belongs to the grid and the upper edge does not. A NaN
                    // coordinate fails the comparison and drops the point.
                    if (!(lo[a] <= v[a] && v[a] < hi[a])) {
                        inside = false;
                        break;
                    }
                    j[a] = static_cast<UInt8>((v[a] - lo[a]) / w[a]);
                    if (j[a] >= N[a]) j[a] = N[a] - 1;  // rounding just below hi
                }
                if (!inside) continue;
                // Axis 3 runs fastest, then axis 2, axis 1 and the plane. With 100 cells on each
                // of the first three axes, s0 = 87, j4 = 90 and j = {1, 2, 3}, the index is 3 *
                // 1000000 + 102 * 100 + 3 = 3010203.
                const UInt8 c = (j4 - s0) * planeCells + (j[0] * N[1] + j[1]) * N[2] + j[2];
                sumI[c] += (*rec->Intensity)[p];
                sumE[c] += e * e;
                cnt[c] += 1.0f;
            }
        }
        for (UInt8 j = 0; j < s1 - s0; ++j) {
            VelkarisMessage(_MessageTag + "step = " + std::to_string(s0 + j + 1) + "/" + std::to_string(N[3]));
            const UInt8 off = j * planeCells;
            for (UInt8 c = 0; c < planeCells; ++c) {
                // The three values of a cell lie side by side in the file: summed intensity,
                // summed squared error, number of points. Nothing is divided by the count here.
                out[3 * c] = sumI[off + c];
                out[3 * c + 1] = sumE[off + c];  // the store keeps the summed squared error
                out[3 * c + 2] = cnt[off + c];
                // Clearing the cell here leaves the tables at zero for the next block.
                sumI[off + c] = sumE[off + c] = cnt[off + c] = 0.0f;
            }
            if (!WriteWithRetry(out.data(), planeCells * 12, fp)) {
                VelkarisError(_MessageTag + "Failed to write");
                std::fclose(fp);
                return false;
            }
        }
        // Closing flushes what is still buffered, so a full disk may show up only at this point.
        if (std::fclose(fp) != 0) {
            VelkarisError(_MessageTag + "Failed to write");
            return false;
        }
    }
    return true;
}

// Checks and converts the six lists, then hands over to the vector form. A range with a single
// entry passes the test for emptiness here and is refused there.
bool VelkarisD4Matrix2::AllocateD4MatOnDisk(PyObject* a1range, PyObject* a2range, PyObject* a3range,
                                            PyObject* a4range, PyObject* titles, PyObject* units,
                                            std::string data_dir, std::string paramfile) {
    PyObject* all[6] = {a1range, a2range, a3range, a4range, titles, units};
    for (PyObject* o : all)
        if (!CppToPython::IsList(o)) {
            VelkarisError(_MessageTag + "AllocateD4MatOnDisk >> arguments must be python-list");
            return false;
        }
    CppToPython conv;
    std::vector<Double> r[4];
    for (int a = 0; a < 4; ++a) {
        r[a] = conv.ListToDoubleVector(all[a]);
        if (r[a].empty()) {
            VelkarisError(_MessageTag + "AllocateD4MatOnDisk >> Arguments a" + std::to_string(a + 1) +
                          "range must be list with size of 2 or 3");
            return false;
        }
    }
    const std::vector<std::string> t = conv.ListToStringVector(titles);
    if (t.size() != 4) {
        VelkarisError(_MessageTag + "AllocateD4MatOnDisk >> Arguments titles must be list with size of 4");
        return false;
    }
    const std::vector<std::string> u = conv.ListToStringVector(units);
    if (u.size() != 4) {
        VelkarisError(_MessageTag + "AllocateD4MatOnDisk >> Arguments units must be list with size of 4");
        return false;
    }
    return AllocateD4MatOnDisk(r[0], r[1], r[2], r[3], t, u, data_dir, paramfile);
}
