// The hand-over of kept lines to a library loaded late, while other threads go on logging:
// no line is lost or written twice, and each thread's lines stay in their order.

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/log_api_loader.h"
#include "tests/platform/scoped_environment.h"
#include "tests/support/temp_folder.h"

namespace {

TEST(LogHandOver, LinesLoggedDuringTheHandOverStayWholeAndInOrder) {
    testing_support::TempFolder folder;
    const ScopedEnvironment logDir("BRUMEWELL_LOG_DIR", (folder.path() / "logs").string());
    constexpr int kThreads = 4;
    constexpr int kLines = 5000;
    {
        app::LOGAPILoader loader;
        loader.startTaking();  // no library yet: lines are kept
        std::atomic<int> started{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&loader, &started, t] {
                ++started;
                for (int n = 0; n < kLines; ++n)
                    loader.push("t" + std::to_string(t) + " " + std::to_string(n));
            });
        }
        while (started < kThreads)
            std::this_thread::yield();
        ASSERT_TRUE(loader.loadFromInstallation(LOGGING_LIBRARY_PATH));
        for (auto& thread : threads)
            thread.join();
    }  // unloads the library, which closes its file

    std::ifstream file(folder.path() / "logs" / "updater.log");
    std::map<int, int> next;  // thread -> the line number expected next
    int total = 0;
    for (std::string line; std::getline(file, line);) {
        std::istringstream words(line);
        std::string stamp, thread;
        int number = -1;
        words >> stamp >> thread >> number;
        ASSERT_EQ(thread[0], 't') << line;
        const int t = std::stoi(thread.substr(1));
        EXPECT_EQ(number, next[t]) << line;
        next[t] = number + 1;
        ++total;
    }
    EXPECT_EQ(total, kThreads * kLines);
}

}  // namespace
