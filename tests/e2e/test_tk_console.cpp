// The real program with --tk: it serves the console's state on port 8765
// while the window is open, and closing the window ends it with status 0.
#include <gtest/gtest.h>

// After GoogleTest: Xlib defines macros (None, Bool) that clash with its names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

#include "common/models.h"
#include "tk/xvfb_display.h"

namespace kestrova::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Every helper below reaches the program on this loopback port, so the tests need it free of any
// other listener; the first test checks that before starting.
constexpr std::uint16_t PORT = 8765;

// One spawned program: its process id, which wait_for_exit must reap, the folder given to it as
// KESTROVA_DATA_DIR, and the file its standard error is sent to.
struct ProgramRun {
    pid_t pid = -1;
    fs::path data;
    fs::path errors;
};

// Starts the program with DISPLAY set or removed, in a fresh data folder.
ProgramRun start_program(const std::vector<std::string>& arguments, bool with_display) {
    // Combined with the process id, this gives each call its own folder; for example, with pid
    // 4321 the second call uses kestrova-e2e-4321-1.
    static int counter = 0;
    ProgramRun run;
    run.data =
        fs::temp_directory_path() / ("kestrova-e2e-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    // A folder left by an earlier run with the same pid and counter is wiped, so logs read later
    // come only from this run.
    fs::remove_all(run.data);
    fs::create_directories(run.data);
    run.errors = run.data / "stderr.txt";

    std::vector<std::string> environment;
    // The inherited DISPLAY and KESTROVA_DATA_DIR entries are dropped so that the child sees only
    // the values appended below and never two copies of either.
    for (char** entry = environ; *entry; ++entry) {
        const std::string text = *entry;
        if (text.rfind("DISPLAY=", 0) == 0 || text.rfind("KESTROVA_DATA_DIR=", 0) == 0) continue;
        environment.push_back(text);
    }
    environment.push_back("KESTROVA_DATA_DIR=" + run.data.string());
    // The child gets the same Xvfb display name that close_console_window opens later; without a
    // display it has no DISPLAY entry at all.
    if (with_display) environment.push_back("DISPLAY=" + XvfbDisplay::ensure());

    // argv[0] is the binary's own path, followed by the test's arguments.
    std::vector<std::string> words{KESTROVA_BINARY};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv, envp;
    // The char pointers point into words and environment, which stay alive until posix_spawn has
    // returned.
    for (auto& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    for (auto& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // In the child, descriptor 2 is reopened on the errors file and truncated, so
    // read_file(run.errors) shows only this run's standard error.
    posix_spawn_file_actions_addopen(&actions, 2, run.errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // posix_spawn returns an error number instead of setting errno; any nonzero value means no
    // child was started.
    const int failed = posix_spawn(&run.pid, KESTROVA_BINARY, &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) throw std::runtime_error("cannot start kestrova");
    return run;
}

// The exit status, or nothing when the program still runs after the delay
// (it is then killed so that no test leaves it behind).
std::optional<int> wait_for_exit(pid_t pid, std::chrono::milliseconds delay) {
    // Waiting is measured on the steady clock, so changes to the wall clock cannot stretch or cut
    // the delay.
    const auto until = std::chrono::steady_clock::now() + delay;
    int status = 0;
    while (std::chrono::steady_clock::now() < until) {
        // With WNOHANG, waitpid returns 0 while the child runs and returns its pid once it has
        // ended, which also reaps it.
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            // A child ended by a signal maps to 128 plus the signal, the way shells report it; for
            // example, SIGKILL (9) gives 137, which never equals the statuses 0 and 1 the tests
            // expect.
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        std::this_thread::sleep_for(20ms);
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    // By this point the child has been killed and reaped, so nullopt always means a timeout and
    // never a real status.
    return std::nullopt;
}

// A file that cannot be opened yields an empty string, so a later find on it gives npos.
std::string read_file(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

// GET /state on the local port; nothing when no server answers.
std::optional<Json> get_state() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(PORT);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // A refused connection means nothing is listening on the port yet, or anymore.
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return std::nullopt;
    }
    // HTTP/1.0 has the server close the connection after its reply, and that close is what ends
    // the recv loop below.
    const std::string request = "GET /state HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n";
    (void)!::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    std::string response;
    char buffer[4096];
    // Reads until the peer closes (0) or an error occurs (negative), collecting the whole
    // response.
    for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;)
        response.append(buffer, static_cast<std::size_t>(n));
    ::close(fd);
    // The headers end at the first blank line; the body starts 4 bytes later.
    const auto body = response.find("\r\n\r\n");
    if (body == std::string::npos) return std::nullopt;
    // Parsing is called with exceptions turned off, so a malformed body does not throw out of the
    // polling loop.
    return Json::parse(response.substr(body + 4), nullptr, false);
}

// Only probes for a listener; it is used before a start to see that the port is free and after an
// exit to see that the server has gone.
bool port_accepts_connections() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(PORT);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return connected;
}

// Asks the console's top-level window to close, as a window manager's close
// button does (WM_DELETE_WINDOW). False when no such window exists.
bool close_console_window() {
    // Opens the same Xvfb display that start_program gave the child.
    Display* display = XOpenDisplay(XvfbDisplay::ensure().c_str());
    if (!display) return false;
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    bool sent = false;
    // Only the root's direct children are searched, so the console's window must be one of them to
    // be found.
    XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count);
    for (unsigned i = 0; i < count && !sent; ++i) {
        XClassHint hint{};
        // Windows without a WM_CLASS property are skipped; for those, no strings were allocated.
        if (!XGetClassHint(display, children[i], &hint)) continue;
        const bool ours = hint.res_class && std::string(hint.res_class) == "Kestrova";
        // Both class strings are freed whether the window matches or not.
        XFree(hint.res_name);
        XFree(hint.res_class);
        if (!ours) continue;
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = children[i];
        // A WM_PROTOCOLS client message whose first long is WM_DELETE_WINDOW is the standard close
        // request; format 32 makes the data read as longs.
        event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
        event.xclient.data.l[1] = CurrentTime;
        // Sent straight to the window with an empty event mask, so it reaches the client that owns
        // the window; the loop stops after the first successful send.
        sent = XSendEvent(display, children[i], False, NoEventMask, &event) != 0;
    }
    if (children) XFree(children);
    // Flushing pushes the queued request to the server before the connection closes.
    XFlush(display);
    XCloseDisplay(display);
    return sent;
}

// The full path: the server answers with the default console state, the window closes, the program
// exits 0, the port is released and the log records the start.
TEST(TkConsoleProgram, ServesTheConsoleAndEndsWithStatusZeroWhenTheWindowCloses) {
    // A listener already on the port would answer get_state in place of the child and make the
    // test meaningless.
    ASSERT_FALSE(port_accepts_connections()) << "port 8765 is taken by another program";
    const ProgramRun run = start_program({"--tk"}, true);

    std::optional<Json> state;
    // Allows up to 15 s for start-up, polling every 50 ms until the main line reads "05:00", since
    // earlier answers may not yet carry it.
    const auto until = std::chrono::steady_clock::now() + 15s;
    while (std::chrono::steady_clock::now() < until) {
        state = get_state();
        if (state && state->value("main", "") == "05:00") break;
        std::this_thread::sleep_for(50ms);
    }
    // On failure, the child's standard error is printed to show why it never answered.
    ASSERT_TRUE(state) << read_file(run.errors);
    EXPECT_EQ(state->value("main", ""), "05:00");
    EXPECT_EQ(state->value("secondary", ""), "00:00");
    EXPECT_EQ((*state)["message"], Json::parse(R"({"text": "", "color": "#FFFFFF", "blink": "none"})"));
    // A positive revision shows that the state was produced at least once, not just initialised.
    EXPECT_GT(state->value("revision", 0), 0);

    ASSERT_TRUE(close_console_window());
    EXPECT_EQ(wait_for_exit(run.pid, 10s), 0) << read_file(run.errors);
    // Once the program has exited, no listener may remain on the port.
    EXPECT_FALSE(port_accepts_connections());
    const std::string log = read_file(run.data / "logs" / "kestrova.log");
    // The log is written under the data folder given through KESTROVA_DATA_DIR.
    EXPECT_NE(log.find("| INFO | Serveur client démarré : "), std::string::npos) << log;
    fs::remove_all(run.data);
}

// The test's own socket holds the port; the program must then fail before it creates a window.
TEST(TkConsoleProgram, APortAlreadyTakenEndsTheProgramBeforeAnyWindow) {
    // The socket both binds and listens, so the program cannot bind the port itself.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // Address reuse lets this listener bind past connections of earlier runs
    // still waiting to expire; two listeners still exclude each other.
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(PORT);
    // Binding to every interface also covers the loopback address.
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // The listener never accepts anything; it only has to occupy the port.
    ASSERT_EQ(::listen(fd, 4), 0);

    const ProgramRun run = start_program({"--tk"}, true);
    // The child must exit with status 1 within 10 s while the port is still held.
    EXPECT_EQ(wait_for_exit(run.pid, 10s), 1);
    ::close(fd);
    const std::string errors = read_file(run.errors);
    // rfind at position 0 checks that standard error begins with this text.
    EXPECT_EQ(errors.rfind("Kestrova : démarrage impossible — ", 0), 0u) << errors;
    // Since the program failed before showing any window, there is no Kestrova window to close.
    EXPECT_FALSE(close_console_window());
    fs::remove_all(run.data);
}

// Without DISPLAY, the log shows that the server started, yet the program ends with status 1 and
// the port is free again afterwards.
TEST(TkConsoleProgram, WithoutADisplayTheServerStopsAndTheProgramEndsWithStatusOne) {
    const ProgramRun run = start_program({"--tk"}, false);
    EXPECT_EQ(wait_for_exit(run.pid, 10s), 1);
    const std::string errors = read_file(run.errors);
    EXPECT_NE(errors.find("Affichage graphique indisponible"), std::string::npos) << errors;
    const std::string log = read_file(run.data / "logs" / "kestrova.log");
    EXPECT_NE(log.find("Serveur client démarré"), std::string::npos) << log;
    EXPECT_FALSE(port_accepts_connections());
    fs::remove_all(run.data);
}

// Without --tk and with a display set, the program still exits 1, and its log, empty or missing,
// never mentions the server.
TEST(TkConsoleProgram, WithoutTkNoConsoleIsAvailableAndNoServerStarts) {
    const ProgramRun run = start_program({}, true);
    EXPECT_EQ(wait_for_exit(run.pid, 10s), 1);
    EXPECT_NE(read_file(run.errors).find("aucune console n'est disponible"), std::string::npos);
    EXPECT_EQ(read_file(run.data / "logs" / "kestrova.log").find("Serveur client démarré"), std::string::npos);
    fs::remove_all(run.data);
}

}  // namespace
}  // namespace kestrova::testing
