/*
 * Keeps a four-dimensional histogram on disk as binary block files of 12-byte cells, described by
 * an XML parameter file. The first three axes form a plane, and the fourth axis counts planes and
 * is cut into consecutive blocks, one file each. Allocating a matrix and reading its parameter
 * file both fill the same state: ranges, bin counts, byte strides, block names and the first plane
 * of each block. Opening checks the block files against that state before it takes handles, and
 * cell access then turns coordinates into a block and a byte offset. Allocation writes the files
 * but leaves them closed, so they must be opened before cells are read.
 */
#include "reduction/d4matrix/VelkarisD4Matrix.hh"
#include "reduction/d4matrix/VelkarisD4MatrixFileIO.hh"

#include "core/CppToPython.hh"
#include "core/StringTools.hh"
#include "facility/BoostXmlParser.hh"
#include "facility/YxaHeader.hh"
#include "reduction/environment/VelkarisEnvironment.hh"
#include "reduction/environment/VelkarisHeader.hh"
#include "reduction/environment/VelkarisLogger.hh"
#include "reduction/projection/VelkarisSqeCalc2.hh"

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <iostream>
#include <limits>

const Int4 VelkarisD4Matrix::ROTATE_AXIS_X = VelkarisSqeCalc2::ROTATE_AXIS_X;
const Int4 VelkarisD4Matrix::ROTATE_AXIS_Y = VelkarisSqeCalc2::ROTATE_AXIS_Y;
const Int4 VelkarisD4Matrix::ROTATE_AXIS_Z = VelkarisSqeCalc2::ROTATE_AXIS_Z;

namespace {

// A plane's byte size is kept in a 32-bit stride, and this is the first size that no longer fits.
const UInt8 kFourGiB = 4294967296ULL;

std::string U(UInt8 v) { return std::to_string(v); }

// Paths are built by plain concatenation, so the separator must be there: "data" becomes "data/",
// and an empty directory becomes the current one.
std::string WithSlash(std::string dir) {
    if (dir.empty()) return "./";
    if (dir.back() != '/') dir += "/";
    return dir;
}

bool EndsWith(const std::string& s, const std::string& tail) {
    // The length test comes first because the unsigned subtraction would wrap for a string shorter
    // than the tail.
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// Six digits follow the decimal point, so a range read back from the parameter file can differ
// slightly from the one in memory. Nearest absorbs such differences when bin counts are
// recomputed.
std::string ThreeNumbers(Double a, Double b, Double c) {
    char buf[256];
    std::snprintf(buf, sizeof(buf), "%f,%f,%f", a, b, c);
    return buf;
}

// Integer nearest to x, halves away from zero; negative or no number -> 0.
UInt4 Nearest(Double x) {
    // Written as a negated comparison so that NaN, which fails every ordering test, also ends
    // here.
    if (!(x > 0.0)) return 0;
    Double r = std::floor(x + 0.5);
    // Converting a double beyond the 32-bit range is undefined, so the value is capped before the
    // cast.
    if (r >= 4294967295.0) return 4294967295U;
    return static_cast<UInt4>(r);
}

}  // namespace

VelkarisD4Matrix::VelkarisD4Matrix() { _Initialize(); }

VelkarisD4Matrix::VelkarisD4Matrix(bool isDebugMode) {
    _Initialize();
    // Set after _Initialize, which resets the flag to false.
    _isDebugMode = isDebugMode;
}

// Closes the handles directly, without the message CloseMat prints, then frees the two pointer
// collections the object owns.
VelkarisD4Matrix::~VelkarisD4Matrix() {
    if (_isMatOpened) {
        for (FILE* fp : fs_list)
            if (fp) std::fclose(fp);
        fs_list.clear();
        _isMatOpened = false;
    }
    _ClearVirtualMat();
    _ClearPixelAngles();
}

// Meant for construction: it nulls _virtualData without freeing it, so calling it on an object
// that holds a virtual matrix would leak that data. _isMatOpened has to be false before
// _ClearAllParams runs, because that method closes the files when the flag is set.
void VelkarisD4Matrix::_Initialize() {
    _messageTag = "VelkarisD4Matrix >> ";
    _maxSizeOfOneBlock = 1000.0;
    _isDebugMode = false;
    d4mat_param_file = "None";
    d4mat_data_dir = "";
    _isMatOpened = false;
    _isStatusOK = true;
    _isDirectGeometry = true;
    _ef = -1.0;
    _sliceAxisOrder.assign(4, 0);
    _isVirtualMode = false;
    _virtualData = NULL;
    _ClearAllParams();
}

// Drops the grid, block list, titles and components. The directory and parameter file name stay,
// as does the virtual data, which has its own clearing method.
void VelkarisD4Matrix::_ClearAllParams() {
    // Must come before fs_list is cleared, otherwise the open handles would be lost without being
    // closed.
    if (_isMatOpened) CloseMat();
    fs_list.clear();
    range_list.clear();
    NumBin.clear();
    name_of_blocks.clear();
    index_of_blocks.clear();
    file_components.clear();
    size_of_Ax.clear();
    ax_titles.clear();
    ax_units.clear();
}

// The object owns both the outer vector and the elements it points to. Resetting the pointer makes
// a second call harmless.
void VelkarisD4Matrix::_ClearVirtualMat() {
    if (_virtualData != NULL) {
        for (auto* v : *_virtualData) delete v;
        delete _virtualData;
        _virtualData = NULL;
    }
    _isVirtualMode = false;
}

void VelkarisD4Matrix::_ClearPixelAngles() {
    for (auto* p : _pixelAngles) delete p;
    _pixelAngles.clear();
}

// Accepting a value also switches the object away from direct geometry. Zero, negative values and
// NaN are refused and leave the earlier setting as it was.
bool VelkarisD4Matrix::SetEf(double ef) {
    if (!(ef > 0.0)) return false;
    _ef = ef;
    _isDirectGeometry = false;
    return true;
}

// The limit is in units of 1024 * 1024 bytes and is capped at 2000. Negative values and NaN are
// ignored; zero is accepted and gives one plane per block, unless the planes are empty.
void VelkarisD4Matrix::SetMaxSizeOfBlock(Double size) {
    if (size < 0.0 || std::isnan(size)) return;
    _maxSizeOfOneBlock = (size > 2000.0) ? 2000.0 : size;
}

// Tells whether the ranges, bin counts and strides are complete enough to index with. A virtual
// matrix needs no block files, so the block list is tested just for the file-based kind, where the
// index list has one more entry than there are names.
bool VelkarisD4Matrix::_HasGrid() const {
    if (range_list.size() != 4 || NumBin.size() != 4 || size_of_Ax.size() != 4) return false;
    for (const auto& r : range_list)
        if (r.size() < 3) return false;
    if (_isVirtualMode) return true;
    return !name_of_blocks.empty() && index_of_blocks.size() == name_of_blocks.size() + 1;
}

bool VelkarisD4Matrix::_RequireGrid(const std::string& op) {
    if (_HasGrid()) return true;
    VelkarisError(_messageTag + op + " > The matrix has no grid (allocate or open it first).");
    return false;
}

// Opens the files on demand, so an operation can follow AllocateNewMat or CloseMat directly. A
// virtual matrix without block names passes the grid test but still returns false, since
// _OpenFiles has nothing to open.
bool VelkarisD4Matrix::_EnsureOpened(const std::string& op) {
    if (_isMatOpened) return true;
    if (!_RequireGrid(op)) return false;
    return _OpenFiles() == 0;
}

// ---- allocation ---------------------------------------------------------------

bool VelkarisD4Matrix::_CheckGridArgs(const std::string& op, const std::vector<std::string>& titles,
                                      const std::vector<std::string>& units) {
    for (UInt4 k = 0; k < 4; ++k) {
        const std::vector<Double>& r = range_list[k];
        // The size test must stay first, since the tests after it read the first two elements.
        bool ok = (r.size() == 2 || r.size() == 3) && std::isfinite(r[0]) && std::isfinite(r[1]);
        if (ok) {
            // A range of two values is a single bin, whose width is the whole span. This also
            // refuses a two-value range whose end is not above its start.
            const Double w = (r.size() == 3) ? r[2] : r[1] - r[0];
            // Bounds the number of bins before anything is computed from it, so later conversions
            // to integer counts stay in range.
            ok = std::isfinite(w) && w > 0.0 && std::fabs(r[1] - r[0]) / w < 2147483647.0;
        }
        if (!ok) {
            VelkarisError(_messageTag + op + " > Invalid range, param=" + U(k));
            return false;
        }
    }
    if (titles.size() != 4) {
        VelkarisError(_messageTag + op + " > Invalid size of titles (must be 4)");
        return false;
    }
    if (units.size() != 4) {
        VelkarisError(_messageTag + op + " > Invalid size of units (must be 4)");
        return false;
    }
    return true;
}

// Completes each range to lower edge, upper edge and width, and appends the bin counts. NumBin
// must be empty on entry, and _CheckGridArgs must have accepted the ranges. For example, {0, 5}
// becomes {0, 5, 5} with one bin.
void VelkarisD4Matrix::_BinRanges() {
    for (UInt4 k = 0; k < 4; ++k) {
        std::vector<Double>& r = range_list[k];
        if (r.size() == 2) {
            r.push_back(r[1] - r[0]);
            NumBin.push_back(1);
        } else {
            // The requested limits are replaced by the returned ones, so the stored range can
            // differ from what the caller asked for. The third returned value is the bin count,
            // not a width.
            std::vector<Double> b = CalcRangeAsBinCenterZero(r[0], r[1], r[2], true);
            r[0] = b[0];
            r[1] = b[1];
            NumBin.push_back(static_cast<UInt4>(b[2]));
        }
    }
}

void VelkarisD4Matrix::AllocateNewMat(std::vector<Double> a1range, std::vector<Double> a2range,
                                      std::vector<Double> a3range, std::vector<Double> a4range,
                                      std::vector<std::string> titles, std::vector<std::string> units,
                                      std::string data_dir, std::string paramfile) {
    // Each early return below leaves this false, which is how callers of this void method learn of
    // a failure. It turns true after the last block file is closed, or at once when the fourth
    // axis has no bins.
    _isStatusOK = false;
    _ClearAllParams();
    _ClearVirtualMat();
    // The ranges are stored before they are checked because _CheckGridArgs reads them from the
    // member. After a refusal they remain there, but without bin counts, so _HasGrid is still
    // false.
    range_list = {a1range, a2range, a3range, a4range};
    if (!_CheckGridArgs("AllocateNewMat", titles, units)) return;
    ax_titles = titles;
    ax_units = units;
    _BinRanges();
    VelkarisMessage(_messageTag + "AllocateNewMat > NumBin=" + U(NumBin[0]) + "," + U(NumBin[1]) + "," +
                    U(NumBin[2]) + "," + U(NumBin[3]));

    // The cast on the first factor makes the whole product 64-bit. Without it the product could
    // wrap in 32 bits and pass the size test below.
    const UInt8 planeBytes = static_cast<UInt8>(NumBin[0]) * NumBin[1] * NumBin[2] * d4mat_io::kCellBytes;
    if (planeBytes >= kFourGiB) {
        VelkarisError(_messageTag + "AllocateNewMat > Plane size is 4 GiB or more, size=" + U(planeBytes));
        return;
    }
    // Byte strides for one step along each axis, with the third axis varying fastest. For bin
    // counts 10, 20, 30 and any fourth count they are 7200, 360, 12 and 72000, the last being a
    // whole plane.
    size_of_Ax = {NumBin[1] * NumBin[2] * 12, NumBin[2] * 12, 12, static_cast<UInt4>(planeBytes)};
    VelkarisMessage(_messageTag + "AllocateNewMat > size_of_Ax=" + U(size_of_Ax[0]) + "," + U(size_of_Ax[1]) +
                    "," + U(size_of_Ax[2]) + "," + U(size_of_Ax[3]));

    const UInt4 N3 = NumBin[3];
    const float planeMB = static_cast<float>(static_cast<double>(planeBytes) / 1024.0 / 1024.0);
    // P is the number of planes per block, and one is the minimum, so a plane larger than the
    // limit gets a file of its own. With a limit of 1000 and planes of 300 MB the quotient is
    // 3.33, giving three planes.
    UInt4 P = 1;
    if (planeMB <= 0.0f) {
        P = (N3 > 0) ? N3 : 1;  // empty planes: one block
    } else if (!(_maxSizeOfOneBlock < planeMB)) {
        const double q = _maxSizeOfOneBlock / planeMB;
        // The quotient is compared with the plane count before the cast, since a tiny plane can
        // give a value too large for 32 bits.
        P = (q >= static_cast<double>(N3) || q >= 4294967295.0) ? (N3 > 0 ? N3 : 1) : static_cast<UInt4>(q);
        if (P == 0) P = 1;
    }
    if (_isDebugMode) {
        std::cout << "plane size [MB]=" << planeMB << std::endl;
        std::cout << "max size of block [MB]=" << _maxSizeOfOneBlock << std::endl;
        std::cout << "ratio=" << (planeMB > 0 ? _maxSizeOfOneBlock / planeMB : 0.0) << std::endl;
        std::cout << "planes per block=" << P << std::endl;
    }

    std::string base = paramfile;
    // "run" and "run.xml" give the same result: parameter file "run.xml" and block files starting
    // with "run_".
    if (EndsWith(paramfile, ".xml")) {
        base = paramfile.substr(0, paramfile.size() - 4);
    } else {
        paramfile += ".xml";
    }
    d4mat_param_file = paramfile;
    d4mat_data_dir = WithSlash(data_dir);

    // The counter is 64-bit so that adding P near the 32-bit limit cannot wrap and loop forever.
    // File names carry the first plane of the block, not the block number: 10 planes at three per
    // block give 00000, 00003, 00006 and 00009.
    for (UInt8 s = 0; s < N3; s += P) {
        char num[32];
        std::snprintf(num, sizeof(num), "%05u", static_cast<unsigned>(s));
        index_of_blocks.push_back(static_cast<UInt4>(s));
        name_of_blocks.push_back(base + "_" + num + ".bin");
        if (_isDebugMode) std::cout << "block file=" << name_of_blocks.back() << std::endl;
    }
    // The closing entry lets block b be read as planes index[b] up to, but not including, index[b
    // + 1], even for the last block. The example above ends as 0, 3, 6, 9, 10.
    index_of_blocks.push_back(N3);

    // The parameter file is written before the block files, so a later write failure leaves it on
    // disk together with the blocks finished so far.
    if (SaveParamXml(d4mat_data_dir, d4mat_param_file) != 0) return;
    VelkarisMessage(_messageTag + "Size of data=12");
    if (N3 == 0) {
        _isStatusOK = true;
        return;
    }

    // One plane of new cells, written in pieces of at most 4 MiB.
    const UInt8 cellsPerPlane = planeBytes / d4mat_io::kCellBytes;
    // 4 MiB holds 349525 whole cells. At least one cell is kept so that the buffer is not empty
    // when a plane has no cells.
    const UInt8 chunkCells = std::min<UInt8>(cellsPerPlane > 0 ? cellsPerPlane : 1, (4u << 20) / 12);
    std::vector<float> chunk(chunkCells * 3);
    // Each cell is three floats. The first starts as the empty marker and the other two at zero,
    // which keeps a cell that was never filled distinct from one holding a measured zero.
    for (UInt8 c = 0; c < chunkCells; ++c) {
        chunk[3 * c] = d4mat_io::kEmptyIntensity;
        chunk[3 * c + 1] = 0.0f;
        chunk[3 * c + 2] = 0.0f;
    }
    for (size_t b = 0; b < name_of_blocks.size(); ++b) {
        const std::string path = d4mat_data_dir + name_of_blocks[b];
        FILE* fp = std::fopen(path.c_str(), "wb");
        if (fp == NULL) {
            VelkarisError(_messageTag + "AllocateNewMat > Cannot open file=" + path);
            return;
        }
        for (UInt4 i3 = index_of_blocks[b]; i3 < index_of_blocks[b + 1]; ++i3) {
            VelkarisMessage(_messageTag + "AllocateNewMat > step =" + U(i3) + "/" + U(N3));
            UInt8 left = cellsPerPlane;
            while (left > 0) {
                // The last piece of a plane is shorter: 1000000 cells are written as 349525,
                // 349525 and 300950.
                const UInt8 n = std::min(left, chunkCells);
                if (!d4mat_io::FWriteRetry(chunk.data(), 12, n, fp)) {
                    VelkarisError(_messageTag + "AllocateNewMat > Failed to write");
                    std::fclose(fp);
                    return;
                }
                left -= n;
            }
        }
        // Buffered data may reach the disk as late as the close, so a failing close counts as a
        // failed write.
        if (std::fclose(fp) != 0) {
            VelkarisError(_messageTag + "AllocateNewMat > Failed to write");
            return;
        }
    }
    _isStatusOK = true;
}

// Converts the Python lists and calls the vector overload. That one returns nothing, so the
// outcome is taken from _isStatusOK.
bool VelkarisD4Matrix::AllocateNewMat(PyObject* a1range, PyObject* a2range, PyObject* a3range, PyObject* a4range,
                                      PyObject* titles, PyObject* units, std::string data_dir,
                                      std::string paramfile) {
    CppToPython conv;
    AllocateNewMat(conv.ListToDoubleVector(a1range), conv.ListToDoubleVector(a2range),
                   conv.ListToDoubleVector(a3range), conv.ListToDoubleVector(a4range),
                   conv.ListToStringVector(titles), conv.ListToStringVector(units), data_dir, paramfile);
    return _isStatusOK;
}

// ---- opening and closing ------------------------------------------------------

bool VelkarisD4Matrix::OpenMat(std::string datapath, std::string paramfile) {
    // Stays false on both failure paths, so the status matches the return value.
    _isStatusOK = false;
    if (_ReadParamXml(datapath, paramfile) != 0) {
        // _ReadParamXml can stop halfway with some lists filled, so the remains are cleared here.
        _ClearAllParams();
        return false;
    }
    if (_OpenFiles() != 0) return false;
    _isStatusOK = true;
    // The virtual data is released once the files are open; a failed open does not free it.
    _ClearVirtualMat();
    return true;
}

// Works on its arguments instead of the members, so a block list other than the object's own can
// be checked. The index must be ascending, since the plane counts are unsigned differences.
bool VelkarisD4Matrix::_CheckBlockSizes(const std::string& dir, const std::vector<std::string>& names,
                                        const std::vector<UInt4>& index, UInt8 planeBytes,
                                        const std::string& op) {
    if (planeBytes >= kFourGiB) {
        VelkarisError(_messageTag + op + " > Plane size is 4 GiB or more, size=" + U(planeBytes));
        return false;
    }
    if (index.size() != names.size() + 1) {
        VelkarisError(_messageTag + op + " > Block list does not fit the grid.");
        return false;
    }
    for (size_t b = 0; b < names.size(); ++b) {
        const std::string path = dir + names[b];
        struct stat st;
        if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
            // The merge reports a missing source block as its open would.
            const std::string where = op == "AddMatToMat" ? std::string() : op + " > ";
            VelkarisError(_messageTag + where + "Cannot open file=" + path);
            return false;
        }
        // The size must match exactly, neither shorter nor longer. A block of three planes of
        // 72000 bytes has to hold 216000 bytes.
        const UInt8 want = static_cast<UInt8>(index[b + 1] - index[b]) * planeBytes;
        if (static_cast<UInt8>(st.st_size) != want) {
            VelkarisError(_messageTag + op + " > Block file does not fit the grid: " + path + " holds " +
                          U(static_cast<UInt8>(st.st_size)) + " bytes, expected " + U(want));
            return false;
        }
    }
    return true;
}

// Returns 0 with a handle for each block in block order, or -1 with none. Apart from the first
// test, a failure also clears the grid, so the matrix must then be allocated or read again.
Int4 VelkarisD4Matrix::_OpenFiles() {
    if (name_of_blocks.empty()) return -1;
    if (_isMatOpened) CloseMat();
    for (FILE* fp : fs_list)
        if (fp) std::fclose(fp);
    fs_list.clear();
    if (!_HasGrid()) {
        VelkarisError(_messageTag + "_OpenFiles > The matrix has no grid.");
        _ClearAllParams();
        return -1;
    }
    const UInt8 planeBytes = static_cast<UInt8>(NumBin[0]) * NumBin[1] * NumBin[2] * d4mat_io::kCellBytes;
    // The blocks must cover the fourth axis from plane 0 to the last bin without gaps. The strict
    // ascent tested next also rules out empty blocks, and _CalcIndex relies on both.
    bool ok = (index_of_blocks.front() == 0 && index_of_blocks.back() == NumBin[3]);
    for (size_t b = 0; ok && b + 1 < index_of_blocks.size(); ++b) ok = index_of_blocks[b] < index_of_blocks[b + 1];
    if (!ok) {
        VelkarisError(_messageTag + "_OpenFiles > Block list does not fit the grid.");
        _ClearAllParams();
        return -1;
    }
    // Checked before the first open, so a damaged set is refused as a whole.
    if (!_CheckBlockSizes(d4mat_data_dir, name_of_blocks, index_of_blocks, planeBytes, "_OpenFiles")) {
        _ClearAllParams();
        return -1;
    }
    for (const std::string& name : name_of_blocks) {
        const std::string path = d4mat_data_dir + name;
        // This mode allows reading and writing but neither creates nor truncates a file, so
        // existing cells survive the open.
        FILE* fp = std::fopen(path.c_str(), "r+b");
        if (fp == NULL) {
            VelkarisError(_messageTag + "_OpenFiles > Cannot open file=" + path);
            // _isMatOpened is still false here, so _ClearAllParams would not close these handles
            // but just drop them.
            for (FILE* f : fs_list) std::fclose(f);
            fs_list.clear();
            _ClearAllParams();
            return -1;
        }
        fs_list.push_back(fp);
        VelkarisMessage(_messageTag + "_OpenFiles > File Block: " + path + " is opened ");
    }
    _isMatOpened = true;
    return 0;
}

// Keeps the grid and block names, so _EnsureOpened can open the same files again. Calling it on a
// closed matrix does nothing but print the message.
void VelkarisD4Matrix::CloseMat() {
    if (_isMatOpened) {
        for (FILE* fp : fs_list)
            if (fp) std::fclose(fp);
        fs_list.clear();
    }
    _isMatOpened = false;
    VelkarisMessage(_messageTag + "CloseMat > Closed all files.");
}

std::vector<std::string> VelkarisD4Matrix::PutOpenedDataPath() {
    if (_isMatOpened) return {d4mat_data_dir, d4mat_param_file};
    // The closed state is told apart by its single element; an open matrix gives two, the
    // directory and the parameter file.
    return {"Not opened"};
}

// ---- cells ----------------------------------------------------------------------

Int4 VelkarisD4Matrix::_CalcIndex(Double x0, Double x1, Double x2, Double x3, UInt4* block, UInt8* offset) {
    // On success the block number and byte offset are written and 0 is returned. On -1 both
    // outputs are left untouched, so the caller must test the result before using them.
    if (!_HasGrid() || _isVirtualMode) return -1;
    const Double x[4] = {x0, x1, x2, x3};
    UInt4 idx[4];
    for (UInt4 k = 0; k < 4; ++k) {
        const std::vector<Double>& r = range_list[k];
        // The negated comparison also refuses NaN. Both edges are let through here, and _BinOf
        // then has to supply the bin number or refuse the value.
        if (!(r[0] <= x[k] && x[k] <= r[1]) || !_BinOf(x[k], r[0], r[2], NumBin[k], idx[k])) return -1;
    }
    UInt4 b = 0;
    while (b + 1 < index_of_blocks.size() && !(index_of_blocks[b] <= idx[3] && idx[3] < index_of_blocks[b + 1])) ++b;
    if (b + 1 >= index_of_blocks.size()) return -1;
    *block = b;
    // Offsets count from the start of the block file, so the plane number is made relative to the
    // block. With strides 7200, 360, 12 and 72000, bins 1, 2, 3, 7 and a block starting at plane
    // 6, the offset is 7200 + 720 + 36 + 72000 = 79956.
    const UInt8 i3 = idx[3] - index_of_blocks[b];
    *offset = static_cast<UInt8>(idx[0]) * size_of_Ax[0] + static_cast<UInt8>(idx[1]) * size_of_Ax[1] +
              static_cast<UInt8>(idx[2]) * size_of_Ax[2] + i3 * size_of_Ax[3];
    return 0;
}

// Reads consecutive cells from one block; position and size are counted in cells, and data needs
// room for three floats per requested cell. Returns the number of whole cells read, which can be
// below get_size near the end of the file. Errors are -1 for a block number too large, -3 for
// closed files and -2 for a position past the end.
Int4 VelkarisD4Matrix::GetPartOfD4Mat(UInt4 fs_index, float* data, UInt4 top_posi, UInt4 get_size) {
    if (!fs_list.empty() && fs_index > fs_list.size() - 1) {
        VelkarisError(_messageTag + " fs_index is too large.");
        return -1;
    }
    // Must precede the lookup of the handle, because an empty list passes the test above.
    if (!_isMatOpened) {
        VelkarisError(_messageTag + " Files are not opened. ");
        return -3;
    }
    const int fd = fileno(fs_list[fs_index]);
    const UInt4 pos = top_posi * 12u;  // the position is an unsigned 32-bit number
    struct stat st;
    // A position exactly at the end is accepted and yields zero cells.
    if (::fstat(fd, &st) != 0 || static_cast<UInt8>(pos) > static_cast<UInt8>(st.st_size)) {
        VelkarisError(_messageTag + "Top_posi is over size of data");
        return -2;
    }
    const size_t got = d4mat_io::ReadAt(fd, data, static_cast<size_t>(get_size) * 12, pos);
    return static_cast<Int4>(got / 12);
}

// ---- axes -------------------------------------------------------------------------

std::vector<Double> VelkarisD4Matrix::PutAxRange(UInt4 i_ax) {
    // The result holds the centres of the first and last bins and the width, not the stored edges:
    // edges 0 and 5 with width 1 give 0.5, 4.5 and 1. An error is a single -1.0, so callers should
    // check the size.
    if (i_ax > 3 || range_list.size() < 4 || NumBin.size() < 4) {
        VelkarisError(_messageTag + "Argument is out of range. (" + U(i_ax) + ")");
        return {-1.0};
    }
    const std::vector<Double>& r = range_list[i_ax];
    const Double first = r[0] + r[2] / 2.0;
    // The count becomes a double before one is subtracted, since an unsigned zero would wrap.
    const Double last = first + (static_cast<Double>(NumBin[i_ax]) - 1.0) * r[2];
    return {first, last, r[2]};
}

std::string VelkarisD4Matrix::PutAxTitle(UInt4 i_ax) {
    if (i_ax > 3 || i_ax >= ax_titles.size()) {
        VelkarisError(_messageTag + "Argument is out of range. (" + U(i_ax) + ")");
        return "None";
    }
    return ax_titles[i_ax];
}

std::string VelkarisD4Matrix::PutAxUnit(UInt4 i_ax) {
    if (i_ax > 3 || i_ax >= ax_units.size()) {
        VelkarisError(_messageTag + "Argument is out of range. (" + U(i_ax) + ")");
        return "None";
    }
    return ax_units[i_ax];
}

// Changes the title in memory; the parameter file keeps the old one until SaveParamXml runs.
void VelkarisD4Matrix::SetAxTitle(UInt4 i_ax, std::string title) {
    if (i_ax > 3) {
        VelkarisError(_messageTag + "Argument is out of range. (" + U(i_ax) + ")");
        return;
    }
    // Grows the list to all four axes, with empty titles for those not yet set.
    if (ax_titles.size() < 4) ax_titles.resize(4);
    ax_titles[i_ax] = title;
}

void VelkarisD4Matrix::SetAxUnit(UInt4 i_ax, std::string title) {
    if (i_ax > 3) {
        VelkarisError(_messageTag + "Argument is out of range. (" + U(i_ax) + ")");
        return;
    }
    if (ax_units.size() < 4) ax_units.resize(4);
    ax_units[i_ax] = title;
}

// A list shorter than four sets the leading axes and leaves the rest as they are. isSaved writes
// the parameter file in either case, even when the list was refused.
void VelkarisD4Matrix::SetAxTitles(std::vector<std::string> titles, bool isSaved) {
    if (titles.empty() || titles.size() > 4) {
        VelkarisError(_messageTag + "Vector size of argument is out of range. (" + U(titles.size()) + ")");
    } else {
        for (UInt4 i = 0; i < titles.size(); ++i) SetAxTitle(i, titles[i]);
    }
    if (isSaved) SaveParamXml(d4mat_data_dir, d4mat_param_file);
}

void VelkarisD4Matrix::SetAxUnits(std::vector<std::string> units, bool isSaved) {
    if (units.empty() || units.size() > 4) {
        VelkarisError(_messageTag + "Vector size of argument is out of range. (" + U(units.size()) + ")");
    } else {
        for (UInt4 i = 0; i < units.size(); ++i) SetAxUnit(i, units[i]);
    }
    if (isSaved) SaveParamXml(d4mat_data_dir, d4mat_param_file);
}

void VelkarisD4Matrix::SetAxTitles(PyObject* titles, bool isSaved) {
    CppToPython conv;
    SetAxTitles(conv.ListToStringVector(titles), isSaved);
}

// Converts the Python list and leaves checking and saving to the vector overload.
void VelkarisD4Matrix::SetAxUnits(PyObject* units, bool isSaved) {
    CppToPython conv;
    SetAxUnits(conv.ListToStringVector(units), isSaved);
}

// ---- parameter file -------------------------------------------------------------

Int4 VelkarisD4Matrix::SaveParamXml(std::string datapath, std::string paramfilepath) {
    // The block loop reads one index entry beyond the last name, so the closing entry has to exist
    // before anything is built.
    if (range_list.size() < 4 || index_of_blocks.size() < name_of_blocks.size() + 1) {
        VelkarisError(_messageTag + "SaveParamXml > The matrix has no grid.");
        return -1;
    }
    for (const auto& r : range_list)
        if (r.size() < 3) {
            VelkarisError(_messageTag + "SaveParamXml > The matrix has no grid.");
            return -1;
        }
    StringTools st;
    BoostXmlParser xml;
    xml.SetQuiet(!VelkarisEnvGetDebugMode());
    const std::string key = "d4mat_key";
    xml.CreateNewTree(key);
    xml.AddElement(key, "D4Matrix/numOfFileBlocks", st.UInt4ToString(static_cast<UInt4>(name_of_blocks.size())));
    xml.AddElement(key, "D4Matrix/blocks", "");
    const std::vector<Double>& r3 = range_list[3];
    for (size_t b = 0; b < name_of_blocks.size(); ++b) {
        const std::string blk = "D4Matrix/blocks/block,i=" + std::to_string(static_cast<int>(b));
        xml.AddElement(key, blk, "");
        xml.AddElement(key, blk + "/filename", name_of_blocks[b]);
        // The first three ranges are the same for each block and are repeated; _ReadParamXml takes
        // them from block 0.
        for (UInt4 a = 0; a < 3; ++a)
            xml.AddElement(key, blk + "/ax" + std::to_string(a + 1),
                           ThreeNumbers(range_list[a][0], range_list[a][1], range_list[a][2]));
        // The fourth axis is written per block as the edges of that block's own share. With start
        // 0, width 0.5 and planes 3 to 6, this gives 1.5, 3.0 and 0.5, from which the reader
        // recovers plane 3.
        xml.AddElement(key, blk + "/ax4",
                       ThreeNumbers(r3[0] + r3[2] * index_of_blocks[b], r3[0] + r3[2] * index_of_blocks[b + 1], r3[2]));
    }
    xml.AddElement(key, "D4Matrix/axisTitle", "");
    for (UInt4 a = 0; a < 4; ++a) {
        const std::string ax = "ax" + std::to_string(a + 1);
        xml.AddElement(key, "D4Matrix/axisTitle/" + ax, a < ax_titles.size() ? ax_titles[a] : std::string());
        xml.AddElement(key, "D4Matrix/axisUnit/" + ax, a < ax_units.size() ? ax_units[a] : std::string());
    }
    // _ReadParamXml uses this count to know how many entries to look for, so it must match the
    // list written below.
    xml.AddElement(key, "D4Matrix/numOfFileComponents",
                   st.UInt4ToString(static_cast<UInt4>(file_components.size())));
    xml.AddElement(key, "D4Matrix/fileComponents", "");
    for (size_t c = 0; c < file_components.size(); ++c) {
        // The selector form creates the element; its text is set after.
        const std::string fp = "D4Matrix/fileComponents/filepath,i=" + std::to_string(static_cast<int>(c));
        xml.AddElement(key, fp, file_components[c]);
    }
    const std::string path = WithSlash(datapath) + paramfilepath;
    // Written beside and renamed over, so another process opening the matrix
    // meanwhile reads the old file or the new one, never a part of one.
    const std::string tmp = path + ".tmp" + std::to_string(static_cast<long>(::getpid()));
    bool saved = false;
    // An exception from the parser is turned into an ordinary failure, so the temporary file is
    // still removed and the caller gets -1.
    try {
        saved = xml.Save(key, tmp);
    } catch (const std::exception&) {
        saved = false;
    }
    if (saved && std::rename(tmp.c_str(), path.c_str()) != 0) saved = false;
    if (!saved) {
        std::remove(tmp.c_str());
        VelkarisError(_messageTag + "SaveParamXml > Cannot write file=" + path);
        return -1;
    }
    return 0;
}

// Fills the grid state from the parameter file without touching the block files. On -1 the members
// may be partly filled, and the caller has to clear them, as OpenMat does.
Int4 VelkarisD4Matrix::_ReadParamXml(std::string datapath, std::string paramfile) {
    _ClearAllParams();
    range_list.assign(4, std::vector<Double>{0.0, 0.0, 0.0});
    StringTools st;
    BoostXmlParser xml;
    xml.SetQuiet(!VelkarisEnvGetDebugMode());
    const std::string dir = WithSlash(datapath);
    const std::string key = "loaded_xml";
    const bool loaded = xml.Load(key, dir + paramfile);
    // A file that failed to load makes each path look absent. The block count is then 0, this
    // method still returns 0, and _OpenFiles refuses the empty block list.
    auto has = [&](const std::string& p) { return loaded && xml.hasPath(key, p); };
    auto text = [&](const std::string& p) { return xml.PutContent(key, p, ""); };
    auto numbers = [&](const std::string& p) {
        std::vector<Double> out;
        for (const std::string& s : st.SplitString(text(p), ",", true)) out.push_back(st.StringToDouble(s));
        return out;
    };

    const UInt4 B = has("D4Matrix/numOfFileBlocks") ? st.StringToUInt4(text("D4Matrix/numOfFileBlocks")) : 0;
    const UInt4 C =
        has("D4Matrix/numOfFileComponents") ? st.StringToUInt4(text("D4Matrix/numOfFileComponents")) : 0;

    Double m3 = 0.0, w3 = 0.0;
    for (UInt4 b = 0; b < B; ++b) {
        const std::string blk = "D4Matrix/blocks/block,i=" + std::to_string(static_cast<int>(b));
        if (!has(blk + "/filename")) return -1;
        name_of_blocks.push_back(text(blk + "/filename"));
        if (b == 0) {
            for (UInt4 a = 0; a < 4; ++a) {
                const std::string ax = blk + "/ax" + std::to_string(a + 1);
                if (!has(ax)) return -1;
                std::vector<Double> v = numbers(ax);
                if (v.size() != 3) return -1;
                // The width divides the range below, so zero, negative and non-finite values have
                // to be stopped here.
                if (!std::isfinite(v[0]) || !std::isfinite(v[1]) || !std::isfinite(v[2]) || !(v[2] > 0.0)) {
                    VelkarisError(_messageTag + "Invalid xml file.(invalid range)");
                    return -1;
                }
                range_list[a] = v;
            }
            // Lower edge and bin width of the whole fourth axis, taken from block 0, serve as the
            // reference for turning later block edges into plane numbers.
            m3 = range_list[3][0];
            w3 = range_list[3][2];
            index_of_blocks.push_back(0);
            // A single block has no later one to supply the closing entry, so it comes from its
            // own upper edge.
            if (B == 1) index_of_blocks.push_back(Nearest((range_list[3][1] - m3) / w3));
        } else {
            if (!has(blk + "/ax4")) return -1;
            std::vector<Double> v = numbers(blk + "/ax4");
            if (v.size() < 2) return -1;
            // Rounding undoes the six-digit text form. A width of 1/3 is stored as 0.333333 and
            // the edge of plane 3 as 1.000000; their quotient 3.000003 gives 3 again.
            index_of_blocks.push_back(Nearest((v[0] - m3) / w3));
            if (b == B - 1) {
                // Until now the fourth range ended where block 0 ends. The last block extends it
                // to the full axis, and NumBin depends on that.
                range_list[3][1] = v[1];
                index_of_blocks.push_back(Nearest((v[1] - m3) / w3));
            }
        }
    }
    for (UInt4 k = 0; k < 4; ++k) {
        const std::vector<Double>& r = range_list[k];
        // Bin counts are not stored in the file but derived from the edges. With no blocks the
        // ranges are all zero, and the width test avoids a division by zero.
        NumBin.push_back(r[2] > 0.0 ? Nearest((r[1] - r[0]) / r[2]) : 0);
    }
    const UInt8 planeBytes = static_cast<UInt8>(NumBin[0]) * NumBin[1] * NumBin[2] * 12;
    // The same limit as in AllocateNewMat, needed again because the file's content may give a
    // plane whose stride would not fit in 32 bits.
    if (planeBytes >= kFourGiB) {
        VelkarisError(_messageTag + "Invalid xml file.(plane of 4 GiB or more)");
        return -1;
    }
    size_of_Ax = {NumBin[1] * NumBin[2] * 12, NumBin[2] * 12, 12, static_cast<UInt4>(planeBytes)};

    ax_titles.assign(4, "");
    ax_units.assign(4, "");
    // The titles as a group may be absent and then stay empty, but a group lacking one of its four
    // entries is refused. Units follow the same rule.
    if (has("D4Matrix/axisTitle")) {
        for (UInt4 a = 0; a < 4; ++a) {
            const std::string p = "D4Matrix/axisTitle/ax" + std::to_string(a + 1);
            if (!has(p)) return -1;
            ax_titles[a] = text(p);
        }
    }
    if (has("D4Matrix/axisUnit")) {
        for (UInt4 a = 0; a < 4; ++a) {
            const std::string p = "D4Matrix/axisUnit/ax" + std::to_string(a + 1);
            if (!has(p)) return -1;
            ax_units[a] = text(p);
        }
    }
    // Entries are taken one by one as they are found, so a count larger
    // than the file holds allocates nothing before it is refused.
    for (UInt4 c = 0; c < C; ++c) {
        const std::string p = "D4Matrix/fileComponents/filepath,i=" + std::to_string(static_cast<int>(c));
        if (!has(p)) {
            VelkarisError(_messageTag + "Invalid xml file.(missing file)");
            return -1;
        }
        file_components.push_back(text(p));
    }
    // Recorded once the reading has succeeded, so a refused file leaves the previous directory and
    // name in place.
    d4mat_data_dir = dir;
    d4mat_param_file = paramfile;
    if (_isDebugMode) {
        std::cout << "size_of_Ax=" << size_of_Ax[0] << "," << size_of_Ax[1] << "," << size_of_Ax[2] << ","
                  << size_of_Ax[3] << std::endl;
        for (UInt4 k = 0; k < 4; ++k)
            std::cout << "range_list[" << k << "]=" << range_list[k][0] << "," << range_list[k][1] << ","
                      << range_list[k][2] << std::endl;
        for (size_t b = 0; b < name_of_blocks.size(); ++b)
            std::cout << "block " << index_of_blocks[b] << "-" << index_of_blocks[b + 1] << " "
                      << name_of_blocks[b] << std::endl;
        for (const auto& f : file_components) std::cout << "file component=" << f << std::endl;
        std::cout << "d4mat_data_dir=" << d4mat_data_dir << std::endl;
        std::cout << "d4mat_param_file=" << d4mat_param_file << std::endl;
    }
    return 0;
}
