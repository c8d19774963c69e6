#include "platform/entry_point.h"

// The entry point where the system hands over narrow arguments (Windows has WinMain).
int main(int argc, char** argv) {
    return platform::applicationMain(argc, argv);
}
