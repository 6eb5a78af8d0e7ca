/*
 * Works out where the program's read-only resources and writable data live, and keeps one
 * process-wide DataLocations. It also hashes files and seeds a new data folder from packaged or
 * older copies. make_locations derives every file path from two roots. current_locations holds the
 * shared value that locations() reads and set_locations replaces. Until set_locations is called,
 * the executable's own folder is both roots.
 */
#include "common/constants.h"

#include <openssl/evp.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <memory>

#include "common/error.h"

#ifdef _WIN32
#include <windows.h>
#elif defined(__APPLE__)
#include <mach-o/dyld.h>
#endif

namespace kestrova {
namespace fs = std::filesystem;

namespace {

// Function-local static, built on first use. set_locations assigns into this same object, so
// references already returned by locations() see the new paths.
DataLocations& current_locations() {
    static DataLocations value = make_locations(executable_directory(), executable_directory());
    return value;
}

fs::path application_support(const fs::path& home) { return home / "Library" / "Application Support"; }

}  // namespace

Platform build_platform() {
#if defined(_WIN32)
    return Platform::windows;
#elif defined(__APPLE__)
    return Platform::macos;
#else
    return Platform::linux;
#endif
}

// Only a non-empty variable counts, so an empty value falls through to the platform default as if
// unset. Windows never looks at the variable.
fs::path data_directory(Platform platform, const std::optional<std::string>& data_dir_variable, const fs::path& home,
                        const fs::path& resource_root) {
    switch (platform) {
        case Platform::macos:
            if (data_dir_variable && !data_dir_variable->empty()) return fs::path(*data_dir_variable);
            return application_support(home) / "Kestrova";
        case Platform::linux:
            // Tests and Linux studio machines choose their folder; no migration here.
            if (data_dir_variable && !data_dir_variable->empty()) return fs::path(*data_dir_variable);
            return resource_root;
        case Platform::windows:
            break;
    }
    return resource_root;
}

// All three file paths hang off data_dir, so presets, settings and logs move together. For
// example, data_dir "/d" gives /d/presets/presets.json, /d/settings.json and /d/logs.
DataLocations make_locations(const fs::path& resource_root, const fs::path& data_dir) {
    DataLocations out;
    out.RESOURCE_ROOT = resource_root;
    out.PROJECT_ROOT = data_dir;
    out.PRESETS_FILE = data_dir / "presets" / "presets.json";
    out.SETTINGS_FILE = data_dir / "settings.json";
    out.LOG_DIRECTORY = data_dir / "logs";
    return out;
}

const DataLocations& locations() { return current_locations(); }

void set_locations(const DataLocations& value) { current_locations() = value; }

fs::path executable_directory() {
#if defined(_WIN32)
    // 32768 wide characters covers the longest extended-length Windows path. The buffer is then
    // cut to the returned length before its parent is taken.
    std::wstring buffer(32768, L'\0');
    const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    buffer.resize(length);
    return fs::path(buffer).parent_path();
#elif defined(__APPLE__)
    uint32_t size = 0;
    // The first call, with a null buffer, only reports the size needed including the terminator.
    // This second call fills the buffer.
    _NSGetExecutablePath(nullptr, &size);
    std::string buffer(size, '\0');
    _NSGetExecutablePath(buffer.data(), &size);
    // c_str() stops at the terminator. weakly_canonical resolves symlinks and dot segments, so the
    // parent is the real folder.
    return fs::weakly_canonical(fs::path(buffer.c_str())).parent_path();
#else
    std::error_code error;
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    // If /proc/self/exe cannot be read, the working directory is used instead.
    return error ? fs::current_path() : self.parent_path();
#endif
}

// Reads the file in 64 KiB blocks, so large files are never held whole. EVP_DigestFinal_ex gives
// 32 bytes for SHA-256, which become 64 hex characters.
std::string sha256_file_hex(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw Error(path.string() + " : lecture impossible");
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) {
        throw Error("SHA-256 indisponible");
    }
    std::array<char, 65536> buffer{};
    while (in) {
        in.read(buffer.data(), buffer.size());
        if (in.gcount() > 0) EVP_DigestUpdate(context.get(), buffer.data(), static_cast<std::size_t>(in.gcount()));
    }
    // Reaching end of file also ends the loop, by setting failbit. Only badbit marks a real read
    // error.
    if (in.bad()) throw Error(path.string() + " : lecture impossible");
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    EVP_DigestFinal_ex(context.get(), digest.data(), &length);
    std::string hex;
    char pair[3];
    for (unsigned int i = 0; i < length; ++i) {
        std::snprintf(pair, sizeof pair, "%02x", digest[i]);
        hex += pair;
    }
    return hex;
}

void seed_data_folder(const DataLocations& where, const fs::path& home) {
    const fs::path previous_root = application_support(home) / "Pellwyn";
    const fs::path legacy_root = application_support(home) / "Orbique-v2";
    const fs::path logo = fs::path("resources") / "kestrova_logo.png";
    const std::array<fs::path, 3> relatives{fs::path("presets") / "presets.json", fs::path("settings.json"), logo};

    // create_directories and copy_file share one error_code, so a failure in either throws with
    // both paths and the system message.
    const auto copy = [](const fs::path& from, const fs::path& to, bool replace) {
        std::error_code error;
        fs::create_directories(to.parent_path(), error);
        if (!error) {
            fs::copy_file(from, to, replace ? fs::copy_options::overwrite_existing : fs::copy_options::none, error);
        }
        if (error) throw Error("Copie impossible de " + from.string() + " vers " + to.string() + " : " + error.message());
    };

    for (const auto& relative : relatives) {
        const fs::path destination = where.PROJECT_ROOT / relative;
        const fs::path packaged = where.RESOURCE_ROOT / relative;
        const bool is_logo = relative == logo;
        fs::path source = packaged;
        // Presets and settings prefer the previous folder, then the legacy folder, then the
        // packaged copy. The logo always comes from the packaged resources.
        if (!is_logo) {
            fs::path legacy = legacy_root / relative;
            if (fs::exists(previous_root / relative)) {
                source = previous_root / relative;
            } else if (fs::exists(legacy)) {
                source = legacy;
            }
        }
        // A missing source is skipped without error. An existing destination is kept, except a
        // logo whose digest equals PREVIOUS_DEFAULT_LOGO_SHA256; that logo is overwritten by the
        // packaged one. Hashing that logo can throw if it cannot be read.
        if (!fs::exists(destination)) {
            if (fs::exists(source)) copy(source, destination, false);
        } else if (is_logo && fs::exists(packaged) && sha256_file_hex(destination) == PREVIOUS_DEFAULT_LOGO_SHA256) {
            copy(packaged, destination, true);
        }
    }
}

}  // namespace kestrova
