// Single-crystal small-angle data in reciprocal-lattice units: projects the
// per-bin "Qx", "Qy", "Qz" of every pixel through the inverse UB matrix (and
// optional view axes) into "Q1", "Q2", "Q3", then cuts two-dimensional maps
// out of the projected data, integrating the third component over a range.
// No 2 pi enters: Q = UB (h, k, l).
//
// The matrix is the caller's; the slice result is the caller's array, filled
// with new containers it then owns.
#ifndef SANSRED_TREATQHKLWITHUB_HH
#define SANSRED_TREATQHKLWITHUB_HH

#include "core/CppToPython.hh"
#include "core/ElementContainerArray.hh"
#include "core/ElementContainerMatrix.hh"

#include <gsl/gsl_matrix.h>

#include <string>
#include <vector>

class TreatQhklWithUB {
public:
    TreatQhklWithUB();
    explicit TreatQhklWithUB(ElementContainerMatrix* ecm);
    ~TreatQhklWithUB();

    static const std::string SAS_TREATQHK_KEYS;
    static const std::string SAS_TREATQHK_LABELS;

    void Initialize();
    // False for a size other than nine or a singular UB (the inverse stays).
    bool SetUBmatrix(std::vector<Double> ubmat);
    bool SetUBmatrix(PyObject* ubmat);
    // Empty for a singular matrix or a size other than nine.
    std::vector<Double> InverseMatrix(std::vector<Double> mat);
    bool SetViewAxes(std::vector<Double> axes);
    bool SetViewAxes(PyObject* ax1, PyObject* ax2, PyObject* ax3);
    bool SetViewAxesLabels(std::string l1, std::string l2, std::string l3, std::string u1 = "1/Ang",
                           std::string u2 = "1/Ang", std::string u3 = "1/Ang");
    bool Projection();
    bool SetSliceAxes(std::string s1, std::string s2, std::string s3);
    std::vector<Double> PutSliceMaxRange();
    PyObject* PutSliceMaxRangeList();
    bool Slice(ElementContainerArray* result, std::vector<Double> xr, std::vector<Double> yr, std::vector<Double> tr);
    bool Slice(ElementContainerArray* result, PyObject* xr, PyObject* yr, PyObject* tr);
    PyObject* PutQKeysList();

#ifndef SWIG
    bool _CalcInverseMatrix(const gsl_matrix* m, gsl_matrix* inv);
    void _SetVectToMatrix(const std::vector<Double>& v, gsl_matrix* m);
    void _SetViewVectToMatrix(const std::vector<Double>& v, gsl_matrix* m);
    // Edges and grids of the last cut (rows by X bin).
    const std::vector<Double>& PutXbins() const { return _XBins; }
    const std::vector<Double>& PutYbins() const { return _YBins; }
    const std::vector<std::vector<Double> >& PutIntensityGrid() const { return _Int; }
    const std::vector<std::vector<Double> >& PutErrorGrid() const { return _Err; }
    const std::vector<std::vector<Double> >& PutCountGrid() const { return _Cnt; }
#endif

private:
    ElementContainerMatrix* _ecm;
    std::vector<Double> _InvUB;
    std::vector<Double> _ViewAxes;
    std::vector<std::string> _Labels;
    std::vector<std::string> _Keys;
    std::vector<std::string> _Units;
    UInt4 _XAxis, _YAxis, _TAxis;
    std::vector<Double> _XBins;
    std::vector<Double> _YBins;
    std::vector<std::vector<Double> > _Int;
    std::vector<std::vector<Double> > _Err;
    std::vector<std::vector<Double> > _Cnt;
    std::string _MessageTag;
    CppToPython* _CP;

    TreatQhklWithUB(const TreatQhklWithUB&);
    TreatQhklWithUB& operator=(const TreatQhklWithUB&);
};

#endif
