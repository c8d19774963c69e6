#pragma once
// Services over temporary folders that record what would be started and linked, with a
// firewall that answers as told.

#include <filesystem>
#include <mutex>
#include <vector>

#include "platform/process_launch.h"
#include "updater/services.h"

struct Started {
    platform::LaunchRequest request;
    bool elevated = false;
};

// Services over temporary folders that record what would be started and linked.
struct FakeSystem {
    explicit FakeSystem(const std::filesystem::path& executable,
                        const std::filesystem::path& roaming) {
        services.executablePath = [executable] { return executable; };
        services.roamingAppDataFolder = [roaming] { return roaming; };
        services.checkFirewall = [this](bool& allEnabled) {
            allEnabled = firewallAllows;
            return firewallResult;
        };
        services.startProcess = [this](const platform::LaunchRequest& request, bool elevated) {
            std::lock_guard<std::mutex> guard(lock);
            started.push_back({request, elevated});
            return startResult;
        };
        services.addShortcut = [this](const std::filesystem::path& target) {
            std::lock_guard<std::mutex> guard(lock);
            shortcuts.push_back(target);
        };
    }

    updater::Services services;
    bool firewallAllows = true;
    platform::HResult firewallResult = platform::kOk;
    platform::StartResult startResult{true, 0};  // what every start answers
    std::mutex lock;
    std::vector<Started> started;
    std::vector<std::filesystem::path> shortcuts;
};
