// Building the fallback console's window, one operation per panel. Widgets
// are created with one Tcl command each, every option a separate word.
#include <string>
#include <vector>

#include "common/models.h"
#include "master/tk_support.h"
#include "master/tk_window.h"

namespace kestrova {
namespace {

constexpr const char* BACKGROUND = "#111216";
constexpr const char* TEXT = "#F4F4F5";
constexpr const char* MUTED = "#A5A8B0";
constexpr const char* FIELD = "#252831";
constexpr const char* BORDER = "#34363C";
constexpr const char* BLACK = "#000000";
// Same value as PRESET_KEY_CHOSEN in tk_window.cpp. It also colours the send and validate buttons,
// focused entry borders and list selections.
constexpr const char* BLUE = "#1269D3";
constexpr const char* GREEN = "#168746";
constexpr const char* RED = "#9E3030";
// Same value as PRESET_KEY_NORMAL, which load_preset puts back on unchosen preset keys, so they
// keep the look they were built with.
constexpr const char* NEUTRAL = "#292C33";
// Background of a button while the pointer is over it or it is pressed.
constexpr const char* PRESSED = "#444853";

// One word such as "Arial 14 bold", which Tk reads as family, size in points and style.
std::string bold(int points) {
    return "Arial " + std::to_string(points) + " bold";
}

using Words = std::vector<std::string>;

// Builds the command words for a bold label with no border. The caller runs them through _call and
// often adjusts the same path afterwards.
Words label_words(const std::string& path, const std::string& text, int points, const std::string& color,
                  const std::string& background) {
    return {"label", path, "-text", text, "-font", bold(points), "-fg", color, "-bg", background, "-bd", "0"};
}

// Gives a one-pixel border in BORDER whether or not the frame has focus, since both highlight
// colours are the same.
Words black_frame(const std::string& path) {
    return {"frame",           path,  "-bg", BLACK, "-highlightthickness", "1", "-highlightbackground", BORDER,
            "-highlightcolor", BORDER};
}

// -textvariable binds the entry to a global Tcl variable: what the operator types is what
// variable() reads, and set_variable changes the entry. The border takes the field colour when
// unfocused and BLUE when focused.
Words entry_words(const std::string& path, const std::string& variable, const std::string& font) {
    return {"entry",
            path,
            "-textvariable",
            variable,
            "-font",
            font,
            "-bg",
            FIELD,
            "-fg",
            "white",
            "-insertbackground",
            "white",
            "-relief",
            "flat",
            "-bd",
            "0",
            "-highlightthickness",
            "1",
            "-highlightbackground",
            FIELD,
            "-highlightcolor",
            BLUE,
            "-selectbackground",
            BLUE,
            "-selectforeground",
            "white"};
}

}  // namespace

// All buttons share font, colours and flat relief; only text, background and command differ. The
// command words are quoted as one Tcl list, so {"::kestrova::press_key", ":"} runs press_key with
// the single word ":", whatever characters it holds.
void MasterTkWindow::_button(const std::string& path, const std::string& text, const std::string& background,
                             const std::vector<std::string>& command) {
    _call({"button",
           path,
           "-text",
           text,
           "-font",
           bold(14),
           "-fg",
           "white",
           "-bg",
           background,
           "-activebackground",
           PRESSED,
           "-activeforeground",
           "white",
           "-relief",
           "flat",
           "-overrelief",
           "flat",
           "-bd",
           "0",
           "-highlightthickness",
           "0",
           "-padx",
           "10",
           "-pady",
           "9",
           "-command",
           tk::list(command)});
}

void MasterTkWindow::_build() {
    // Titles and sizes the root window "."; it cannot be shrunk below 1280 by 720.
    _call({"wm", "title", root, "Kestrova — Pupitre maître"});
    _call({root, "configure", "-bg", BACKGROUND});
    _call({"wm", "minsize", root, "1280", "720"});
    // The theme is chosen first because ttk::style configure and map change the current theme's
    // styles.
    _call({"ttk::style", "theme", "use", "clam"});
    _call({"ttk::style", "configure",         "TCombobox", "-fieldbackground", FIELD,   "-background",
           FIELD,        "-foreground",       "white",     "-arrowcolor",      "white", "-bordercolor",
           FIELD,        "-lightcolor",       FIELD,       "-darkcolor",       FIELD,   "-selectbackground",
           FIELD,        "-selectforeground", "white",     "-padding",         "6"});
    // clam repaints a read-only field in its own colours; keep ours in every state.
    _call({"ttk::style", "map", "TCombobox", "-fieldbackground", tk::list({"readonly", FIELD}), "-background",
           tk::list({"readonly", FIELD, "active", FIELD}), "-foreground", tk::list({"readonly", "white"})});
    // The combobox's drop-down is a plain listbox, styled through the option database, which is
    // read when that listbox is created.
    _call({"option", "add", "*TCombobox*Listbox.background", FIELD});
    _call({"option", "add", "*TCombobox*Listbox.foreground", "white"});
    _call({"option", "add", "*TCombobox*Listbox.selectBackground", BLUE});
    _call({"option", "add", "*TCombobox*Listbox.font", bold(12)});

    const std::string frame = ".console";
    _call({"frame", frame, "-bg", BACKGROUND, "-padx", "22", "-pady", "18"});
    _call({"pack", frame, "-fill", "both", "-expand", "1"});
    // The header is packed before the content frame, so it sits above it.
    _build_header(frame);

    const std::string content = frame + ".content";
    _call({"frame", content, "-bg", BACKGROUND});
    _call({"pack", content, "-fill", "both", "-expand", "1"});
    // The controls are packed on the left before the preview, which then takes the remaining space
    // on the right.
    _build_controls(content);
    _build_preview(content);
}

void MasterTkWindow::_build_header(const std::string& parent) {
    const std::string title = parent + ".title";
    _call(label_words(title, "KESTROVA  •  PUPITRE MAÎTRE", 21, TEXT, BACKGROUND));
    _call({"pack", title, "-anchor", "w"});

    const std::string row = parent + ".presets";
    _call({"frame", row, "-bg", BACKGROUND});
    _call({"pack", row, "-fill", "x", "-pady", "12"});
    _call(label_words(row + ".label", "PRÉRÉGLAGES", 12, MUTED, BACKGROUND));
    // "0 12" pads 0 pixels on the left and 12 on the right.
    _call({"pack", row + ".label", "-side", "left", "-padx", "0 12"});
    // Adds one key per preset number from 1 to MAX_PRESETS, each calling select_preset with its
    // number. preset_buttons maps the number to the path that load_preset recolours.
    for (int number = 1; number <= MAX_PRESETS; ++number) {
        const std::string key = row + ".preset" + std::to_string(number);
        _button(key, std::to_string(number), NEUTRAL, {"::kestrova::select_preset", std::to_string(number)});
        // For a text button, -width counts characters, so every key is three characters wide.
        _call({key, "configure", "-width", "3"});
        _call({"pack", key, "-side", "left", "-padx", "3"});
        preset_buttons[number] = key;
    }
    // Shows "—" until the first load_preset writes the preset's name.
    preset_name = row + ".name";
    _call(label_words(preset_name, "—", 14, "#D9D9DD", BACKGROUND));
    _call({"pack", preset_name, "-side", "right"});

    // Shown only when a server address was given; otherwise client_label stays empty.
    if (!server_url.empty()) {
        client_label = parent + ".client";
        _call(label_words(client_label, "CLIENT RÉSEAU : " + server_url, 11, "#75C8FF", BACKGROUND));
        _call({"pack", client_label, "-anchor", "w", "-pady", "0 6"});
    }
}

void MasterTkWindow::_build_controls(const std::string& parent) {
    const std::string controls = parent + ".controls";
    _call({"frame", controls, "-bg", BACKGROUND});
    _call({"pack", controls, "-side", "left", "-fill", "both", "-expand", "1", "-padx", "0 16"});
    _build_counter_cards(controls);
    _build_message_panel(controls);

    const std::string bottom = controls + ".bottom";
    _call({"frame", bottom, "-bg", BACKGROUND});
    // The keypad and the command column share one row under the message panel.
    _call({"pack", bottom, "-fill", "both", "-expand", "1", "-pady", "12 0"});
    _build_keypad(bottom);
    _build_commands(bottom);
}

void MasterTkWindow::_build_counter_cards(const std::string& parent) {
    const std::string cards = parent + ".cards";
    _call({"frame", cards, "-bg", BACKGROUND});
    _call({"pack", cards, "-fill", "x", "-pady", "0 14"});
    // Each card is a bordered black frame holding a title and a large value label. The lambda
    // returns the value label's path for _refresh, and the first refresh replaces "00:00".
    const auto card = [&](const std::string& name, const std::string& title) {
        const std::string path = cards + "." + name;
        _call(black_frame(path));
        _call({path, "configure", "-padx", "12", "-pady", "8"});
        _call({"pack", path, "-side", "left", "-fill", "both", "-expand", "1", "-padx", "4"});
        _call(label_words(path + ".title", title, 12, MUTED, BLACK));
        _call({"pack", path + ".title", "-anchor", "w"});
        _call(label_words(path + ".value", "00:00", 54, "#FFFFFF", BLACK));
        _call({"pack", path + ".value", "-expand", "1"});
        return path + ".value";
    };
    countdown_value = card("countdown", "DÉCOMPTE");
    elapsed_value = card("elapsed", "CHRONOMÈTRE");
}

void MasterTkWindow::_build_message_panel(const std::string& parent) {
    _call(label_words(parent + ".message_title", "MESSAGE JOURNALISTE", 12, MUTED, BACKGROUND));
    _call({"pack", parent + ".message_title", "-anchor", "w"});

    const std::string row = parent + ".message";
    _call({"frame", row, "-bg", BACKGROUND});
    _call({"pack", row, "-fill", "x", "-pady", "4"});
    const std::string entry = row + ".entry";
    // The entry writes into message_var; nothing is sent until Return or ENVOYER calls
    // send_message.
    _call(entry_words(entry, message_var, "Arial 16"));
    _call({entry, "configure", "-width", "42"});
    _call({"pack", entry, "-side", "left", "-fill", "x", "-expand", "1", "-ipady", "10"});
    _call({"bind", entry, "<Return>", tk::list({"::kestrova::send_message"})});
    _button(row + ".send", "ENVOYER", BLUE, {"::kestrova::send_message"});
    _call({"pack", row + ".send", "-side", "left", "-padx", "8 0"});

    const std::string options = parent + ".options";
    _call({"frame", options, "-bg", BACKGROUND});
    _call({"pack", options, "-fill", "x", "-pady", "5"});
    _call(label_words(options + ".color_label", "Couleur", 12, MUTED, BACKGROUND));
    _call({"pack", options + ".color_label", "-side", "left", "-padx", "0 8"});
    // Adds one square per COLORS entry, each writing its colour's name into color_var. Selecting a
    // square calls update_message, so the message already sent changes colour at once.
    for (const auto& [name, hex] : COLORS) {
        const std::string square = options + ".color_" + std::string(name);
        // Without an indicator the square takes -selectcolor when chosen, so
        // only the chosen colour's square shows its colour.
        _call({"radiobutton",
               square,
               "-variable",
               color_var,
               "-value",
               std::string(name),
               "-command",
               tk::list({"::kestrova::update_message"}),
               "-indicatoron",
               "0",
               "-width",
               "2",
               "-height",
               "1",
               "-relief",
               "raised",
               "-offrelief",
               "raised",
               "-bd",
               "2",
               "-bg",
               BACKGROUND,
               "-activebackground",
               std::string(hex),
               "-selectcolor",
               std::string(hex),
               "-highlightthickness",
               "0"});
        _call({"pack", square, "-side", "left", "-padx", "2"});
    }
    _call(label_words(options + ".blink_label", "Clignotement", 12, MUTED, BACKGROUND));
    _call({"pack", options + ".blink_label", "-side", "left", "-padx", "18 6"});
    // Read-only, so the operator can only pick one of the three texts blink_of expects; the choice
    // lands in blink_var.
    _call({"ttk::combobox", options + ".blink", "-values", tk::list({"none", "slow", "fast"}), "-textvariable",
           blink_var, "-state", "readonly", "-width", "9", "-font", bold(12)});
    _call({"pack", options + ".blink", "-side", "left"});
}

void MasterTkWindow::_build_keypad(const std::string& parent) {
    const std::string keypad = parent + ".keypad";
    _call({"frame", keypad, "-bg", BACKGROUND});
    _call({"pack", keypad, "-side", "left", "-fill", "both", "-expand", "1", "-padx", "0 12"});
    // Creates three equal-width columns. Rows 2 to 6 hold the keys and share the height equally,
    // while rows 0 and 1, with the title and the entry, do not grow.
    _call({"grid", "columnconfigure", keypad, tk::list({"0", "1", "2"}), "-weight", "1", "-uniform", "keys"});
    for (int row = 2; row <= 6; ++row) {
        _call({"grid", "rowconfigure", keypad, std::to_string(row), "-weight", "1", "-uniform", "keys"});
    }

    _call(label_words(keypad + ".title", "SAISIE DU DÉCOMPTE", 12, MUTED, BACKGROUND));
    _call({"grid", keypad + ".title", "-row", "0", "-column", "0", "-columnspan", "3", "-sticky", "w"});
    const std::string entry = keypad + ".entry";
    _call(entry_words(entry, time_var, bold(28)));
    _call({entry, "configure", "-justify", "center", "-width", "8"});
    _call(
        {"grid", entry, "-row", "1", "-column", "0", "-columnspan", "3", "-sticky", "ew", "-pady", "5", "-ipady", "7"});

    // Twelve keys placed row by row; index 10, "0", goes to row 2 + 10 / 3 = 5 and column 10 % 3 =
    // 1.
    static const char* const KEYS[] = {"7", "8", "9", "4", "5", "6", "1", "2", "3", "00", "0", ":"};
    for (int index = 0; index < 12; ++index) {
        const std::string key = keypad + ".key" + std::to_string(index);
        // Each key passes its own text to press_key, which appends it to the entry.
        _button(key, KEYS[index], NEUTRAL, {"::kestrova::press_key", KEYS[index]});
        _call({"grid", key, "-row", std::to_string(2 + index / 3), "-column", std::to_string(index % 3), "-padx", "2",
               "-pady", "2", "-sticky", "nsew"});
    }
    // The last row holds EFFACER in column 0 and VALIDER across columns 1 and 2.
    _button(keypad + ".clear", "EFFACER", RED, {"::kestrova::clear_time"});
    _call({"grid", keypad + ".clear", "-row", "6", "-column", "0", "-padx", "2", "-pady", "2", "-sticky", "nsew"});
    _button(keypad + ".apply", "VALIDER", BLUE, {"::kestrova::apply_time"});
    _call({"grid", keypad + ".apply", "-row", "6", "-column", "1", "-columnspan", "2", "-padx", "2", "-pady", "2",
           "-sticky", "nsew"});
}

void MasterTkWindow::_build_commands(const std::string& parent) {
    const std::string commands = parent + ".commands";
    _call({"frame", commands, "-bg", BACKGROUND});
    _call({"pack", commands, "-side", "left", "-fill", "both", "-expand", "1"});
    _call(label_words(commands + ".title", "COMMANDES", 12, MUTED, BACKGROUND));
    _call({"pack", commands + ".title", "-anchor", "w"});
    // Each row gives a button's path suffix, text, colour and the Tcl command words it runs.
    const struct {
        const char* name;
        const char* text;
        const char* background;
        std::vector<std::string> command;
    } buttons[] = {
        {"start", "DÉMARRER", GREEN, {"::kestrova::start"}},
        {"pause", "PAUSE", NEUTRAL, {"::kestrova::pause"}},
        {"reset", "RESET", RED, {"::kestrova::reset"}},
        {"plus", "+ 1 MIN", NEUTRAL, {"::kestrova::adjust", "60"}},
        {"minus", "\u2212 1 MIN", NEUTRAL, {"::kestrova::adjust", "-60"}},
    };
    for (const auto& button : buttons) {
        const std::string path = commands + "." + button.name;
        // The adjust buttons pass "60" and "-60" as words; number_of in tk_window.cpp converts
        // them with std::stoi.
        _button(path, button.text, button.background, button.command);
        _call({"pack", path, "-fill", "x", "-pady", "3"});
    }
}

void MasterTkWindow::_build_preview(const std::string& parent) {
    const std::string preview = parent + ".preview";
    // Uses the same bordered black frame as the counter cards, filling the space to the right of
    // the controls.
    _call(black_frame(preview));
    _call({"pack", preview, "-side", "left", "-fill", "both", "-expand", "1"});
    _call(label_words(preview + ".title", "APERÇU JOURNALISTE", 12, MUTED, BLACK));
    _call({preview + ".title", "configure", "-padx", "14", "-pady", "12"});
    _call({"pack", preview + ".title", "-anchor", "w"});

    const std::string stage = preview + ".stage";
    _call({"frame", stage, "-bg", BLACK});
    _call({"pack", stage, "-fill", "both", "-expand", "1"});
    _call({"grid", "columnconfigure", stage, "0", "-weight", "1"});
    // Three rows of equal height hold the main value, the secondary value and the message.
    _call({"grid", "rowconfigure", stage, tk::list({"0", "1", "2"}), "-weight", "1", "-uniform", "lines"});

    preview_main = stage + ".main";
    preview_secondary = stage + ".secondary";
    preview_message = stage + ".message";
    // These texts show only until the first refresh fills them from the engine and the message
    // state.
    _call(label_words(preview_main, "05:00", 52, "#FFFFFF", BLACK));
    _call(label_words(preview_secondary, "00:00", 26, "#D9D9D9", BLACK));
    _call(label_words(preview_message, "", 20, "#FFFFFF", BLACK));
    // Long messages wrap at 460 pixels and stay centred.
    _call({preview_message, "configure", "-wraplength", "460", "-justify", "center", "-padx", "12"});
    int row = 0;
    // Rows 0, 1 and 2 follow the order main, secondary, message.
    for (const auto& line : {preview_main, preview_secondary, preview_message}) {
        _call({"grid", line, "-row", std::to_string(row++), "-column", "0", "-sticky", "nsew"});
    }
}

}  // namespace kestrova
