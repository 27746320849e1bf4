// Dynamical pair-distribution functions G(r,E): S(Q,E) is cut into
// constant-energy slices and each slice S(Q) is Fourier-transformed, divided
// by the squared magnetic form factor (DymPDF), normalised by a fitted high-Q
// level (DyPDF), or with a phonon background removed up to a cut-off (wide
// range). Results are stored in the slices.
//
// Ownership: a matrix given to SetData(ecm) and an array given to
// SetSlicedData stay the caller's; the matrix built by SetData(eca) and the
// slices made by an execution or a check are owned and released here.
#ifndef VELKARIS_DRELKINDYMPDF_HH
#define VELKARIS_DRELKINDYMPDF_HH

#include "reduction/environment/VelkarisHeader.hh"

#include "core/ElementContainerMatrix.hh"
#include "core/StringTools.hh"

#include <string>
#include <vector>

class DrelkinDymPDF {
public:
    DrelkinDymPDF(bool useMF = true);
    ~DrelkinDymPDF();

    void SetMode(bool useMF);
    void SetModeToDymPDF() { SetMode(true); }
    void SetModeToDyPDF() { SetMode(false); }
    void TurnOffMF(bool off = true) { _useMF = !off; }

    void SetData(ElementContainerMatrix* ecm);
    void SetData(ElementContainerArray* eca);
    void SetSlicedData(ElementContainerArray* eca);
    void SetSliceWidth(Double delta_hw, Double min_hw = 0.0, Double max_hw = 0.0);
    void SetCf(Double cf) { _Cf = cf; }
    void SetNav(UInt4 nav) { _Nav = nav; }
    void SetMagFormFact(Double _A1, Double _a2, Double _B1, Double _b2, Double _C1, Double _c2, Double _D);
    bool SetRRange(Double dR, Double maxR);

    bool Slice(ElementContainerMatrix* ecm, ElementContainerArray* eca, Double delta_hw, Double min_hw = 0.0,
               Double max_hw = 0.0);

    bool Execute(bool doSlice = true);
    bool _ExecuteDymPDF(bool doSlice);
    bool _ExecuteDyPDF(bool doSlice);
    bool _ExecuteDyPDFBase(std::vector<Double>* r_RHO, std::vector<Double>* g_RHO, std::vector<Double>* e_RHO,
                           std::vector<Double>* q_FQ, std::vector<Double>* s_FQ, std::vector<Double>* e_FQ, UInt4 nav);
    bool ExecuteWideDymPDF(Double Qmin_phononBG, Double Qmax_DymPDF, bool doSlice = true);
    bool _ExecuteWideDymPDFBase(std::vector<Double>& r_RHO, std::vector<Double>& g_RHO, std::vector<Double>& e_RHO,
                                std::vector<Double>& q_FQ, std::vector<Double>& s_FQ, std::vector<Double>& e_FQ,
                                const std::vector<Double>& params);

    void PutResult(ElementContainerArray* ret, bool isXaxisR = true);
    ElementContainerArray PutResult(bool isXaxisR = true);
    ElementContainerArray PutSlicedMap();

    bool Test(std::string _inputfile, std::string _outputfile, ElementContainerArray* _eca);
    bool TestDyPDF(std::string _inputfile, UInt4 nav);
    bool TestWideDymPDF(std::string _inputfile, Double Qmin, Double Qmax);

private:
    // Which transform runs per slice.
    enum Kind { kMagnetic, kDyPDF, kWide };
    bool _Prepare(bool doSlice, const std::string& noDataText);
    bool _RunSlices(Kind kind, bool doSlice, const std::string& noDataText, Double qmin = 0.0, Double qmax2 = 0.0);
    bool _MagneticBase(std::vector<Double>& r, std::vector<Double>& g, std::vector<Double>& e,
                       const std::vector<Double>& Q, const std::vector<Double>& S, const std::vector<Double>& E);
    void _ReleaseSliced();
    UInt4 _NumOfR() const;
    Double _FF(Double Q) const;

    ElementContainerMatrix* _data;
    bool _ownsData;
    ElementContainerArray* _sliced;
    bool _ownsSliced;
    StringTools _st;
    Double _sliceWidth, _sliceMin, _sliceMax;
    Double _Cf;
    Double _dR, _maxR;
    Double* _ff;
    bool _useMF;
    UInt4 _Nav;
    std::string _MessageTag;
    bool _debug;
};

#endif
