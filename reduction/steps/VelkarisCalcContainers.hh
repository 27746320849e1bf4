// Bin-by-bin c1*A op c2*B on spectra, arrays and matrices.
//
// The returning forms combine scaled copies with the container operators and
// hand back a new container. The filling forms compute every bin themselves,
// carry negative-error marks into the result and fill a target that the
// caller owns (its former children are freed, its header kept); the power
// forms raise copies of both operands first. Operands are only read and stay
// the caller's.
#ifndef VELKARIS_VELKARISCALCCONTAINERS_HH
#define VELKARIS_VELKARISCALCCONTAINERS_HH

#include "reduction/environment/VelkarisHeader.hh"

#include "core/ElementContainerMatrix.hh"
#include "core/StringTools.hh"

#include <string>

class VelkarisCalcContainers {
public:
    VelkarisCalcContainers();
    ~VelkarisCalcContainers();

    // "+" 1, "-" 2, "*" 3, "/" 4; any other text 0.
    UInt4 CheckOperator(std::string ope);

    ElementContainer CalcContainers(Double c1, ElementContainer* A, std::string ope, Double c2, ElementContainer* B);
    ElementContainerArray CalcContainers(Double c1, ElementContainerArray* A, std::string ope, Double c2,
                                         ElementContainerArray* B);
    ElementContainerArray CalcContainers(Double c1, ElementContainerArray* A, std::string ope, Double c2,
                                         ElementContainer* B);
    ElementContainerMatrix CalcContainers(Double c1, ElementContainerMatrix* A, std::string ope, Double c2,
                                          ElementContainerMatrix* B);
    ElementContainerMatrix CalcContainers(Double c1, ElementContainerMatrix* A, std::string ope, Double c2,
                                          ElementContainerArray* B);
    ElementContainerMatrix CalcContainers(Double c1, ElementContainerMatrix* A, std::string ope, Double c2,
                                          ElementContainer* B);

    // Filling forms: true when the whole target was built. The target must be
    // a third object; after a failure it keeps only its completed children.
    Bool CalcContainers(ElementContainerMatrix* target, Double c1, ElementContainerMatrix* A, std::string ope,
                        Double c2, ElementContainerMatrix* B);
    Bool CalcContainers(ElementContainerArray* target, Double c1, ElementContainerArray* A, std::string ope,
                        Double c2, ElementContainerArray* B);
    Bool CalcContainers(ElementContainerMatrix* target, Double c1, ElementContainerMatrix* A, Double pow1,
                        std::string ope, Double c2, ElementContainerMatrix* B, Double pow2);
    Bool CalcContainers(ElementContainerArray* target, Double c1, ElementContainerArray* A, Double pow1,
                        std::string ope, Double c2, ElementContainerArray* B, Double pow2);

private:
    ElementContainer _CombinePair(Double c1, const ElementContainer& a, UInt4 code, const ElementContainer& scaledB);
    // One result spectrum of the filling forms, or null after a message
    // (headed by `where`) when the x lengths of the pair differ or one of its
    // vectors is missing or too short.
    ElementContainer* _FillPair(Double c1, ElementContainer* a, UInt4 code, Double c2, ElementContainer* b,
                                bool copyOthers, const std::string& where);
    // Fills slot k of out from children k of A and B, in order, up to the
    // first pair refused; returns how many slots were filled.
    UInt4 _FillChildren(ElementContainerArray* out, Double c1, ElementContainerArray* A, UInt4 code, Double c2,
                        ElementContainerArray* B, bool copyOthers, const std::string& where);

    UInt4 _NumOfMulTh;
    StringTools* _st;
};

#endif
