/*
 * Asks fontconfig for the face nearest to a family, weight and slant, and hands back the bytes of
 * its file only when the match carries the asked family name. The request and the answer are owned
 * by smart pointers, so every early return frees them. The caller's buffer is written only once
 * the font file has been opened.
 */
#include "platform/installed_fonts.h"

#include <fontconfig/fontconfig.h>
#include <strings.h>

#include <fstream>
#include <iterator>
#include <memory>

namespace platform {

namespace {

struct PatternDeleter {
    void operator()(FcPattern* pattern) const { FcPatternDestroy(pattern); }
};
using Pattern = std::unique_ptr<FcPattern, PatternDeleter>;

}  // namespace

bool loadInstalledFont(const std::string& name, std::int32_t, bool bold, bool italic,
                       std::vector<std::uint8_t>& bytes) {
    if (name.empty() || !FcInit())
        return false;
    Pattern pattern(FcPatternCreate());
    if (!pattern)
        return false;
    FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(name.c_str()));
    FcPatternAddInteger(pattern.get(), FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern.get(), FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    // Both substitutions have to run before FcFontMatch: they apply the configured rules and fill
    // in unset properties that the matching relies on.
    FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern);
    FcDefaultSubstitute(pattern.get());
    FcResult result = FcResultNoMatch;
    Pattern match(FcFontMatch(nullptr, pattern.get(), &result));
    if (!match)
        return false;

    // fontconfig always answers its best substitute; only a face of the asked family counts,
    // as GDI only finds installed families.
    bool sameFamily = false;
    FcChar8* family = nullptr;
    // A face can list several family names, so each index is tried until fontconfig has no more;
    // the comparison ignores ASCII case.
    for (int i = 0; FcPatternGetString(match.get(), FC_FAMILY, i, &family) == FcResultMatch; ++i) {
        if (strcasecmp(reinterpret_cast<const char*>(family), name.c_str()) == 0) {
            sameFamily = true;
            break;
        }
    }
    // The string belongs to match and is valid only while match lives.
    FcChar8* file = nullptr;
    if (!sameFamily || FcPatternGetString(match.get(), FC_FILE, 0, &file) != FcResultMatch) {
        return false;
    }
    std::ifstream stream(reinterpret_cast<const char*>(file), std::ios::binary);
    if (!stream)
        return false;
    bytes.assign(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
    return !bytes.empty();
}

}  // namespace platform
