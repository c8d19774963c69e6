/*
 * Creates Windows shortcut files through COM's shell link object. create() starts COM, makes the
 * object and asks it for its file-saving interface, returning null if either of the last two steps
 * fails. Both interfaces belong to one object, so the target given to setPath() is what a later
 * save() writes.
 */
#include "platform/shell_link.h"

// clang-format off
#include <windows.h>
#include <objbase.h>
#include <objidl.h>
#include <shobjidl.h>
#include <wrl/client.h>
// clang-format on

#include <string>

#include "platform/windows/com_initializer.h"

namespace platform {
namespace {

using Microsoft::WRL::ComPtr;

class ComShellLink final : public ShellLink {
public:
    ComShellLink(std::unique_ptr<COMInitializer> com, ComPtr<IShellLinkW> shellLink,
                 ComPtr<IPersistFile> persistFile)
        : com_(std::move(com)),
          shellLink_(std::move(shellLink)),
          persistFile_(std::move(persistFile)) {}

    bool setPath(const std::filesystem::path& target) override {
        return SUCCEEDED(shellLink_->SetPath(target.c_str()));
    }

    bool save(const std::filesystem::path& linkPath) override {
        return SUCCEEDED(persistFile_->Save(linkPath.c_str(), TRUE));
    }

private:
    // First, so that COM outlives the interfaces below.
    std::unique_ptr<COMInitializer> com_;
    ComPtr<IShellLinkW> shellLink_;
    ComPtr<IPersistFile> persistFile_;
};

}  // namespace

std::unique_ptr<ShellLink> ShellLink::create() {
    // Declared before the interface pointers: locals are destroyed in reverse order, so an early
    // return releases the interfaces while COM is still up.
    auto com = std::make_unique<COMInitializer>();
    com->init();
    ComPtr<IShellLinkW> shellLink;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                &shellLink)))
        return nullptr;
    ComPtr<IPersistFile> persistFile;
    if (FAILED(shellLink.As(&persistFile)))
        return nullptr;
    return std::make_unique<ComShellLink>(std::move(com), std::move(shellLink),
                                          std::move(persistFile));
}

std::filesystem::path shortcutFileName(std::string_view baseName) {
    // The suffix is appended, not swapped for an extension, so a dot in the name survives: "player
    // 1.2" gives "player 1.2.lnk".
    return std::string(baseName) + ".lnk";
}

}  // namespace platform
