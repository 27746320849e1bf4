/*
 * Writes the unmasked spectra of a matrix to an NXSPE file and rebuilds a matrix from such a file.
 * SetData checks the matrix and collects angles, distances and row positions; Save then fetches
 * the rows through _Rows and writes them. Unless precision is reduced, the rows stay in the
 * caller's matrix, which must therefore live unchanged until Save is done. Read fills the same
 * members from a file, checks that they fit together and lets _Rebuild move the tables into the
 * given matrix. A failed SetData or Read resets the object to its defaults.
 */
#include "reduction/steps/NxspeFileIO.hh"

#include "reduction/environment/VelkarisLogger.hh"

#include "core/ReadNeXusFile.hh"
#include "core/NeXusHandleRegistry.hh"
#include "core/QuietHdf5.hh"
#include "core/WriteNeXusFile.hh"

#include <hdf5.h>

#include <napi.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace {

// HDF5 refuses chunks of 4 GiB or more; 2 GiB leaves room for the filter.
const UInt8 kMaxChunkBytes = UInt8(1) << 31;

// The value stays a Double but keeps only the digits a float can hold: 0.1 becomes about
// 0.10000000149.
Double RoundToFloat(Double v) { return static_cast<Double>(static_cast<float>(v)); }

// Values a table or list may hold before it is refused: the machine's memory.
UInt8 MaxElements() {
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long size = sysconf(_SC_PAGESIZE);
    // Used when the system does not tell its memory: 2^28 values, which is 2 GiB of Double.
    if (pages <= 0 || size <= 0) return UInt8(1) << 28;
    return static_cast<UInt8>(pages) * static_cast<UInt8>(size) / sizeof(Double);
}

// A plain table is written from the spectra's rows where they lie (SetData
// and Save of 10^4 x 1000: 4.2x h5py's time with a copy of the rows and a
// joined table, 0.5x without).
void WriteTable(WriteNeXusFile& w, const std::string& name, const std::vector<const Double*>& rows, UInt4 cols,
                bool compressed) {
    if (!compressed) {
        w.WriteRows(name, rows, cols);
        return;
    }
    // The filter needs the whole table as its one chunk.
    std::vector<Double> block;
    block.reserve(rows.size() * static_cast<size_t>(cols));
    for (size_t r = 0; r < rows.size(); ++r) block.insert(block.end(), rows[r], rows[r] + cols);
    NXhandle h = w.PutHandle();
    int64_t shape[2] = {static_cast<int64_t>(rows.size()), static_cast<int64_t>(cols)};
    // Starts as the whole table and is cut only when that exceeds 2^28 values. A table of 10000 x
    // 1000 stays one chunk; 600000 x 1000 gets chunks of 268435 x 1000. The column count must not
    // be zero, as it divides below; _ImportData refuses empty spectra before Save can get here.
    int64_t chunk[2] = {shape[0], shape[1]};
    const UInt8 maxValues = kMaxChunkBytes / sizeof(Double);
    if (static_cast<UInt8>(chunk[1]) > maxValues) chunk[1] = static_cast<int64_t>(maxValues);
    const int64_t maxRows = static_cast<int64_t>(maxValues / static_cast<UInt8>(chunk[1]));
    if (chunk[0] > maxRows) chunk[0] = maxRows < 1 ? 1 : maxRows;
    if (NXcompmakedata64(h, name.c_str(), NX_FLOAT64, 2, shape, NX_COMP_LZW, chunk) != NX_OK) return;
    // Creating the data set does not open it, and NXputdata writes to the open one.
    if (NXopendata(h, name.c_str()) != NX_OK) return;
    NXputdata(h, block.data());
    NXclosedata(h);
}

// Text is left out, so ReadTable refuses it before HDF5 is asked to turn it into Double.
bool IsNumberType(int type) {
    switch (type) {
    case NX_FLOAT64: case NX_FLOAT32: case NX_INT8: case NX_UINT8: case NX_INT16: case NX_UINT16:
    case NX_INT32: case NX_UINT32: case NX_INT64: case NX_UINT64:
        return true;
    default:
        return false;
    }
}

// Rows of a 2-D numeric table, each read into a row of its own through a
// staging block of about this many bytes (HDF5 turns other number types into
// Double); the rows then become the spectra's own. A chunked table is read in
// whole chunks, so a compressed one is inflated once. Read of 10^4 x 1000 went
// from 3.0x to 1.9x h5py's time this way (whole table, then split, then
// copied: three copies; bench_velkaris_nxspe_pdf.py).
const hsize_t kStageBytes = hsize_t(1) << 20;

// The NeXus calls supply shape, type and the path of the data set; the values are then read with
// HDF5 itself. Neither rows nor cols is changed unless the whole table was read.
bool ReadTable(NXhandle h, const std::string& name, std::vector<std::vector<Double> >& rows, int64_t& cols) {
    if (NXopendata(h, name.c_str()) != NX_OK) return false;
    int rank = 0, type = 0;
    int64_t d[NX_MAXRANK];
    std::memset(d, 0, sizeof(d));
    NXlink link;
    std::memset(&link, 0, sizeof(link));
    // The size limit is tested by division because d[0] * d[1] could overflow. The tests for zero
    // come first and keep the divisor from being zero.
    bool ok = NXgetinfo64(h, &rank, d, &type) == NX_OK && rank == 2 && IsNumberType(type) && d[0] >= 0 && d[1] >= 0 &&
              (d[0] == 0 || d[1] == 0 || static_cast<UInt8>(d[1]) <= MaxElements() / static_cast<UInt8>(d[0])) &&
              NXgetdataID(h, &link) == NX_OK;
    NXclosedata(h);
    if (!ok) return false;
    const hsize_t n = static_cast<hsize_t>(d[0]), k = static_cast<hsize_t>(d[1]);
    std::vector<std::vector<Double> > out;
    // A table with no columns passes the size test with any number of rows, so the row vectors
    // alone may exhaust the memory.
    try {
        out.resize(static_cast<size_t>(n));
    } catch (const std::bad_alloc&) {
        return false;
    }
    if (n > 0 && k > 0) {
        QuietHdf5 quiet;
        // This id is not closed below, unlike the set, space and plist ids that are opened here.
        const hid_t file = NeXusHandleRegistry::Hdf5FileOf(h);
        const hid_t set = file >= 0 ? H5Dopen2(file, link.targetPath, H5P_DEFAULT) : -1;
        const hid_t space = set >= 0 ? H5Dget_space(set) : -1;
        const hid_t plist = set >= 0 ? H5Dget_create_plist(set) : -1;
        ok = space >= 0 && plist >= 0;
        // For 1000 columns this gives 1048576 / 8000 = 131 rows. Rows longer than the stage would
        // give 0, hence the lower bound of 1.
        hsize_t block = std::max<hsize_t>(1, kStageBytes / (k * sizeof(Double)));
        if (ok && H5Pget_layout(plist) == H5D_CHUNKED) {
            hsize_t chunk[2] = {1, 1};
            // Rounds up to whole chunks: with 50 rows to a chunk, 131 becomes 150. Otherwise a
            // chunk cut by a block border could be inflated for both blocks.
            if (H5Pget_chunk(plist, 2, chunk) == 2 && chunk[0] > 0) block = (block + chunk[0] - 1) / chunk[0] * chunk[0];
        }
        block = std::min(block, n);
        try {
            std::vector<Double> stage(ok ? static_cast<size_t>(block * k) : 0);
            for (hsize_t r0 = 0; ok && r0 < n; r0 += block) {
                // The last block may be shorter than the others.
                const hsize_t m = std::min(block, n - r0);
                const hsize_t start[2] = {r0, 0}, count[2] = {m, k}, values = m * k;
                const hid_t mem = H5Screate_simple(1, &values, NULL);
                // The file side selects m rows of k values and the memory side is one flat run of
                // m * k. HDF5 pairs them in row order, so row i starts at i * k in the stage.
                ok = mem >= 0 && H5Sselect_hyperslab(space, H5S_SELECT_SET, start, NULL, count, NULL) >= 0 &&
                     H5Dread(set, H5T_NATIVE_DOUBLE, mem, space, H5P_DEFAULT, stage.data()) >= 0;
                if (mem >= 0) H5Sclose(mem);
                for (hsize_t i = 0; ok && i < m; ++i)
                    out[static_cast<size_t>(r0 + i)].assign(stage.begin() + i * k, stage.begin() + (i + 1) * k);
            }
        } catch (const std::bad_alloc&) {
            ok = false;
        }
        // Placed after the catch so that the ids are also released when the stage or a row could
        // not be allocated.
        if (plist >= 0) H5Pclose(plist);
        if (space >= 0) H5Sclose(space);
        if (set >= 0) H5Dclose(set);
    }
    if (!ok) return false;
    rows.swap(out);
    cols = d[1];
    return true;
}

// A numeric data set of the open group as Double values, whatever its number
// type; false (nothing read) for text, other ranks or sizes past memory.
bool ReadNumbers(NXhandle h, const std::string& name, int wantRank, std::vector<int64_t>& dims,
                 std::vector<Double>& out) {
    // From here on the data set is open, so the paths below do not return early but clear ok and
    // reach the one NXclosedata at the end.
    if (NXopendata(h, name.c_str()) != NX_OK) return false;
    int rank = 0, type = 0;
    int64_t d[NX_MAXRANK];
    std::memset(d, 0, sizeof(d));
    bool ok = NXgetinfo64(h, &rank, d, &type) == NX_OK && rank == wantRank;
    UInt8 count = 1;
    // The product is checked before each multiplication so that it cannot overflow. A dimension of
    // zero makes the count 0, which is a valid empty list.
    for (int r = 0; ok && r < rank; ++r) {
        if (d[r] < 0) ok = false;
        else if (d[r] > 0 && count > MaxElements() / static_cast<UInt8>(d[r])) ok = false;
        else count *= static_cast<UInt8>(d[r]);
    }
    if (ok) {
        try {
            std::vector<Double> v(count);
            if (count > 0) {
                switch (type) {
                case NX_FLOAT64: ok = NXgetdata(h, v.data()) == NX_OK; break;
// NXgetdata delivers the values in the type they are stored in, so each type needs a buffer of its
// own before the conversion. 64-bit integers beyond 2^53 are rounded by it.
#define KOLTA_NXSPE_CONVERT(NXT, CT)                                                  \
    case NXT: {                                                                       \
        std::vector<CT> raw(count);                                                   \
        ok = NXgetdata(h, raw.data()) == NX_OK;                                       \
        for (UInt8 i = 0; ok && i < count; ++i) v[i] = static_cast<Double>(raw[i]);   \
        break;                                                                        \
    }
                KOLTA_NXSPE_CONVERT(NX_FLOAT32, float)
                KOLTA_NXSPE_CONVERT(NX_INT8, int8_t)
                KOLTA_NXSPE_CONVERT(NX_UINT8, uint8_t)
                KOLTA_NXSPE_CONVERT(NX_INT16, int16_t)
                KOLTA_NXSPE_CONVERT(NX_UINT16, uint16_t)
                KOLTA_NXSPE_CONVERT(NX_INT32, int32_t)
                KOLTA_NXSPE_CONVERT(NX_UINT32, uint32_t)
                KOLTA_NXSPE_CONVERT(NX_INT64, int64_t)
                KOLTA_NXSPE_CONVERT(NX_UINT64, uint64_t)
#undef KOLTA_NXSPE_CONVERT
                default: ok = false; break;
                }
            }
            if (ok) {
                // The outputs are touched only after a complete read, so a caller's default
                // survives a failure.
                out.swap(v);
                dims.assign(d, d + rank);
            }
        } catch (const std::bad_alloc&) {
            ok = false;
        }
    }
    NXclosedata(h);
    return ok;
}

bool ReadVector(NXhandle h, const std::string& name, std::vector<Double>& out) {
    std::vector<int64_t> dims;
    return ReadNumbers(h, name, 1, dims, out);
}

// Takes the first value of a one-dimensional list. An empty list counts as a failure and leaves
// out as it was, which lets Read keep its defaults.
bool ReadScalar(NXhandle h, const std::string& name, Double& out) {
    std::vector<Double> v;
    if (!ReadVector(h, name, v) || v.empty()) return false;
    out = v[0];
    return true;
}

bool ReadText(NXhandle h, const std::string& name, std::string& out) {
    if (NXopendata(h, name.c_str()) != NX_OK) return false;
    int rank = 0, type = 0;
    int64_t d[NX_MAXRANK];
    std::memset(d, 0, sizeof(d));
    // The limit is strict because one more character is allocated below.
    bool ok = NXgetinfo64(h, &rank, d, &type) == NX_OK && rank == 1 && type == NX_CHAR && d[0] >= 0 &&
              static_cast<UInt8>(d[0]) < MaxElements();
    if (ok) {
        // Stored text need not end in a zero byte. The extra one ends it, and the assignment to
        // out stops at the first zero found.
        std::vector<char> text(static_cast<size_t>(d[0]) + 1, '\0');
        ok = d[0] == 0 || NXgetdata(h, text.data()) == NX_OK;
        if (ok) out = text.data();
    }
    NXclosedata(h);
    return ok;
}

// Gives the next entry as name and class. Short answers are padded to two strings, so callers may
// index both; an empty class is what ends the loops in Read.
std::vector<std::string> Entry(ReadNeXusFile& r) {
    std::vector<std::string> e = r.GetNextEntry();
    if (e.size() < 2) e.resize(2);
    return e;
}

}  // namespace

NxspeFileIO::NxspeFileIO(Bool isReduce) {
    // _Initialize clears _isReduce, so the argument has to be stored after it.
    _Initialize();
    _isReduce = isReduce;
}

NxspeFileIO::~NxspeFileIO() {}

// Puts every list and setting back to its default and drops the target. With _target NULL, Save
// refuses to run, so a failed SetData or Read leaves nothing half filled to be written.
void NxspeFileIO::_Initialize() {
    _fixedEnergy = 0.0;
    _kikfScaling = true;
    _psi = 0.0;
    _instCode = "XUR";
    _temperature = 0.0;
    _sampleType = "unknown";
    _azim.clear();
    _azimWidth.clear();
    _polar.clear();
    _polarWidth.clear();
    _distance.clear();
    _energy.clear();
    _data.clear();
    _error.clear();
    _kept.clear();
    _cols = 0;
    _isReduce = false;
    _target = NULL;
    _pixelNo = 100;
    _MessageTag = "NxspeFileIO::";
    _Stetus = true;
}

// The vector comes in by value, so rounding does not touch the spectrum in the caller's matrix.
std::vector<Double> NxspeFileIO::_reducePrec(std::vector<Double> v) {
    for (size_t i = 0; i < v.size(); ++i) v[i] = RoundToFloat(v[i]);
    return v;
}

// SetData stores its own angle and temperature, so this has to be called after it to have an
// effect on Save.
void NxspeFileIO::SetSampleInfo(Double angle, Double temperature) {
    _psi = angle;
    _temperature = temperature;
    _Stetus = true;
}

// Only the pointer to the matrix is kept. The target is set before the import and taken back by
// _Initialize when the import fails.
Bool NxspeFileIO::SetData(ElementContainerMatrix* ECM, Double angle, Double temperature) {
    _Stetus = false;
    _target = ECM;
    if (!_ImportData(ECM)) {
        _Initialize();
        return false;
    }
    _psi = angle;
    _temperature = temperature;
    _Stetus = true;
    return true;
}

// Goes through the matrix once and appends one entry per accepted pixel to each list, so that the
// same index means the same pixel in all of them. A pixel that is not masked but incomplete fails
// the whole import instead of being left out.
Bool NxspeFileIO::_ImportData(ElementContainerMatrix* ECM) {
    // A second SetData replaces what the first one gathered.
    _azim.clear();
    _azimWidth.clear();
    _polar.clear();
    _polarWidth.clear();
    _distance.clear();
    _energy.clear();
    _data.clear();
    _error.clear();
    _kept.clear();
    _cols = 0;
    if (ECM == NULL) {
        VelkarisError(_MessageTag + "SetData >> Data is not given.", false);
        return false;
    }
    HeaderBase* hh = ECM->PutHeaderPointer();
    if (hh->CheckKey(VELKARIS_KEY_HEAD_INSTRUMENT) != 1) {
        VelkarisError(_MessageTag + "SetData >> Inst code is not found.", false);
        return false;
    }
    _instCode = hh->PutString(VELKARIS_KEY_HEAD_INSTRUMENT);
    // The incident energy has precedence; the final energy is used only when the first key is
    // missing.
    if (hh->CheckKey(VELKARIS_KEY_HEAD_EI) == 1) {
        _fixedEnergy = hh->PutDouble(VELKARIS_KEY_HEAD_EI);
    } else if (hh->CheckKey(VELKARIS_KEY_HEAD_EF) == 1) {
        _fixedEnergy = hh->PutDouble(VELKARIS_KEY_HEAD_EF);
    } else {
        VelkarisError(_MessageTag + "SetData >> fixed energy is not found.", false);
        return false;
    }
    if (ECM->PutSize() == 0 || ECM->PutPointer(0) == NULL || ECM->PutPointer(0)->PutSize() == 0 ||
        ECM->PutPointer(0)->PutPointer(0) == NULL) {
        VelkarisError(_MessageTag + "SetData >> Data has no spectrum.", false);
        return false;
    }
    // The energy axis comes from the very first spectrum, even if that one is masked. The other
    // spectra are compared with it by length only, not by value.
    _energy = ECM->PutPointer(0)->PutPointer(0)->PutX();
    if (_isReduce) _energy = _reducePrec(_energy);

    for (UInt4 a = 0; a < ECM->PutSize(); ++a) {
        ElementContainerArray* eca = ECM->PutPointer(a);
        if (eca == NULL) continue;
        HeaderBase* ah = eca->PutHeaderPointer();
        // A masked array drops all its pixels, whatever their own flags say.
        if (ah->CheckKey(VELKARIS_KEY_HEAD_MASKED) == 1 && ah->PutInt4(VELKARIS_KEY_HEAD_MASKED) == 1) continue;
        for (UInt4 s = 0; s < eca->PutSize(); ++s) {
            ElementContainer* ec = eca->PutPointer(s);
            if (ec == NULL) continue;
            HeaderBase* h = ec->PutHeaderPointer();
            // Tested before the angles, so a masked pixel may lack angles and position without
            // failing the import.
            if (h->CheckKey(VELKARIS_KEY_HEAD_MASKED) == 1 && h->PutInt4(VELKARIS_KEY_HEAD_MASKED) == 1) continue;
            if (h->CheckKey(VELKARIS_KEY_HEAD_PIXELPOLARANGLES) != 1 ||
                h->CheckKey(VELKARIS_KEY_HEAD_PIXELAZIMANGLES) != 1) {
                VelkarisError(_MessageTag + "SetData >> Pixel Angle Info is not found.", false);
                return false;
            }
            const std::vector<Double> pol = h->PutDoubleVector(VELKARIS_KEY_HEAD_PIXELPOLARANGLES);
            const std::vector<Double> azi = h->PutDoubleVector(VELKARIS_KEY_HEAD_PIXELAZIMANGLES);
            // The first value is the angle and the second its width; both are needed below.
            if (pol.size() < 2 || azi.size() < 2) {
                VelkarisError(_MessageTag + "SetData >> Pixel Angle Info is not found.", false);
                return false;
            }
            std::vector<Double> pos;
            if (h->CheckKey(VELKARIS_KEY_HEAD_PIXELPOSITION) == 1) pos = h->PutDoubleVector(VELKARIS_KEY_HEAD_PIXELPOSITION);
            // The vector stays empty when the key is missing, so this one test covers a missing
            // and a short position.
            if (pos.size() < 3) {
                VelkarisError(_MessageTag + "SetData >> Pixel position Info is not found.", false);
                return false;
            }
            // Pointers avoid copying the rows; a missing vector counts as length 0 and is refused
            // below.
            const std::vector<Double>* y = ec->PutP(ec->PutYKey());
            const std::vector<Double>* e = ec->PutP(ec->PutEKey());
            const size_t ny = y == NULL ? 0 : y->size(), ne = e == NULL ? 0 : e->size();
            // Every row must fit the one table shape N x K, K the first row's.
            const size_t k = _kept.empty() ? ny : _cols;
            // The energy axis may hold one value per intensity or the bin edges, one more. With
            // 100 intensities in the first row, 100 or 101 energies are accepted, and each later
            // row needs exactly 100 intensities and 100 errors.
            if (ny != k || ne != k || k == 0 || (_energy.size() != k && _energy.size() != k + 1)) {
                VelkarisError(_MessageTag + "SetData >> spectra of different lengths.", false);
                return false;
            }
            _cols = k;
            _polar.push_back(pol[0]);
            _polarWidth.push_back(pol[1]);
            _azim.push_back(azi[0]);
            _azimWidth.push_back(azi[1]);
            // The length of the position vector over 1000: (3000, 0, 4000) gives 5.0. _Rebuild
            // multiplies by 1000 again.
            _distance.push_back(std::sqrt(pos[0] * pos[0] + pos[1] * pos[1] + pos[2] * pos[2]) / 1000.0);
            // Remembers where the row lies, so that _Rows can find it again at Save.
            _kept.push_back(std::make_pair(a, s));
            // Rounded rows cannot be read from the matrix later, so they are stored here. A filled
            // _data is what tells _Rows to use them.
            if (_isReduce) {
                _data.push_back(_reducePrec(*y));
                _error.push_back(_reducePrec(*e));
            }
        }
    }
    if (_kept.empty()) {
        VelkarisError(_MessageTag + "SetData >> no unmasked pixel.", false);
        return false;
    }
    return true;
}

// Needs a successful SetData before it. Mode 0 writes the two tables plain and mode 1 writes them
// compressed.
Bool NxspeFileIO::Save(std::string filepath, std::string username, UInt4 compMode) {
    if (_target == NULL) {
        VelkarisError(_MessageTag + "Save >> Data is not set.", false);
        return false;
    }
    if (compMode >= 2) {
        VelkarisError(_MessageTag + "Save >> compMode argument is wrong (0 or 1)", false);
        return false;
    }
    std::vector<const Double*> yRows, eRows;
    // The rows are checked before the file is created, so a matrix that has changed does not cost
    // an existing file of that name.
    if (!_Rows(yRows, eRows)) {
        VelkarisError(_MessageTag + "Save >> the spectra changed since SetData.", false);
        return false;
    }
    WriteNeXusFile* w = new WriteNeXusFile(filepath, username, compMode);
    if (w->PutHandle() == NULL || !w->PutWriteStatus()) {
        delete w;
        VelkarisError(_MessageTag + "Save >> cannot create " + filepath, false);
        return false;
    }
    const UInt4 cols = static_cast<UInt4>(_cols);
    w->MakeOpenGroup("Entry1", "NXentry");
    w->WriteDataWithAttribute("program_name", "velkaris", "version", "4.0");
    // Read refuses a file whose definition is not exactly this text.
    w->WriteDataWithAttribute("definition", "NXSPE", "version", "1.2");
    w->MakeOpenGroup("NXSPE_info", "NXcollection");
    // Single values go out as lists of one, the form ReadScalar accepts.
    w->WriteData("fixed_energy", std::vector<Double>(1, _fixedEnergy));
    w->WriteData("ki_over_kf_scaling", std::vector<Int4>(1, _kikfScaling ? 1 : 0));
    w->WriteData("psi", std::vector<Double>(1, _psi));
    w->CloseGroup();
    w->MakeOpenGroup("data", "NXdata");
    w->WriteData("azimuthal", _azim);
    w->WriteData("azimuthal_width", _azimWidth);
    w->WriteData("polar", _polar);
    w->WriteData("polar_width", _polarWidth);
    w->WriteData("distance", _distance);
    w->WriteData("energy", _energy);
    // Row r of both tables belongs to entry r of the angle and distance lists above.
    WriteTable(*w, "data", yRows, cols, compMode == 1);
    WriteTable(*w, "error", eRows, cols, compMode == 1);
    w->CloseGroup();
    w->MakeOpenGroup("instrument", "NXinstrument");
    w->WriteData("name", _instCode);
    // The fixed energy is written under two chopper names, and Read accepts either of them.
    w->MakeOpenGroup("fermi_chopper", "NXfermi_chopper");
    w->WriteData("energy", std::vector<Double>(1, _fixedEnergy));
    w->CloseGroup();
    w->MakeOpenGroup("fermi", "NXfermi_chopper");
    w->WriteData("energy", std::vector<Double>(1, _fixedEnergy));
    w->CloseGroup();
    w->CloseGroup();
    w->MakeOpenGroup("sample", "NXsample");
    w->WriteData("rotation_angle", std::vector<Double>(1, _psi));
    w->WriteData("seblock", std::string("unkown"));
    w->WriteData("temperature", std::vector<Double>(1, _temperature));
    w->CloseGroup();
    // The status belongs to w, so it is taken before w is deleted.
    const bool good = w->PutWriteStatus();
    delete w;
    if (!good) {
        VelkarisError(_MessageTag + "Save >> failed to write " + filepath, false);
        return false;
    }
    return true;
}

// Collects whatever known entries the file has, in any order, and judges them together once the
// file is closed. Entries that are missing or unreadable keep their defaults, except that a failed
// table refuses the file.
Bool NxspeFileIO::Read(ElementContainerMatrix* ECM, std::string filepath, UInt4 pixelNo) {
    _Initialize();
    // Comes after _Initialize, which sets the default of 100.
    _pixelNo = pixelNo;
    ReadNeXusFile* r = new ReadNeXusFile(filepath);
    NXhandle h = r->PutHandle();
    if (h == NULL) {
        delete r;
        _Initialize();
        VelkarisError(_MessageTag + "Read >>> cannot open " + filepath, false);
        return false;
    }
    // Only the first group of the file is opened; any others are not looked at.
    std::vector<std::string> top = Entry(*r);
    bool ok = !top[0].empty() && r->OpenGroup(top[0], top[1]) == NX_OK;
    if (!ok) {
        delete r;
        _Initialize();
        VelkarisError(_MessageTag + "Read >>> This file is not Nxspe (" + filepath + ")", false);
        return false;
    }
    // -1 stands for a table that was not found. If both are missing the shape test passes with no
    // rows, and _Rebuild then reports that there is no data.
    int64_t dataCols = -1, errorCols = -1;
    bool tablesRead = true;
    while (true) {
        const std::vector<std::string> e = Entry(*r);
        if (e[1].empty()) break;
        const std::string& name = e[0];
        if (name == "definition") {
            std::string def;
            ReadText(h, name, def);
            // Unreadable text leaves def empty and is refused too. A file without any definition
            // entry is not refused here.
            if (def != "NXSPE") {
                VelkarisError(_MessageTag + "Read >>> This file is not Nxspe (" + filepath + ")", false);
                r->CloseGroup();
                delete r;
                _Initialize();
                return false;
            }
        } else if (name == "NXSPE_info") {
            // A group of this name but another class is passed over, and the loop goes on with the
            // next entry.
            if (r->OpenGroup(name, "NXcollection") != NX_OK) continue;
            while (true) {
                const std::vector<std::string> m = Entry(*r);
                if (m[1].empty()) break;
                Double v = 0.0;
                if (m[0] == "fixed_energy" && ReadScalar(h, m[0], v)) _fixedEnergy = v;
                // Only a stored 1 switches the scaling on; any other number switches it off.
                if (m[0] == "ki_over_kf_scaling" && ReadScalar(h, m[0], v)) _kikfScaling = (v == 1.0);
                if (m[0] == "psi" && ReadScalar(h, m[0], v)) _psi = v;
            }
            r->CloseGroup();
        } else if (name == "data") {
            if (r->OpenGroup(name, "NXdata") != NX_OK) continue;
            while (true) {
                const std::vector<std::string> m = Entry(*r);
                if (m[1].empty()) break;
                // The results of the list reads are not looked at here, because a list that failed
                // stays empty and is caught by the length test after the loops. For the tables,
                // ReadTable stands before the && so that it still runs after an earlier failure,
                // while that failure is kept.
                if (m[0] == "azimuthal") ReadVector(h, m[0], _azim);
                else if (m[0] == "azimuthal_width") ReadVector(h, m[0], _azimWidth);
                else if (m[0] == "polar") ReadVector(h, m[0], _polar);
                else if (m[0] == "polar_width") ReadVector(h, m[0], _polarWidth);
                else if (m[0] == "distance") ReadVector(h, m[0], _distance);
                else if (m[0] == "energy") ReadVector(h, m[0], _energy);
                else if (m[0] == "data") tablesRead = ReadTable(h, m[0], _data, dataCols) && tablesRead;
                else if (m[0] == "error") tablesRead = ReadTable(h, m[0], _error, errorCols) && tablesRead;
            }
            r->CloseGroup();
        } else if (name == "instrument") {
            if (r->OpenGroup(name, "NXinstrument") != NX_OK) continue;
            while (true) {
                const std::vector<std::string> m = Entry(*r);
                if (m[1].empty()) break;
                if (m[0] == "name") {
                    ReadText(h, m[0], _instCode);
                } else if (m[0] == "fermi" || m[0] == "fermi_chopper") {
                    if (r->OpenGroup(m[0], "NXfermi_chopper") != NX_OK) continue;
                    while (true) {
                        const std::vector<std::string> f = Entry(*r);
                        if (f[1].empty()) break;
                        Double v = 0.0;
                        // Replaces a value found earlier, so the energy read last in the file is
                        // the one that counts.
                        if (f[0] == "energy" && ReadScalar(h, f[0], v)) _fixedEnergy = v;
                    }
                    r->CloseGroup();
                }
            }
            r->CloseGroup();
        }
    }
    r->CloseGroup();
    delete r;

    // The rebuilt matrix indexes every list by row: refuse what does not fit.
    const size_t n = _data.size();
    // Lists may be longer than the number of rows but not shorter, since _Rebuild reads them at
    // each row index. The energy list must match the columns or have one more: tables of 200 x 50
    // need 50 or 51 energies and at least 200 angles, widths and distances. The row count of zero
    // is let through for _Rebuild to report.
    const bool shaped = tablesRead && n == _error.size() && dataCols == errorCols &&
                        (n == 0 || (dataCols > 0 && _azim.size() >= n && _azimWidth.size() >= n &&
                                    _polar.size() >= n && _polarWidth.size() >= n && _distance.size() >= n &&
                                    (_energy.size() == static_cast<size_t>(dataCols) ||
                                     _energy.size() == static_cast<size_t>(dataCols) + 1)));
    if (!shaped) {
        VelkarisError(_MessageTag + "Read >>> tables and lists do not fit together (" + filepath + ")", false);
        _Initialize();
        return false;
    }
    // Turns the -1 of a missing table into 0 before the cast to an unsigned type.
    _cols = static_cast<size_t>(std::max<int64_t>(dataCols, 0));
    return _Rebuild(ECM, true);
}

// Collects one pointer per row, either from the rows held in _data and _error or from the matrix
// given to SetData. The pointers hold only as long as those vectors are neither resized nor freed.
// After Read there is no target, but then _kept is empty too and the second loop does not run.
bool NxspeFileIO::_Rows(std::vector<const Double*>& y, std::vector<const Double*>& e) {
    y.clear();
    e.clear();
    if (!_data.empty()) {
        for (size_t r = 0; r < _data.size(); ++r) {
            y.push_back(_data[r].data());
            e.push_back(_error[r].data());
        }
        return true;
    }
    for (const std::pair<UInt4, UInt4>& at : _kept) {
        // The caller may have altered the matrix since SetData, so the indices are tested again
        // before use.
        ElementContainerArray* eca = at.first < _target->PutSize() ? _target->PutPointer(at.first) : NULL;
        ElementContainer* ec = eca != NULL && at.second < eca->PutSize() ? eca->PutPointer(at.second) : NULL;
        const std::vector<Double>* py = ec == NULL ? NULL : ec->PutP(ec->PutYKey());
        const std::vector<Double>* pe = ec == NULL ? NULL : ec->PutP(ec->PutEKey());
        // Users of the pointers read _cols values from each, so a row of another length would be
        // read past its end.
        if (py == NULL || pe == NULL || py->size() != _cols || pe->size() != _cols) return false;
        y.push_back(py->data());
        e.push_back(pe->data());
    }
    return true;
}

// Builds arrays of up to _pixelNo spectra from the rows and lists and puts them into ECM. With
// handOver the stored tables are moved out instead of copied, and the object holds no rows
// afterwards.
Bool NxspeFileIO::_Rebuild(ElementContainerMatrix* ECM, bool handOver) {
    // Rows still in the matrix of SetData are read from there.
    std::vector<const Double*> yRows, eRows;
    if (!_Rows(yRows, eRows) || yRows.empty() || ECM == NULL) {
        VelkarisError(" No data", false);
        return false;
    }
    HeaderBase* hh = ECM->PutHeaderPointer();
    if (hh->CheckKey(VELKARIS_KEY_HEAD_INSTRUMENT) == 1) hh->OverWrite(VELKARIS_KEY_HEAD_INSTRUMENT, _instCode);
    else hh->Add(VELKARIS_KEY_HEAD_INSTRUMENT, _instCode);
    // Keeps to the key the matrix already has, in the order in which _ImportData looks for them,
    // and adds the incident energy if there is neither.
    if (hh->CheckKey(VELKARIS_KEY_HEAD_EI) == 1) hh->OverWrite(VELKARIS_KEY_HEAD_EI, _fixedEnergy);
    else if (hh->CheckKey(VELKARIS_KEY_HEAD_EF) == 1) hh->OverWrite(VELKARIS_KEY_HEAD_EF, _fixedEnergy);
    else hh->Add(VELKARIS_KEY_HEAD_EI, _fixedEnergy);
    if (hh->CheckKey(VELKARIS_KEY_HEAD_ISHISTOGRAM) == 1) hh->OverWrite(VELKARIS_KEY_HEAD_ISHISTOGRAM, Int4(0));
    else hh->Add(VELKARIS_KEY_HEAD_ISHISTOGRAM, Int4(0));
    if (hh->CheckKey(VELKARIS_KEY_HEAD_SAMPLETYPE) == 1) hh->OverWrite(VELKARIS_KEY_HEAD_SAMPLETYPE, _sampleType);
    else hh->Add(VELKARIS_KEY_HEAD_SAMPLETYPE, _sampleType);
    std::vector<std::string> record;
    record.push_back("E2H");
    record.push_back("TOF TO ENERGY TRANSFER");
    // The entry is recorded only when the scaling flag is set.
    if (_kikfScaling) record.push_back("KiKfCorrection");
    if (hh->CheckKey(VELKARIS_KEY_HEAD_DATAPROCESSED) == 1) hh->OverWrite(VELKARIS_KEY_HEAD_DATAPROCESSED, record);
    else hh->Add(VELKARIS_KEY_HEAD_DATAPROCESSED, record);

    const bool owned = !_data.empty();
    const UInt4 rows = static_cast<UInt4>(yRows.size());
    const UInt4 per = _pixelNo == 0 ? rows : _pixelNo;
    // Rounded up for a last, smaller array: 250 rows with 100 per array give arrays of 100, 100
    // and 50. A _pixelNo of 0 puts all rows into one array.
    const UInt4 nArrays = rows / per + (rows % per != 0 ? 1 : 0);
    // Built aside first: the rows may lie in ECM itself.
    std::vector<ElementContainerArray*> built(nArrays, NULL);
    for (UInt4 a = 0; a < nArrays; ++a) {
        ElementContainerArray* eca = new ElementContainerArray();
        const UInt4 first = a * per;
        const UInt4 last = std::min(rows, first + per);
        bool allMasked = true;
        for (UInt4 k = first; k < last; ++k) {
            const Double L = _distance[k] * 1000.0;
            // The angles are in degrees and are turned into radians for the position. A distance
            // of 2.5 with polar 90 and azimuth 0 gives about (2500, 0, 0).
            const Double th = _polar[k] / 180.0 * M_PI, ph = _azim[k] / 180.0 * M_PI;
            const std::vector<Double> pos = {L * std::sin(th) * std::cos(ph), L * std::sin(th) * std::sin(ph),
                                             L * std::cos(th)};
            std::vector<Double> y, e;
            if (handOver && owned) {
                // Swapping avoids a copy of each row. It empties the stored one, which is allowed
                // only because both tables are cleared at the end.
                y.swap(_data[k]);
                e.swap(_error[k]);
            } else {
                y.assign(yRows[k], yRows[k] + _cols);
                e.assign(eRows[k], eRows[k] + _cols);
            }
            // A negative error marks a masked point, and the pixel is masked when all its points
            // are. Intensities {NaN, 2} with errors {0.3, -1} become errors {-0.3, -1}, so this
            // pixel is masked.
            bool masked = true;
            for (size_t i = 0; i < y.size(); ++i) {
                if (!std::isfinite(y[i])) {
                    y[i] = VELKARISMASKVALUE64;
                    // Zero has no sign to turn, so it becomes -1; an error that is negative
                    // already stays as it is.
                    if (e[i] == 0.0) e[i] = -1.0;
                    else if (e[i] > 0.0) e[i] = -e[i];
                }
                // Written as a negation so that an error that is NaN counts as not masked.
                if (!(e[i] < 0.0)) masked = false;
            }
            if (!masked) allMasked = false;
            ElementContainer* ec = new ElementContainer();
            HeaderBase* sh = ec->PutHeaderPointer();
            sh->Add(VELKARIS_KEY_HEAD_PIXELPOSITION, pos);
            sh->Add(VELKARIS_KEY_HEAD_PIXELPOLARANGLES, std::vector<Double>{_polar[k], _polarWidth[k]});
            sh->Add(VELKARIS_KEY_HEAD_PIXELAZIMANGLES, std::vector<Double>{_azim[k], _azimWidth[k]});
            sh->Add(VELKARIS_KEY_HEAD_MASKED, Int4(masked ? 1 : 0));
            // Each spectrum gets the whole energy axis, so _energy is passed as it is and not
            // moved like the intensities and errors.
            ec->Add(VELKARIS_KEY_ENERGY, _energy, "meV");
            ec->Add(VELKARIS_KEY_INTENSITY, std::move(y), "counts");
            ec->Add(VELKARIS_KEY_ERROR, std::move(e), "counts");
            ec->SetKeys(VELKARIS_KEY_ENERGY, VELKARIS_KEY_INTENSITY, VELKARIS_KEY_ERROR);
            eca->AddPointer(ec);
        }
        // The array is marked only if each of its pixels is, since _ImportData skips a marked
        // array as a whole.
        eca->AddToHeader(VELKARIS_KEY_HEAD_MASKED, Int4(allMasked ? 1 : 0));
        built[a] = eca;
    }
    ECM->Allocate(nArrays);
    for (UInt4 a = 0; a < nArrays; ++a) ECM->Set(a, built[a]);
    // The swaps have left rows of length zero. Clearing the tables makes a further call find no
    // rows, where it would otherwise read from empty ones.
    if (handOver) {
        _data.clear();
        _error.clear();
    }
    return true;
}

// Writes a small sample file with the three shapes of data in use: a single integer, a table and a
// list.
void NxspeFileIO::Test(std::string path) {
    WriteNeXusFile w(path, "YXAuser", 1);
    w.MakeOpenGroup("Entry1", "NXentry");
    w.WriteData("TEST_INT4", Int4(111));
    // Seven rows of three columns, so that swapped dimensions would show in the file.
    std::vector<std::vector<Double> > table(7, std::vector<Double>{0, 1, 2});
    w.WriteData("TEST", table);
    std::vector<Double> v;
    for (int i = 0; i < 10; ++i) v.push_back(i);
    w.WriteData("TESTv2", v);
}
