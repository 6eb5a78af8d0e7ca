/*
 * Wraps the Tcl/Tk C API for the fallback console. Text is converted between standard UTF-8 and
 * Tcl's internal form each time it crosses. Commands run as separate word objects, and C++
 * callbacks become Tcl commands. create_interpreter must come first: it initialises the Tcl
 * library once per process and loads Tcl and Tk. Each registered command owns a heap Command that
 * Tcl frees through delete_command. run_command turns an action's exceptions into Tcl errors, and
 * call turns Tcl errors into kestrova::Error.
 */
#include "master/tk_support.h"

#include <tcl.h>
#include <tk.h>

#include <mutex>

#include "common/error.h"

namespace kestrova::tk {
namespace {

// Looked up once and kept for the whole process; both conversions below use it.
Tcl_Encoding utf8() {
    static const Tcl_Encoding encoding = Tcl_GetEncoding(nullptr, "utf-8");
    return encoding;
}

void prepare_library() {
    static std::once_flag once;
    // Tcl needs this process-wide initialisation before its first interpreter; call_once lets any
    // later window skip it.
    std::call_once(once, [] { Tcl_FindExecutable(nullptr); });
}

struct Command {
    std::function<void(const std::vector<std::string>&)> action;
};

int run_command(ClientData data, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    try {
        std::vector<std::string> words;
        // objv[0] is the command's own name, so the action receives only the words after it.
        for (int i = 1; i < objc; ++i) words.push_back(from_tcl(objv[i]));
        static_cast<Command*>(data)->action(words);
        Tcl_ResetResult(interp);
        return TCL_OK;
    } catch (const std::exception& error) {
        Tcl_SetObjResult(interp, to_tcl(error.what()));
        return TCL_ERROR;
    }
}

void delete_command(ClientData data) {
    delete static_cast<Command*>(data);
}

std::string result_text(Tcl_Interp* interp) {
    return from_tcl(Tcl_GetObjResult(interp));
}

}  // namespace

Tcl_Obj* to_tcl(std::string_view text) {
    Tcl_DString converted;
    // Converts from UTF-8 into Tcl's internal form; Tcl_NewStringObj copies the bytes, so the
    // buffer can be freed straight after.
    Tcl_ExternalToUtfDString(utf8(), text.data(), static_cast<int>(text.size()), &converted);
    Tcl_Obj* object = Tcl_NewStringObj(Tcl_DStringValue(&converted), Tcl_DStringLength(&converted));
    Tcl_DStringFree(&converted);
    return object;
}

std::string from_tcl(Tcl_Obj* object) {
    int length = 0;
    const char* bytes = Tcl_GetStringFromObj(object, &length);
    Tcl_DString converted;
    Tcl_UtfToExternalDString(utf8(), bytes, length, &converted);
    std::string text(Tcl_DStringValue(&converted), static_cast<std::size_t>(Tcl_DStringLength(&converted)));
    Tcl_DStringFree(&converted);
    return text;
}

std::string list(const std::vector<std::string>& words) {
    // The list holds a reference, so DecrRefCount frees it together with the appended words. Its
    // string form quotes each word, so a word containing a space comes back braced as one element.
    Tcl_Obj* object = Tcl_NewListObj(0, nullptr);
    Tcl_IncrRefCount(object);
    for (const auto& word : words) Tcl_ListObjAppendElement(nullptr, object, to_tcl(word));
    std::string text = from_tcl(object);
    Tcl_DecrRefCount(object);
    return text;
}

Tcl_Interp* create_interpreter() {
    prepare_library();
    Tcl_Interp* interp = Tcl_CreateInterp();
    // The application name gives the window its class ("Kestrova") and title default.
    Tcl_SetVar2Ex(interp, "argv0", nullptr, Tcl_NewStringObj("kestrova", -1), TCL_GLOBAL_ONLY);
    if (Tcl_Init(interp) != TCL_OK || Tk_Init(interp) != TCL_OK) {
        // The message lives in the interpreter's result, so it must be read before the interpreter
        // is deleted.
        const std::string why = result_text(interp);
        Tcl_DeleteInterp(interp);
        throw Error("Affichage graphique indisponible pour la console de secours (" + why + ").");
    }
    return interp;
}

bool has_main_window(Tcl_Interp* interp) {
    if (!interp || Tcl_InterpDeleted(interp)) return false;
    return Tk_MainWindow(interp) != nullptr;
}

void delete_interpreter(Tcl_Interp*& interp) {
    if (!interp) return;
    if (has_main_window(interp)) Tk_DestroyWindow(Tk_MainWindow(interp));
    Tcl_DeleteInterp(interp);
    // Clearing the caller's pointer makes a second call do nothing.
    interp = nullptr;
}

std::string call(Tcl_Interp* interp, const std::vector<std::string>& words) {
    std::vector<Tcl_Obj*> objects;
    objects.reserve(words.size());
    for (const auto& word : words) {
        objects.push_back(to_tcl(word));
        // Each word is held by a reference while the command runs and released afterwards, so none
        // is freed during evaluation.
        Tcl_IncrRefCount(objects.back());
    }
    const int status = Tcl_EvalObjv(interp, static_cast<int>(objects.size()), objects.data(), TCL_EVAL_GLOBAL);
    for (Tcl_Obj* object : objects) Tcl_DecrRefCount(object);
    const std::string result = result_text(interp);
    if (status != TCL_OK) throw Error("Erreur de la console de secours : " + result);
    return result;
}

std::string get_variable(Tcl_Interp* interp, const std::string& name) {
    Tcl_Obj* value = Tcl_GetVar2Ex(interp, name.c_str(), nullptr, TCL_GLOBAL_ONLY | TCL_LEAVE_ERR_MSG);
    if (!value) throw Error("Erreur de la console de secours : " + result_text(interp));
    return from_tcl(value);
}

void set_variable(Tcl_Interp* interp, const std::string& name, std::string_view value) {
    if (!Tcl_SetVar2Ex(interp, name.c_str(), nullptr, to_tcl(value), TCL_GLOBAL_ONLY | TCL_LEAVE_ERR_MSG)) {
        throw Error("Erreur de la console de secours : " + result_text(interp));
    }
}

void command(Tcl_Interp* interp, const std::string& name, std::function<void(const std::vector<std::string>&)> action) {
    Tcl_CreateObjCommand(interp, name.c_str(), run_command, new Command{std::move(action)}, delete_command);
}

}  // namespace kestrova::tk
