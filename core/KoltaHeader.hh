// The core header: fixed-width types and the per-unit Python-list converter.
#ifndef KOLTA_KOLTAHEADER_HH
#define KOLTA_KOLTAHEADER_HH

#include "core/KoltaTypes.hh"
#include "core/CppToPython.hh"

// Each unit that includes the core header keeps its own converter.
static CppToPython __gCppToPython __attribute__((unused));

#endif
