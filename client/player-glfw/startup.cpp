#include "client/player-glfw/startup.h"

#include <gflags/gflags.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <memory>

#include "app/app_config.h"
#include "app/display_scale.h"
#include "app/log.h"
#include "app/log_api_loader.h"
#include "app/log_fancy_header.h"
#include "app/paths.h"
#include "client/player-glfw/options.h"
#include "graphics/glfw.h"
#include "graphics/glfw_app_window.h"
#include "graphics/glfw_logger.h"
#include "net/http_library.h"
#include "platform/command_line_split.h"
#include "platform/desktop_names.h"
#include "platform/firewall.h"
#include "platform/thread_name.h"
#include "updater/ui/updater_window.h"

namespace client {

std::string joinCommandLine(int argc, char** argv) {
    std::string text;
    for (int i = 1; i < argc; ++i) {
        // A null entry becomes an empty argument instead of being skipped, so the arguments behind
        // it keep their positions.
        text += platform::quoteArgument(argv[i] ? argv[i] : "");
        text += ' ';
    }
    return text;
}

int runFirewallOnly() {
    // Elevated, started from wherever the user ran the updater: no library from beside it
    // unless that is an installation, none from elsewhere.
    app::setLogLibrarySearch(platform::LibrarySearch::kInstallationOnly);
    platform::OpenFirewall();
    return 0;
}

int runUpdater(StartupArguments arguments) {
    net::initHttpLibrary();

    app::AppConfig::instance().setPathAndLoad(app::getConfigPath());
    app::LogFancyHeader("Brumewell Player");
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    platform::setThreadName(platform::currentThreadId(), "BW Main Thread");

    float scale = 1.0f;
    std::uint32_t dpi = 96;
    app::readAppliedDpi(scale, dpi);
    app::clampDisplayScale(scale, dpi);

    GLFWAppWindow::setScale(scale);
    GLFWAppWindow::setDpi(static_cast<std::int32_t>(dpi));

    GLFWLogger::install();
    if (!glfwInit()) {
        // The process ends at once with code 1 and shows nothing (no window can be made):
        // this line is the only trace of why, for the user's report.
        LOG_ERROR << "glfwInit failed";
        std::exit(1);
    }

    // The window's class, which the desktop entries name: the desktop shows the running
    // updater under its launcher's icon (X11 only; other systems ignore the hints).
    glfwWindowHintString(GLFW_X11_CLASS_NAME, platform::kWindowClassName);
    glfwWindowHintString(GLFW_X11_INSTANCE_NAME, platform::kWindowInstanceName);

    auto window = std::make_unique<updater::UpdaterWindow>();
    // Before init: the run starts at its end (onCreated) and reads them from then on.
    window->setStartupArguments(arguments.branch, arguments.commandLine);
    bool created = false;
    try {
        created = window->init(0, 0, 860, 545, "Brumewell Updater", false, true);
    } catch (const std::exception&) {
        created = false;  // no usable OpenGL: the same as no window
    }
    if (!created)
        return -1;
    GLFWMessageThread::instance().run(window.get());
    window.reset();
    net::cleanupHttpLibrary();
    return 0;
}

int startUp(int argc, char** argv) {
    const std::string commandLine = joinCommandLine(argc, argv);
    parseOptions(argc, argv);

    int result = 0;
    if (FLAGS_firewall) {
        result = runFirewallOnly();
    } else {
        StartupArguments arguments;
        if (!FLAGS_branch.empty())
            arguments.branch = FLAGS_branch;
        arguments.commandLine = commandLine;
        result = runUpdater(std::move(arguments));
    }
    // Comes after the run because the flags must not be read once the registry is gone; the branch
    // was copied out before.
    gflags::ShutDownCommandLineFlags();
    return result;
}

}  // namespace client
