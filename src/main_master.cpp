// Kestrova entry point: data locations, command line, core start-up, then the
// hand-over to a console.
#include <CLI/CLI.hpp>

#include <cstdlib>
#include <iostream>

#include "common/error.h"
#include "common/startup.h"

namespace {

using namespace kestrova;

struct Options {
    bool headless = false;
    bool tk = false;
    bool check_keyboard = false;
};

std::optional<std::string> environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
}

void report_start_failure(const std::string& why) {
    std::cerr << "Kestrova : démarrage impossible — " << why << std::endl;
}

}  // namespace

int main(int argc, char** argv) {
    try {
#ifdef _WIN32
        const auto home = environment("USERPROFILE");
#else
        const auto home = environment("HOME");
#endif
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
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        std::cout << app.help();
        return 0;
    } catch (const CLI::ParseError& error) {
        std::cerr << "usage: kestrova [-h] [--headless] [--tk] [--check-keyboard]\n"
                  << "kestrova: error: " << error.what() << std::endl;
        return 2;
    }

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

    if (options.headless) {
        std::cout << readiness_text(core) << std::flush;
        return 0;
    }

    std::cerr << "Kestrova : aucune console n'est disponible dans cette version (essayez --headless)." << std::endl;
    return 1;
}
