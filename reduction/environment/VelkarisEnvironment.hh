// Settings of the reduction library, read from the environment on every call
// (nothing is cached, so a script that changes a variable is seen at once).
// Missing or malformed values are logged and replaced by a fallback.
#ifndef VELKARIS_VELKARISENVIRONMENT_HH
#define VELKARIS_VELKARISENVIRONMENT_HH

#include "core/KoltaTypes.hh"

#include <string>

// 1 when VELKARIS_MULTH reads as 1, else 2; never more than the processors.
UInt4 VelkarisGetNumOfMulTh();
UInt4 VelkarisEnvGetNumOfMulTh();

std::string VelkarisEnvGetDataDir();
std::string VelkarisEnvGetBaseDir();
std::string VelkarisEnvGetInstCode();
std::string VelkarisEnvGetInstDataDir();
std::string VelkarisEnvGetInstDir();
std::string VelkarisEnvGetUserDir();
std::string VelkarisEnvGetWorkDir();

// "y"/"Y" true, "n"/"N" or unset false, anything else false with a warning.
Bool VelkarisEnvGetIsQuiet();
Bool VelkarisEnvGetDebugMode();
Bool VelkarisEnvGetIgnoreEmptyFile();

#endif
