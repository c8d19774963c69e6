#pragma once
// Whole files as strings, for test fixtures.

#include <filesystem>
#include <string>

namespace testing_support {

// Writes content as the whole file, creating its folders.
void writeFile(const std::filesystem::path& path, const std::string& content);

// The whole file; empty when it cannot be read.
std::string readFile(const std::filesystem::path& path);

}  // namespace testing_support
