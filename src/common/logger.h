#pragma once
// The production log: "YYYY-MM-DD HH:MM:SS,mmm | LEVEL | message" lines in
// logs/kestrova.log, rotated at the first record after local midnight.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace kestrova {

using WallClock = std::function<std::chrono::system_clock::time_point()>;

enum class LogLevel { debug, info, warning, error };

// Appends to kestrova.log; renames it to kestrova.log.YYYY-MM-DD (the day it
// covers) when a record falls on a later local day than the last write, also
// across restarts, and keeps the newest `keep` rotated files.
class DailyLogFile {
public:
    DailyLogFile(std::filesystem::path directory, WallClock clock, int keep = 14);
    ~DailyLogFile();
    DailyLogFile(const DailyLogFile&) = delete;
    DailyLogFile& operator=(const DailyLogFile&) = delete;

    void write(LogLevel level, std::string_view message);
    std::filesystem::path path() const { return directory_ / "kestrova.log"; }

private:
    void open();
    void rotate();
    void prune();

    std::filesystem::path directory_;
    WallClock clock_;
    int keep_;
    std::FILE* file_ = nullptr;
    std::string file_day_;  // local day of the last write, empty for a new file
};

class Logger {
public:
    explicit Logger(std::string name) : name_(std::move(name)) {}

    void debug(std::string_view message) { log(LogLevel::debug, message); }
    void info(std::string_view message) { log(LogLevel::info, message); }
    void warning(std::string_view message) { log(LogLevel::warning, message); }
    void error(std::string_view message) { log(LogLevel::error, message); }
    void log(LogLevel level, std::string_view message);

    void set_level(LogLevel level);
    bool has_output() const;
    void attach(std::unique_ptr<DailyLogFile> output);
    // Detaches the output (tests use it to start afresh).
    void reset();
    const std::string& name() const { return name_; }

private:
    std::string name_;
    mutable std::mutex mutex_;
    LogLevel level_ = LogLevel::debug;
    std::unique_ptr<DailyLogFile> output_;
};

// The one logger of that name in the process.
Logger& get_logger(const std::string& name);

// Creates the log folder, attaches the rotating file to the "Kestrova" logger
// at the information level and returns it; a second call returns it unchanged.
// Throws kestrova::Error when the folder cannot be created.
Logger& configure_logging(const std::filesystem::path& log_directory, WallClock clock = nullptr);
Logger& configure_logging();

// Puts `argument` in place of the first "%s" of `pattern`.
std::string log_format(std::string_view pattern, std::string_view argument);

// "YYYY-MM-DD HH:MM:SS,mmm" in local time.
std::string format_log_time(std::chrono::system_clock::time_point time);

}  // namespace kestrova
