// Subtracts one matrix from another detector by detector, pairing the arrays
// by their header "DETID" rather than by position. Each Subtract appends one
// new result matrix to the outputs (OperatorBase); the inputs stay unchanged.
//
// The minuend is borrowed (first input); the results are owned.
#ifndef SANSRED_ECMSUBTRACTION_HH
#define SANSRED_ECMSUBTRACTION_HH

#include "core/ElementContainerMatrix.hh"
#include "core/OperatorBase.hh"

#include <string>

class EcmSubtraction : public OperatorBase<ElementContainerMatrix, ElementContainerMatrix> {
public:
    EcmSubtraction();
    explicit EcmSubtraction(ElementContainerMatrix* ecm);
    ~EcmSubtraction();

    // False without a minuend or subtrahend (no output), or when a detector
    // was left out because its namesake has another number of pixels.
    Bool Subtract(ElementContainerMatrix* subtrahend);

private:
    std::string _MessageTag;

    EcmSubtraction(const EcmSubtraction&);
    EcmSubtraction& operator=(const EcmSubtraction&);
};

#endif
