// The version resource of the built BrumewellClient.exe, read as Explorer reads it.

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

namespace {

// Holds the raw version block of one file. read() has to succeed before text() or VerQueryValueW
// is used on data, and the pointers these queries give point into data, so they last only as long
// as it is neither resized nor destroyed.
struct VersionResource {
    std::vector<unsigned char> data;

    bool read(const std::wstring& file) {
        DWORD ignored = 0;
        const DWORD size = GetFileVersionInfoSizeW(file.c_str(), &ignored);
        if (size == 0)
            return false;
        data.resize(size);
        return GetFileVersionInfoW(file.c_str(), 0, size, data.data()) != 0;
    }

    // Looks under a single language and code page key, so a string stored only under another one
    // comes back empty, just like a missing one. The result is a copy and may outlive data.
    std::wstring text(const wchar_t* name) {
        const std::wstring key = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
        wchar_t* value = nullptr;
        UINT length = 0;
        if (!VerQueryValueW(data.data(), key.c_str(), reinterpret_cast<void**>(&value), &length) ||
            !value)
            return {};
        return std::wstring(value);
    }
};

std::wstring clientPath() {
    const std::string path = BRUMEWELL_CLIENT_PATH;
    return std::wstring(path.begin(), path.end());  // the build's path: ASCII
}

TEST(VersionResource, CarriesTheBuildsVersion) {
    VersionResource resource;
    ASSERT_TRUE(resource.read(clientPath())) << GetLastError();

    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(
        VerQueryValueW(resource.data.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
    ASSERT_NE(fixed, nullptr);
    EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
    // Each half packs two 16-bit numbers, the higher part first: 0.2.8-250 becomes 0 and 2 here, 8
    // and 250 below. The commit suffix has no place in them and shows only in the strings.
    EXPECT_EQ(fixed->dwFileVersionMS, (0u << 16) | 2u);
    EXPECT_EQ(fixed->dwFileVersionLS, (8u << 16) | 250u);
    EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));

    EXPECT_EQ(resource.text(L"FileVersion"), L"0.2.8-250-gba1019320");
    EXPECT_EQ(resource.text(L"ProductVersion"), L"0.2.8-250-gba1019320");
    EXPECT_EQ(resource.text(L"ProductName"), L"Brumewell");
    EXPECT_EQ(resource.text(L"OriginalFilename"), L"BrumewellClient.exe");
    EXPECT_EQ(resource.text(L"FileDescription"), L"Brumewell Updater");
}

}  // namespace
