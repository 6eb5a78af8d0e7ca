/*
 * Drives TimerEngine with a hand-moved clock and checks the countdown and elapsed counters through
 * snapshot JSON, the two time formatters, and the events published on an EventBus. FakeClock gives
 * the engine a function that returns its now field. Each test starts, pauses, adjusts or restores
 * the timers, then moves now and reads a snapshot. The last two tests check EventBus on its own:
 * delivery order, wildcard subscribers, unsubscribing, and what happens when a handler subscribes
 * or throws during delivery.
 */
#include "common/timer_engine.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace kestrova {
namespace {

// A clock the test moves by hand.
struct FakeClock {
    double now = 1000.0;
    Clock clock() {
        // The returned function reads now through this, so the FakeClock must outlive the engine,
        // and every change to now is seen at the next read.
        return [this] { return now; };
    }
};

// A snapshot holds one object per timer, keyed "countdown" and "elapsed".
double seconds(const Json& snapshot, const char* timer) { return snapshot[timer]["current_seconds"].get<double>(); }
std::string status(const Json& snapshot, const char* timer) { return snapshot[timer]["status"].get<std::string>(); }

TEST(TimeTexts, WorkedExamples) {
    struct Case {
        double seconds;
        const char* plain;
        const char* countdown;
    };
    // format_time drops the fraction, while format_countdown_time rounds the magnitude up: 59.99
    // gives 00:59 and 01:00. Hours appear only from 3600 s and have no padding. 2.0000000005 stays
    // 00:02 in both, so a tiny excess is not rounded up. For negatives both truncate toward zero,
    // so -1.2 gives -00:01; -0.4 keeps its sign but -0.0 does not.
    const Case cases[] = {
        {0, "00:00", "00:00"},           {0.0001, "00:00", "00:01"},          {59.99, "00:59", "01:00"},
        {299.2, "04:59", "05:00"},       {300, "05:00", "05:00"},             {3599.5, "59:59", "1:00:00"},
        {3600.5, "1:00:00", "1:00:01"},  {360000, "100:00:00", "100:00:00"},  {2.0000000005, "00:02", "00:02"},
        {-0.4, "-00:00", "-00:00"},      {-1.2, "-00:01", "-00:01"},          {-61.5, "-01:01", "-01:01"},
        {-3600, "-1:00:00", "-1:00:00"}, {-0.0, "00:00", "00:00"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(format_time(c.seconds), c.plain) << c.seconds;
        EXPECT_EQ(format_countdown_time(c.seconds), c.countdown) << c.seconds;
    }
}

TEST(TimerEngine, CountdownRunsPastZeroWithTheRightTexts) {
    FakeClock t;
    TimerEngine engine(nullptr, t.clock());
    // A negative duration is clamped to 0 instead of being rejected.
    EXPECT_EQ(engine.configure_countdown(-5).configured_seconds, 0.0);
    engine.configure_countdown(300);
    engine.start_all();
    const double start = t.now;
    // At 0.999 s the remaining 299.001 rounds up to 05:00; at 300.2 s the countdown is -0.2 and
    // shows -00:00.
    const std::vector<std::pair<double, std::string>> marks = {
        {0.0, "05:00"}, {0.999, "05:00"}, {1.0, "04:59"}, {300.0, "00:00"}, {300.2, "-00:00"}, {301.0, "-00:01"}};
    for (const auto& [offset, text] : marks) {
        t.now = start + offset;
        EXPECT_EQ(format_countdown_time(seconds(engine.snapshot(), "countdown")), text) << offset;
    }
}

TEST(TimerEngine, StopAtZeroOnlyChangesWhatSnapshotsReport) {
    FakeClock t;
    TimerEngine engine(nullptr, t.clock());
    engine.configure_countdown(300);
    engine.start_all();
    t.now += 310;
    // The flag is set after passing zero. It changes only the reported value: the countdown keeps
    // running underneath and shows -10 once the flag is cleared.
    engine.stop_countdown_at_zero = true;
    Json snap = engine.snapshot();
    EXPECT_EQ(seconds(snap, "countdown"), 0.0);
    EXPECT_EQ(seconds(snap, "elapsed"), 310.0);
    EXPECT_EQ(status(snap, "countdown"), "running");
    engine.stop_countdown_at_zero = false;
    snap = engine.snapshot();
    EXPECT_EQ(format_countdown_time(seconds(snap, "countdown")), "-00:10");
    EXPECT_EQ(status(snap, "countdown"), "running");
}

TEST(TimerEngine, PauseResumeResetKeepTheCountersTogether) {
    FakeClock t;
    TimerEngine engine(nullptr, t.clock());
    engine.configure_countdown(600);
    engine.start_all();
    t.now += 100.25;
    engine.pause_all();
    t.now += 50;  // paused time does not count
    Json snap = engine.snapshot();
    // 600 - 100.25 = 499.75.
    EXPECT_EQ(seconds(snap, "countdown"), 499.75);
    EXPECT_EQ(seconds(snap, "elapsed"), 100.25);
    EXPECT_EQ(status(snap, "elapsed"), "paused");
    engine.start_all();
    for (int i = 0; i < 5; ++i) {
        t.now += 7.3;
        snap = engine.snapshot();
        // The two counters keep summing to the configured 600 while running; DOUBLE_EQ allows for
        // error from the repeated 7.3 steps.
        EXPECT_DOUBLE_EQ(seconds(snap, "countdown") + seconds(snap, "elapsed"), 600.0);
    }
    engine.reset_all();
    snap = engine.snapshot();
    // Reset returns the countdown to its configured value, not to zero.
    EXPECT_EQ(seconds(snap, "countdown"), 600.0);
    EXPECT_EQ(seconds(snap, "elapsed"), 0.0);
    EXPECT_EQ(status(snap, "countdown"), "idle");
    EXPECT_EQ(status(snap, "elapsed"), "idle");
}

TEST(TimerEngine, AdjustAddsTimeWithoutChangingTheStatus) {
    FakeClock t;
    TimerEngine engine(nullptr, t.clock());
    engine.configure_countdown(300);
    engine.start_all();
    t.now += 10;
    // Adding 60 after 10 s gives 300 - 10 + 60 = 350; 5 more running seconds give 345.
    engine.countdown.adjust(60);
    EXPECT_EQ(engine.countdown.state().status, TimerStatus::RUNNING);
    t.now += 5;
    EXPECT_EQ(engine.countdown.seconds(), 345.0);
    engine.pause_all();
    // While paused, -400 takes 345 to -55; adjusting never starts or pauses a timer.
    engine.countdown.adjust(-400);
    EXPECT_EQ(engine.countdown.seconds(), -55.0);
    EXPECT_EQ(engine.countdown.state().status, TimerStatus::PAUSED);
}

TEST(TimerEngine, RestoreBringsBackSavedValuesAndStatus) {
    FakeClock t;
    TimerEngine engine(nullptr, t.clock());
    // The arguments are configured, countdown and elapsed seconds, then a status; paused values
    // stay fixed while 30 s pass.
    engine.restore(600, 420.5, 179.5, TimerStatus::PAUSED);
    t.now += 30;
    Json snap = engine.snapshot();
    EXPECT_EQ(seconds(snap, "countdown"), 420.5);
    EXPECT_EQ(snap["countdown"]["configured_seconds"], 600.0);
    EXPECT_EQ(seconds(snap, "elapsed"), 179.5);
    EXPECT_EQ(status(snap, "countdown"), "paused");
    EXPECT_EQ(status(snap, "elapsed"), "paused");
    // Reset after a restore goes back to the configured 600, not to the restored 420.5.
    engine.reset_all();
    EXPECT_EQ(engine.countdown.seconds(), 600.0);

    engine.restore(600, 100, 500);  // idle: a later start runs from the restored values
    EXPECT_EQ(engine.countdown.state().status, TimerStatus::IDLE);
    engine.start_all();
    t.now += 10;
    // Ten running seconds from 100 and 500 give 90 and 510.
    EXPECT_EQ(engine.countdown.seconds(), 90.0);
    EXPECT_EQ(engine.elapsed.seconds(), 510.0);
}

TEST(TimerEngine, PublishesEventsWithTheirPayloads) {
    FakeClock t;
    auto bus = std::make_shared<EventBus>();
    std::vector<std::pair<std::string, Json>> seen;
    // The wildcard subscriber records every event in order, together with its payload.
    bus->subscribe("*", [&](const std::string& name, const Json& payload) { seen.emplace_back(name, payload); });
    TimerEngine engine(bus, t.clock());
    engine.configure_countdown(90);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].first, "timer.configured");
    EXPECT_EQ(seen[0].second["timer"], "countdown");
    EXPECT_EQ(seen[0].second["state"]["configured_seconds"], 90.0);

    seen.clear();
    // Restoring in the running state publishes timers.started before timers.restored.
    engine.restore(600, 300, 300, TimerStatus::RUNNING);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].first, "timers.started");
    EXPECT_EQ(seen[1].first, "timers.restored");
    EXPECT_EQ(seen[1].second["state"]["countdown"]["status"], "running");
    // The countdown state object keeps its key order, with "name" first.
    EXPECT_EQ(seen[1].second["state"]["countdown"].begin().key(), "name");

    seen.clear();
    engine.pause_all();
    engine.reset_all();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].first, "timers.paused");
    EXPECT_EQ(seen[1].first, "timers.reset");
    EXPECT_EQ(seen[1].second["state"]["elapsed"]["current_seconds"], 0.0);
}

TEST(EventBus, DeliversInOrderThenWildcardAndUnsubscribesOnce) {
    EventBus bus;
    std::vector<std::string> calls;
    bus.subscribe("*", [&](const std::string&, const Json&) { calls.push_back("star"); });
    const auto handler = [&](const std::string&, const Json& payload) { calls.push_back(payload["n"].get<std::string>()); };
    auto first = bus.subscribe("tick", handler);
    bus.subscribe("tick", handler);
    bus.publish("tick", Json{{"n", "a"}});
    // The two named subscriptions of the same handler each run, in subscription order, and the
    // wildcard one runs after them.
    EXPECT_EQ(calls, (std::vector<std::string>{"a", "a", "star"}));
    calls.clear();
    first();
    // The second call of the same unsubscribe function does nothing, so the other copy of the
    // handler stays subscribed.
    first();
    bus.publish("tick", Json{{"n", "b"}});
    EXPECT_EQ(calls, (std::vector<std::string>{"b", "star"}));
}

TEST(EventBus, ChangesDuringDeliveryApplyToTheNextEventAndErrorsStopDelivery) {
    EventBus bus;
    int late_calls = 0;
    bus.subscribe("e", [&](const std::string&, const Json&) {
        bus.subscribe("e", [&](const std::string&, const Json&) { ++late_calls; });
    });
    bus.publish("e", Json::object());
    // A subscription added during delivery is not called for the event being delivered, only from
    // the next one on.
    EXPECT_EQ(late_calls, 0);
    bus.publish("e", Json::object());
    EXPECT_EQ(late_calls, 1);

    EventBus failing;
    bool after = false;
    failing.subscribe("e", [](const std::string&, const Json&) { throw std::runtime_error("handler"); });
    failing.subscribe("e", [&](const std::string&, const Json&) { after = true; });
    // The exception leaves publish, and the handler after the failing one never runs.
    EXPECT_THROW(failing.publish("e", Json::object()), std::runtime_error);
    EXPECT_FALSE(after);
}

}  // namespace
}  // namespace kestrova
