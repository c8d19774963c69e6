#pragma once
// How the system's certificate authorities reach the TLS library.

#include <string>

namespace platform {

// True where libcurl reads the system's certificate store only when asked to
// (CURLSSLOPT_NATIVE_CA: the Windows root store); false where its CA file names it.
bool tlsNeedsNativeCaOption();

// The system's certificate authorities as one PEM file: the first that exists of the places
// distributions keep it, found at run time because a libcurl built into a portable
// executable knows no system's place. Empty where there is none, or where the store is
// reached through tlsNeedsNativeCaOption().
std::string systemCaFile();

}  // namespace platform
