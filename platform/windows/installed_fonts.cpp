/*
 * Copies the raw data of an installed font out of GDI, chosen by face name, weight and slant.
 */
#include "platform/installed_fonts.h"

#include <windows.h>

#include "platform/windows/text_conversion.h"

namespace platform {

namespace {

// The table tag GDI reads a whole font collection by.
constexpr DWORD kCollectionTable = 0x66637474;  // "ttcf", byte-reversed

}  // namespace

bool loadInstalledFont(const std::string& name, std::int32_t points, bool bold, bool italic,
                       std::vector<std::uint8_t>& bytes) {
    const std::wstring face = wideFromUtf8(name);
    // GDI maps the request to the nearest font it has, so a handle does not prove that the named
    // face is installed.
    HFONT font = CreateFontW(points, 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, italic ? TRUE : FALSE,
                             FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                             DEFAULT_QUALITY, DEFAULT_PITCH, face.c_str());
    if (!font)
        return false;
    HDC screen = GetDC(nullptr);
    if (!screen) {
        DeleteObject(font);
        return false;
    }
    HGDIOBJ previous = SelectObject(screen, font);

    // The whole collection is asked for first. A font that is not part of one answers GDI_ERROR,
    // and table 0 then reads its file from the start.
    DWORD table = kCollectionTable;
    DWORD size = GetFontData(screen, table, 0, nullptr, 0);
    if (size == GDI_ERROR) {
        table = 0;
        size = GetFontData(screen, table, 0, nullptr, 0);
    }
    bool loaded = false;
    if (size != GDI_ERROR && size != 0) {
        // From here on bytes has been resized, even if the copy below fails.
        bytes.resize(size);
        loaded = GetFontData(screen, table, 0, bytes.data(), size) == size;
    }
    // The font must be deselected before DeleteObject, since GDI objects must not be deleted while
    // selected into a device context.
    SelectObject(screen, previous);
    ReleaseDC(nullptr, screen);
    DeleteObject(font);
    return loaded;
}

}  // namespace platform
