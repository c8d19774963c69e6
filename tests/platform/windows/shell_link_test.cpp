// A shortcut written through IShellLinkW/IPersistFile and read back the same way, on a
// thread that holds no COM of its own (the link object takes it).

#include "platform/shell_link.h"

#include <gtest/gtest.h>
#include <objbase.h>
#include <shlobj.h>
#include <windows.h>

#include "platform/windows/com_initializer.h"
#include "tests/support/temp_folder.h"

namespace {

TEST(ShellLink, WritesATargetThatReadsBack) {
    testing_support::TempFolder folder;
    const auto target = folder.path() / L"Br\u00fcmewell" / L"Brumewell.exe";
    std::filesystem::create_directories(target.parent_path());
    {
        std::FILE* file = _wfopen(target.c_str(), L"wb");
        ASSERT_TRUE(file);
        std::fclose(file);
    }
    const auto linkPath = folder.path() / platform::shortcutFileName("Brumewell");
    EXPECT_EQ(linkPath.filename(), L"Brumewell.lnk");

    auto link = platform::ShellLink::create();
    ASSERT_TRUE(link);
    ASSERT_TRUE(link->setPath(target));
    ASSERT_TRUE(link->save(linkPath));
    ASSERT_TRUE(std::filesystem::exists(linkPath));
    link.reset();

    platform::COMInitializer com;  // the reading side's own
    ASSERT_GE(com.init(), 0);

    IShellLinkW* reader = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                               reinterpret_cast<void**>(&reader)),
              S_OK);
    IPersistFile* file = nullptr;
    ASSERT_EQ(reader->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)), S_OK);
    ASSERT_EQ(file->Load(linkPath.c_str(), STGM_READ), S_OK);
    wchar_t path[MAX_PATH] = {};
    EXPECT_EQ(reader->GetPath(path, MAX_PATH, nullptr, 0), S_OK);
    EXPECT_EQ(std::filesystem::path(path), target);
    wchar_t arguments[256] = L"unset";
    EXPECT_EQ(reader->GetArguments(arguments, 256), S_OK);
    EXPECT_STREQ(arguments, L"");  // the shortcut starts the updater without arguments
    wchar_t workingFolder[MAX_PATH] = L"unset";
    EXPECT_EQ(reader->GetWorkingDirectory(workingFolder, MAX_PATH), S_OK);
    EXPECT_STREQ(workingFolder, L"");
    wchar_t icon[MAX_PATH] = L"unset";
    int iconIndex = -1;
    reader->GetIconLocation(icon, MAX_PATH, &iconIndex);
    EXPECT_STREQ(icon, L"");  // the shell shows the target's own icon
    file->Release();
    reader->Release();
}

}  // namespace
