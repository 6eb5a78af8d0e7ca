/*
 * Gives each console test a display, a fresh folder under the system temporary directory with
 * presets and logs subfolders, a logger writing into that folder, and a timer engine whose clock
 * is the fixture's own `now` field, so a test moves time by assigning it. After SetUp, a test
 * calls open() once to write the presets and build the window; text, tcl, invoke and published all
 * need that window. published also needs open() to have made a publisher. TearDown destroys the
 * window, then the logger, then deletes the folder.
 */
#pragma once
// A fallback console on a private display, driven by a hand-set clock, with
// its presets and log in a fresh temporary folder.
#include <gtest/gtest.h>
#include <tcl.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

#include "common/config.h"
#include "common/logger.h"
#include "common/network_server.h"
#include "common/preset_manager.h"
#include "common/timer_engine.h"
#include "master/tk_support.h"
#include "master/tk_window.h"
#include "tk/xvfb_display.h"

namespace kestrova::testing {

// Builds a preset from the given fields; all other fields keep the Preset defaults.
inline Preset make_preset(int id, std::string name, double seconds, DisplaySource main = DisplaySource::COUNTDOWN,
                          DisplaySource secondary = DisplaySource::ELAPSED) {
    Preset preset;
    preset.id = id;
    preset.name = std::move(name);
    preset.countdown_seconds = seconds;
    preset.main_display = main;
    preset.secondary_display = secondary;
    return preset;
}

class TkConsoleTest : public ::testing::Test {
protected:
    void SetUp() override {
        XvfbDisplay::ensure();
        // The process id keeps parallel test programs apart, and the counter keeps tests within
        // one program apart; remove_all clears anything left by an earlier run with the same name.
        folder = std::filesystem::temp_directory_path() /
                 ("kestrova-tk-" + std::to_string(::getpid()) + "-" + std::to_string(counter()++));
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder / "presets");
        std::filesystem::create_directories(folder / "logs");
        // Log timestamps come from the real system clock, not from `now`.
        logger.attach(std::make_unique<DailyLogFile>(folder / "logs", [] { return std::chrono::system_clock::now(); }));
    }

    void TearDown() override {
        // The window goes first, so that it is destroyed before the logger and engine it was built
        // with.
        window.reset();
        logger.reset();
        std::filesystem::remove_all(folder);
    }

    // Writes the presets file, then opens the console on it.
    void open(const std::vector<Preset>& presets, bool with_publisher = true, std::string url = "192.0.2.7:8765") {
        const PresetManager manager(folder / "presets" / "presets.json");
        // With no presets, no file is written and the console opens with the presets file absent.
        if (!presets.empty()) {
            // The preset's message is only found in older files: write it as they did.
            Json document = presets_document(presets);
            for (std::size_t i = 0; i < presets.size(); ++i) {
                const MessageState& message = presets[i].message;
                // Replaces each entry's message with text, colour and blink spelled as text, which
                // is the layout of older files.
                document["presets"][i]["message"] = {
                    {"text", message.text}, {"color", message.color}, {"blink", std::string(to_text(message.blink))}};
            }
            write_json(manager.path(), document);
        }
        // Without a publisher the pointer stays null, so published() must not be called.
        if (with_publisher) publisher = std::make_shared<StatePublisher>();
        window = std::make_unique<MasterTkWindow>(engine, manager, logger, publisher, std::move(url));
    }

    std::string text(const std::string& path) const { return window->widget_text(path); }
    std::string tcl(const std::vector<std::string>& words) const { return tk::call(window->interp(), words); }
    // Presses a widget as the operator would (runs its -command).
    void invoke(const std::string& path) const { tcl({path, "invoke"}); }
    Json published() const { return publisher->snapshot(); }

    std::string log_text() const {
        std::ifstream in(folder / "logs" / "kestrova.log");
        std::stringstream all;
        all << in.rdbuf();
        return all.str();
    }

    // A function-local static, so the counter is shared by every test in the program and starts at
    // zero.
    static int& counter() {
        static int value = 0;
        return value;
    }

    double now = 1000.0;
    // Each clock reading is `now`, which starts at 1000 seconds, so time stands still until a test
    // changes it.
    TimerEngine engine{std::make_shared<EventBus>(), [this] { return now; }};
    Logger logger{"kestrova-tk-test"};
    std::shared_ptr<StatePublisher> publisher;
    std::filesystem::path folder;
    std::unique_ptr<MasterTkWindow> window;
};

}  // namespace kestrova::testing
