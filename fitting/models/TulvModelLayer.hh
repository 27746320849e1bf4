// One layer of a specular stack: six parameters in the model's set (created
// by the constructor, released by the destructor) and the layer's 4x4
// transfer matrix for the two spin states.
#ifndef OPTRELL_TULVMODELLAYER_HH
#define OPTRELL_TULVMODELLAYER_HH

#include "core/KoltaTypes.hh"
#include "fitting/models/TulvModel.hh"

#include <gsl/gsl_complex.h>
#include <gsl/gsl_matrix.h>

class TulvModelLayer {
public:
    // No model: std::invalid_argument.
    explicit TulvModelLayer(TulvModel* model);
    ~TulvModelLayer();
    TulvModelLayer(const TulvModelLayer&) = delete;
    TulvModelLayer& operator=(const TulvModelLayer&) = delete;

    void SetWidth(Double v) { width->SetVal(v); }
    Double GetWidth() const { return width->GetVal(); }
    void SetSLDreal(Double v) { sldReal->SetVal(v); }
    Double GetSLDreal() const { return sldReal->GetVal(); }
    void SetSLDimag(Double v) { sldImag->SetVal(v); }
    Double GetSLDimag() const { return sldImag->GetVal(); }
    void SetSLD_mag_real(Double v) { sldMagReal->SetVal(v); }
    Double GetSLD_mag_real() const { return sldMagReal->GetVal(); }
    void SetSLD_mag_imag(Double v) { sldMagImag->SetVal(v); }
    Double GetSLD_mag_imag() const { return sldMagImag->GetVal(); }
    void SetAngle(Double v) { angle->SetVal(v); }
    Double GetAngle() const { return angle->GetVal(); }
    Complex GetSLD() const { return Complex(sldReal->GetVal(), sldImag->GetVal()); }
    Complex GetSLD_mag() const { return Complex(sldMagReal->GetVal(), sldMagImag->GetVal()); }

    TulvModelParam* GetParamWidth() { return width; }
    TulvModelParam* GetParamSLDr() { return sldReal; }
    TulvModelParam* GetParamSLDi() { return sldImag; }
    TulvModelParam* GetParamSLDMr() { return sldMagReal; }
    TulvModelParam* GetParamSLDMi() { return sldMagImag; }
    TulvModelParam* GetParamAngle() { return angle; }

    void GetWavenumber(Double kz, Complex& kplus, Complex& kminus) const;
    void GetMatrix(Double kz, gsl_matrix_complex* M) const;
    // The same matrix into a plain row-major array (the specular model's
    // product loop works on these).
    void GetMatrix(Double kz, Complex M[4][4]) const;
    static gsl_complex Complex2gsl(Complex c);

private:
    TulvModel* model;
    TulvModelParam* width;
    TulvModelParam* sldReal;
    TulvModelParam* sldImag;
    TulvModelParam* sldMagReal;
    TulvModelParam* sldMagImag;
    TulvModelParam* angle;
};

#endif
