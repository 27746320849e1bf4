// Divides, in place, every pixel of a small-angle matrix by the incident
// spectrum I0(lambda) interpolated at the pixel's "Lamb" values, and
// optionally by the beam polarisation P(lambda) of a polarisation table.
// The target matrix is the caller's (ManipulatorBase); the spectrum is kept
// as a copy. Bins that cannot be divided (outside the spectrum or the
// table) keep their value and are masked with a negative error.
#ifndef SANSRED_I0LAMBDACORRECTION_HH
#define SANSRED_I0LAMBDACORRECTION_HH

#include "core/ElementContainerMatrix.hh"
#include "core/ManipulatorBase.hh"

#include <string>
#include <vector>

class I0LambdaCorrection : public ManipulatorBase<ElementContainerMatrix> {
public:
    I0LambdaCorrection();
    I0LambdaCorrection(ElementContainerMatrix* ecm);
    virtual ~I0LambdaCorrection();

    virtual void SetI0Lambda(ElementContainer ec);
    virtual bool SetPolarizationTable(std::string fileName);
    virtual void SetErrorPropagation(bool flag = false);
    virtual bool Execute(ElementContainer ec, std::string polFile = "");
    virtual bool Execute();

    // The table as read (for scripts and tests).
    std::vector<Double> PutPolarizationLambda() const { return _PolLambda; }
    std::vector<Double> PutPolarization() const { return _Pol; }

protected:
    ElementContainer _I0;
    bool _ErrProp;
    std::vector<Double> _PolLambda;
    std::vector<Double> _Pol;
    std::string _MessageTag;

    bool _ExecPolarizationCorrection();
};

#endif
