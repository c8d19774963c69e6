#pragma once
// The public keys that file lists are checked against, fixed when the program is built.

#include <string>
#include <vector>

namespace net {

// PEM texts of Ed25519 public keys that may sign a file list directly; empty when the build
// names none. Any one of them suffices, so a vendor can move to a new key. Used only when the
// build names no root key.
const std::vector<std::string>& builtinManifestKeys();

// PEM texts of the Ed25519 root keys that sign the keys documents (which name the list keys
// valid now); empty when the build names none.
const std::vector<std::string>& builtinRootKeys();

// How many distinct root keys must sign a keys document.
unsigned builtinRootThreshold();

}  // namespace net
