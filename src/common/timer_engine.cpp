/*
 * Implements the two counters and the engine that drives them together. While it runs, a
 * PrecisionTimer keeps a reference instant and the value at that instant; each read works out the
 * current value from the clock, and pause stores it back into current_seconds. TimerEngine reads
 * the clock once for each group action, so both counters start, pause and take snapshots at one
 * instant, and it publishes each change on its event bus. The format functions turn seconds into
 * display text.
 */
#include "common/timer_engine.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

namespace kestrova {

Clock monotonic_clock() {
    return [] {
        using namespace std::chrono;
        return duration<double>(steady_clock::now().time_since_epoch()).count();
    };
}

PrecisionTimer::PrecisionTimer(std::string name, TimerMode mode, Clock clock) : clock_(std::move(clock)) {
    state_.name = std::move(name);
    state_.mode = mode;
}

double PrecisionTimer::seconds() const { return seconds_at(clock_()); }

double PrecisionTimer::seconds_at(double now) const {
    // Outside RUNNING, or with no reference instant, the stored value is the answer.
    if (state_.status != TimerStatus::RUNNING || !reference_time_) return state_.current_seconds;
    const double passed = now - *reference_time_;
    // Example: a countdown with reference 300 s, started at clock 1000.0 and read at 1012.5, gives
    // 287.5; an elapsed counter would give 312.5. Nothing stops a countdown here from going below
    // zero.
    return state_.mode == TimerMode::COUNTDOWN ? reference_seconds_ - passed : reference_seconds_ + passed;
}

TimerState PrecisionTimer::configure(double seconds) {
    // Negative values are clamped to 0; a countdown then holds its configured value and an elapsed
    // counter holds 0.
    state_.configured_seconds = std::max(0.0, seconds);
    state_.current_seconds = state_.mode == TimerMode::COUNTDOWN ? state_.configured_seconds : 0.0;
    state_.status = TimerStatus::IDLE;
    reference_time_.reset();
    return state_;
}

TimerState PrecisionTimer::start(std::optional<double> now) {
    // A second start while running keeps the first reference, so no time is counted twice.
    if (state_.status == TimerStatus::RUNNING) return state_;
    // The timer is not running here, so seconds() returns the stored value and a resume carries on
    // from where the pause stopped.
    state_.current_seconds = seconds();
    reference_seconds_ = state_.current_seconds;
    // A given now lets the engine start both counters at one instant.
    reference_time_ = now ? *now : clock_();
    state_.status = TimerStatus::RUNNING;
    return state_;
}

TimerState PrecisionTimer::pause(std::optional<double> now) {
    if (state_.status != TimerStatus::RUNNING) return state_;
    state_.current_seconds = seconds_at(now ? *now : clock_());
    state_.status = TimerStatus::PAUSED;
    reference_time_.reset();
    return state_;
}

TimerState PrecisionTimer::reset() { return configure(state_.configured_seconds); }

TimerState PrecisionTimer::adjust(double delta_seconds) {
    // Reads the live value, shifts it and makes it the new reference; while running, the reference
    // instant moves to now so past time is not counted again. Example: a running countdown at 120
    // s with adjust(+30) reads 150 and keeps counting down from there.
    const double value = seconds() + delta_seconds;
    state_.current_seconds = value;
    reference_seconds_ = value;
    if (state_.status == TimerStatus::RUNNING) reference_time_ = clock_();
    return state_;
}

TimerState PrecisionTimer::snapshot(std::optional<double> now) const {
    TimerState copy = state_;
    copy.current_seconds = seconds_at(now ? *now : clock_());
    return copy;
}

TimerEngine::TimerEngine(std::shared_ptr<EventBus> bus, Clock clock)
    : events(bus ? std::move(bus) : std::make_shared<EventBus>()),
      countdown("countdown", TimerMode::COUNTDOWN, clock),
      elapsed("elapsed", TimerMode::ELAPSED, clock),
      clock_(clock) {}

TimerState TimerEngine::configure_countdown(double seconds) {
    const TimerState state = countdown.configure(seconds);
    events->publish("timer.configured", Json{{"timer", "countdown"}, {"state", state.to_dict()}});
    return state;
}

void TimerEngine::start_all() {
    // One clock read serves both timers, so they stay exactly in step.
    const double now = clock_();
    countdown.start(now);
    elapsed.start(now);
    publish_snapshot("timers.started");
}

void TimerEngine::pause_all() {
    const double now = clock_();
    countdown.pause(now);
    elapsed.pause(now);
    publish_snapshot("timers.paused");
}

void TimerEngine::reset_all() {
    countdown.reset();
    elapsed.reset();
    publish_snapshot("timers.reset");
}

void TimerEngine::restore(double configured_countdown, double current_countdown, double elapsed_seconds,
                          TimerStatus status) {
    countdown.configure(configured_countdown);
    // configure resets to IDLE, then adjust shifts by the difference: configured 300 and current
    // 180 give adjust(-120), which leaves 180.
    countdown.adjust(current_countdown - configured_countdown);
    elapsed.configure(0.0);
    elapsed.adjust(elapsed_seconds);
    if (status == TimerStatus::RUNNING) {
        // start_all also publishes timers.started before timers.restored is published below.
        start_all();
    } else if (status == TimerStatus::PAUSED) {
        // Reaches PAUSED by starting and then pausing at the same instant, which sets the status
        // without changing the restored values.
        const double now = clock_();
        countdown.start(now);
        elapsed.start(now);
        countdown.pause(now);
        elapsed.pause(now);
    }
    publish_snapshot("timers.restored");
}

Json TimerEngine::snapshot() const {
    const double now = clock_();
    TimerState down = countdown.snapshot(now);
    // Only the copy sent out is clamped; the counter itself keeps going below zero.
    if (stop_countdown_at_zero && down.current_seconds <= 0.0) down.current_seconds = 0.0;
    Json out = Json::object();
    out["countdown"] = down.to_dict();
    out["elapsed"] = elapsed.snapshot(now).to_dict();
    return out;
}

void TimerEngine::publish_snapshot(const std::string& event) { events->publish(event, Json{{"state", snapshot()}}); }

std::string format_time(double seconds) {
    // NaN is shown as 00:00.
    if (std::isnan(seconds)) seconds = 0.0;
    const char* sign = seconds < 0 ? "-" : "";
    // Truncates the magnitude toward zero: 59.9 gives "00:59" and -0.4 gives "-00:00".
    const double whole = std::trunc(std::fabs(seconds));
    // Far beyond any broadcast; keeps the conversion below defined.
    const auto total = static_cast<long long>(std::min(whole, 9.0e15));
    // Example: 3725 s gives 1 hour, 2 minutes and 5 seconds, printed as 1:02:05; the hours are not
    // zero-padded.
    const long long hours = total / 3600;
    const long long minutes = (total / 60) % 60;
    const long long secs = total % 60;
    char buffer[64];
    if (hours > 0) {
        std::snprintf(buffer, sizeof buffer, "%s%lld:%02lld:%02lld", sign, hours, minutes, secs);
    } else {
        std::snprintf(buffer, sizeof buffer, "%s%02lld:%02lld", sign, minutes, secs);
    }
    return buffer;
}

std::string format_countdown_time(double seconds) {
    // The 1e-9 tolerance stops an exact whole value from rounding up: 300.0 stays 300, 299.2
    // becomes 300 and 0.3 becomes 1. Zero and negative values pass to format_time unchanged.
    if (seconds > 0) seconds = std::ceil(seconds - 1e-9);
    return format_time(seconds);
}

}  // namespace kestrova
