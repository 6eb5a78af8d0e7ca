// Load target for bench/run_server_load.sh: the real DisplayServer on
// 127.0.0.1 with a publisher updated 20 times a second, as the console does.
// Prints the port on its first line; on "quit" (or end of input) prints how
// long updates waited for the publisher's lock and how long whole updates took.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "common/display_state.h"
#include "common/network_server.h"

namespace {

using Clock = std::chrono::steady_clock;

// Two running timers whose values follow elapsed: the countdown starts from 3600 and gets 3600 -
// elapsed, and the elapsed counter gets elapsed itself.
kestrova::Json engine_snapshot(double elapsed) {
    kestrova::TimerState countdown{"countdown", kestrova::TimerMode::COUNTDOWN, 3600.0, 3600.0 - elapsed,
                                   kestrova::TimerStatus::RUNNING};
    kestrova::TimerState counter{"elapsed", kestrova::TimerMode::ELAPSED, 0.0, elapsed, kestrova::TimerStatus::RUNNING};
    return kestrova::Json{{"countdown", countdown.to_dict()}, {"elapsed", counter.to_dict()}};
}

// The message and scroll settings are fixed, so only the timer values differ between successive
// documents.
kestrova::Json document_at(double elapsed) {
    kestrova::DisplayStateInputs inputs;
    inputs.snapshot = engine_snapshot(elapsed);
    inputs.message =
        kestrova::MessageState{"Antenne dans 2 minutes, préparez le duplex", "yellow", kestrova::BlinkMode::SLOW, true};
    inputs.settings.scroll_enabled = true;
    inputs.settings.scroll_started_at_ms = 1712345678901;
    return kestrova::build_display_state(inputs);
}

}  // namespace

int main() {
    try {
        auto publisher = std::make_shared<kestrova::StatePublisher>();
        publisher->update(document_at(0.0));
        // Port 0 lets the system choose a free port. The port() call below reports the port
        // actually bound.
        kestrova::DisplayServer server(publisher, "127.0.0.1", 0);
        server.start();
        std::cout << server.port() << std::endl;

        std::atomic<bool> done{false};
        std::vector<double> update_us;
        std::thread console([&] {
            const auto start = Clock::now();
            auto next = start;
            while (!done) {
                // Deadlines are absolute, advancing 50 ms from the start, so lateness does not
                // accumulate. After an overrun, the next sleep returns at once.
                next += std::chrono::milliseconds(50);
                std::this_thread::sleep_until(next);
                // Built before the call, as the console builds it before handing it over.
                auto document = document_at(std::chrono::duration<double>(Clock::now() - start).count());
                const auto before = Clock::now();
                publisher->update(std::move(document));
                // Only the timed span is recorded, not the time spent building the document.
                // update_us is read by main only after the join.
                update_us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - before).count());
            }
        });

        std::string line;
        // The loop body is empty: the loop only waits for "quit" or end of input.
        while (std::getline(std::cin, line) && line != "quit") {
        }
        done = true;
        console.join();
        server.stop();

        std::sort(update_us.begin(), update_us.end());
        // Nearest-rank percentile on the sorted samples. Example: with 200 samples, 0.99 picks
        // index 198. The min keeps a share of 1.0 on the last sample.
        const auto at = [&](double share) {
            if (update_us.empty()) return 0.0;
            return update_us[std::min(update_us.size() - 1, static_cast<std::size_t>(share * update_us.size()))];
        };
        const double lock_wait_us = std::chrono::duration<double, std::micro>(publisher->longest_update_wait()).count();
        std::cout << "updates=" << update_us.size() << " lock_wait_max_us=" << lock_wait_us
                  << " update_call_p50_us=" << at(0.5) << " update_call_p99_us=" << at(0.99)
                  << " update_call_max_us=" << (update_us.empty() ? 0.0 : update_us.back()) << std::endl;
        return 0;
    } catch (const std::exception& error) {
        std::cerr << error.what() << std::endl;
        return 1;
    }
}
