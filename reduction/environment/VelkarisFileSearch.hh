// Turns the name of a parameter file (or of a temporary description file)
// into the path of an existing entry by trying, in order: the given folder,
// the name itself, the instrument's "ana/xml" under the installation base
// (parameter files only) and the user's private folder. The shared /tmp is
// never searched, and a candidate is never cut to fit a buffer: one longer
// than the system can name is skipped, so a cut path cannot name another
// file. With an empty name the same order yields the first existing folder.
#ifndef VELKARIS_VELKARISFILESEARCH_HH
#define VELKARIS_VELKARISFILESEARCH_HH

#include "core/KoltaTypes.hh"

#include <string>

std::string FindParamFilePath(std::string fileName = "", std::string folder = "");
std::string FindTempFilePath(std::string fileName = "", std::string folder = "");
std::string _FindFilePath(std::string fileName, std::string subFolder, std::string folder, Bool isParamFile = true);

#endif
