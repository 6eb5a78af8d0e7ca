#pragma once
// The start-up steps that need no console: data locations, log, presets,
// engine and the readiness lines of the headless check.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/constants.h"
#include "common/logger.h"
#include "common/models.h"
#include "common/timer_engine.h"

namespace kestrova {

// Fixes the process-wide data locations and, on macOS, seeds the data folder.
// Throws kestrova::Error when seeding fails.
DataLocations prepare_data_locations(Platform platform, const std::optional<std::string>& data_dir_variable,
                                     const std::filesystem::path& home,
                                     const std::filesystem::path& resource_root);

struct CoreStart {
    Logger* logger = nullptr;
    std::vector<Preset> presets;
    std::unique_ptr<TimerEngine> engine;
};

// Configures logging, loads the presets and configures the countdown from the
// first preset (or 300 s), logging which. Throws kestrova::Error.
CoreStart start_core(Clock clock = monotonic_clock());

// The two lines printed by the headless check, each ending in a line feed.
std::string readiness_text(const CoreStart& core);

}  // namespace kestrova
