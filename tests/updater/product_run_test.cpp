// One tree serves both systems: a Windows and a Linux release published on the same branches,
// each updater build (its product setting) installing its own.

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "tests/support/file_text.h"
#include "tests/updater/release_fixture.h"
#include "tests/updater/run_driver.h"

namespace {

TEST(ProductRun, EachProductOfOneTreeInstallsItsOwnReleasePerBranch) {
    ReleaseFixture fixture(1);
    ASSERT_TRUE(fixture.started());
    // "release" sends the product as it is; every other branch its MD5 form, one per product.
    for (const std::string branch : {"release", "beta"}) {
        for (const std::string product : {"player-win", "player-linux"}) {
            fixture.setProduct(product);
            ASSERT_TRUE(fixture.publish(
                {{"lib/Brumewell", {"player", "0755"}}, {"data/a.bin", {product + " " + branch}}},
                branch));
        }
    }
    for (const std::string branch : {"release", "beta"}) {
        for (const std::string product : {"player-win", "player-linux"}) {
            updater::UpdaterSettings settings;
            settings.serviceBaseUrl = fixture.mirror(0).url();
            settings.fallbackServerUrl = fixture.mirror(0).url();
            settings.retryPause = std::chrono::milliseconds(20);
            settings.product = product;
            const std::filesystem::path install = fixture.scratch() / (product + "-" + branch);
            RunDriver driver(settings, install, branch);
            driver.start();
            ASSERT_TRUE(driver.waitForCloseOrConsent());
            EXPECT_EQ(driver.error(), "") << product << " " << branch;
            EXPECT_EQ(testing_support::readFile(install / "data/a.bin"), product + " " + branch);
        }
    }
}

}  // namespace
