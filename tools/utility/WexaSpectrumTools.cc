/*
 * Reads optional header entries and replaces vectors inside an ElementContainer on behalf of other
 * tool classes. Each write-back notes the X, Y and E names first, removes the old vector, adds the
 * new one and assigns the names again, because the removal takes them away. The last two functions
 * let a caller refuse a spectrum or an incident energy before it changes anything.
 */
#include "tools/utility/WexaSpectrumTools.hh"

#include "core/ElementContainerMatrix.hh"

#include <cmath>

namespace wexatools {

const char* const kScalingKey = "Scaling";

bool FirstOfDoubleVector(const HeaderBase* h, const std::string& key, Double& out) {
    if (h == nullptr || h->PutKeyLocation(key) != kHeaderDoubleVector) return false;
    std::vector<Double> v = h->PutDoubleVector(key);
    if (v.empty()) return false;
    out = v[0];
    return true;
}

bool IsMaskedPixel(HeaderBase* h) { return h != nullptr && h->CheckKey("MASKED") == 1 && h->PutInt4("MASKED") == 1; }

void WriteBackYE(ElementContainer* ec, const std::vector<Double>& y, const std::vector<Double>& e) {
    const std::string xk = ec->PutXKey(), yk = ec->PutYKey(), ek = ec->PutEKey();
    ec->Remove(yk);
    ec->Remove(ek);
    ec->Add(yk, y, "None");
    ec->Add(ek, e, "None");
    ec->SetKeys(xk, yk, ek);
}

void WriteBackY(ElementContainer* ec, const std::vector<Double>& y) {
    const std::string xk = ec->PutXKey(), yk = ec->PutYKey(), ek = ec->PutEKey();
    ec->Remove(yk);
    ec->Add(yk, y, "None");
    ec->SetKeys(xk, yk, ek);
}

void WriteBackScaling(ElementContainer* ec, const std::vector<Double>& s) {
    const std::string xk = ec->PutXKey(), yk = ec->PutYKey(), ek = ec->PutEKey();
    if (ec->CheckKey(kScalingKey) == 1) ec->Remove(kScalingKey);
    ec->Add(kScalingKey, s, "None");
    // Removing a vector that is X, Y or E unassigns the keys.
    if (xk != "None" && (ec->PutXKey() != xk || ec->PutYKey() != yk || ec->PutEKey() != ek)) ec->SetKeys(xk, yk, ek);
}

bool IsHistogram(const ElementContainer* ec) {
    if (ec->CheckKey(ec->PutXKey()) != 1 || ec->CheckKey(ec->PutYKey()) != 1 || ec->CheckKey(ec->PutEKey()) != 1)
        return false;
    // Four edges with three values and three errors pass; three of each are point data and fail.
    const UInt4 nx = ec->PutSize(ec->PutXKey()), ny = ec->PutSize(ec->PutYKey()), ne = ec->PutSize(ec->PutEKey());
    return nx == ny + 1 && ne == ny;
}

bool PositiveEi(ElementContainerMatrix* m, Double& Ei) {
    HeaderBase* h = m->PutHeaderPointer();
    if (h == nullptr) return false;
    const bool present = h->CheckKey("Ei") == 1;
    // Runs even when the key is absent, so presence is tested separately and Ei is overwritten
    // even when the result is false.
    Ei = h->PutDouble("Ei");
    return present && velkaris_mask::UsableEnergy(Ei);
}

}  // namespace wexatools
