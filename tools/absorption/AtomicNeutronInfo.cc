/*
 * Fills the plain record: an empty name with zero values, or four given values stored unchecked.
 */
#include "tools/absorption/AtomicNeutronInfo.hh"

#include <utility>

AtomicNeutronInfo::AtomicNeutronInfo() : name(), sctxs(0.0), absxs(0.0), mass(0.0) {}

AtomicNeutronInfo::AtomicNeutronInfo(std::string name, double sctxs, double absxs, double mass)
    : name(std::move(name)), sctxs(sctxs), absxs(absxs), mass(mass) {}
