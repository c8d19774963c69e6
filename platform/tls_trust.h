#pragma once
// How the system's certificate authorities reach the TLS library.

namespace platform {

// True where libcurl reads the system's certificate store only when asked to
// (CURLSSLOPT_NATIVE_CA: the Windows root store); false where its default CA file and folder
// already are the system's store.
bool tlsNeedsNativeCaOption();

}  // namespace platform
