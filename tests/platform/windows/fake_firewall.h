/*
 * Imitates the chain of firewall objects without COM: the backend yields a manager, which leads to
 * a policy, a profile and the collection of applications. The objects share the state of one
 * Firewall through plain references, so it must outlive them. Their calls pass through
 * Firewall::enter, which counts them by step and answers with a planned failure if there is one. A
 * test can thus break one chosen call and afterwards see which entries had been changed by then.
 */
#pragma once
// A firewall in memory: authorised applications by image path, with any call made to fail.

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/windows/firewall_backend.h"

namespace fake {

using platform::HResult;
namespace firewall = platform::firewall;

// The calls that can be counted and made to fail. MakeText covers texts of every purpose, so
// picking one by number depends on the order in which the caller makes them.
enum class Step {
    CreateManager,
    GetLocalPolicy,
    GetCurrentProfile,
    GetAuthorizedApplications,
    Item,
    GetEnabled,
    CreateApplication,
    MakeText,
    PutProcessImageFileName,
    PutName,
    Add,
};

class Firewall final : public firewall::Backend {
public:
    struct Entry {
        std::wstring name;
        bool enabled = true;
    };

    std::map<std::wstring, Entry> entries;  // by image path
    // Read only when an entry is added; entries a test puts in directly keep their own flag.
    bool addKeepsDisabled = false;          // entries are accepted but stay disabled
    std::vector<std::wstring> lookups;      // image paths looked up, in order

    // The nth call (from 1) of step answers result (and does nothing).
    void fail(Step step, HResult result, int nth = 1) { failures_[{step, nth}] = result; }

    // Failed calls are included, as enter counts before it looks for a failure. A step that was
    // not reached gives 0.
    int calls(Step step) const {
        const auto found = calls_.find(step);
        return found == calls_.end() ? 0 : found->second;
    }

    // Counts first and then looks for that number: after fail(Step::GetEnabled, r, 2) the first
    // call succeeds, the second answers r and the third succeeds again. A method must enter its
    // step exactly once per call, or the planned numbers shift.
    HResult enter(Step step) {
        const int count = ++calls_[step];
        const auto failure = failures_.find({step, count});
        return failure == failures_.end() ? platform::kOk : failure->second;
    }

    HResult createManager(std::unique_ptr<firewall::Manager>& manager) override;
    HResult createApplication(std::unique_ptr<firewall::Application>& application) override;
    std::unique_ptr<firewall::Text> makeText(const std::wstring& text) override;

private:
    // The call number is part of the key, so several calls of one step can fail with different
    // results; planning the same pair again replaces the earlier result.
    std::map<std::pair<Step, int>, HResult> failures_;
    std::map<Step, int> calls_;
};

class Text final : public firewall::Text {
public:
    explicit Text(std::wstring value) : value(std::move(value)) {}
    std::wstring value;
};

// The cast is unchecked and holds only for texts of this fake, which is what makeText hands out.
inline const std::wstring& text(const firewall::Text& t) {
    return static_cast<const Text&>(t).value;
}

class Application final : public firewall::Application {
public:
    // listedPath: an entry of the collection; empty for a new, unlisted object.
    Application(Firewall& owner, std::wstring listedPath)
        : owner_(owner), listedPath_(std::move(listedPath)) {}

    // Meant for objects obtained from Applications::item. One from createApplication has an empty
    // path, for which at() throws unless such an entry exists.
    HResult getEnabled(bool& enabled) override {
        const HResult result = owner_.enter(Step::GetEnabled);
        // Failure codes are negative and anything from 0 up is success. On failure the caller's
        // variable stays untouched.
        if (result >= 0)
            enabled = owner_.entries.at(listedPath_).enabled;
        return result;
    }
    HResult putProcessImageFileName(const firewall::Text& path) override {
        const HResult result = owner_.enter(Step::PutProcessImageFileName);
        if (result >= 0)
            imagePath = text(path);
        return result;
    }
    HResult putName(const firewall::Text& value) override {
        const HResult result = owner_.enter(Step::PutName);
        if (result >= 0)
            name = text(value);
        return result;
    }

    // Filled by the two put methods and read by Applications::add; until then the firewall's
    // entries do not change.
    std::wstring imagePath;
    std::wstring name;

private:
    Firewall& owner_;
    std::wstring listedPath_;
};

class Applications final : public firewall::Applications {
public:
    explicit Applications(Firewall& owner) : owner_(owner) {}

    HResult item(const firewall::Text& path,
                 std::unique_ptr<firewall::Application>& application) override {
        // Recorded before enter, so a lookup that is made to fail still appears in the list.
        owner_.lookups.push_back(text(path));
        const HResult result = owner_.enter(Step::Item);
        if (result < 0)
            return result;
        // A path without an entry gives a failure code and no object, not success with a null
        // pointer.
        if (owner_.entries.count(text(path)) == 0)
            return static_cast<HResult>(0x80070002);
        // The object keeps only the path, so getEnabled reads the entry as it is at that moment
        // and not as it was at the lookup.
        application = std::make_unique<Application>(owner_, text(path));
        return result;
    }
    HResult add(firewall::Application& application) override {
        const HResult result = owner_.enter(Step::Add);
        if (result < 0)
            return result;
        const auto& added = static_cast<Application&>(application);
        // Replaces an entry with the same path, name and flag alike. Adding a disabled application
        // again therefore enables it, unless addKeepsDisabled is set.
        owner_.entries[added.imagePath] = {added.name, !owner_.addKeepsDisabled};
        return result;
    }

private:
    Firewall& owner_;
};

class Profile final : public firewall::Profile {
public:
    explicit Profile(Firewall& owner) : owner_(owner) {}
    HResult getAuthorizedApplications(
        std::unique_ptr<firewall::Applications>& applications) override {
        const HResult result = owner_.enter(Step::GetAuthorizedApplications);
        if (result >= 0)
            applications = std::make_unique<Applications>(owner_);
        return result;
    }

private:
    Firewall& owner_;
};

class Policy final : public firewall::Policy {
public:
    explicit Policy(Firewall& owner) : owner_(owner) {}
    HResult getCurrentProfile(std::unique_ptr<firewall::Profile>& profile) override {
        const HResult result = owner_.enter(Step::GetCurrentProfile);
        if (result >= 0)
            profile = std::make_unique<Profile>(owner_);
        return result;
    }

private:
    Firewall& owner_;
};

class Manager final : public firewall::Manager {
public:
    explicit Manager(Firewall& owner) : owner_(owner) {}
    HResult getLocalPolicy(std::unique_ptr<firewall::Policy>& policy) override {
        const HResult result = owner_.enter(Step::GetLocalPolicy);
        if (result >= 0)
            policy = std::make_unique<Policy>(owner_);
        return result;
    }

private:
    Firewall& owner_;
};

// Defined down here because make_unique needs the complete Manager, while Manager's own methods
// need the complete Firewall.
inline HResult Firewall::createManager(std::unique_ptr<firewall::Manager>& manager) {
    const HResult result = enter(Step::CreateManager);
    if (result >= 0)
        manager = std::make_unique<Manager>(*this);
    return result;
}

inline HResult Firewall::createApplication(std::unique_ptr<firewall::Application>& application) {
    const HResult result = enter(Step::CreateApplication);
    if (result >= 0)
        application = std::make_unique<Application>(*this, std::wstring());
    return result;
}

// There is no result code to return, so a planned failure shows only as null, whatever its value,
// and the caller has to choose the error it reports.
inline std::unique_ptr<firewall::Text> Firewall::makeText(const std::wstring& value) {
    if (enter(Step::MakeText) < 0)
        return nullptr;
    return std::make_unique<Text>(value);
}

}  // namespace fake
