// Temporary description files handed from the run-number editors to the
// converters in debug mode. They go to the user's private "ana/tmp" (or a
// folder the caller names), never to the shared /tmp or the current folder,
// and are created so that no existing file or link is followed.
#ifndef VELKARIS_VELKARISPRIVATETEMPFILE_HH
#define VELKARIS_VELKARISPRIVATETEMPFILE_HH

#include <string>

// Longest path of a temporary description file; a longer one is refused
// rather than written cut.
static const size_t VELKARIS_TEMPFILE_MAX_PATH = 199;

// The user's "ana/tmp" (made, with "ana", with mode 0700 when missing), or
// "" when no such private folder can be had.
std::string VelkarisPrivateTempDir();

// Writes text to a new file in folder (the user's "ana/tmp" when folder is
// empty, made with mode 0700 when missing), named by pattern ("..._%s_%s.xml")
// from the process id and the time in seconds modulo 1000000. The file is
// created exclusively with mode 0600; a name in use is passed over for the
// next second's. The path, or "" after the error
// tag + " Fails to save temporal " + what + " file as " + path.
std::string VelkarisWritePrivateTempFile(const std::string& pattern, const std::string& folder, const std::string& text,
                                         const std::string& tag, const std::string& what);

#endif
