/*
 * Gives each fuzz process its own scratch folder and writes each input into it as a named file,
 * rewritten on every run. Ends the process with a report on stderr when a checked property does
 * not hold.
 */
#include "fuzz_support.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace kestrova::fuzz {

const std::filesystem::path& scratch_folder() {
    // Built once, on first use. The process id in the folder name keeps parallel fuzz processes
    // from sharing files.
    static const std::filesystem::path folder = [] {
        const auto path = std::filesystem::temp_directory_path() / ("kestrova_fuzz_" + std::to_string(::getpid()));
        std::filesystem::create_directories(path);
        return path;
    }();
    return folder;
}

std::filesystem::path write_input(const std::uint8_t* data, std::size_t size, const char* name) {
    const auto path = scratch_folder() / name;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    // Closing before the check makes a failure while flushing the written bytes show up in the
    // stream state.
    out.close();
    if (!out) property_failed("the input file could not be written");
    return path;
}

void property_failed(const char* what) {
    std::fprintf(stderr, "fuzz property failed: %s\n", what);
    std::fflush(stderr);
    // Aborting ends the run abnormally, so the fuzzer keeps the input that broke the property.
    std::abort();
}

std::string file_text(const Json& document) {
    return to_file_text(document);
}

}  // namespace kestrova::fuzz
