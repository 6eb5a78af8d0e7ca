// Kestrova entry point: data locations, command line, core start-up, then the
// hand-over to a console.
#include <CLI/CLI.hpp>

#include <cstdlib>
#include <functional>
#include <iostream>
#include <memory>

#include "common/error.h"
#include "common/network_server.h"
#include "common/preset_manager.h"
#include "common/startup.h"
#ifdef KESTROVA_HAVE_TK
#include "master/tk_window.h"
#endif

namespace {

using namespace kestrova;

// Filled by the three command-line flags. --headless is checked before --tk, so giving both prints
// the readiness text and opens no console.
struct Options {
    bool headless = false;
    bool tk = false;
    bool check_keyboard = false;
};

// Yields nothing when the variable is unset; a set variable yields its text as given.
std::optional<std::string> environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
}

// Listening on every IPv4 interface lets browsers on other machines reach the display server.
constexpr const char* SERVER_HOST = "0.0.0.0";
constexpr std::uint16_t SERVER_PORT = 8765;

// Every start-up failure is written to standard error through this one line, and the caller then
// exits with status 1.
void report_start_failure(const std::string& why) {
    std::cerr << "Kestrova : démarrage impossible — " << why << std::endl;
}

// A console receives the hand-over arguments (engine, a fresh preset store,
// logger, publisher, server address text) and returns the exit status once
// its window has closed.
using Console =
    std::function<int(TimerEngine&, PresetManager, Logger&, std::shared_ptr<StatePublisher>, const std::string&)>;

// The one place where a console is chosen; empty when this build offers none
// for the options given.
Console choose_console(const Options& options) {
    // Only --tk selects a console. Any other options reach the message below and an empty
    // function, which makes main exit with status 1.
    if (options.tk) {
#ifdef KESTROVA_HAVE_TK
        return [](TimerEngine& engine, PresetManager presets, Logger& logger, std::shared_ptr<StatePublisher> publisher,
                  const std::string& server_url) {
            launch(engine, std::move(presets), logger, std::move(publisher), server_url);
            // launch returns only once the window has closed, so a normal close gives status 0; an
            // exception thrown by it is caught in run_console.
            return 0;
        };
#else
        std::cerr << "Kestrova : la console de secours Tk n'est pas disponible dans cette version." << std::endl;
        return {};
#endif
    }
    std::cerr << "Kestrova : aucune console n'est disponible dans cette version (essayez --headless)." << std::endl;
    return {};
}

// Serves the browsers for the console's whole life: the server starts before
// the console's window exists and stops however the console ends.
int run_console(const Console& console, CoreStart& core) {
    auto publisher = std::make_shared<StatePublisher>();
    std::unique_ptr<DisplayServer> server;
    try {
        server = std::make_unique<DisplayServer>(publisher, SERVER_HOST, SERVER_PORT);
        // If the server cannot start, no window is opened and the status is 1.
        server->start();
    } catch (const std::exception& error) {
        report_start_failure(error.what());
        return 1;
    }
    const std::string server_url = server->url();
    core.logger->info(log_format("Serveur client démarré : %s", server_url));

    // Stays 1 when the console throws, so a console failure still ends the program with a nonzero
    // status.
    int status = 1;
    try {
        status = console(*core.engine, PresetManager(), *core.logger, publisher, server_url);
    } catch (const std::exception& error) {
        std::cerr << "Kestrova : erreur de la console — " << error.what() << std::endl;
    } catch (...) {
        std::cerr << "Kestrova : erreur inconnue de la console." << std::endl;
    }
    server->stop();
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    try {
#ifdef _WIN32
        const auto home = environment("USERPROFILE");
#else
        const auto home = environment("HOME");
#endif
        // Data locations are prepared before the command line is read, so a failure here exits
        // with status 1 even when only help was asked for. An unset home variable passes an empty
        // path.
        prepare_data_locations(build_platform(), environment("KESTROVA_DATA_DIR"),
                               home ? std::filesystem::path(*home) : std::filesystem::path(),
                               executable_directory());
    } catch (const std::exception& error) {
        report_start_failure(error.what());
        return 1;
    }

    CLI::App app{"Kestrova — pupitre maître", "kestrova"};
    Options options;
    app.add_flag("--headless", options.headless, "Vérifie le socle sans ouvrir l'interface graphique.");
    app.add_flag("--tk", options.tk, "Utilise l'ancienne interface Tk de secours.");
    app.add_flag("--check-keyboard", options.check_keyboard, "Teste le clavier flottant intégré.");
    try {
        // Help prints the usage and exits 0; any other parse error prints a short usage line and
        // exits 2.
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        std::cout << app.help();
        return 0;
    } catch (const CLI::ParseError& error) {
        std::cerr << "usage: kestrova [-h] [--headless] [--tk] [--check-keyboard]\n"
                  << "kestrova: error: " << error.what() << std::endl;
        return 2;
    }

    // The keyboard check is refused before the core starts, always with status 1.
    if (options.check_keyboard) {
        std::cerr << "Kestrova : le contrôle du clavier flottant n'est pas disponible dans cette version." << std::endl;
        return 1;
    }

    CoreStart core;
    try {
        core = start_core();
    } catch (const std::exception& error) {
        report_start_failure(error.what());
        return 1;
    }

    // Headless mode stops right after the core starts: it prints the readiness text and exits 0
    // without starting the server.
    if (options.headless) {
        std::cout << readiness_text(core) << std::flush;
        return 0;
    }

    const Console console = choose_console(options);
    if (!console) return 1;
    return run_console(console, core);
}
