// Element-wise arithmetic of container arrays and matrices in place: every
// spectrum of the left operand is combined with a scalar, one value of a
// list, a spectrum, or the matching spectrum of an array or a matrix. Every
// call checks the operator, the sizes and the Y keys before it changes
// anything; a spectrum-valued right operand also hands its "MASKED" flag on.
// The left operand is changed in place; the right one is only read. The
// object holds nothing that changes after construction.
#ifndef YXA_SLICING_ARRAYOPERATION_HH
#define YXA_SLICING_ARRAYOPERATION_HH

#include "core/ElementContainer.hh"
#include "core/ElementContainerArray.hh"
#include "core/ElementContainerMatrix.hh"
#include "core/KoltaTypes.hh"

#include <string>
#include <vector>

class ArrayOperation {
public:
    // Sets the OpenMP team size of the calling thread to YxaGetNumOfMulTh().
    ArrayOperation();
    ~ArrayOperation();

    Bool Calculate(ElementContainerArray* left, std::string ope, Double right);
    Bool Calculate(ElementContainerArray* left, std::string ope, const std::vector<Double>& right);
    Bool Calculate(ElementContainerArray* left, std::string ope, ElementContainer* right);
    Bool Calculate(ElementContainerArray* left, std::string ope, ElementContainerArray* right);
    Bool Calculate(ElementContainerMatrix* left, std::string ope, Double right);
    // direction true: value i goes to child i of every array; false: value i
    // goes to every child of array i.
    Bool Calculate(ElementContainerMatrix* left, std::string ope, const std::vector<Double>& right,
                   Bool direction = true);
    Bool Calculate(ElementContainerMatrix* left, std::string ope, ElementContainer* right);
    // direction true: child i of every array with child i of right; false:
    // every child of array i with child i of right.
    Bool Calculate(ElementContainerMatrix* left, std::string ope, ElementContainerArray* right,
                   Bool direction = true);
    Bool Calculate(ElementContainerMatrix* left, std::string ope, ElementContainerMatrix* right);
    // List i goes to array i, value j of it to child j.
    Bool Calculate(ElementContainerMatrix* left, std::string ope, const std::vector<std::vector<Double> >& right);

    Bool ValidateOperator(std::string ope) const;
    Bool ValidateKey(ElementContainer* ec) const;
    Bool ValidateKey(ElementContainerArray* eca, Bool isLeft) const;
    Bool ValidateKey(ElementContainerMatrix* ecm, Bool isLeft) const;

    // Between the objects' own headers only, never their children's.
    void TakeoverMask(ElementContainer* left, ElementContainer* right) const;
    void TakeoverMask(ElementContainerArray* left, ElementContainerArray* right) const;
    void TakeoverMask(ElementContainerMatrix* left, ElementContainerMatrix* right) const;

    // The steps behind Calculate; no checks, the right operand must fit.
    void _Calculate(ElementContainerArray* left, const std::string& ope, Double right) const;
    void _Calculate(ElementContainerArray* left, const std::string& ope, const std::vector<Double>& right) const;
    void _Calculate(ElementContainerArray* left, const std::string& ope, ElementContainer* right) const;
    void _Calculate(ElementContainerArray* left, const std::string& ope, ElementContainerArray* right) const;

private:
    std::string _MessageTag;
    std::vector<std::string> _Operators;

    Bool _Refuse(const std::string& text) const;
    // The index of the first container without a Y key, or -1.
    Int4 _FirstWithoutKey(ElementContainerArray* eca) const;
};

#endif
