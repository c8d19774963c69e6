#pragma once
// The public keys a release's file list must be signed by, fixed when the program is built.

#include <string>
#include <vector>

namespace net {

// PEM texts of Ed25519 public keys; empty when the build names none, and then no signature
// is asked for. Any one of them suffices, so a vendor can move to a new key.
const std::vector<std::string>& builtinManifestKeys();

}  // namespace net
