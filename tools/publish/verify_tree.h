#pragma once
// verify: a published tree checked as its readers would check it, without changing it.
// Every list (live, history, rollout candidates): readable, bound to the product and branch
// its place names, its signature valid against the list keys when it has one (and every live
// list signed when keys are known), a rollout's candidate present with the SHA-256 pinned;
// every stored file: its MD5 its name, its size and SHA-256 those the lists give; every chunk
// index: whole, of its content's size, each chunk's SHA-256 that of the content's bytes; every
// file a list names present. Stored files are read in parallel.

#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "tools/publish/failure.h"

namespace publish {

struct TreeFault {
    std::string path;  // in the tree, '/'-separated
    std::string what;
};

struct TreeCheck {
    std::uint64_t lists = 0, storedFiles = 0, chunkIndexes = 0, bytes = 0;
    bool signaturesChecked = false;  // false: no list key was known (--list-key, keys document)
    std::vector<TreeFault> faults;
};

// Checks tree with the list keys given (PEM texts) and those of its keys document, on up to
// threads threads (at least 1); bytes read are reported to progress (nullptr for none), which
// must outlive the call. False (Io, BadRelease) only when the tree cannot be checked at all.
bool checkTree(const std::filesystem::path& tree, std::vector<std::string> listKeys,
               unsigned threads, std::ostream* progress, TreeCheck& check, Failure& failure);

}  // namespace publish
