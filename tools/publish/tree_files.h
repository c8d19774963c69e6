#pragma once
// Writing into a published tree: folders and files get modes nginx can serve whatever the
// umask, and every file appears whole under its name (written in the tree's private
// temporary folder, then renamed).

#include <filesystem>
#include <string>

#include "tools/publish/failure.h"

namespace publish {

// Creates folder and its missing parents with mode 0755.
bool makeFolders(const std::filesystem::path& folder, Failure& failure);

// A new empty file in temporaries, opened for writing with mode 0644; its path in path.
// Returns the descriptor, or -1 after setting failure.
int createTemporary(const std::filesystem::path& temporaries, std::filesystem::path& path,
                    Failure& failure);

// Writes text to a temporary file that replaceWith() then renames over its final name.
bool writeTemporaryText(const std::filesystem::path& temporaries, const std::string& text,
                        std::filesystem::path& path, Failure& failure);

// Renames a written temporary file over target (creating target's folders); when it cannot,
// the temporary file is removed.
bool putInPlace(const std::filesystem::path& temporary, const std::filesystem::path& target,
                Failure& failure);

// Writes everything written to the tree's file system so far to the disk, so a list that
// goes live after it never names content a crash could lose.
bool flushToDisk(const std::filesystem::path& tree, Failure& failure);

// Removes what an earlier run left in temporaries (a run that was killed or failed).
void removeTemporaries(const std::filesystem::path& temporaries);

// "the error text of errno", for messages.
std::string systemError(int error);

}  // namespace publish
