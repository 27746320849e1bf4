/*
 * Combines two opened matrices cell by cell into a new parameter XML and one binary file per
 * block. Both inputs must be opened before CalcBetweenTwo, which checks that their grids agree,
 * describes the result from the first matrix, saves that description and then streams the blocks
 * in chunks. Each chunk is read from both inputs at the same offset, so a cell is matched by its
 * position alone. The three matrices are owned here, and a null input pointer means that it is not
 * open.
 */
#include "reduction/d4matrix/D4MatrixCalc.hh"

#include "reduction/environment/VelkarisHeader.hh"

#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

// An empty folder would become "/", the root directory, which is why CalcBetweenTwo turns an empty
// outpath away first.
std::string WithSlash(const std::string& dir) {
    if (!dir.empty() && dir.back() == '/') return dir;
    return dir + "/";
}

// Counted in cells, not bytes. A cell is three 4-byte floats, so each of the three buffers takes
// 1.2 MB.
const UInt4 kChunk = 100000;

}  // namespace

D4MatrixCalc::D4MatrixCalc()
    : _mat1(nullptr), _mat2(nullptr), _result(nullptr), _MaskValue(VELKARISMASKVALUE32), _MessageTag("D4MatrixCalc >> ") {}

D4MatrixCalc::~D4MatrixCalc() {
    delete _mat1;
    delete _mat2;
    delete _result;
}

// Returns a matrix that the caller owns, or nullptr after reporting the failure.
VelkarisD4Matrix* D4MatrixCalc::_Open(const std::string& datapath, const std::string& paramfile,
                                      const std::string& which) {
    VelkarisD4Matrix* m = new VelkarisD4Matrix();
    if (!m->OpenMat(datapath, paramfile)) {
        VelkarisError(_MessageTag + which + " > Failure to open D4Matrix " + datapath + "/" + paramfile);
        delete m;
        return nullptr;
    }
    return m;
}

void D4MatrixCalc::OpenMat1(std::string datapath, std::string paramfile) {
    // The old matrix goes before the new one is tried, so a failed open leaves a null pointer and
    // CalcBetweenTwo then refuses to run.
    delete _mat1;
    _mat1 = _Open(datapath, paramfile, "OpenMat1");
}

void D4MatrixCalc::OpenMat2(std::string datapath, std::string paramfile) {
    delete _mat2;
    _mat2 = _Open(datapath, paramfile, "OpenMat2");
}

void D4MatrixCalc::CalcBetweenTwo(std::string ope, std::string outpath, std::string outparamfile) {
    CalcBetweenTwo(ope, 1.0, 1.0, outpath, outparamfile);
}

// The input checks come before _result is replaced or a file is written, so a refused call leaves
// the earlier result and the disk as they were.
void D4MatrixCalc::CalcBetweenTwo(std::string ope, Double coef1, Double coef2, std::string outpath,
                                  std::string outparamfile) {
    if (_mat1 == nullptr || _mat2 == nullptr) {
        VelkarisError(_MessageTag + "CalcBetweenTwo >  Two D4Matrixs are not Opened.");
        return;
    }
    if (_mat1->fs_list.size() != _mat2->fs_list.size()) {
        VelkarisError(_MessageTag + "CalcBetweenTwo > Bin files for two D4Matrixs are not equal.");
        return;
    }
    if (ope != "+" && ope != "-") {
        VelkarisError(_MessageTag + "CalcBetweenTwo > operator must be + or -, given " + ope);
        return;
    }
    // Cells are paired by position: the grids must match, not just the file count.
    if (_mat1->NumBin != _mat2->NumBin || _mat1->index_of_blocks != _mat2->index_of_blocks) {
        VelkarisError(_MessageTag + "CalcBetweenTwo > Bin counts or blocks of two D4Matrixs are not equal.");
        return;
    }
    if (outpath.empty()) {
        VelkarisError(_MessageTag + "CalcBetweenTwo > output folder is empty.");
        return;
    }
    // The last ten characters of each name are reused for the output. With a shorter name, size()
    // - 10 would wrap around to a huge unsigned position.
    for (const std::string& n : _mat1->name_of_blocks)
        if (n.size() < 10) {
            VelkarisError(_MessageTag + "CalcBetweenTwo > block file name too short: " + n);
            return;
        }
    delete _result;
    _result = new VelkarisD4Matrix();
    _result->NumBin = _mat1->NumBin;
    _result->range_list = _mat1->range_list;
    // Fills four titles and units even if the first matrix has fewer, with empty text for those it
    // lacks.
    for (size_t a = 0; a < 4; ++a) {
        _result->ax_titles.push_back(a < _mat1->ax_titles.size() ? _mat1->ax_titles[a] : std::string());
        _result->ax_units.push_back(a < _mat1->ax_units.size() ? _mat1->ax_units[a] : std::string());
    }
    _result->file_components = _mat1->file_components;
    _result->index_of_blocks = _mat1->index_of_blocks;

    // Both "diff" and "diff.xml" give the base "diff" and the XML name "diff.xml". The ending is
    // compared with case, so "diff.XML" becomes "diff.XML.xml".
    std::string base = outparamfile, xmlName = outparamfile;
    if (outparamfile.size() >= 4 && outparamfile.compare(outparamfile.size() - 4, 4, ".xml") == 0)
        base = outparamfile.substr(0, outparamfile.size() - 4);
    else
        xmlName = outparamfile + ".xml";
    const std::string folder = WithSlash(outpath);
    // With the base "diff", a block "old_00003.bin" becomes "diff_00003.bin". The last ten
    // characters must differ between blocks, or two of them would share one output file.
    for (const std::string& n : _mat1->name_of_blocks) {
        const std::string name = base + n.substr(n.size() - 10);
        VelkarisMessage(_MessageTag + "CalcBetweenTwo > OutPut bin file name=" + name);
        _result->name_of_blocks.push_back(name);
    }
    if (_result->SaveParamXml(folder, xmlName) < 0) {
        VelkarisError(_MessageTag + "CalcBetweenTwo > Failure to SaveParamXml.");
        return;
    }
    const Float c1 = static_cast<Float>(coef1), c2 = static_cast<Float>(coef2);
    const bool plus = ope == "+";
    std::vector<float> b1(3 * kChunk), b2(3 * kChunk), out(3 * kChunk);
    for (size_t k = 0; k < _mat1->fs_list.size(); ++k) {
        const std::string path = folder + _result->name_of_blocks[k];
        FILE* fp = std::fopen(path.c_str(), "wb");
        if (fp == nullptr) {
            VelkarisError(_MessageTag + "CalcBetweenTwo > Cannot open file =" + path);
            return;
        }
        VelkarisMessage(_MessageTag + "CalcBetweenTwo > open " + path);
        UInt4 offset = 0;
        // Set by a write failure, which ends the whole calculation once the file is closed. A read
        // failure leaves it false, so the loop goes on with the next block.
        bool stop = false;
        while (true) {
            // Both reads use the same offset and length, because the arithmetic pairs cell i of
            // one buffer with cell i of the other.
            const Int4 r1 = _mat1->GetPartOfD4Mat(static_cast<UInt4>(k), b1.data(), offset, kChunk);
            const Int4 r2 = _mat2->GetPartOfD4Mat(static_cast<UInt4>(k), b2.data(), offset, kChunk);
            if (r1 < 0) {
                VelkarisError(_MessageTag + "CalcBetweenTwo >  Failure to GetPartOfD4Mat of first data retval (<0)");
                break;
            }
            if (r2 < 0) {
                VelkarisError(_MessageTag + "CalcBetweenTwo >  Failure to GetPartOfD4Mat of second data retval (<0)");
                break;
            }
            if (r1 != r2) {
                VelkarisError(_MessageTag + "CalcBetweenTwo >  Failure to GetPartOfD4Mat of data r1=" +
                              std::to_string(r1) + ", r2=" + std::to_string(r2));
                break;
            }
            if (r1 == 0) break;
            for (Int4 i = 0; i < r1; ++i) {
                const Float I1 = b1[3 * i], E1 = b1[3 * i + 1], C1 = b1[3 * i + 2];
                const Float I2 = b2[3 * i], E2 = b2[3 * i + 1], C2 = b2[3 * i + 2];
                // A count below 1 means there is nothing to average on that side. The cell is then
                // masked even if the other matrix has data, and this also keeps zero out of the
                // divisions.
                if (C1 < 1.0f || C2 < 1.0f) {
                    out[3 * i] = _MaskValue;
                    out[3 * i + 1] = 0.0f;
                    out[3 * i + 2] = 0.0f;
                    continue;
                }
                // With both coefficients 1, cells (10, 4, 2) and (3, 3, 1) give a = 5 and b = 3,
                // so 8 for "+" or 2 for "-". The squared error is 4/4 + 3/1 = 4 either way, since
                // errors add for a difference too.
                const Float a = (I1 * c1) / C1, b = (I2 * c2) / C2;
                out[3 * i] = plus ? a + b : a - b;
                out[3 * i + 1] = c1 * c1 * E1 / (C1 * C1) + c2 * c2 * E2 / (C2 * C2);
                // The value is already divided by its count, so a count of 1 lets the output be
                // read by the same rule as the inputs.
                out[3 * i + 2] = 1.0f;
            }
            const size_t bytes = 12 * static_cast<size_t>(r1);
            if (std::fwrite(out.data(), 1, bytes, fp) != bytes) {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                if (std::fwrite(out.data(), 1, bytes, fp) != bytes) {
                    VelkarisError(_MessageTag + "CalcBetweenTwo > Failure to write");
                    stop = true;
                    break;
                }
            }
            // A short chunk is the last one: 250000 cells are read as 100000, 100000 and 50000. A
            // block of exactly 200000 cells ends at the r1 == 0 test instead.
            if (static_cast<UInt4>(r1) != kChunk) break;
            offset += kChunk;
        }
        std::fclose(fp);
        VelkarisMessage(_MessageTag + "CalcBetweenTwo > close file : " + path);
        if (stop) return;
    }
}
