#include "client/player-glfw/startup.h"
#include "platform/entry_point.h"

int applicationMain(int argc, char** argv) {
    return client::startUp(argc, argv);
}
