/*
 * Runs the fallback console. The constructor loads the presets, creates the interpreter, registers
 * the ::kestrova:: Tcl commands the widgets call, builds the window, loads a preset and starts the
 * tick. Each operator action changes the timer engine or the message state, then calls _refresh.
 * _refresh reads one engine snapshot, writes it into the labels and publishes the reduced display
 * state. The tick repeats this every 50 ms while the main window exists. A label is reconfigured
 * only when its text or colour differs from the value cached in shown_.
 */
#include "master/tk_window.h"

#include <tcl.h>
#include <tk.h>

#include <cctype>
#include <cmath>
#include <functional>
#include <mutex>

#include "common/display_state.h"
#include "common/error.h"
#include "master/tk_support.h"

namespace kestrova {
namespace {

constexpr int TICK_MILLISECONDS = 50;
// Background of the chosen preset key. The other keys get PRESET_KEY_NORMAL, the colour they are
// built with.
constexpr const char* PRESET_KEY_CHOSEN = "#1269D3";
constexpr const char* PRESET_KEY_NORMAL = "#292C33";
// Written into the entry when it cannot be read; the hint contains letters, so validating it again
// only shows it again.
constexpr const char* ENTRY_FORMAT_HINT = "Format : MM:SS";

std::string_view trimmed(std::string_view text) {
    const auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

// One part of a countdown entry: blanks, an optional sign, then decimal digits only.
std::optional<double> whole_number(std::string_view part) {
    // Trimmed first, so " -12 " gives -12; a lone sign, an empty part or a dot as in "1.5" gives
    // nothing.
    part = trimmed(part);
    bool negative = false;
    if (!part.empty() && (part.front() == '+' || part.front() == '-')) {
        negative = part.front() == '-';
        part.remove_prefix(1);
    }
    if (part.empty()) return std::nullopt;
    double value = 0.0;
    for (const char c : part) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10.0 + (c - '0');
    }
    return negative ? -value : value;
}

BlinkMode blink_of(const std::string& text) {
    try {
        return blink_mode_from_text(text);
    } catch (const Error&) {
        return BlinkMode::NONE;  // the selector only offers the three valid texts
    }
}

// Tcl's timer calls this with the window as data. An exception cannot cross back into C, so it
// becomes a Tcl background error. Because _tick threw before rescheduling, no further tick is then
// scheduled.
void on_tick(ClientData data) {
    auto* window = static_cast<MasterTkWindow*>(data);
    try {
        window->_tick();
    } catch (const std::exception& error) {
        Tcl_SetObjResult(window->interp(), tk::to_tcl(error.what()));
        Tcl_BackgroundException(window->interp(), TCL_ERROR);
    }
}

}  // namespace

// Each colon-separated part is read by whole_number, and one, two or three parts are summed as
// seconds. "1:30" gives 90 and "1:02:03" gives 3723. "-1:30" gives -60 + 30 = -30, because the
// sign belongs to its own part. "1::2", an empty text or four parts give nothing.
std::optional<double> parse_countdown_entry(std::string_view text) {
    std::vector<double> parts;
    std::string_view rest = trimmed(text);
    while (true) {
        const auto colon = rest.find(':');
        const auto value = whole_number(rest.substr(0, colon));
        if (!value) return std::nullopt;
        parts.push_back(*value);
        if (colon == std::string_view::npos) break;
        rest.remove_prefix(colon + 1);
    }
    switch (parts.size()) {
        case 1: return parts[0];
        case 2: return parts[0] * 60 + parts[1];
        case 3: return parts[0] * 3600 + parts[1] * 60 + parts[2];
        default: return std::nullopt;
    }
}

MasterTkWindow::MasterTkWindow(TimerEngine& engine_, PresetManager manager_, Logger& logger_,
                               std::shared_ptr<StatePublisher> publisher_, std::string server_url_)
    : engine(engine_),
      manager(std::move(manager_)),
      logger(logger_),
      publisher(std::move(publisher_)),
      server_url(std::move(server_url_)) {
    // Read before the interpreter exists, so a failure to read the presets throws before any
    // window is created.
    presets = manager.load();
    interp_ = tk::create_interpreter();
    // A partly built object gets no destructor, so any failure from here on deletes the
    // interpreter here before rethrowing.
    try {
        _register_commands();
        // _build must run before load_preset, which configures the preset keys and labels that
        // _build creates.
        _build();
        if (!presets.empty()) {
            load_preset(presets.front());
        } else {
            Preset fallback;
            fallback.id = 1;
            fallback.name = "Préréglage 1";
            load_preset(fallback);
        }
        _tick();
    } catch (...) {
        tk::delete_interpreter(interp_);
        throw;
    }
}

MasterTkWindow::~MasterTkWindow() {
    // Cancelling the pending timer keeps on_tick from being called with a destroyed window.
    if (tick_timer_) Tcl_DeleteTimerHandler(static_cast<Tcl_TimerToken>(tick_timer_));
    tk::delete_interpreter(interp_);
}

// Blocks in Tcl_DoOneEvent; the loop ends once the main window is destroyed, as it is when the
// operator closes it.
void MasterTkWindow::run() {
    while (is_open()) Tcl_DoOneEvent(TCL_ALL_EVENTS);
}

void MasterTkWindow::process_events() {
    while (Tcl_DoOneEvent(TCL_ALL_EVENTS | TCL_DONT_WAIT)) {
    }
}

bool MasterTkWindow::is_open() const {
    return tk::has_main_window(interp_);
}

void MasterTkWindow::_select_preset(int number) {
    // A key whose number matches no saved preset does nothing; the first preset with that id is
    // the one loaded.
    for (const Preset& preset : presets) {
        if (preset.id == number) {
            load_preset(preset);
            return;
        }
    }
}

void MasterTkWindow::load_preset(const Preset& preset) {
    main_source = preset.main_display;
    secondary_source = preset.secondary_display;

    // Reset first, so every message field the preset does not carry returns to its default.
    message = MessageState{};
    message.text = preset.message.text;
    message.color = preset.message.color;
    message.blink = preset.message.blink;

    engine.configure_countdown(preset.countdown_seconds);
    engine.elapsed.configure(0.0);

    set_variable(time_var, format_time(preset.countdown_seconds));
    set_variable(message_var, message.text);
    set_variable(color_var, message.color);
    set_variable(blink_var, to_text(message.blink));

    _set_text(preset_name, preset.name);
    for (const auto& [number, button] : preset_buttons) {
        // Only the chosen preset's key is highlighted; every other key goes back to the normal
        // colour.
        _call({button, "configure", "-bg", number == preset.id ? PRESET_KEY_CHOSEN : PRESET_KEY_NORMAL});
    }
    _refresh();
}

void MasterTkWindow::apply_time() {
    const auto seconds = parse_countdown_entry(variable(time_var));
    if (!seconds) {
        set_variable(time_var, ENTRY_FORMAT_HINT);
        return;
    }
    engine.configure_countdown(*seconds);
    _refresh();
}

void MasterTkWindow::start() {
    // No refresh here; the next tick, at most 50 ms later, shows the running timers.
    engine.start_all();
    logger.info("Timers démarrés");
}

void MasterTkWindow::pause() {
    engine.pause_all();
    logger.info("Timers en pause");
}

void MasterTkWindow::reset() {
    engine.reset_all();
    _refresh();
}

void MasterTkWindow::adjust(double seconds) {
    engine.countdown.adjust(seconds);
    _refresh();
}

void MasterTkWindow::send_message() {
    // Only the text comes from the entry; _update_message then also applies the selected colour
    // and blink.
    message.text = std::string(trimmed(variable(message_var)));
    _update_message();
}

void MasterTkWindow::_update_message() {
    // When a colour square calls this directly, it restyles the message already sent and takes no
    // new text from the entry.
    message.color = variable(color_var);
    message.blink = blink_of(variable(blink_var));
    _refresh();
}

void MasterTkWindow::_press_key(std::string_view key) {
    // Each key appends its text. Pressing 1, :, 3, 0 gives "1:30", which VALIDER reads as 90 s;
    // the "00" key adds two zeros.
    set_variable(time_var, variable(time_var) + std::string(key));
}

void MasterTkWindow::_clear_time() {
    set_variable(time_var, "");
}

void MasterTkWindow::_tick() {
    // The token that fired is spent, so it is cleared before anything can throw. The next tick is
    // scheduled only while the window is open.
    tick_timer_ = nullptr;
    if (!is_open()) return;
    _refresh();
    tick_timer_ = Tcl_CreateTimerHandler(TICK_MILLISECONDS, on_tick, this);
}

void MasterTkWindow::_refresh() {
    if (!is_open()) return;
    const Json snapshot = engine.snapshot();
    _set_text(countdown_value, source_text(snapshot, DisplaySource::COUNTDOWN));
    _set_text(elapsed_value, source_text(snapshot, DisplaySource::ELAPSED));
    _set_text(preview_main, source_text(snapshot, main_source));
    _set_text(preview_secondary, source_text(snapshot, secondary_source));

    const std::string_view hex = color_hex(message.color);
    const std::string color = hex.empty() ? "#FFFFFF" : std::string(hex);
    _set_text(preview_message, to_upper_unicode(message.text));
    // The colour is cached under the label's path followed by " -fg", apart from the text cached
    // under the plain path.
    const std::string color_key = preview_message + " -fg";
    const auto found = shown_.find(color_key);
    if (found == shown_.end() || found->second != color) {
        _call({preview_message, "configure", "-fg", color});
        shown_[color_key] = color;
    }

    // Published on every refresh, ticks included, whether or not anything changed.
    if (publisher) publisher->update(build_reduced_display_state(snapshot, main_source, secondary_source, message));
}

void MasterTkWindow::_set_text(const std::string& path, const std::string& text) {
    const auto found = shown_.find(path);
    // Skips the Tcl call when the label already shows this text; the cache knows only texts set
    // through this method.
    if (found != shown_.end() && found->second == text) return;
    _call({path, "configure", "-text", text});
    shown_[path] = text;
}

std::string MasterTkWindow::_call(const std::vector<std::string>& words) const {
    return tk::call(interp_, words);
}

std::string MasterTkWindow::widget_text(const std::string& path) const {
    return widget_option(path, "-text");
}

std::string MasterTkWindow::widget_option(const std::string& path, const std::string& option) const {
    return _call({path, "cget", option});
}

std::string MasterTkWindow::variable(const std::string& name) const {
    return tk::get_variable(interp_, name);
}

void MasterTkWindow::set_variable(const std::string& name, std::string_view value) {
    tk::set_variable(interp_, name, value);
}

void MasterTkWindow::_register_commands() {
    using Args = const std::vector<std::string>&;
    const auto number_of = [](Args args) {
        // Exactly one word is required. std::stoi throws on a non-number, and run_command turns
        // either failure into a Tcl error.
        if (args.size() != 1) throw Error("Commande de la console mal formée.");
        return std::stoi(args[0]);
    };
    tk::command(interp_, "::kestrova::select_preset", [this, number_of](Args a) { _select_preset(number_of(a)); });
    tk::command(interp_, "::kestrova::apply_time", [this](Args) { apply_time(); });
    tk::command(interp_, "::kestrova::start", [this](Args) { start(); });
    tk::command(interp_, "::kestrova::pause", [this](Args) { pause(); });
    tk::command(interp_, "::kestrova::reset", [this](Args) { reset(); });
    tk::command(interp_, "::kestrova::adjust", [this, number_of](Args a) { adjust(number_of(a)); });
    tk::command(interp_, "::kestrova::send_message", [this](Args) { send_message(); });
    tk::command(interp_, "::kestrova::update_message", [this](Args) { _update_message(); });
    tk::command(interp_, "::kestrova::press_key", [this](Args a) {
        if (a.size() == 1) _press_key(a[0]);
    });
    tk::command(interp_, "::kestrova::clear_time", [this](Args) { _clear_time(); });
}

void launch(TimerEngine& engine, PresetManager manager, Logger& logger, std::shared_ptr<StatePublisher> publisher,
            const std::string& server_url) {
    MasterTkWindow window(engine, std::move(manager), logger, std::move(publisher), server_url);
    window.run();
}

}  // namespace kestrova
