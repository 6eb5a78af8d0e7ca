#pragma once
// Thin helpers over the Tcl/Tk C API. Texts always travel as Tcl objects
// (one object per command word, or a variable's value), converted between
// standard UTF-8 and Tcl's internal form, so no text is ever parsed as script.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

struct Tcl_Interp;
struct Tcl_Obj;

namespace kestrova::tk {

// A new interpreter with Tcl and Tk loaded and the main window created
// (hidden until the event loop runs). Throws kestrova::Error, naming the
// reason, when no display can be opened.
Tcl_Interp* create_interpreter();
// Destroys the main window if it still exists, then the interpreter.
void delete_interpreter(Tcl_Interp*& interp);
bool has_main_window(Tcl_Interp* interp);

// Runs one command whose words are given separately; returns its result.
// Throws kestrova::Error with Tcl's message on failure.
std::string call(Tcl_Interp* interp, const std::vector<std::string>& words);
std::string get_variable(Tcl_Interp* interp, const std::string& name);
void set_variable(Tcl_Interp* interp, const std::string& name, std::string_view value);

// Registers a Tcl command whose words after the name reach `action`; an
// exception becomes a Tcl error carrying its message.
void command(Tcl_Interp* interp, const std::string& name, std::function<void(const std::vector<std::string>&)> action);

// The words quoted as one Tcl list (a -command option or a binding that
// calls a command with exactly these arguments).
std::string list(const std::vector<std::string>& words);
Tcl_Obj* to_tcl(std::string_view text);
std::string from_tcl(Tcl_Obj* object);

}  // namespace kestrova::tk
