/*
 * Writes the program's log records to a daily file and keeps the registry of named loggers.
 * DailyLogFile::write formats each record and rotates the live file when the local day changes,
 * then reopens it lazily. rotate moves the old file to its dated name, or appends it there, and
 * prune then trims the dated files. Logger filters by level under its mutex and forwards to the
 * attached DailyLogFile, and configure_logging attaches one only on the first call.
 */
#include "common/logger.h"

#include <algorithm>
#include <ctime>
#include <map>
#include <regex>
#include <vector>

#include "common/constants.h"
#include "common/error.h"

namespace kestrova {
namespace fs = std::filesystem;

namespace {

// Each platform's reentrant localtime variant fills a local tm, so concurrent callers do not share
// the C library's static buffer.
std::tm local_tm(std::chrono::system_clock::time_point time) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
    std::tm out{};
#ifdef _WIN32
    localtime_s(&out, &seconds);
#else
    localtime_r(&seconds, &out);
#endif
    return out;
}

// The digits are fixed-width, so comparing two of these strings orders them by day, which write
// and prune rely on.
std::string local_day(std::chrono::system_clock::time_point time) {
    const std::tm parts = local_tm(time);
    char buffer[16];
    std::strftime(buffer, sizeof buffer, "%Y-%m-%d", &parts);
    return buffer;
}

const char* level_name(LogLevel level) {
    switch (level) {
        case LogLevel::debug: return "DEBUG";
        case LogLevel::info: return "INFO";
        case LogLevel::warning: return "WARNING";
        case LogLevel::error: return "ERROR";
    }
    return "INFO";
}

}  // namespace

std::string format_log_time(std::chrono::system_clock::time_point time) {
    using namespace std::chrono;
    const auto millis = duration_cast<milliseconds>(time.time_since_epoch()).count() % 1000;
    const std::tm parts = local_tm(time);
    char buffer[40];
    const std::size_t length = std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M:%S", &parts);
    // A remainder before the epoch is negative and gets 1000 added, so -250 becomes 750. A time
    // 1234 ms after a whole minute ends in ",234".
    std::snprintf(buffer + length, sizeof buffer - length, ",%03d", static_cast<int>(millis < 0 ? millis + 1000 : millis));
    return buffer;
}

DailyLogFile::DailyLogFile(fs::path directory, WallClock clock, int keep)
    : directory_(std::move(directory)), clock_(clock ? std::move(clock) : WallClock(std::chrono::system_clock::now)),
      keep_(keep) {
    // An existing non-empty log gets its day from its modification time, so the first record after
    // a restart on a later day still rotates it. A missing or empty file leaves file_day_ empty,
    // and nothing rotates before a first write.
    std::error_code error;
    const auto size = fs::file_size(path(), error);
    if (!error && size > 0) {
        const auto written = fs::last_write_time(path(), error);
        if (!error) {
            file_day_ = local_day(std::chrono::time_point_cast<std::chrono::system_clock::duration>(
                std::chrono::file_clock::to_sys(written)));
        }
    }
}

DailyLogFile::~DailyLogFile() {
    if (file_) std::fclose(file_);
}

void DailyLogFile::open() {
    // The open is retried on every write while it fails, so logging resumes once the file can be
    // opened.
    if (!file_) file_ = std::fopen(path().string().c_str(), "ab");
}

void DailyLogFile::write(LogLevel level, std::string_view message) {
    const auto now = clock_();
    const std::string day = local_day(now);
    // Only a later day rotates; a clock set back keeps appending to the current file.
    if (!file_day_.empty() && day > file_day_) rotate();
    open();
    if (!file_) return;  // a log that cannot be written must never stop the console
    std::string line = format_log_time(now);
    line += " | ";
    line += level_name(level);
    line += " | ";
    line += message;
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), file_);
    std::fflush(file_);
    file_day_ = day;
}

void DailyLogFile::rotate() {
    if (file_) {
        std::fclose(file_);
        file_ = nullptr;
    }
    // The dated name carries the day of the last record written, not the current day.
    const fs::path target = directory_ / ("kestrova.log." + file_day_);
    std::error_code error;
    if (fs::exists(target, error)) {
        // Never lose lines: a second file for the same day is appended to the first.
        std::FILE* in = std::fopen(path().string().c_str(), "rb");
        std::FILE* out = std::fopen(target.string().c_str(), "ab");
        if (in && out) {
            char buffer[8192];
            std::size_t n;
            while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0) std::fwrite(buffer, 1, n, out);
        }
        if (in) std::fclose(in);
        if (out) std::fclose(out);
        fs::remove(path(), error);
    } else {
        fs::rename(path(), target, error);
    }
    prune();
}

void DailyLogFile::prune() {
    // Fixed-width dates make name order chronological, so the first `excess` entries after sorting
    // are the oldest. With keep 14 and 16 dated files, the two oldest are removed; with 14 or
    // fewer, excess is not positive and nothing is removed.
    static const std::regex rotated_name(R"(kestrova\.log\.\d{4}-\d{2}-\d{2})");
    std::vector<fs::path> rotated;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(directory_, error)) {
        if (std::regex_match(entry.path().filename().string(), rotated_name)) rotated.push_back(entry.path());
    }
    std::sort(rotated.begin(), rotated.end());
    const auto excess = static_cast<long>(rotated.size()) - keep_;
    for (long i = 0; i < excess; ++i) fs::remove(rotated[static_cast<std::size_t>(i)], error);
}

void Logger::log(LogLevel level, std::string_view message) {
    // The mutex is held across the file write, so lines from different threads never interleave.
    std::lock_guard lock(mutex_);
    // Levels compare in declaration order (debug, info, warning, error); at level info a debug
    // record is dropped.
    if (level < level_ || !output_) return;
    output_->write(level, message);
}

void Logger::set_level(LogLevel level) {
    std::lock_guard lock(mutex_);
    level_ = level;
}

bool Logger::has_output() const {
    std::lock_guard lock(mutex_);
    return output_ != nullptr;
}

void Logger::attach(std::unique_ptr<DailyLogFile> output) {
    std::lock_guard lock(mutex_);
    output_ = std::move(output);
}

void Logger::reset() { attach(nullptr); }

Logger& get_logger(const std::string& name) {
    static std::mutex registry_mutex;
    // Each logger lives behind its own unique_ptr, so a returned reference stays valid when the
    // map grows.
    static std::map<std::string, std::unique_ptr<Logger>> registry;
    std::lock_guard lock(registry_mutex);
    auto& slot = registry[name];
    if (!slot) slot = std::make_unique<Logger>(name);
    return *slot;
}

Logger& configure_logging(const fs::path& log_directory, WallClock clock) {
    std::error_code error;
    fs::create_directories(log_directory, error);
    if (error) throw Error(log_directory.string() + " : création du dossier impossible (" + error.message() + ")");
    Logger& logger = get_logger(APP_NAME);
    // A later call still creates the folder but keeps the first output, level and clock, ignoring
    // the clock it is given.
    if (logger.has_output()) return logger;
    logger.set_level(LogLevel::info);
    logger.attach(std::make_unique<DailyLogFile>(log_directory, std::move(clock)));
    return logger;
}

Logger& configure_logging() { return configure_logging(locations().LOG_DIRECTORY); }

std::string log_format(std::string_view pattern, std::string_view argument) {
    std::string out(pattern);
    const auto at = out.find("%s");
    // Only the first "%s" is replaced: log_format("%s of %s", "a") gives "a of %s". A pattern
    // without one comes back unchanged.
    if (at != std::string::npos) out.replace(at, 2, argument);
    return out;
}

}  // namespace kestrova
