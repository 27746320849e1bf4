// The small-angle detectors' efficiency on a fixed grid of wavelength (0 to
// 15 Ang in 0.01 steps, 1500 rows) and path secant (1 to 2 in 0.01 steps,
// 100 columns), read from a binary table file (eleven 60-byte text records,
// then 150000 native doubles row by row) and interpolated bilinearly.
// 1.2 MB: owners keep it on the heap.
#ifndef SANSRED_SASCALCDETECTOREFFI_HH
#define SANSRED_SASCALCDETECTOREFFI_HH

#include "core/KoltaHeader.hh"

#include <istream>
#include <string>

const Double C_SAS_DW_DELTA = 0.01;
const float C_SAS_DW_LAMBDA_MIN = 0.0f;
const float C_SAS_DW_LAMBDA_MAX = 15.0f;
const Double C_SAS_DW_LAMBDA_GAP = 0.01;
const float C_SAS_DW_SEC_MIN = 1.0f;
const float C_SAS_DW_SEC_MAX = 2.0f;
const Double C_SAS_DW_SEC_GAP = 0.01;

class SASCalcDetectorEffi {
public:
    static const UInt4 kRows = 1500;
    static const UInt4 kCols = 100;
    static const UInt4 kRecords = 11;
    static const UInt4 kRecordSize = 60;

    SASCalcDetectorEffi();
    ~SASCalcDetectorEffi();

    // False, table unchanged, when the file is missing or shorter than a
    // whole table.
    bool loadData(std::string fileName);
    // The same from a stream (what the file reader uses).
    bool loadStream(std::istream& in);
    // 0 outside 0 <= lambda < 14.99, 1 <= sec < 1.99 or for non-finite
    // arguments: no cell is read there.
    Double PutApproximateVal(Double lambda, Double sec) const;

    Double PutTableValue(UInt4 i, UInt4 j) const { return i < kRows && j < kCols ? _Table[i * kCols + j] : 0.0; }

private:
    Double* _Table;

    SASCalcDetectorEffi(const SASCalcDetectorEffi&);
    SASCalcDetectorEffi& operator=(const SASCalcDetectorEffi&);
};

#endif
