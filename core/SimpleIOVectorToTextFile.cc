/*
 * Keeps three parallel columns, X, Y and E, with an optional leading column and header, and moves
 * them to and from delimited text. A SetTarget call fills the columns and records in _TargetKind
 * which parts belong to the output, and SaveFile refuses to write until that kind is set. The
 * richer overloads store their own part, pass the rest to a simpler overload and then raise the
 * kind. LoadFile works in the other direction, replacing X, Y and E without touching the kind, the
 * header or the leading column.
 */
#include "core/SimpleIOVectorToTextFile.hh"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iostream>

namespace {

void ReportSizes() { std::cout << "SimpleIOVectorToTextFile: Error, std::vector size is not much." << std::endl; }

void ReportCannotOpen(const std::string& name) {
    std::cout << "SimpleIOVectorToTextFile >> Error, cannot open file." << name << std::endl;
}

// "%g" with prec significant digits in a field of prec + 1 characters.
std::string Field(Double v, Int4 prec) {
    // The width is a minimum, not a limit. With prec 10, 0.5 is padded to 11 characters, while one
    // third prints as 0.3333333333 and takes 12.
    char small[64];
    int len = std::snprintf(small, sizeof(small), "%*.*g", prec + 1, prec, v);
    // snprintf returns the full length without the terminator, so a result of 64 or more was cut
    // short and is formatted again into a string of the right size.
    if (len < static_cast<int>(sizeof(small))) return small;
    std::string big(static_cast<size_t>(len) + 1, '\0');
    std::snprintf(&big[0], big.size(), "%*.*g", prec + 1, prec, v);
    // Drops the extra character that was reserved for the terminating null.
    big.resize(static_cast<size_t>(len));
    return big;
}

}  // namespace

// Kind 0 makes SaveFile refuse until a target has been set.
SimpleIOVectorToTextFile::SimpleIOVectorToTextFile()
    : _TargetKind(0), _Tools(new StringTools()), _DefaultPrecision(10) {}

SimpleIOVectorToTextFile::~SimpleIOVectorToTextFile() { delete _Tools; }

void SimpleIOVectorToTextFile::SetTarget(std::vector<Double> xvec, std::vector<Double> yvec,
                                         std::vector<Double> evec, bool isHist) {
    // X is emptied before the size check, so after a refusal here SaveFile finds no complete row
    // to write.
    _X.clear();
    if (yvec.size() != evec.size()) {
        ReportSizes();
        return;
    }
    // Histogram X is kept whole, and its extra boundary is written by SaveFile as a closing line.
    if (isHist || xvec.size() == yvec.size()) {
        _X = xvec;
    } else {
        // Boundaries 1, 2, 4 become the centres 1.5 and 3, one value fewer than X had. With an
        // empty or single-valued X the loop adds nothing.
        for (size_t i = 1; i < xvec.size(); ++i) _X.push_back((xvec[i - 1] + xvec[i]) * 0.5);
    }
    _Y = yvec;
    _E = evec;
    _TargetKind = 1;
}

void SimpleIOVectorToTextFile::SetTarget(HeaderBase hh, std::vector<Double> xvec, std::vector<Double> yvec,
                                         std::vector<Double> evec, bool isHist) {
    _Header = hh;
    SetTarget(xvec, yvec, evec, isHist);
    // The kind is set after the inner call, which would otherwise leave it at 1.
    _TargetKind = 2;
}

void SimpleIOVectorToTextFile::SetTarget(std::vector<Double> avec, std::vector<Double> xvec,
                                         std::vector<Double> yvec, std::vector<Double> evec) {
    // This check comes before anything is stored, so a refusal here leaves the earlier columns and
    // kind in place.
    if (avec.size() != yvec.size()) {
        ReportSizes();
        return;
    }
    _A = avec;
    // Passing false selects the three-column overload and turns boundaries into centres, so X
    // lines up with the leading column.
    SetTarget(xvec, yvec, evec, false);
    _TargetKind = 3;
}

void SimpleIOVectorToTextFile::SetTarget(HeaderBase hh, std::vector<Double> avec, std::vector<Double> xvec,
                                         std::vector<Double> yvec, std::vector<Double> evec) {
    _Header = hh;
    SetTarget(avec, xvec, yvec, evec);
    _TargetKind = 4;
}

void SimpleIOVectorToTextFile::SetTarget(Double a, std::vector<Double> xvec, std::vector<Double> yvec,
                                         std::vector<Double> evec) {
    // The value is repeated once per Y entry, so the length check on the leading column holds by
    // construction.
    SetTarget(std::vector<Double>(yvec.size(), a), xvec, yvec, evec);
}

void SimpleIOVectorToTextFile::SetTarget(HeaderBase hh, Double a, std::vector<Double> xvec,
                                         std::vector<Double> yvec, std::vector<Double> evec) {
    SetTarget(hh, std::vector<Double>(yvec.size(), a), xvec, yvec, evec);
}

void SimpleIOVectorToTextFile::SaveFile(std::string _filename, Int4 _prec, Char _deli) {
    if (_TargetKind == 0) {
        std::cout << "SimpleIOVectorToTextFile >> You need SetTarget at first." << std::endl;
        return;
    }
    // Opening truncates an existing file, which is why the missing-target check comes first.
    std::ofstream out(_filename.c_str());
    if (!out) {
        ReportCannotOpen(_filename);
        return;
    }
    const Int4 d = _prec >= 0 ? _prec : _DefaultPrecision;
    const bool withHeader = _TargetKind == 2 || _TargetKind == 4;
    const bool withLeading = _TargetKind == 3 || _TargetKind == 4;
    if (withHeader) {
        out << "## Header Information" << std::endl;
        out << "## RUNNUMBER" << _Header.PutString("RUNNUMBER") << std::endl;
    }
    // A refused SetTarget can leave columns of other sizes; no row reads
    // past the end of any of them.
    size_t rows = std::min(std::min(_Y.size(), _E.size()), _X.size());
    if (withLeading) rows = std::min(rows, _A.size());
    for (size_t i = 0; i < rows; ++i) {
        if (withLeading) out << Field(_A[i], d) << _deli;
        out << Field(_X[i], d) << _deli << Field(_Y[i], d) << _deli << Field(_E[i], d) << '\n';
    }
    // In histogram form X has one boundary more than Y. X of 1, 2, 4 with two Y values gives two
    // full rows and then a line holding only 4, which LoadFile recognises.
    if (!withLeading && _X.size() > _Y.size()) out << Field(_X.back(), d) << '\n';
    // Closing flushes what is still buffered, so a late write failure shows up in the check that
    // follows.
    out.close();
    if (!out) ReportCannotOpen(_filename);
}

void SimpleIOVectorToTextFile::LoadFile(std::string _filename) {
    std::ifstream in(_filename.c_str());
    if (!in) {
        ReportCannotOpen(_filename);
        return;
    }
    // The old columns are dropped only once the file is open, so a failed open keeps them.
    _X.clear();
    _Y.clear();
    _E.clear();
    std::vector<Double> first;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line[0] == '#') continue;
        // This form splits at tabs, blanks and commas and merges runs of them, so the padding
        // added by Field disappears.
        std::vector<std::string> pieces = _Tools->SplitString(line);
        if (pieces.empty()) continue;
        // The first column is gathered apart from X because its meaning, boundaries or centres, is
        // known only after the row counts can be compared.
        first.push_back(_Tools->StringToDouble(pieces[0]));
        if (pieces.size() > 1) {
            _Y.push_back(_Tools->StringToDouble(pieces[1]));
            // A row without its error keeps E as long as Y, with error 0.
            _E.push_back(pieces.size() > 2 ? _Tools->StringToDouble(pieces[2]) : 0.0);
        }
    }
    const size_t n = first.size();
    if (n == _Y.size() + 1 || n < 2) {
        // A lone boundary closes a histogram file; a single row has no
        // neighbour to size its bin, so its centre is kept as read.
        _X = first;
        return;
    }
    _X.reserve(n + 1);
    // Each outer edge lies half the neighbouring spacing beyond its centre, and the inner edges
    // are midpoints. Centres 1, 2, 4 give the boundaries 0.5, 1.5, 3 and 5.
    _X.push_back((3.0 * first[0] - first[1]) * 0.5);
    for (size_t i = 0; i + 1 < n; ++i) _X.push_back((first[i] + first[i + 1]) * 0.5);
    _X.push_back((3.0 * first[n - 1] - first[n - 2]) * 0.5);
}
