// Divides, in place, every pixel of a small-angle matrix by the sample
// transmission T(lambda): an exponential, a cubic, or a polynomial
// approximation of the attenuation exponent with the thickness from the
// matrix header ("TransmittancePolyApproxThick"). The target is the
// caller's (ManipulatorBase). The transmission functions are const: the
// worker threads call them.
#ifndef SANSRED_TRANSMITTANCECORRECTION_HH
#define SANSRED_TRANSMITTANCECORRECTION_HH

#include "core/ElementContainerMatrix.hh"
#include "core/ManipulatorBase.hh"

#include <string>
#include <vector>

class SasPixelDivision;

class TransmittanceCorrection : public ManipulatorBase<ElementContainerMatrix> {
public:
    static const std::string TRANSMIT_TYPE_EXP;
    static const std::string TRANSMIT_TYPE_POLY3;
    static const std::string TRANSMIT_TYPE_POLYAPPROX;

    TransmittanceCorrection();
    TransmittanceCorrection(ElementContainerMatrix* ecm);
    virtual ~TransmittanceCorrection();

protected:
    virtual bool _Execute();
    virtual bool _ExecutePolyApproximation();

public:
    virtual void SetParameters(std::vector<Double> params, std::vector<Double> errors, std::string type,
                               bool angleDependent = false);
    virtual void SetErrorPropagation(bool flag = false);
    virtual bool Execute();
    // Too few parameters (or errors, with error propagation) for the function
    // leave T and sigma as the caller set them, with an error.
    virtual void Exponential(double x, double* T, double* sigma) const;
    virtual void Polynomial3(double x, double* T, double* sigma) const;
    virtual void PolynominalApproximation(double x, double* T, double* sigma, double a) const;

    bool DumpFactorIntoContainer(ElementContainerMatrix* out);

    std::string PutType() const { return _Type; }
    std::vector<Double> PutParameters() const { return _Params; }
    std::vector<Double> PutParameterErrors() const { return _Errors; }
    bool PutErrorPropagation() const { return _ErrProp; }
    bool PutAngleDependence() const { return _AngleDep; }

protected:
    std::string _Type;
    std::vector<Double> _Params;
    std::vector<Double> _Errors;
    bool _ErrProp;
    bool _AngleDep;
    std::string _MessageTag;

    // Parameters and errors long enough for the type; an error naming the
    // shortfall otherwise.
    bool _CheckSizes(size_t need);
    bool _Enough(const char* op, size_t need) const;
    bool _Thickness(Double& d);
    // The transmission and its error at every wavelength of a pixel at polar
    // angle theta (degrees): the polynomial approximation over the thickness,
    // or the exponential or cubic of the type.
    void _Factors(const std::vector<Double>& lamb, Double theta, bool polyApprox, Double thick, std::vector<Double>& T,
                  std::vector<Double>& sT) const;
    void _PrintBanner(ElementContainerMatrix* ecm) const;
    // Divides the target by the transmission and records the correction.
    bool _Divide(SasPixelDivision& division, bool polyApprox, Double thick);
};

#endif
