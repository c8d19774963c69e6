// The two settings read from the user's registry: the applied DPI and the proxy.

#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/applied_dpi.h"
#include "platform/proxy.h"

namespace {

// Sets one value under HKEY_CURRENT_USER for the test and puts the old state back after.
class ScopedRegistryValue {
public:
    // The first query passes no buffer and yields only the size and type; the second fills old_
    // with the bytes. If the value does not exist, had_ stays false, which tells the destructor to
    // delete whatever the test wrote.
    ScopedRegistryValue(const wchar_t* key, const wchar_t* name) : name_(name) {
        RegCreateKeyExW(HKEY_CURRENT_USER, key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key_,
                        nullptr);
        DWORD size = 0;
        if (RegQueryValueExW(key_, name_, nullptr, &type_, nullptr, &size) == ERROR_SUCCESS) {
            old_.resize(size);
            RegQueryValueExW(key_, name_, nullptr, &type_, old_.data(), &size);
            had_ = true;
        }
    }
    // Runs also when a failed ASSERT leaves the test early, so the user's own setting comes back
    // with its original type and bytes.
    ~ScopedRegistryValue() {
        if (had_)
            RegSetValueExW(key_, name_, 0, type_, old_.data(), static_cast<DWORD>(old_.size()));
        else
            RegDeleteValueW(key_, name_);
        RegCloseKey(key_);
    }
    bool set(DWORD type, const void* data, std::size_t size) {
        return RegSetValueExW(key_, name_, 0, type, static_cast<const BYTE*>(data),
                              static_cast<DWORD>(size)) == ERROR_SUCCESS;
    }
    void remove() { RegDeleteValueW(key_, name_); }

private:
    HKEY key_ = nullptr;
    // Only the pointer is kept, so the name must outlive this object; the string literals used
    // here do.
    const wchar_t* name_;
    DWORD type_ = 0;
    std::vector<BYTE> old_;
    bool had_ = false;
};

TEST(AppliedDpi, ComesFromTheWindowMetrics) {
    ScopedRegistryValue value(L"Control Panel\\Desktop\\WindowMetrics", L"AppliedDPI");
    // Starts from a missing value, since the account running the test may have one of its own.
    value.remove();
    EXPECT_FALSE(platform::appliedDpiSetting().has_value());
    const DWORD dpi = 144;
    ASSERT_TRUE(value.set(REG_DWORD, &dpi, sizeof dpi));
    EXPECT_EQ(platform::appliedDpiSetting(), 144u);
    // A value of the wrong type is no setting.
    ASSERT_TRUE(value.set(REG_SZ, L"144", sizeof L"144"));
    EXPECT_FALSE(platform::appliedDpiSetting().has_value());
}

// The Internet settings' binary connection record: header, then length-prefixed texts.
std::vector<BYTE> connectionSettings(DWORD flags, const std::string& proxy,
                                     const std::string& bypass) {
    // For flags 3, "proxy.example:3128" and no bypass, the record is 12 header bytes, 4 + 18 for
    // the proxy, 4 for each of the two empty texts and 32 zero bytes: 74 in all.
    std::vector<BYTE> data;
    auto putDword = [&](DWORD value) {
        const auto* bytes = reinterpret_cast<const BYTE*>(&value);
        data.insert(data.end(), bytes, bytes + sizeof value);
    };
    auto putText = [&](const std::string& text) {
        // The length counts bytes without a terminator, and none is written; an empty text is just
        // a zero length.
        putDword(static_cast<DWORD>(text.size()));
        data.insert(data.end(), text.begin(), text.end());
    };
    putDword(0x46);  // version
    putDword(1);     // change counter
    putDword(flags);
    putText(proxy);
    putText(bypass);
    putText("");  // automatic configuration URL
    data.resize(data.size() + 32, 0);
    return data;
}

constexpr DWORD kDirect = 1, kProxy = 2;
const wchar_t kConnections[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\Connections";

TEST(UserProxy, IsTheProxyOfTheInternetSettings) {
    ScopedRegistryValue value(kConnections, L"DefaultConnectionSettings");
    // Both flags are set here, so the direct bit alone must not hide the proxy.
    const auto set = connectionSettings(kDirect | kProxy, "proxy.example:3128", "");
    ASSERT_TRUE(value.set(REG_BINARY, set.data(), set.size()));
    EXPECT_EQ(platform::userProxyServer(), "proxy.example:3128");
}

TEST(UserProxy, NoneWhenDirectOrPlaceholder) {
    ScopedRegistryValue value(kConnections, L"DefaultConnectionSettings");
    const auto direct = connectionSettings(kDirect, "", "");
    ASSERT_TRUE(value.set(REG_BINARY, direct.data(), direct.size()));
    EXPECT_EQ(platform::userProxyServer(), "");
    // The proxy flag is on, but the text is a lone colon with neither host nor port, which has to
    // read as no proxy.
    const auto placeholder = connectionSettings(kDirect | kProxy, ":", "");
    ASSERT_TRUE(value.set(REG_BINARY, placeholder.data(), placeholder.size()));
    EXPECT_EQ(platform::userProxyServer(), "");
}

}  // namespace
