#pragma once
// Transfer files: the broadcast presets ("émissions") and the four studio
// messages ("messages plateau") exported to, and imported from, a file that
// names its own kind. Every failure is a kestrova::Error whose text is the
// message the operator sees (a TransferError for the checks made here); no
// operation changes the console's data, and a failed export leaves its target
// file as it was.
#include <cstddef>
#include <filesystem>
#include <vector>

#include "common/app_settings.h"
#include "common/error.h"
#include "common/models.h"

namespace kestrova {

inline constexpr const char* EMISSIONS_FORMAT = "kestrova-emissions";
inline constexpr const char* MESSAGES_FORMAT = "kestrova-messages-plateau";
inline constexpr std::size_t TRANSFER_FILE_LIMIT = 1'000'000;  // bytes

class TransferError : public Error {
public:
    using Error::Error;
};

// Validates with the preset store's rule, then writes the emissions file.
void export_emissions(const std::filesystem::path& path, const std::vector<Preset>& presets);
// The presets of an emissions file, in file order.
std::vector<Preset> import_emissions(const std::filesystem::path& path);
// Checks the four records strictly, then writes them normalised.
void export_messages(const std::filesystem::path& path, const MessagePresets& presets);
// The four records of a message presets file, checked strictly and normalised.
MessagePresets import_messages(const std::filesystem::path& path);

}  // namespace kestrova
