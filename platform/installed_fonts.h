#pragma once
// Installed fonts looked up by family name (GDI on Windows, fontconfig elsewhere). Any thread.

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// The bytes of the font file (a whole collection for collection files) of the installed
// family `name` in the given style; false when no installed family has that name. `points`
// is the requested size, used where the system picks faces by size.
bool loadInstalledFont(const std::string& name, std::int32_t points, bool bold, bool italic,
                       std::vector<std::uint8_t>& bytes);

}  // namespace platform
