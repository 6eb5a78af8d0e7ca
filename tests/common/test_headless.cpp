// The readiness check, run as the operator would: the real executable with
// its own data folder.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>

#include "common/config.h"
#include "common/temp_dir.h"

namespace kestrova {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

// Exit code of the child, or -1 if it did not exit normally, with its captured standard output and
// standard error.
struct Outcome {
    int status;
    std::string out;
    std::string err;
};

// Runs the built executable through the shell with KESTROVA_DATA_DIR set to data. Output goes to
// files in a fresh TempDir, and stdin comes from /dev/null so the program cannot wait for input.
// Paths are single-quoted, so they must not contain a quote.
Outcome run(const fs::path& data, const std::string& arguments) {
    TempDir capture;
    const std::string command = "KESTROVA_DATA_DIR='" + data.string() + "' '" KESTROVA_BINARY "' " + arguments +
                                " >'" + (capture / "out").string() + "' 2>'" + (capture / "err").string() +
                                "' </dev/null";
    const int raw = std::system(command.c_str());
    // std::system returns a wait status, so the exit code is extracted with WIFEXITED and
    // WEXITSTATUS.
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, read_file(capture / "out"), read_file(capture / "err")};
}

// Wraps the presets in the version 1 layout written by to_file_text.
std::string presets_file(const std::vector<Json>& presets) {
    Json list = Json::array();
    for (const auto& preset : presets) list.push_back(preset);
    return to_file_text(Json{{"version", 1}, {"presets", list}});
}

// With no presets the countdown defaults to 05:00 and a line is logged. Neither presets nor
// settings files are created.
TEST(Headless, EmptyDataFolderStartsWithFiveMinutes) {
    TempDir data;
    const Outcome result = run(data.path(), "--headless");
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "Aucun préréglage — décompte prêt : 05:00\nKestrova est opérationnel.\n");
    EXPECT_EQ(result.err, "");
    EXPECT_NE(read_file(data / "logs/kestrova.log").find(" | INFO | Aucun préréglage enregistré : démarrage avec 05:00\n"),
              std::string::npos);
    EXPECT_FALSE(fs::exists(data / "presets"));
    EXPECT_FALSE(fs::exists(data / "settings.json"));
}

TEST(Headless, FirstPresetSetsTheCountdown) {
    // The first preset sets the countdown. 5400 seconds shows as 1:30:00 with an hours field, 90.5
    // shows as 01:30, and the name is printed as is, newline included.
    const std::vector<std::pair<Json, std::string>> cases = {
        {Json{{"id", 4}, {"name", "Journal"}, {"countdown_seconds", 5400.0}}, "Journal — décompte prêt : 1:30:00\n"},
        {Json{{"id", 1}, {"name", "Flash"}, {"countdown_seconds", 90.5}}, "Flash — décompte prêt : 01:30\n"},
        {Json{{"id", 2}, {"name", "Grand\nJournal"}, {"countdown_seconds", 60}}, "Grand\nJournal — décompte prêt : 01:00\n"},
    };
    for (const auto& [preset, first_line] : cases) {
        TempDir data;
        // A second preset without countdown_seconds follows, checking that only the first one
        // counts.
        write_file(data / "presets/presets.json", presets_file({preset, Json{{"id", 8}, {"name", "Autre"}}}));
        // --tk alongside --headless must not change the output.
        const Outcome result = run(data.path(), "--headless --tk");
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.out, first_line + "Kestrova est opérationnel.\n");
        EXPECT_NE(read_file(data / "logs/kestrova.log").find("Preset chargé : " + preset["name"].get<std::string>()),
                  std::string::npos);
    }
}

// Ids 1 and 3 stay, while 9 lies outside 1 to 8 and is dropped when the file is rewritten.
TEST(Headless, OutOfRangeIdsAreRemovedFromTheFile) {
    TempDir data;
    write_file(data / "presets/presets.json",
               presets_file({Json{{"id", 1}, {"name", "Un"}}, Json{{"id", 3}, {"name", "Trois"}},
                             Json{{"id", 9}, {"name", "Neuf"}}}));
    ASSERT_EQ(run(data.path(), "--headless").status, 0);
    const Json stored = read_json(data / "presets/presets.json", Json());
    ASSERT_EQ(stored["presets"].size(), 2u);
    EXPECT_EQ(stored["presets"][0]["id"], 1);
    EXPECT_EQ(stored["presets"][1]["id"], 3);
}

TEST(Headless, InvalidPresetsEndTheStartAndTouchNothing) {
    // Duplicate ids, truncated JSON and an unknown main_display value must each stop the start.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {presets_file({Json{{"id", 2}, {"name", "A"}}, Json{{"id", 2}, {"name", "B"}}}),
         "Les pré-réglages doivent avoir des identifiants uniques de 1 à 8."},
        {"{\"presets\": [", "JSON invalide"},
        {presets_file({Json{{"id", 1}, {"name", "A"}, {"main_display", "clock"}}}), "clock"},
    };
    for (const auto& [text, expected] : cases) {
        TempDir data;
        write_file(data / "presets/presets.json", text);
        const Outcome result = run(data.path(), "--headless");
        // Each case needs exit code 1, one error line naming presets.json, an untouched file, and
        // no leftover temporary copy.
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.out, "");
        EXPECT_NE(result.err.find(expected), std::string::npos) << result.err;
        EXPECT_NE(result.err.find("presets.json"), std::string::npos) << result.err;
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
        EXPECT_EQ(read_file(data / "presets/presets.json"), text);
        EXPECT_FALSE(fs::exists(data / "presets/presets.json.tmp"));
    }
}

// A regular file where the logs folder should be makes logging setup fail, and the error must name
// logs.
TEST(Headless, UnwritableLogFolderEndsTheStart) {
    TempDir data;
    write_file(data / "logs", "a file where the log folder should be");
    const Outcome result = run(data.path(), "--headless");
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("logs"), std::string::npos) << result.err;
}

// An unknown option exits with code 2 and a usage message naming it, before any logs folder is
// created.
TEST(CommandLine, HelpAndUsageErrors) {
    TempDir data;
    const Outcome help = run(data.path(), "--help");
    EXPECT_EQ(help.status, 0);
    for (const char* text : {"Kestrova — pupitre maître", "Vérifie le socle sans ouvrir l'interface graphique.",
                             "Utilise l'ancienne interface Tk de secours.", "Teste le clavier flottant intégré."}) {
        EXPECT_NE(help.out.find(text), std::string::npos) << text;
    }
    const Outcome bad = run(data.path(), "--headless --bogus");
    EXPECT_EQ(bad.status, 2);
    EXPECT_EQ(bad.out, "");
    EXPECT_NE(bad.err.find("usage: kestrova"), std::string::npos) << bad.err;
    EXPECT_NE(bad.err.find("--bogus"), std::string::npos) << bad.err;
    EXPECT_FALSE(fs::exists(data / "logs"));
}

}  // namespace
}  // namespace kestrova
