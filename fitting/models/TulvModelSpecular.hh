// Specular reflectivity of a stack of flat, possibly magnetic layers for
// polarised and unpolarised neutrons. A structure model (its quantities are
// parameters of its set, read from and written to the specular XML file) and
// a model function whose parameter vector is the vector of fit-group values.
// The model owns its layers; layer 0 is the ambient medium, the last the
// substrate.
#ifndef OPTRELL_TULVMODELSPECULAR_HH
#define OPTRELL_TULVMODELSPECULAR_HH

#include "core/ElementContainer.hh"
#include "core/KoltaTypes.hh"
#include "fitting/functions/TulvFuncBase.hh"
#include "fitting/models/TulvModel.hh"
#include "fitting/models/TulvModelLayer.hh"

#include <gsl/gsl_complex.h>
#include <gsl/gsl_matrix.h>

#include <vector>

class TulvModelSpecular : public TulvModel, public TulvFuncBase {
public:
    enum { UnPol2UnPol = 0, UpPol2UpPol = 1, UpPol2DownPol = 2, UpPol2UnPol = 3,
           DownPol2DownPol = 4, DownPol2UpPol = 5, DownPol2UnPol = 6 };

    TulvModelSpecular();
    virtual ~TulvModelSpecular();

    Double eval(const Double x, const std::vector<Double>& p) override;
    Double der1st(const Double x, const std::vector<Double>& p) override;
    Double der2nd(const Double x, const std::vector<Double>& p) override;
    std::vector<Double> gradient(const Double x, const std::vector<Double>& p) override;

    void SetFuncParam(const char* path);
    void GetFuncParam(const char* path);
    void SetFitParam(const Double* values);
    void SetFitParam(std::vector<Double> values);
    std::vector<Double> GetParamVals();
    std::vector<Double> GetUpperVals();
    std::vector<Double> GetLowerVals();

    void CalcReflectionAt(Double kz, Double* R, Double* T);
    Double ReflectAt(Double Q);
    std::vector<Double> ReflectAt(Double Q, Int4 type);
    void CalcReflection(ElementContainer& src, ElementContainer& out1);
    void CalcReflection(ElementContainer& src, ElementContainer& out1, ElementContainer& out2);
    void CalcReflection(ElementContainer& src, ElementContainer& out1, ElementContainer& out2,
                        ElementContainer& out3);
    void toLogScale(ElementContainer& ec);

    static void DebugPrintMatrix(gsl_matrix_complex* M);
    static Complex gsl2Complex(gsl_complex g);
    static gsl_complex Complex2gsl(Complex c);

    // Not set by any reader: 0 gives reflectivities, 1 their logarithms.
    void SetLogOutput(Int4 flag) { logOutput = flag; }
    Int4 GetLogOutput() const { return logOutput; }

    UInt4 GetNumLayers() const { return static_cast<UInt4>(layers.size()); }
    TulvModelLayer* GetLayer(UInt4 i) { return i < layers.size() ? layers[i] : nullptr; }
    Int4 GetPolarization() const { return polarization; }
    Double GetDeltaQ() const { return deltaQ; }
    void SetDeltaQ(Double d) { deltaQ = d; }
    TulvModelParam* GetParamScaleFactor() { return scaleFactor; }
    TulvModelParam* GetParamBackGround() { return background; }

private:
    void deleteLayers();
    // The four reflectivities at Q, smeared by the resolution; false without layers.
    bool smeared(Double Q, Double R[4]);
    void fill(ElementContainer& src, std::vector<ElementContainer*> outs);

    TulvModelParam* scaleFactor;
    TulvModelParam* background;
    Double deltaQ;
    std::vector<TulvModelLayer*> layers;
    Int4 polarization;
    Int4 logOutput;
};

#endif
