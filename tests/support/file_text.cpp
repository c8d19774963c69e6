/*
 * Both functions open the file in binary mode, so line endings and other bytes pass unchanged and
 * a written string reads back the same.
 */
#include "tests/support/file_text.h"

#include <fstream>
#include <iterator>

namespace testing_support {

void writeFile(const std::filesystem::path& path, const std::string& content) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
}

std::string readFile(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

}  // namespace testing_support
