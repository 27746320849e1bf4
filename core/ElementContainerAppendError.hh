// Gives a spectrum of counts a statistical error vector: sqrt(c) for every
// count c above 0, a fixed value for the others. The new vector is added
// under its own key; the spectrum's X, Y and E keys stay as they were. The
// spectrum is borrowed through the manipulator base, never deleted.
#ifndef KOLTA_ELEMENTCONTAINERAPPENDERROR_HH
#define KOLTA_ELEMENTCONTAINERAPPENDERROR_HH

#include "core/ElementContainer.hh"
#include "core/KoltaTypes.hh"
#include "core/ManipulatorBase.hh"

#include <string>

class ElementContainerAppendError : public ManipulatorBase<ElementContainer> {
public:
    ElementContainerAppendError(Double ErrorValue = 1.0);
    ~ElementContainerAppendError();

    // A target without CountsKey is passed over silently; an ErrorKey it
    // already holds is refused by the spectrum.
    void Append(ElementContainer* target, std::string CountsKey, std::string ErrorKey);

private:
    std::string _CountsKey;
    std::string _ErrorKey;
    Double _ErrorValue;
};

#endif
