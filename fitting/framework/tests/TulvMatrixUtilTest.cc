/*
 * Tests the conversions between vectors, arrays and GSL objects, and the printing of matrices as
 * text. The conversions are tried on jagged, empty and null input. Printed matrices are compared
 * character by character, including the breaking of wide rows into blocks. Refused arguments must
 * also leave the stream empty, which shows that the checks come before the first output.
 */
#include "fitting/framework/TulvExtVectorTool.hh"
#include "fitting/framework/TulvMatrixUtil.hh"
#include "fitting/framework/TulvVectorArrayConv.hh"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <stdexcept>

namespace {

// Makes digitNum callable from the tests and adds nothing else.
struct Util : public TulvMatrixUtil {
    using TulvMatrixUtil::digitNum;
};

typedef std::vector<std::vector<Double> > Matrix;

TEST(TulvVectorArrayConv, Conversions) {
    TulvVectorArrayConv c;
    const Double a[] = {1, 2, 3, 4, 5, 6};
    EXPECT_EQ(nullptr, c.arrayToVector(nullptr, 3));
    EXPECT_EQ(nullptr, c.arrayToMatrix(nullptr, 2, 3));
    // A valid array with length 0 gives an empty vector, unlike a null array, which gives a null
    // pointer.
    std::unique_ptr<std::vector<Double> > v(c.arrayToVector(a, 0));
    EXPECT_TRUE(v->empty());
    std::unique_ptr<Matrix> m(c.arrayToMatrix(a, 2, 3));
    EXPECT_EQ(Matrix({{1, 2, 3}, {4, 5, 6}}), *m);
    // Zero columns still give three rows, each of them empty.
    std::unique_ptr<Matrix> e(c.arrayToMatrix(a, 3, 0));
    EXPECT_EQ(Matrix(3), *e);
    // The array form of unique_ptr is needed because these results come from new[]. The empty row
    // adds nothing, so the last value, 5, sits at index 4.
    std::unique_ptr<Double[]> flat(c.MatrixTo1DArray(Matrix{{1, 2}, {}, {3, 4, 5}}));
    EXPECT_EQ(5.0, flat[4]);
    std::unique_ptr<Double[]> none(c.vectorToArray(std::vector<Double>()));
    EXPECT_NE(nullptr, none.get());
    TulvExtVectorTool t;
    EXPECT_EQ(Matrix({{1, 2}, {3, 4}, {5, 6}}), t.ArrayToMatrix(a, 3, 2));
    // This converter returns by value, so a null array shows up as an empty matrix and not as a
    // null pointer.
    EXPECT_TRUE(t.ArrayToMatrix(nullptr, 3, 2).empty());
}

TEST(TulvVectorGSLVectorConv, Conversions) {
    TulvVectorGSLVectorConv c;
    gsl_matrix* g = c.matrixToGSLMatrix(Matrix{{1, 2}, {3, 4, 99}});
    std::unique_ptr<Matrix> back(c.gslMatrixToMatrix(g));
    EXPECT_EQ(Matrix({{1, 2}, {3, 4}}), *back);
    gsl_matrix_free(g);
    EXPECT_THROW(c.matrixToGSLMatrix(Matrix()), std::out_of_range);
    EXPECT_THROW(c.matrixToGSLMatrix(Matrix{{1, 2}, {3}}), std::out_of_range);
    // One row without columns is accepted and gives a 1 by 0 matrix, while a matrix without rows
    // is refused above.
    gsl_matrix* thin = c.matrixToGSLMatrix(Matrix{{}});
    EXPECT_EQ(1u, thin->size1);
    EXPECT_EQ(0u, thin->size2);
    gsl_matrix_free(thin);
    gsl_vector* gv = c.vectorToGSLVector({1.5, 2.5});
    std::unique_ptr<std::vector<Double> > v(c.gslVectorToVector(gv));
    EXPECT_EQ(std::vector<Double>({1.5, 2.5}), *v);
    gsl_vector_free(gv);
}

// The sign is not counted, zero takes one digit, and 9 and 10 sit on either side of a change in
// length.
TEST(TulvMatrixUtil, DigitCounts) {
    Util u;
    EXPECT_EQ(3u, u.digitNum(Int4(-100)));
    EXPECT_EQ(1u, u.digitNum(UInt4(0)));
    EXPECT_EQ(2u, u.digitNum(UInt4(10)));
    EXPECT_EQ(1u, u.digitNum(UInt4(9)));
    EXPECT_EQ(10u, u.digitNum(UInt4(4294967295u)));
}

TEST(TulvMatrixUtil, Layout) {
    TulvMatrixUtil u;
    Matrix m{{1, 2, 3}, {4, 5, 6}};
    std::ostringstream os;
    // The row number takes three characters, two of indent and one digit. Each column then takes
    // six, so the column numbers end above the last digit of their values.
    u.outputMatrix(os, 2, m, 0, 2, 0, 3, true, 3, true, true, 80);
    EXPECT_EQ("        0     1     2\n"
              "  0     1     2     3\n"
              "  1     4     5     6\n"
              "\n",
              os.str());
    // (15 - (2 + 1)) / (5 + 1) = 2 columns a line.
    std::ostringstream cut;
    // Prints only row 1. The third column does not fit and goes into a second block, which repeats
    // the row number; the last flag is false, so no column numbers appear.
    u.outputMatrix(cut, 2, m, 1, 1, 0, 3, true, 3, true, false, 15);
    EXPECT_EQ("  1     4     5\n\n  1     6\n\n", cut.str());
    std::ostringstream none;
    // With no columns selected nothing is written, not even the closing blank line.
    u.outputMatrix(none, 2, m, 0, 2, 0, 0, true, 3, true, true, 80);
    EXPECT_EQ("", none.str());
    std::ostringstream user;
    // The user's row numbers are printed as unsigned, so -1 comes out as 4294967295, and the
    // shorter 12 is not padded to match it. Column 1 holds 2 and 5, shown in exponent form with
    // two decimals.
    u.outputMatrixWithUsersRowHeader(user, 0, m, {-1, 12}, 0, 2, 1, 1, false, 2, false, 80);
    EXPECT_EQ(" 4294967295  2.00e+00\n 12  5.00e+00\n\n", user.str());
}

TEST(TulvMatrixUtil, PreconditionsBeforePrinting) {
    TulvMatrixUtil u;
    Matrix m{{1, 2, 3}, {4, 5, 6}};
    // Each case breaks the condition named beside it. A line width of 6 leaves 3 characters after
    // the row number, too few for a column of 6. An indent of 90 exceeds the line of 80, where an
    // unsigned 80 - 91 would wrap to a huge width instead of leaving no room.
    const struct {
        UInt4 rowFirst, nRow, colFirst, nCol, prec, widthIndent, widthLine;
        const char* condition;
    } cases[] = {
        {2, 0, 0, 1, 3, 2, 80, "0 <= rowFirst && rowFirst <m.size()"},
        {1, 2, 0, 1, 3, 2, 80, "rowFirst + nRow <= m.size()"},
        {0, 1, 1, 3, 3, 2, 80, "colFirst + nCol <= m.at(0).size()"},
        {0, 1, 0, 1, 17, 2, 80, "prec <= 16"},
        {0, 1, 0, 1, 3, 2, 6, "nElemPerLine > 0"},
        {0, 1, 0, 1, 3, 90, 80, "nElemPerLine > 0"},
    };
    for (const auto& c : cases) {
        std::ostringstream os;
        try {
            u.outputMatrix(os, c.widthIndent, m, c.rowFirst, c.nRow, c.colFirst, c.nCol, true, c.prec, true, true,
                           c.widthLine);
            ADD_FAILURE() << c.condition << ": nothing thrown";
        } catch (const std::invalid_argument& e) {
            EXPECT_NE(std::string::npos, std::string(e.what()).find(c.condition)) << e.what();
        }
        EXPECT_EQ("", os.str()) << c.condition;
    }
    // A precision of 16 is the largest accepted; 17 is refused in the cases above.
    std::ostringstream os;
    u.outputMatrix(os, 2, m, 0, 1, 0, 1, true, 16, true, true, 80);
    EXPECT_NE("", os.str());
    // One row number for two rows must be noticed before the first row is printed, so the stream
    // stays empty.
    std::ostringstream shortHeader;
    EXPECT_THROW(u.outputMatrixWithUsersRowHeader(shortHeader, 0, m, {1}, 0, 2, 0, 1, true, 3, true, 80),
                 std::out_of_range);
    EXPECT_EQ("", shortHeader.str());
    // Without rows, even a first row of 0 is out of range, although no rows are asked for.
    gsl_matrix* empty = gsl_matrix_alloc(0, 2);
    EXPECT_THROW(u.outputMatrix(os, 0, empty, 0, 0, 0, 0, true, 3, true, true, 80), std::invalid_argument);
    gsl_matrix_free(empty);
}

// No GSL object at all converts to nothing, and prints as a matrix of no
// rows: refused by the first condition before anything is printed.
TEST(TulvMatrixUtil, NoGslObjectIsNoMatrix) {
    TulvMatrixUtil u;
    EXPECT_EQ(nullptr, u.gslVectorToVector(nullptr));
    EXPECT_EQ(nullptr, u.gslMatrixToMatrix(nullptr));
    // Runs the same check on both printing methods, with the program's own row numbers and with
    // the caller's.
    for (bool userRows : {false, true}) {
        std::ostringstream os;
        try {
            if (userRows)
                u.outputMatrixWithUsersRowHeader(os, 2, static_cast<const gsl_matrix*>(nullptr), {0, 1}, 0, 1, 0, 1,
                                                 true, 3, true, 80);
            else
                u.outputMatrix(os, 2, static_cast<const gsl_matrix*>(nullptr), 0, 1, 0, 1, true, 3, true, true, 80);
            ADD_FAILURE() << "a null matrix was printed";
        } catch (const std::invalid_argument& e) {
            EXPECT_NE(std::string::npos, std::string(e.what()).find("0 <= rowFirst && rowFirst <m.size()"))
                << e.what();
        }
        EXPECT_EQ("", os.str());
    }
}

}  // namespace
