// Small helpers of the tools library shared by its classes: reading header
// entries without the header's complaints where absence is an expected case,
// and the write-back of changed vectors (remove, add with unit "None",
// restore the keys), which keeps the key order and units the same everywhere.
#ifndef WEXATOOLS_WEXASPECTRUMTOOLS_HH
#define WEXATOOLS_WEXASPECTRUMTOOLS_HH

#include "core/ElementContainer.hh"
#include "core/ElementContainerMatrix.hh"
#include "core/HeaderBase.hh"
#include "reduction/steps/VelkarisBinMask.hh"

#include <cmath>
#include <string>
#include <vector>

namespace wexatools {

// Type codes of HeaderBase::PutKeyLocation.
constexpr UInt4 kHeaderInt4 = 1;
constexpr UInt4 kHeaderDouble = 2;
constexpr UInt4 kHeaderString = 3;
constexpr UInt4 kHeaderInt4Vector = 4;
constexpr UInt4 kHeaderDoubleVector = 5;

extern const char* const kScalingKey;

// The first value of a Double-vector entry; false (quietly) when the key is
// absent, of another type or empty.
bool FirstOfDoubleVector(const HeaderBase* h, const std::string& key, Double& out);
// A pixel masked as a whole: "MASKED" present and 1.
bool IsMaskedPixel(HeaderBase* h);
// Replaces Y and E under their own names with unit "None" and restores keys.
void WriteBackYE(ElementContainer* ec, const std::vector<Double>& y, const std::vector<Double>& e);
void WriteBackY(ElementContainer* ec, const std::vector<Double>& y);
// Replaces (or adds) "Scaling" with unit "None".
void WriteBackScaling(ElementContainer* ec, const std::vector<Double>& s);
// The suite's mark of a bin a correction could not use: the value stays and
// the error turns negative (a zero error becomes -1e-32).
using velkaris_mask::MaskedError;
// X one longer than Y, E as long as Y.
bool IsHistogram(const ElementContainer* ec);
// A matrix's "Ei" through PutDouble (its message when missing); false when
// missing or not a positive finite number.
bool PositiveEi(ElementContainerMatrix* m, Double& Ei);

}  // namespace wexatools

#endif
