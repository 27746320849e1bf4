// The single-crystal projection calculator: builds the 4x4 matrix that turns
// a lab-frame (Qx, Qy, Qz, hw) into four view coordinates, from lattice
// constants with U and V or from a UB matrix, the goniometer rotation steps
// and the view axes (GSL matrices, BLAS and LU), projects every energy bin of
// its target matrix with it, and slices the result (VelkarisSqeCalcBase).
//
// Ownership: the six 3x3 matrices of the last construction (L, [UVW], UB
// inverse, R, V, A) belong to the calculator; PutInnerMatrix copies them.
// Degenerate orientations (no finite cell volume, a zero U, V along U, a
// singular UB or view-axes matrix) give an empty result and an ERROR line.
#ifndef VELKARIS_VELKARISSQECALC2_HH
#define VELKARIS_VELKARISSQECALC2_HH

#include "reduction/projection/VelkarisSqeCalcBase.hh"

#include <gsl/gsl_matrix.h>
#include <gsl/gsl_vector.h>

class VelkarisSqeCalc2 : public VelkarisSqeCalcBase {
public:
    VelkarisSqeCalc2();
    explicit VelkarisSqeCalc2(bool isDebug);
    explicit VelkarisSqeCalc2(std::string instType);
    ~VelkarisSqeCalc2();

    bool SetUBMatrix(PyObject* UBM);
    std::vector<Double> PutInnerMatrix(std::string M);

    std::vector<Double> MakeProjectionMatrix(std::vector<Double> latticeConst, std::vector<Double> Uvec,
                                             std::vector<Double> Vvec, std::vector<Double> rotateSteps,
                                             std::vector<Double> viewAxes) override;
    std::vector<Double> MakeProjectionMatrix(std::vector<Double> UBmat, std::vector<Double> rotateSteps,
                                             std::vector<Double> viewAxes);
    std::vector<Double> QConvFromReciprocalToRealSpace(std::vector<Double> Qvec, std::vector<Double> LC,
                                                       std::vector<Double> Uv, std::vector<Double> Vv,
                                                       std::vector<Double> RS, std::vector<Double> VA) override;
    std::vector<Double> ConvToUBMatrix(PyObject* LC, PyObject* UV, PyObject* VV, bool flagRound = true);
    std::vector<Double> ConvToUVvector(PyObject* LC, PyObject* UB, bool flagRound = true);
    // The same from vectors, for callers in C++.
    std::vector<Double> ConvToUBMatrix(const std::vector<Double>& LC, const std::vector<Double>& UV,
                                       const std::vector<Double>& VV, bool flagRound = true);
    std::vector<Double> ConvToUVvector(const std::vector<Double>& LC, const std::vector<Double>& UB,
                                       bool flagRound = true);
    std::vector<Double> InverseMatrix(std::vector<Double> a);
    void TEST_InverseMatrix(std::vector<Double> a);

    Int4 ConvertToD4Mat(std::string filepath, std::vector<Double> ax1, std::vector<Double> ax2,
                        std::vector<Double> ax3, std::vector<Double> ax4, std::vector<Double> foldings,
                        bool isAverageMode = true) {
        return _ConvertToD4Mat(filepath, ax1, ax2, ax3, ax4, foldings, isAverageMode, true);
    }
    Int4 ConvertToD4Mat(std::string filepath, bool isAverageMode = true) {
        return _ConvertToD4MatStored(filepath, isAverageMode, true, false);
    }

    bool SetSlicedElementContainerArray(ElementContainerArray* _eca, std::string _bin_key = "X",
                                        std::string _xval_key = "XVAL", std::string _bin_unit = "",
                                        std::string _xval_unit = "",
                                        std::string _xrange_key = VELKARIS_KEY_HEAD_XRANGE);

private:
    bool _CalcReciprocalLatticeMatrix(const std::vector<Double>& latticeConsts, gsl_matrix* L);
    void _CalcCrossProduct(const gsl_vector* u, const gsl_vector* v, gsl_vector* w);
    void _SetBasisVectToMatrix(const gsl_vector* col0, const gsl_vector* col1, const gsl_vector* col2, gsl_matrix* M);
    void _SetBasisVectToMatrix(const std::vector<Double>& nine, gsl_matrix* M);
    bool _CalcUVWMatrix(const std::vector<Double>& U, const std::vector<Double>& V, const gsl_matrix* L,
                        gsl_matrix* UVW);
    bool _CalcRotateMatrix(UInt4 axis, Double angle, gsl_matrix* R);
    bool _CalcInverseMatrix(const gsl_matrix* in, gsl_matrix* out);
    std::vector<Double> _ConvMatrixToVect(const gsl_matrix* M);
    bool _MakeUBIMatrix(const std::vector<Double>& latticeConst, const std::vector<Double>& Uvec,
                        const std::vector<Double>& Vvec);
    bool _MakeUBIMatrix(const std::vector<Double>& UBmat);
    bool _MakeProjectionMatrix(const std::vector<Double>& rotateSteps, const std::vector<Double>& viewAxes);
    std::vector<Double> _ProjectionMatrixResult();
    void _DebugMatrix(const std::string& title, const gsl_matrix* M);
    void _NoteGeometry(ElementContainerMatrix* ecm) override;
    std::vector<Double> _MatrixOfKeys(const SampleKeys& k, const std::vector<Double>& viewAxes) override;

    gsl_matrix* _matL;
    gsl_matrix* _matUVW;
    gsl_matrix* _matUBI;
    gsl_matrix* _matR;
    gsl_matrix* _matV;
    gsl_matrix* _matA;
};

#endif
