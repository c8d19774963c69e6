// Points the logging library at a fresh folder before anything logs, so that tests can read
// the lines the code under test wrote.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

int main(int argc, char** argv) {
    std::string folder = (std::filesystem::temp_directory_path() / "brumewell-log-XXXXXX").string();
    if (!mkdtemp(folder.data()))
        return 2;
    setenv("BRUMEWELL_LOG_DIR", folder.c_str(), 1);

    testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();

    std::error_code error;
    std::filesystem::remove_all(folder, error);
    return result;
}
