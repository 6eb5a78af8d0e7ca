/*
 * Tests how the data folder is chosen for each platform and how a macOS start fills it.
 * data_directory is a pure function of platform, the variable's value, home and resources folder,
 * and make_locations derives file paths beneath the result. The MacSeeding fixture builds a fake
 * home and application bundle in temporary folders and calls prepare_data_locations repeatedly,
 * like successive launches. Files the data folder lacks are copied from older application folders
 * or the bundle. Files already there are kept, except a logo still identical to the previous
 * default.
 */
#include <gtest/gtest.h>

#include "common/constants.h"
#include "common/error.h"
#include "common/startup.h"
#include "common/temp_dir.h"

namespace kestrova {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

TEST(DataDirectory, DependsOnPlatformEnvironmentHomeAndResources) {
    const fs::path home = "/home/ana";
    const fs::path resources = "/opt/kestrova";
    struct Case {
        Platform platform;
        std::optional<std::string> variable;
        fs::path expected;
    };
    // The variable overrides the folder on macOS and Linux but is ignored on Windows. Without it,
    // macOS uses Application Support under home, while Linux and Windows use the resources folder.
    const Case cases[] = {
        {Platform::macos, "/data/k", "/data/k"},
        {Platform::macos, std::nullopt, "/home/ana/Library/Application Support/Kestrova"},
        {Platform::linux, "/data/k", "/data/k"},
        {Platform::linux, std::nullopt, resources},
        {Platform::windows, "/data/k", resources},
        {Platform::windows, std::nullopt, resources},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(data_directory(c.platform, c.variable, home, resources), c.expected)
            << static_cast<int>(c.platform) << " " << c.variable.value_or("(unset)");
    }
    // Presets, settings and logs all sit beneath the chosen data folder.
    const DataLocations where = make_locations(resources, "/data/k");
    EXPECT_EQ(where.PRESETS_FILE, fs::path("/data/k/presets/presets.json"));
    EXPECT_EQ(where.SETTINGS_FILE, fs::path("/data/k/settings.json"));
    EXPECT_EQ(where.LOG_DIRECTORY, fs::path("/data/k/logs"));
}

// The digest constant must match the test image, which the logo test copies in as an unchanged
// previous default.
TEST(DataDirectory, PreviousDefaultLogoDigestMatchesItsImage) {
    EXPECT_EQ(sha256_file_hex(fs::path(KESTROVA_TEST_DATA) / "previous_default_logo.png"),
              PREVIOUS_DEFAULT_LOGO_SHA256);
}

// A macOS machine in miniature: a home folder, an application bundle's
// resources and an empty data folder chosen by KESTROVA_DATA_DIR.
class MacSeeding : public ::testing::Test {
protected:
    // The bundle holds packaged presets and settings plus the real logo copied from the source
    // tree, so logo comparisons use genuine image bytes.
    void SetUp() override {
        write_file(bundle / "presets/presets.json", "packaged presets");
        write_file(bundle / "settings.json", "packaged settings");
        fs::create_directories(bundle / "resources");
        fs::copy_file(fs::path(KESTROVA_SOURCE_DIR) / "resources/kestrova_logo.png",
                      bundle / "resources/kestrova_logo.png");
    }
    // Each call reruns the whole preparation against the same folders, so a second call models the
    // next launch.
    DataLocations start() {
        return prepare_data_locations(Platform::macos, data.string(), home.path(), bundle);
    }
    // Folder of an earlier application under the fake home's Application Support.
    fs::path support(const std::string& folder) const { return home / ("Library/Application Support/" + folder); }

    TempDir home;
    TempDir root;
    fs::path bundle = root / "bundle";
    fs::path data = root / "data";
};

// The second start must keep the operator's settings and ignore newer packaged presets, because
// both files already exist in the data folder.
TEST_F(MacSeeding, FirstStartCopiesPackagedDefaultsAndSecondCopiesNothing) {
    const DataLocations where = start();
    EXPECT_EQ(where.PROJECT_ROOT, data);
    // Preparation also records its result, so locations() returns the same paths afterwards.
    EXPECT_EQ(locations().PRESETS_FILE, data / "presets/presets.json");
    EXPECT_EQ(read_file(data / "presets/presets.json"), "packaged presets");
    EXPECT_EQ(read_file(data / "settings.json"), "packaged settings");
    EXPECT_EQ(read_file(data / "resources/kestrova_logo.png"), read_file(bundle / "resources/kestrova_logo.png"));

    write_file(data / "settings.json", "operator settings");
    write_file(bundle / "presets/presets.json", "newer packaged presets");
    start();
    EXPECT_EQ(read_file(data / "settings.json"), "operator settings");
    EXPECT_EQ(read_file(data / "presets/presets.json"), "packaged presets");
}

// For each file, Pellwyn is preferred over Orbique-v2, and Orbique-v2 supplies what Pellwyn lacks.
// Logos from either old folder are ignored in favour of the bundle's.
TEST_F(MacSeeding, PreviousFolderWinsOverLegacyAndLogoAlwaysComesFromTheBundle) {
    write_file(support("Pellwyn") / "settings.json", "pellwyn settings");
    write_file(support("Orbique-v2") / "settings.json", "orbique settings");
    write_file(support("Orbique-v2") / "presets/presets.json", "orbique presets");
    write_file(support("Pellwyn") / "resources/kestrova_logo.png", "pellwyn logo");
    write_file(support("Orbique-v2") / "resources/orbique_logo.png", "orbique logo");
    start();
    EXPECT_EQ(read_file(data / "settings.json"), "pellwyn settings");
    EXPECT_EQ(read_file(data / "presets/presets.json"), "orbique presets");
    EXPECT_EQ(read_file(data / "resources/kestrova_logo.png"), read_file(bundle / "resources/kestrova_logo.png"));
    // Nothing is moved or deleted in the old folders.
    EXPECT_EQ(read_file(support("Pellwyn") / "settings.json"), "pellwyn settings");
    EXPECT_EQ(read_file(support("Orbique-v2") / "settings.json"), "orbique settings");
}

// A logo byte-identical to the previous default is replaced by the bundled one. Any other content
// survives later starts.
TEST_F(MacSeeding, OnlyAnUnchangedPreviousDefaultLogoIsReplaced) {
    fs::create_directories(data / "resources");
    fs::copy_file(fs::path(KESTROVA_TEST_DATA) / "previous_default_logo.png", data / "resources/kestrova_logo.png");
    start();
    EXPECT_EQ(read_file(data / "resources/kestrova_logo.png"), read_file(bundle / "resources/kestrova_logo.png"));

    write_file(data / "resources/kestrova_logo.png", "the station's own logo");
    start();
    EXPECT_EQ(read_file(data / "resources/kestrova_logo.png"), "the station's own logo");
}

// Linux copies nothing, so the data folder is not even created.
TEST_F(MacSeeding, LinuxNeverSeeds) {
    prepare_data_locations(Platform::linux, data.string(), home.path(), bundle);
    EXPECT_FALSE(fs::exists(data));
}

// A regular file where the data folder should be makes the copy fail, which must surface as Error.
TEST_F(MacSeeding, AFailedCopyIsAnError) {
    write_file(data, "a file where the data folder should be");
    EXPECT_THROW(start(), Error);
}

}  // namespace
}  // namespace kestrova
