#pragma once
// Two drift-free counters: each value is recomputed from a monotonic clock
// and a reference instant whenever it is read, never advanced by ticks.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "common/event_bus.h"
#include "common/models.h"

namespace kestrova {

// Seconds from a monotonic high-resolution clock.
using Clock = std::function<double()>;
Clock monotonic_clock();

class PrecisionTimer {
public:
    PrecisionTimer(std::string name, TimerMode mode, Clock clock);

    TimerState state() const { return state_; }
    double seconds() const;
    double seconds_at(double now) const;
    TimerState configure(double seconds);
    TimerState start(std::optional<double> now = std::nullopt);
    TimerState pause(std::optional<double> now = std::nullopt);
    TimerState reset();
    TimerState adjust(double delta_seconds);
    TimerState snapshot(std::optional<double> now = std::nullopt) const;

private:
    Clock clock_;
    TimerState state_;
    std::optional<double> reference_time_;
    double reference_seconds_ = 0.0;
};

class TimerEngine {
public:
    explicit TimerEngine(std::shared_ptr<EventBus> events = nullptr, Clock clock = monotonic_clock());

    TimerState configure_countdown(double seconds);
    void start_all();
    void pause_all();
    void reset_all();
    void restore(double configured_countdown, double current_countdown, double elapsed_seconds,
                 TimerStatus status = TimerStatus::IDLE);
    // {"countdown": {...}, "elapsed": {...}} read at one clock instant.
    Json snapshot() const;

    std::shared_ptr<EventBus> events;
    PrecisionTimer countdown;
    PrecisionTimer elapsed;
    bool stop_countdown_at_zero = false;

private:
    void publish_snapshot(const std::string& event);
    Clock clock_;
};

// "MM:SS" or "H:MM:SS", truncating fractions, "-" below zero.
std::string format_time(double seconds);
// As format_time, but a positive value rounds up to the next whole second,
// so a running countdown shows its start value for the whole first second.
std::string format_countdown_time(double seconds);

}  // namespace kestrova
