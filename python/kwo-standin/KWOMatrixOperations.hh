// The package's operations on a matrix of spectra: intensity-versus-
// wavelength corrections, solid angle, Q-E maps and their slices. Targets
// are borrowed (ManipulatorBase).
#ifndef KWO_STANDIN_KWOMATRIXOPERATIONS_HH
#define KWO_STANDIN_KWOMATRIXOPERATIONS_HH

#include "core/ElementContainerMatrix.hh"
#include "core/ManipulatorBase.hh"
#include "KWOStandinSupport.hh"

#include <string>

// Declares the manipulators for matrices of spectra, all built on ManipulatorBase. Where a
// constructor takes a matrix pointer, it hands it to SetTarget; the default constructors set no
// target themselves. In KWOStandin.cc the operations only report that they are not available, so
// matrices passed by pointer and the target stay as they were, and Slice gives back an empty
// ElementContainer.
class TulvILambdaCorrectionKWO : public ManipulatorBase<ElementContainerMatrix> {
public:
    TulvILambdaCorrectionKWO();
    TulvILambdaCorrectionKWO(ElementContainerMatrix* ecm);
    void ILCorrection(ElementContainerMatrix ecm, ElementContainer ec, Bool a, std::string s, Bool b);
    void ILCorrection(ElementContainerMatrix* a, ElementContainerMatrix* b, ElementContainer ec, Bool c, std::string s,
                      Bool d);
    void DummyECCreate(ElementContainerMatrix* ecm);
};

class VelkarisKWOILambdaCorrectionUseMonAtSample : public ManipulatorBase<ElementContainerMatrix> {
public:
    VelkarisKWOILambdaCorrectionUseMonAtSample();
    VelkarisKWOILambdaCorrectionUseMonAtSample(ElementContainerMatrix* ecm);
    // The container is taken by non-const reference here, so a temporary cannot be passed, while
    // TulvILambdaCorrectionKWO takes it by value.
    void ILCorrection(ElementContainerMatrix* a, ElementContainerMatrix* b, ElementContainer& ec, std::string s, Bool c,
                      Double d);
    void PutILambda(ElementContainer& a, ElementContainer& b, std::string s, Bool c, Double d);
};

class TulvSolidAngleCorrectionKWO : public ManipulatorBase<ElementContainerMatrix> {
public:
    TulvSolidAngleCorrectionKWO();
    TulvSolidAngleCorrectionKWO(ElementContainerMatrix* ecm);
    void SACorrection(ElementContainerMatrix ecm, Bool a, Bool b, Bool c, std::string d, std::string e, std::string f,
                      char* g);
    // The first two matrices go by pointer but the third by value, so passing a named matrix there
    // copies it.
    void SACorrection(ElementContainerMatrix* x, ElementContainerMatrix* y, ElementContainerMatrix ecm, Bool a, Bool b,
                      Bool c, std::string d, std::string e, std::string f, char* g);
};

class TulvQECalculation : public ManipulatorBase<ElementContainerMatrix> {
public:
    TulvQECalculation();
    TulvQECalculation(ElementContainerMatrix* ecm);
    void CalcQE(Double startQ, Double endQ, Double deltaQ);
    void CalcQE(ElementContainerArray* eca, Double startQ, Double endQ, Double deltaQ);
};

class TulvSliceQE : public ManipulatorBase<ElementContainerMatrix> {
public:
    // There is no constructor with a target, because Slice receives its array as an argument.
    TulvSliceQE();
    ElementContainer Slice(ElementContainerArray* eca, Double lower, Double upper);
};

#endif
