#pragma once
// Finding the update server: the server list, one timing probe per server, the choice.

#include <string>

#include "updater/tasks/network_base_task.h"

namespace updater::tasks {

// Stores the server list and starts the measurements. Fails after 3 attempts (or when
// interrupted); its creator then goes on with the fallback server.
class UpdateServersTestTask final : public NetworkBaseTask {
public:
    explicit UpdateServersTestTask(UpdaterApi* api) : NetworkBaseTask(api) {}
    bool execute() override;
};

// Times one server (3 attempts); only a successful probe's time is stored.
class CheckServerSpeedTask final : public NetworkBaseTask {
public:
    CheckServerSpeedTask(UpdaterApi* api, std::string server)
        : NetworkBaseTask(api), server_(std::move(server)) {}
    bool execute() override;

private:
    std::string server_;
};

// Picks the fastest measured server; equal times go to the smaller URL.
class SelectBestUpdateServer final : public TaskBase, public UpdaterApiChild {
public:
    explicit SelectBestUpdateServer(UpdaterApi* api) : UpdaterApiChild(api) {}
    bool execute() override;
};

}  // namespace updater::tasks
