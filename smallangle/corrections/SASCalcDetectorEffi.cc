/*
 * Loads the detector efficiency table and looks values up in it. loadData opens the file and hands
 * it to loadStream, which echoes the text records to standard output and then replaces _Table in
 * one go. PutApproximateVal blends the four cells around the requested point.
 */
#include "smallangle/corrections/SASCalcDetectorEffi.hh"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <vector>

// The trailing () zeroes the table, so lookups before a load give 0.
SASCalcDetectorEffi::SASCalcDetectorEffi() : _Table(new Double[kRows * kCols]()) {}

SASCalcDetectorEffi::~SASCalcDetectorEffi() { delete[] _Table; }

bool SASCalcDetectorEffi::loadData(std::string fileName) {
    std::cout << "Load Start." << std::endl;
    std::ifstream in(fileName.c_str(), std::ios::binary);
    if (!in.is_open()) {
        std::cout << "File is not found." << std::endl;
        return false;
    }
    return loadStream(in);
}

bool SASCalcDetectorEffi::loadStream(std::istream& in) {
    bool ok = true;
    // The extra byte stays 0 after the memset, so rec ends as a C string even when the record
    // fills all 60 bytes.
    char rec[kRecordSize + 1];
    for (UInt4 n = 0; n < kRecords; ++n) {
        std::memset(rec, 0, sizeof(rec));
        in.read(rec, kRecordSize);
        if (static_cast<UInt4>(in.gcount()) < kRecordSize) {
            std::cout << "File contents has an error." << std::endl;
            ok = false;
        }
        char line[kRecordSize + 8];
        std::snprintf(line, sizeof(line), "%02d:%s", static_cast<int>(n), rec);
        std::cout << line << std::endl;
        if (!ok) return false;
    }
    // Read whole before replacing, so a short file leaves the table as it was.
    std::vector<char> raw(sizeof(Double) * kRows * kCols);
    in.read(raw.data(), static_cast<std::streamsize>(raw.size()));
    if (static_cast<size_t>(in.gcount()) < raw.size()) {
        std::cout << "File contents has an error." << std::endl;
        return false;
    }
    std::memcpy(_Table, raw.data(), raw.size());
    std::cout << "Load End." << std::endl;
    return true;
}

Double SASCalcDetectorEffi::PutApproximateVal(Double lambda, Double sec) const {
    // The negated ranges also reject NaN, which fails every comparison.
    if (!(lambda >= 0.0 && lambda < 14.99) || !(sec >= 1.0 && sec < 1.99)) return 0.0;
    const Double a = lambda / C_SAS_DW_LAMBDA_GAP;
    UInt4 i = static_cast<UInt4>(std::floor(a));
    const Double b = (sec - 1.0) / C_SAS_DW_SEC_GAP;
    UInt4 j = static_cast<UInt4>(std::floor(b));
    // Rounding can put a value just under 14.99 on row 1499; its weight on
    // the next row is then ~0, and the last valid cell pair is used.
    if (i > kRows - 2) i = kRows - 2;
    if (j > kCols - 2) j = kCols - 2;
    // dx and dy are the fractions inside the cell: lambda 5.004 and sec 1.255 give i = 500, j =
    // 25, dx = 0.4, dy = 0.5 and the weights 0.3, 0.3, 0.2, 0.2.
    const Double dx = a - i, dy = b - j;
    const Double* r0 = _Table + i * kCols + j;
    const Double* r1 = r0 + kCols;
    return (1.0 - dx) * (1.0 - dy) * r0[0] + (1.0 - dx) * dy * r0[1] + dx * (1.0 - dy) * r1[0] + dx * dy * r1[1];
}
