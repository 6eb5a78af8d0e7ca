/*
 * Runs the start-up steps that need no console. Data locations come first because the default
 * PresetManager takes its path from locations(); then come logging, presets and the timer engine.
 */
#include "common/startup.h"

#include "common/preset_manager.h"

namespace kestrova {

DataLocations prepare_data_locations(Platform platform, const std::optional<std::string>& data_dir_variable,
                                     const std::filesystem::path& home,
                                     const std::filesystem::path& resource_root) {
    const DataLocations where =
        make_locations(resource_root, data_directory(platform, data_dir_variable, home, resource_root));
    set_locations(where);
    if (platform == Platform::macos) seed_data_folder(where, home);
    return where;
}

CoreStart start_core(Clock clock) {
    CoreStart core;
    core.logger = &configure_logging();
    // load may rewrite the presets file when it drops out-of-range entries; any kestrova::Error it
    // throws goes up to the caller.
    core.presets = PresetManager().load();
    core.engine = std::make_unique<TimerEngine>(std::make_shared<EventBus>(), std::move(clock));
    if (!core.presets.empty()) {
        const Preset& first = core.presets.front();
        core.engine->configure_countdown(first.countdown_seconds);
        core.logger->info(log_format("Preset chargé : %s", first.name));
    } else {
        // format_time shows 300 s as 05:00, which matches the logged text.
        core.engine->configure_countdown(300.0);
        core.logger->info("Aucun préréglage enregistré : démarrage avec 05:00");
    }
    return core;
}

std::string readiness_text(const CoreStart& core) {
    const std::string name = core.presets.empty() ? "Aucun préréglage" : core.presets.front().name;
    return name + " — décompte prêt : " + format_time(core.engine->countdown.seconds()) + "\n" +
           "Kestrova est opérationnel.\n";
}

}  // namespace kestrova
