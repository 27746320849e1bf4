// Prints a block of a matrix as an aligned table, cut into column blocks that
// fit a line width. Stateless; writes to the caller's stream without locks
// and leaves the last element's precision and notation on it. A violated
// precondition throws std::invalid_argument with the condition's text before
// anything of the table is printed.
#ifndef OPTRELL_TULVMATRIXUTIL_HH
#define OPTRELL_TULVMATRIXUTIL_HH

#include "fitting/framework/TulvVectorGSLVectorConv.hh"

#include <ostream>
#include <vector>

// The block to print is given as a first index and a count in each direction, so rowFirst 2 with
// nRow 3 prints rows 2, 3 and 4. The width helpers are protected and can be used by derived
// classes; print itself is private.
class TulvMatrixUtil : public TulvVectorGSLVectorConv {
public:
    void outputMatrix(std::ostream& os, UInt4 widthIndent, const std::vector<std::vector<Double> >& m, UInt4 rowFirst,
                      UInt4 nRow, UInt4 colFirst, UInt4 nCol, Bool fixForm, UInt4 prec, Bool withRowIndex,
                      Bool withColIndex, UInt4 widthLine) const;
    // Converts the whole GSL matrix to nested vectors first, so the cost follows the size of the
    // matrix and not that of the block.
    void outputMatrix(std::ostream& os, UInt4 widthIndent, const gsl_matrix* m, UInt4 rowFirst, UInt4 nRow,
                      UInt4 colFirst, UInt4 nCol, Bool fixForm, UInt4 prec, Bool withRowIndex, Bool withColIndex,
                      UInt4 widthLine) const;
    // userRowHeader is indexed by matrix row, so it also needs entries for the rows before
    // rowFirst, although those are not printed.
    void outputMatrixWithUsersRowHeader(std::ostream& os, UInt4 widthIndent, const std::vector<std::vector<Double> >& m,
                                        const std::vector<Int4>& userRowHeader, UInt4 rowFirst, UInt4 nRow,
                                        UInt4 colFirst, UInt4 nCol, Bool fixForm, UInt4 prec, Bool withColIndex,
                                        UInt4 widthLine) const;
    void outputMatrixWithUsersRowHeader(std::ostream& os, UInt4 widthIndent, const gsl_matrix* m,
                                        const std::vector<Int4>& userRowHeader, UInt4 rowFirst, UInt4 nRow,
                                        UInt4 colFirst, UInt4 nCol, Bool fixForm, UInt4 prec, Bool withColIndex,
                                        UInt4 widthLine) const;

protected:
    UInt4 digitNum(UInt4 x) const;
    UInt4 digitNum(Int4 x) const;
    // In scientific notation a value has a sign, one digit, a point, prec decimals and an exponent
    // such as e+00, which is prec + 7 characters. With fixForm the 2 extra characters leave room
    // for a sign and a point. outputPartialRow requires the same minimums, so the two have to
    // change together.
    UInt4 widthPerElement(Bool fixForm, UInt4 prec) const { return fixForm ? prec + 2 : prec + 7; }
    void outpurHeaderLine(std::ostream& os, UInt4 widthIndent, Bool withRowLabel, UInt4 widthRowIndex, UInt4 first,
                          UInt4 count, UInt4 widthElemCol) const;
    void outputUserHeader(std::ostream& os, UInt4 widthIndent, Bool withRowLabel, UInt4 widthRowIndex,
                          const std::vector<Int4>& labels, UInt4 first, UInt4 count, UInt4 widthElemCol) const;
    // Writes nElemPerLine elements starting at colMin; the caller passes the smaller count for a
    // last, partly filled block.
    void outputPartialRow(std::ostream& os, UInt4 widthIndent, Bool withRowLabel, UInt4 widthRowIndex, UInt4 rowLabel,
                          const std::vector<Double>& row, UInt4 colMin, UInt4 nElemPerLine, Bool fixForm,
                          UInt4 widthElemCol, Int4 prec) const;

private:
    // labels may be null; when it is not, the labels are printed whatever withRowIndex says.
    void print(std::ostream& os, UInt4 widthIndent, const std::vector<std::vector<Double> >& m,
               const std::vector<Int4>* labels, UInt4 rowFirst, UInt4 nRow, UInt4 colFirst, UInt4 nCol, Bool fixForm,
               UInt4 prec, Bool withRowIndex, Bool withColIndex, UInt4 widthLine) const;
};

#endif
