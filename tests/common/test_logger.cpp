/*
 * Checks the daily log file and the application logger against a wall clock the fixture moves by
 * hand. Each test writes through DailyLogFile or the configured Logger, then reads the files back
 * from a temporary folder and compares their exact text. SetUp pins the time zone to UTC. Each
 * record's timestamp comes from the clock at the moment of writing, so changing now between writes
 * controls formatting, day rotation and pruning.
 */
#include "common/logger.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "common/constants.h"
#include "common/temp_dir.h"

namespace kestrova {
namespace {

using namespace std::chrono;
using testing::read_file;
using testing::TempDir;

// Local time is fixed to UTC so that dates in the tests are predictable.
class LogFiles : public ::testing::Test {
protected:
    // setenv alone does not refresh the C library's cached zone; tzset makes later local-time
    // conversions use UTC.
    void SetUp() override {
        ::setenv("TZ", "UTC", 1);
        ::tzset();
    }
    static system_clock::time_point at(int day, int hour, int minute, int second, int millis = 0) {
        // 2026-12-<day> in UTC
        return system_clock::time_point{} + sys_days{year{2026} / 12 / day}.time_since_epoch() + hours(hour) +
               minutes(minute) + seconds(second) + milliseconds(millis);
    }
    TempDir dir;
    system_clock::time_point now = at(16, 10, 0, 0);
    // The lambda captures this and reads now on every call, so assigning now later changes what
    // the log file sees; the fixture must outlive any file holding this clock.
    WallClock clock = [this] { return now; };
};

TEST_F(LogFiles, LinesHaveTheFixedFormatAndAppend) {
    {
        DailyLogFile file(dir.path(), clock);
        // Set after construction because the timestamp is taken at each write, not at opening; 42
        // ms prints as ",042".
        now = at(16, 9, 5, 7, 42);
        file.write(LogLevel::info, "Timers démarrés");
        file.write(LogLevel::warning, "Échec du clavier tactile : absent");
    }
    // A second object on the same folder and the same day appends to the existing file rather than
    // truncating or rotating it.
    DailyLogFile again(dir.path(), clock);
    again.write(LogLevel::info, "second");
    EXPECT_EQ(read_file(dir / "kestrova.log"),
              "2026-12-16 09:05:07,042 | INFO | Timers démarrés\n"
              "2026-12-16 09:05:07,042 | WARNING | Échec du clavier tactile : absent\n"
              "2026-12-16 09:05:07,042 | INFO | second\n");
}

TEST_F(LogFiles, RotatesAtTheFirstRecordAfterMidnightAlsoAcrossRestarts) {
    {
        DailyLogFile file(dir.path(), clock);
        now = at(16, 23, 59, 59, 999);
        file.write(LogLevel::info, "last of the 16th");
        // One millisecond later midnight has passed, so this write first moves the old file aside
        // under the previous day's name.
        now = at(17, 0, 0, 0);
        file.write(LogLevel::info, "first of the 17th");
    }
    EXPECT_EQ(read_file(dir / "kestrova.log.2026-12-16"), "2026-12-16 23:59:59,999 | INFO | last of the 16th\n");
    EXPECT_EQ(read_file(dir / "kestrova.log"), "2026-12-17 00:00:00,000 | INFO | first of the 17th\n");

    // The program stops; the next start is two days later. The file's own
    // modification time tells which day it covers.
    std::filesystem::last_write_time(
        dir / "kestrova.log", file_clock::from_sys(at(17, 12, 0, 0)));
    // On day 19, with a file last modified on day 17, the rotated name must follow the
    // modification time, not the day before today.
    now = at(19, 8, 0, 0);
    DailyLogFile restarted(dir.path(), clock);
    restarted.write(LogLevel::info, "new day");
    EXPECT_EQ(read_file(dir / "kestrova.log.2026-12-17"), "2026-12-17 00:00:00,000 | INFO | first of the 17th\n");
    EXPECT_EQ(read_file(dir / "kestrova.log"), "2026-12-19 08:00:00,000 | INFO | new day\n");
}

TEST_F(LogFiles, KeepsTheFourteenNewestRotatedFiles) {
    for (int day = 1; day <= 16; ++day) {
        testing::write_file(dir / ("kestrova.log.2026-11-" + std::string(day < 10 ? "0" : "") + std::to_string(day)),
                            "old\n");
    }
    testing::write_file(dir / "notes.txt", "keep me\n");
    // The unrelated file is given an old modification time, yet it must survive pruning because
    // its name lacks the log prefix.
    std::filesystem::last_write_time(dir / "notes.txt", file_clock::from_sys(at(1, 0, 0, 0)));
    DailyLogFile file(dir.path(), clock);
    now = at(1, 8, 0, 0);
    file.write(LogLevel::info, "a");
    // This write rotates day 1's file, making 17 rotated files; keeping 14 removes the three
    // oldest by name, days 1 to 3 of the previous month.
    now = at(2, 8, 0, 0);
    file.write(LogLevel::info, "b");
    std::vector<std::string> rotated;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        const auto name = entry.path().filename().string();
        if (name.rfind("kestrova.log.", 0) == 0) rotated.push_back(name);
    }
    std::sort(rotated.begin(), rotated.end());
    ASSERT_EQ(rotated.size(), 14u);
    EXPECT_EQ(rotated.front(), "kestrova.log.2026-11-04");
    EXPECT_EQ(rotated.back(), "kestrova.log.2026-12-01");
    EXPECT_TRUE(std::filesystem::exists(dir / "notes.txt"));
}

TEST_F(LogFiles, ConfiguredLoggerDropsDebugAndNeverDoublesLines) {
    // Clears logger state that another test may have left before configuring.
    get_logger(APP_NAME).reset();
    Logger& first = configure_logging(dir / "logs", clock);
    // Configuring twice must return the same logger and must not attach a second writer, or the
    // info line below would appear twice.
    Logger& second = configure_logging(dir / "logs", clock);
    EXPECT_EQ(&first, &second);
    first.debug("hidden");
    first.info(log_format("Preset chargé : %s", "Journal"));
    EXPECT_EQ(read_file(dir / "logs/kestrova.log"), "2026-12-16 10:00:00,000 | INFO | Preset chargé : Journal\n");
    // Leaves the shared logger cleared for whatever test runs next.
    first.reset();
}

}  // namespace
}  // namespace kestrova
