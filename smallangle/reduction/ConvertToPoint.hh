// Turns the histogram intensities of every pixel of a small-angle matrix into
// intensities per unit of x (divides values and errors by the bin widths),
// or back. The x edges stay; the step is recorded as "ConvertToPoint".
//
// The matrix is the caller's; the processing record is owned.
#ifndef SANSRED_CONVERTTOPOINT_HH
#define SANSRED_CONVERTTOPOINT_HH

#include "core/ElementContainerMatrix.hh"
#include "reduction/steps/VelkarisCheckDataProcess.hh"

#include <string>

class ConvertToPoint {
public:
    ConvertToPoint();
    explicit ConvertToPoint(ElementContainerMatrix* ecm);
    ~ConvertToPoint();

    // False after a refusal (no matrix, already converted, or never
    // converted for the reverse run); bins of zero width are masked.
    Bool Execute(Bool reverse = false);

private:
    ElementContainerMatrix* _ecm;
    VelkarisCheckDataProcess* _CDP;
    std::string _MessageTag;
    std::string _ProcessTag;

    ConvertToPoint(const ConvertToPoint&);
    ConvertToPoint& operator=(const ConvertToPoint&);
};

#endif
