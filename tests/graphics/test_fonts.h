#pragma once
// The machine's Inter faces (Debian package fonts-inter), used as real fonts in tests.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace test_fonts {

inline std::filesystem::path interRegular() {
    return "/usr/share/fonts/opentype/inter/Inter-Regular.otf";
}

inline std::vector<std::uint8_t> readFile(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

}  // namespace test_fonts
