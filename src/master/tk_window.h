#pragma once
// The fallback console: a plain Tk window (Tcl/Tk C API, no Qt) that recalls
// the saved presets, drives the shared timer engine, composes a message line
// and publishes the reduced display document every 50 ms and after each
// action. Every text reaches Tcl as a value (an object or a variable), never
// pasted into a script, so whatever the operator types is shown and never run.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/logger.h"
#include "common/models.h"
#include "common/network_server.h"
#include "common/preset_manager.h"
#include "common/timer_engine.h"

struct Tcl_Interp;
struct Tcl_Obj;

namespace kestrova {

class MasterTkWindow {
public:
    // Creates the Tk window and loads the first preset (or "Préréglage 1").
    // Throws kestrova::Error when no display can be opened or the presets
    // file cannot be read.
    MasterTkWindow(TimerEngine& engine, PresetManager manager, Logger& logger,
                   std::shared_ptr<StatePublisher> publisher = nullptr, std::string server_url = "");
    ~MasterTkWindow();
    MasterTkWindow(const MasterTkWindow&) = delete;
    MasterTkWindow& operator=(const MasterTkWindow&) = delete;

    // Runs the Tk event loop until the operator closes the window.
    void run();

    // Operator actions, bound to the widgets.
    void _select_preset(int number);
    void load_preset(const Preset& preset);
    void apply_time();
    void start();
    void pause();
    void reset();
    void adjust(double seconds);
    void send_message();
    void _update_message();
    void _press_key(std::string_view key);
    void _clear_time();
    // Periodic work: one refresh pass, then the next tick in 50 ms.
    void _refresh();
    void _tick();

    // Reading back what the window shows (the operator's view, also used by tests).
    std::string widget_text(const std::string& path) const;
    std::string widget_option(const std::string& path, const std::string& option) const;
    std::string variable(const std::string& name) const;
    void set_variable(const std::string& name, std::string_view value);
    // Handles every pending window event (drawing included) without blocking.
    void process_events();
    // False once the operator has closed the window.
    bool is_open() const;
    Tcl_Interp* interp() const { return interp_; }

    TimerEngine& engine;
    PresetManager manager;
    Logger& logger;
    std::vector<Preset> presets;
    DisplaySource main_source = DisplaySource::COUNTDOWN;
    DisplaySource secondary_source = DisplaySource::ELAPSED;
    MessageState message;
    std::shared_ptr<StatePublisher> publisher;
    std::string server_url;

    // Tk path names of the widgets and names of the Tcl variables.
    const std::string root = ".";
    std::map<int, std::string> preset_buttons;
    std::string preset_name;
    std::string countdown_value;
    std::string elapsed_value;
    std::string client_label;  // empty when there is no server address
    std::string preview_main;
    std::string preview_secondary;
    std::string preview_message;
    const std::string message_var = "::kestrova::message_text";
    const std::string color_var = "::kestrova::color";
    const std::string blink_var = "::kestrova::blink";
    const std::string time_var = "::kestrova::time";

private:
    // The window's panels, one operation each (tk_window_layout.cpp).
    void _build();
    void _build_header(const std::string& parent);
    void _build_controls(const std::string& parent);
    void _build_counter_cards(const std::string& parent);
    void _build_message_panel(const std::string& parent);
    void _build_keypad(const std::string& parent);
    void _build_commands(const std::string& parent);
    void _build_preview(const std::string& parent);
    void _register_commands();

    // Runs one Tcl command given as separate words; throws kestrova::Error on failure.
    std::string _call(const std::vector<std::string>& words) const;
    // A button whose -command calls one of the console's Tcl commands.
    void _button(const std::string& path, const std::string& text, const std::string& background,
                 const std::vector<std::string>& command);
    void _set_text(const std::string& path, const std::string& text);

    Tcl_Interp* interp_ = nullptr;
    void* tick_timer_ = nullptr;
    std::map<std::string, std::string> shown_;  // last text set on each label, to skip redundant redraws
};

// Builds the fallback console and runs it until its window is closed.
void launch(TimerEngine& engine, PresetManager manager, Logger& logger, std::shared_ptr<StatePublisher> publisher,
            const std::string& server_url);

// The seconds of a countdown entry ("90", "1:30", "1:02:03", blanks and a sign
// allowed around each part), or nothing when it cannot be read.
std::optional<double> parse_countdown_entry(std::string_view text);

}  // namespace kestrova
