// The older single-crystal projection calculator. It builds its 4x4 matrix
// from lattice constants, U and V, rotation steps applied to the orientation
// vectors and the view axes, each row being a view axis divided by its
// squared length (exact only for mutually orthogonal axes); the lab frame is
// ordered beam first, (Qz, Qx, Qy). No UB matrix and no held matrices: its
// 3x3 matrices are lists of three GSL vectors (row i is vector i), made and
// freed within each operation. Projection and slicing as in
// VelkarisSqeCalcBase.
#ifndef VELKARIS_VELKARISSQECALC_HH
#define VELKARIS_VELKARISSQECALC_HH

#include "reduction/projection/VelkarisSqeCalcBase.hh"

#include <gsl/gsl_vector.h>

#include <functional>

class VelkarisSqeCalc : public VelkarisSqeCalcBase {
public:
    VelkarisSqeCalc();
    explicit VelkarisSqeCalc(bool isDebug);
    explicit VelkarisSqeCalc(std::string instType);
    ~VelkarisSqeCalc();

    std::vector<Double> MakeProjectionMatrix(std::vector<Double> latticeConst, std::vector<Double> Uvec,
                                             std::vector<Double> Vvec, std::vector<Double> rotateSteps,
                                             std::vector<Double> viewAxes) override;
    std::vector<Double> QConvFromReciprocalToRealSpace(std::vector<Double> Qvec, std::vector<Double> LC,
                                                       std::vector<Double> Uv, std::vector<Double> Vv,
                                                       std::vector<Double> RS, std::vector<Double> VA) override;
    std::vector<Double> CalcReciproLattice(std::vector<Double> latticeConst, std::vector<Double> Uvec,
                                           std::vector<Double> Vvec, Double phi);
    std::vector<Double> Make4DVect(std::vector<Double> vaxis, std::vector<Double> lc);

    Int4 ConvertToD4Mat(std::string filepath, std::vector<Double> ax1, std::vector<Double> ax2,
                        std::vector<Double> ax3, std::vector<Double> ax4, std::vector<Double> foldings,
                        bool isAverageMode = true, bool useBinCorr = true) {
        return _ConvertToD4Mat(filepath, ax1, ax2, ax3, ax4, foldings, isAverageMode, useBinCorr);
    }
    Int4 ConvertToD4Mat(std::string filepath, bool isAverageMode = true, bool useBinCorr = true) {
        return _ConvertToD4MatStored(filepath, isAverageMode, useBinCorr, true);
    }

    bool SetSlicedElementContainerArray(ElementContainerArray* _eca, std::string _bin_key = "X",
                                        std::string _xval_key = "XVAL",
                                        std::string _xrange_key = VELKARIS_KEY_HEAD_XRANGE);

private:
    typedef std::vector<gsl_vector*> Matrix3D;

    Matrix3D _MakeEmpty3DMatrix();
    void _Delete3DMatrix(Matrix3D* m);
    bool _CheckInputs(const std::string& op, const std::vector<Double>& lc, const std::vector<Double>& u,
                      const std::vector<Double>& v);
    bool _CalcReciprocalLatticeMatrix(const std::vector<Double>& latticeConsts, Matrix3D* recip);
    void _CalcCross3d(const gsl_vector* u, const gsl_vector* v, gsl_vector* w);
    bool _CalcUVWMatrix(const std::vector<Double>& Uvec, const std::vector<Double>& Vvec, const Matrix3D& recip,
                        Matrix3D* uvw);
    bool _CalcRotateUVWMatrix(UInt4 axis, Double angle, Matrix3D* uvw);
    // The reciprocal vectors dotted with the orientation [UVW] once turn has
    // turned it; false when the lattice or U and V are refused.
    bool _OrientedLattice(const std::vector<Double>& lc, const std::vector<Double>& Uvec,
                          const std::vector<Double>& Vvec, const std::function<void(Matrix3D*)>& turn, Matrix3D* out);
    bool _CalcReciproLattice2(const std::vector<Double>& latticeConst, const std::vector<Double>& Uvec,
                              const std::vector<Double>& Vvec, const std::vector<Double>& rotateSteps,
                              Matrix3D* out);
    bool _CalcReciproLattice(const std::vector<Double>& latticeConst, const std::vector<Double>& Uvec,
                             const std::vector<Double>& Vvec, Double phi, Matrix3D* out);
    bool _Make4DVect(const gsl_vector* view, const Matrix3D& vecs, gsl_vector* row);
    bool _Calc3DReversedMatrix(const Matrix3D* in, Matrix3D* out);
};

#endif
