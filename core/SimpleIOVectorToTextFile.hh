// Writes a spectrum's X, Y and error columns (optionally after a leading
// column and a two-line header) as a delimited text file, one row per point,
// and reads such a file back into X, Y and E, turning point positions into
// bin boundaries. Holds copies of everything it is given.
//
// Target kinds: 0 nothing set, 1 X/Y/E, 2 header and X/Y/E, 3 leading column
// and X/Y/E, 4 header, leading column and X/Y/E.
#ifndef KOLTA_SIMPLEIOVECTORTOTEXTFILE_HH
#define KOLTA_SIMPLEIOVECTORTOTEXTFILE_HH

#include "core/HeaderBase.hh"
#include "core/KoltaTypes.hh"
#include "core/StringTools.hh"

#include <string>
#include <vector>

class SimpleIOVectorToTextFile {
public:
    SimpleIOVectorToTextFile();
    ~SimpleIOVectorToTextFile();

    SimpleIOVectorToTextFile(const SimpleIOVectorToTextFile&) = delete;
    SimpleIOVectorToTextFile& operator=(const SimpleIOVectorToTextFile&) = delete;

    void SetTarget(HeaderBase hh, std::vector<Double> xvec, std::vector<Double> yvec, std::vector<Double> evec,
                   bool isHist = false);
    // Point data (X as long as Y) or isHist keep X; otherwise X becomes the
    // centres of consecutive X values.
    void SetTarget(std::vector<Double> xvec, std::vector<Double> yvec, std::vector<Double> evec, bool isHist = false);
    void SetTarget(std::vector<Double> avec, std::vector<Double> xvec, std::vector<Double> yvec,
                   std::vector<Double> evec);
    void SetTarget(HeaderBase hh, std::vector<Double> avec, std::vector<Double> xvec, std::vector<Double> yvec,
                   std::vector<Double> evec);
    void SetTarget(Double a, std::vector<Double> xvec, std::vector<Double> yvec, std::vector<Double> evec);
    void SetTarget(HeaderBase hh, Double a, std::vector<Double> xvec, std::vector<Double> yvec,
                   std::vector<Double> evec);

    // Precision: significant digits ("%g"), each value right-aligned in
    // precision + 1 characters; negative means the default 10.
    void SaveFile(std::string _filename) { SaveFile(_filename, _DefaultPrecision, ','); }
    void SaveFile(std::string _filename, Int4 _prec) { SaveFile(_filename, _prec, ','); }
    void SaveFile(std::string _filename, Char _deli) { SaveFile(_filename, _DefaultPrecision, _deli); }
    void SaveFile(std::string _filename, Int4 _prec, Char _deli);

    // Leaves X one value longer than Y (bin boundaries) whenever the file
    // holds at least two rows; the target kind and header stay as they were.
    void LoadFile(std::string _filename);

    std::vector<Double> PutX() const { return _X; }
    std::vector<Double> PutY() const { return _Y; }
    std::vector<Double> PutE() const { return _E; }

private:
    Int4 _TargetKind;
    std::vector<Double> _A;
    std::vector<Double> _X;
    std::vector<Double> _Y;
    std::vector<Double> _E;
    HeaderBase _Header;
    StringTools* _Tools;
    Int4 _DefaultPrecision;
};

#endif
