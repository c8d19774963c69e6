/*
 * Passes the platform layer's entry call on to client::startUp().
 */
#include "client/player-glfw/startup.h"
#include "platform/entry_point.h"

int platform::applicationMain(int argc, char** argv) {
    return client::startUp(argc, argv);
}
