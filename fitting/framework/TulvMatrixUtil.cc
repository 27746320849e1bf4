/*
 * Prints a rectangular part of a matrix as text, repeating the chosen rows for one group of
 * columns after another when the line is too narrow for the whole width. The public overloads
 * bring their input to nested vectors and meet in print, which checks the request, works out the
 * column widths and the number of elements per line, and then writes the blocks. A block is an
 * optional line of column numbers followed by one line per row. Both kinds of line get the same
 * widths, which keeps the numbers above their columns.
 */
#include "fitting/framework/TulvMatrixUtil.hh"

#include <cmath>
#include <cstdlib>
#include <iomanip>
#include <memory>
#include <stdexcept>

namespace {
// The condition's text is passed by hand, so it has to be kept in step with the test beside it.
void require(bool ok, const char* condition) {
    if (!ok) throw std::invalid_argument(std::string("TulvMatrixUtil: condition failed: ") + condition);
}
}  // namespace

UInt4 TulvMatrixUtil::digitNum(UInt4 x) const {
    // Zero is answered apart because log10(0) is minus infinity. For 1234, log10 is about 3.09,
    // floor gives 3 and the result is 4.
    return x == 0 ? 1 : static_cast<UInt4>(std::floor(std::log10(static_cast<double>(x)))) + 1;
}

UInt4 TulvMatrixUtil::digitNum(Int4 x) const {
    // The absolute value is taken in long long because the most negative Int4 has no positive
    // counterpart in its own type.
    return x == 0 ? 1 : digitNum(static_cast<UInt4>(std::llabs(static_cast<long long>(x))));
}

void TulvMatrixUtil::outpurHeaderLine(std::ostream& os, UInt4 widthIndent, Bool withRowLabel, UInt4 widthRowIndex,
                                      UInt4 first, UInt4 count, UInt4 widthElemCol) const {
    os.setf(std::ios::right);
    os << std::setw(widthIndent) << " ";
    // The label column must be laid out as in outputPartialRow, widthRowIndex characters and one
    // blank, or the column numbers shift against the values.
    if (withRowLabel) os << std::setw(widthRowIndex) << " " << " ";
    os << std::setw(widthElemCol) << first;
    for (UInt4 j = 1; j < count; ++j) os << " " << std::setw(widthElemCol) << first + j;
    os << "\n" << std::flush;
}

void TulvMatrixUtil::outputUserHeader(std::ostream& os, UInt4 widthIndent, Bool withRowLabel, UInt4 widthRowIndex,
                                      const std::vector<Int4>& labels, UInt4 first, UInt4 count,
                                      UInt4 widthElemCol) const {
    os.setf(std::ios::right);
    os << std::setw(widthIndent) << " ";
    if (withRowLabel) os << std::setw(widthRowIndex) << " " << " ";
    // The labels are read at the same indices as the columns, so there must be at least first +
    // count of them; at throws otherwise.
    os << std::setw(widthElemCol) << labels.at(first);
    for (UInt4 j = 1; j < count; ++j) os << " " << std::setw(widthElemCol) << labels.at(first + j);
    os << "\n" << std::flush;
}

void TulvMatrixUtil::outputPartialRow(std::ostream& os, UInt4 widthIndent, Bool withRowLabel, UInt4 widthRowIndex,
                                      UInt4 rowLabel, const std::vector<Double>& row, UInt4 colMin,
                                      UInt4 nElemPerLine, Bool fixForm, UInt4 widthElemCol, Int4 prec) const {
    require(colMin < row.size(), "0 <= colMin && colMin < row.size()");
    require(nElemPerLine > 0, "nElemPerLine > 0");
    const UInt4 room = widthElemCol - static_cast<UInt4>(prec);
    require(fixForm ? room >= 2 : room >= 7, "fixForm ? widthElemCol-prec >=2 : widthElemCol-prec >=7");
    os.setf(std::ios::right);
    os << std::setw(widthIndent) << " ";
    if (withRowLabel) os << std::setw(widthRowIndex) << rowLabel << " ";
    os.precision(prec);
    for (UInt4 j = 0; j < nElemPerLine; ++j) {
        // Throws std::out_of_range when this row is shorter than the columns asked for; print
        // measures only the first row of the matrix.
        const Double v = row.at(colMin + j);
        if (j > 0) os << " ";
        // Without scientific the stream falls back to its default notation, unless the caller has
        // set fixed, and there prec counts significant digits: 3.14159 with prec 4 prints as
        // 3.142. In scientific notation prec counts decimals and gives 3.1416e+00.
        if (fixForm) os.unsetf(std::ios::scientific);
        else os.setf(std::ios::scientific);
        // setw holds for one output only, so it is repeated for each element.
        os << std::setw(widthElemCol) << v;
    }
    os << "\n" << std::flush;
}

void TulvMatrixUtil::print(std::ostream& os, UInt4 widthIndent, const std::vector<std::vector<Double> >& m,
                           const std::vector<Int4>* labels, UInt4 rowFirst, UInt4 nRow, UInt4 colFirst, UInt4 nCol,
                           Bool fixForm, UInt4 prec, Bool withRowIndex, Bool withColIndex, UInt4 widthLine) const {
    // Has to come first, because the column check reads m.at(0) and needs a row to exist.
    require(rowFirst < m.size(), "0 <= rowFirst && rowFirst <m.size()");
    // The sum is taken in size_t so that, where that is wider than UInt4, two large values cannot
    // wrap round and pass the check.
    require(static_cast<size_t>(rowFirst) + nRow <= m.size(), "rowFirst + nRow <= m.size()");
    require(static_cast<size_t>(colFirst) + nCol <= m.at(0).size(), "colFirst + nCol <= m.at(0).size()");
    require(prec <= 16, "prec <= 16");

    const UInt4 lastRow = rowFirst + nRow - 1;
    UInt4 widthRowIndex = 0;
    if (labels != nullptr) {
        // Labels are looked up by matrix row, not by printed line: printing 3 rows from row 5
        // needs at least 8 labels.
        if (labels->size() < static_cast<size_t>(rowFirst) + nRow)
            throw std::out_of_range("TulvMatrixUtil: the user's row header is shorter than the rows printed");
        widthRowIndex = digitNum(static_cast<UInt4>(labels->at(lastRow)));
    } else if (withRowIndex) {
        // Row numbers rise, so the last one is the widest; rows 8 to 12 give a width of 2.
        widthRowIndex = digitNum(lastRow);
    }
    UInt4 widthElemCol = widthPerElement(fixForm, prec);
    // A high column number can be wider than the values: with fixForm and prec 1 an element takes
    // 3 characters, but a last column of 1234 raises that to 4.
    if (withColIndex) widthElemCol = std::max(widthElemCol, digitNum(colFirst + nCol - 1));

    // Checked in wide arithmetic: a line too narrow for one element (or
    // narrower than the indent and the label) would make the block count a
    // division by zero.
    const long long room = static_cast<long long>(widthLine) - (static_cast<long long>(widthIndent) + widthRowIndex);
    // An element takes its width plus one separating blank. With widthLine 80, indent 2, a
    // one-digit row index and elements 8 wide, room is 77 and 77 / 9 gives 8 per line. The last
    // element has no blank after it, which leaves the place for the one behind the row label.
    const long long perLine = room > 0 ? room / (static_cast<long long>(widthElemCol) + 1) : 0;
    require(perLine > 0, "nElemPerLine > 0");
    const UInt4 nElemPerLine = static_cast<UInt4>(perLine);

    // Returns after the checks, so a request for no columns prints nothing but still throws when
    // the line is too narrow.
    if (nCol == 0) return;
    // With 20 columns and 8 per line there are 2 full blocks and a rest of 4, starting at
    // colFirst, colFirst + 8 and colFirst + 16.
    const UInt4 nFull = nCol / nElemPerLine;
    const UInt4 rest = nCol % nElemPerLine;
    const Bool withRowLabel = labels != nullptr || withRowIndex;
    auto block = [&](UInt4 first, UInt4 count) {
        if (withColIndex) outpurHeaderLine(os, widthIndent, withRowLabel, widthRowIndex, first, count, widthElemCol);
        for (UInt4 r = rowFirst; r < rowFirst + nRow; ++r) {
            const UInt4 label = labels != nullptr ? static_cast<UInt4>(labels->at(r)) : r;
            outputPartialRow(os, widthIndent, withRowLabel, widthRowIndex, label, m.at(r), first, count, fixForm,
                             widthElemCol, static_cast<Int4>(prec));
        }
        os << "\n";
    };
    for (UInt4 b = 0; b < nFull; ++b) block(colFirst + b * nElemPerLine, nElemPerLine);
    if (rest != 0) block(colFirst + nFull * nElemPerLine, rest);
}

void TulvMatrixUtil::outputMatrix(std::ostream& os, UInt4 widthIndent, const std::vector<std::vector<Double> >& m,
                                  UInt4 rowFirst, UInt4 nRow, UInt4 colFirst, UInt4 nCol, Bool fixForm, UInt4 prec,
                                  Bool withRowIndex, Bool withColIndex, UInt4 widthLine) const {
    // The null label pointer makes print use the row numbers, if withRowIndex asks for them.
    print(os, widthIndent, m, nullptr, rowFirst, nRow, colFirst, nCol, fixForm, prec, withRowIndex, withColIndex,
          widthLine);
}

void TulvMatrixUtil::outputMatrix(std::ostream& os, UInt4 widthIndent, const gsl_matrix* m, UInt4 rowFirst,
                                  UInt4 nRow, UInt4 colFirst, UInt4 nCol, Bool fixForm, UInt4 prec, Bool withRowIndex,
                                  Bool withColIndex, UInt4 widthLine) const {
    // No matrix prints as one of zero rows: the first condition refuses it.
    std::unique_ptr<std::vector<std::vector<Double> > > v(m != nullptr ? gslMatrixToMatrix(m)
                                                                      : new std::vector<std::vector<Double> >());
    // v owns the converted copy, which is freed on return and also when a condition throws.
    outputMatrix(os, widthIndent, *v, rowFirst, nRow, colFirst, nCol, fixForm, prec, withRowIndex, withColIndex,
                 widthLine);
}

void TulvMatrixUtil::outputMatrixWithUsersRowHeader(std::ostream& os, UInt4 widthIndent,
                                                    const std::vector<std::vector<Double> >& m,
                                                    const std::vector<Int4>& userRowHeader, UInt4 rowFirst,
                                                    UInt4 nRow, UInt4 colFirst, UInt4 nCol, Bool fixForm, UInt4 prec,
                                                    Bool withColIndex, UInt4 widthLine) const {
    print(os, widthIndent, m, &userRowHeader, rowFirst, nRow, colFirst, nCol, fixForm, prec, true, withColIndex,
          widthLine);
}

void TulvMatrixUtil::outputMatrixWithUsersRowHeader(std::ostream& os, UInt4 widthIndent, const gsl_matrix* m,
                                                    const std::vector<Int4>& userRowHeader, UInt4 rowFirst,
                                                    UInt4 nRow, UInt4 colFirst, UInt4 nCol, Bool fixForm, UInt4 prec,
                                                    Bool withColIndex, UInt4 widthLine) const {
    std::unique_ptr<std::vector<std::vector<Double> > > v(m != nullptr ? gslMatrixToMatrix(m)
                                                                      : new std::vector<std::vector<Double> >());
    outputMatrixWithUsersRowHeader(os, widthIndent, *v, userRowHeader, rowFirst, nRow, colFirst, nCol, fixForm, prec,
                                   withColIndex, widthLine);
}
