/*
 * Copies out the lowest-addressed byte of integer 1: 1 means little, 0 big.
 */
#include "core/CollectArchitecture.hh"

#include <cstring>

std::string CollectArchitecture::PutEndian() {
    const UInt4 probe = 1U;
    UChar first = 0;
    std::memcpy(&first, &probe, 1);
    return first == 1 ? "little" : "big";
}
