/*
 * Tests for `DisplayServer` seen from a raw client. They cover the exact status lines and header
 * order for the state and page responses, how a request target is matched, and the statuses given
 * for other methods, malformed requests and oversized heads. They also check the ASCII-only JSON
 * state body with its revision counter, the address the server reports, bind failures, and the
 * lifetime of the accept thread. Each fixture test gets a fresh server on a port the system
 * chooses, and the helpers in `raw_http_client.h` send bytes and parse the answers.
 */
#include <arpa/inet.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "common/error.h"
#include "network/server_fixture.h"

namespace kestrova {
namespace {

using ::testing::ElementsAre;
using testing::get;
using ::testing::HasSubstr;
using testing::ServerTest;

// `header_names` is compared as a vector, so both the header set and its order are checked.
const std::vector<std::string> STATE_HEADERS = {
    "Server",        "Date", "Content-Type", "Cache-Control", "Pragma", "Expires", "Access-Control-Allow-Origin",
    "Content-Length"};
const std::vector<std::string> PAGE_HEADERS = {"Server", "Date",    "Content-Type",  "Cache-Control",
                                               "Pragma", "Expires", "Content-Length"};

// An unreadable file yields an empty string, which the page test rejects before comparing.
std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

bool is_ascii(const std::string& text) {
    for (const char c : text) {
        if (static_cast<unsigned char>(c) > 0x7F) return false;
    }
    return true;
}

using DisplayServerTest = ServerTest;

TEST_F(DisplayServerTest, StateBeforeFirstUpdateIsRevisionZeroWithExactHeaders) {
    const auto response = get(server->port(), "/state");
    // The answer is HTTP/1.0 even though `get` sends an HTTP/1.1 request.
    EXPECT_EQ(response.status_line, "HTTP/1.0 200 OK");
    EXPECT_EQ(response.header_names(), STATE_HEADERS);
    EXPECT_EQ(response.header("Content-Type"), "application/json; charset=utf-8");
    EXPECT_EQ(response.header("Cache-Control"), "no-store");
    EXPECT_EQ(response.header("Pragma"), "no-cache");
    EXPECT_EQ(response.header("Expires"), "0");
    EXPECT_EQ(response.header("Access-Control-Allow-Origin"), "*");
    EXPECT_EQ(response.body, R"({"revision": 0})");
    EXPECT_EQ(response.header("Content-Length"), std::to_string(response.body.size()));
    // The Date must follow the fixed HTTP date form: weekday, two-digit day, month, four-digit
    // year and a GMT time.
    EXPECT_TRUE(std::regex_match(response.header("Date"),
                                 std::regex(R"((Mon|Tue|Wed|Thu|Fri|Sat|Sun), \d\d (Jan|Feb|Mar|Apr|May|Jun|Jul|)"
                                            R"(Aug|Sep|Oct|Nov|Dec) \d{4} \d\d:\d\d:\d\d GMT)")))
        << response.header("Date");
    EXPECT_FALSE(response.header("Server").empty());
}

TEST_F(DisplayServerTest, PageIsTheFileByteForByteWithoutCrossOriginHeader) {
    const auto response = get(server->port(), "/");
    EXPECT_EQ(response.status_line, "HTTP/1.0 200 OK");
    EXPECT_EQ(response.header_names(), PAGE_HEADERS);
    EXPECT_EQ(response.header("Content-Type"), "text/html; charset=utf-8");
    EXPECT_EQ(response.header("Cache-Control"), "no-store, no-cache, must-revalidate");
    EXPECT_EQ(response.header("Pragma"), "no-cache");
    EXPECT_EQ(response.header("Expires"), "0");
    EXPECT_FALSE(response.has_header("Access-Control-Allow-Origin"));

    const std::string file = read_file(std::filesystem::path(KESTROVA_SOURCE_DIR) / "src/common/web/display.html");
    ASSERT_FALSE(file.empty());
    EXPECT_EQ(display_page(), file);
    EXPECT_EQ(response.body, file);
    EXPECT_EQ(response.header("Content-Length"), std::to_string(file.size()));
}

TEST_F(DisplayServerTest, QueryIsIgnoredAndPathsMatchExactly) {
    publisher->update(Json{{"main", "05:00"}});
    const std::string state_body = get(server->port(), "/state").body;
    // After one update the body keeps the published key and adds "revision": 1 last.
    EXPECT_EQ(state_body, R"({"main": "05:00", "revision": 1})");

    // Everything from the first '?' on is dropped, so "/state?a=b?c" is still "/state".
    for (const std::string target : {"/state?_=1712345678901", "/state?", "/state?a=b?c"}) {
        const auto response = get(server->port(), target);
        EXPECT_EQ(response.status_line, "HTTP/1.0 200 OK") << target;
        EXPECT_EQ(response.body, state_body) << target;
    }
    EXPECT_EQ(get(server->port(), "/?_=3").body, display_page());

    // Matching is exact and case-sensitive, with no decoding, trailing-slash folding or alias, so
    // "/state%3F", "/State?_=1" and "/index.html" all give 404.
    for (const std::string target : {"/state/", "/index.html", "/STATE", "/State?_=1", "//state", "/state%3F", "/x"}) {
        const auto response = get(server->port(), target);
        EXPECT_EQ(response.status_line, "HTTP/1.0 404 Not Found") << target;
        EXPECT_THAT(response.body, HasSubstr("404")) << target;
        // Error answers also begin with the Server and Date headers.
        EXPECT_EQ(response.header_names().at(0), "Server") << target;
        EXPECT_EQ(response.header_names().at(1), "Date") << target;
        EXPECT_EQ(response.header("Content-Length"), std::to_string(response.body.size())) << target;
    }
}

TEST_F(DisplayServerTest, OnlyGetIsServedAndMalformedRequestsGet400) {
    struct Case {
        std::string request;
        std::string status_line;
    };
    // Methods are case-sensitive, so "get" is answered 501 like any other non-GET method. A
    // request line without a version, a header without a colon, or a target containing a space
    // gives 400. The request head is limited to somewhere between 15 KiB and 17 KiB of header.
    const std::vector<Case> cases = {
        {"HEAD / HTTP/1.0\r\n\r\n", "HTTP/1.0 501 Not Implemented"},
        {"POST /state HTTP/1.1\r\nContent-Length: 2\r\n\r\n{}", "HTTP/1.0 501 Not Implemented"},
        {"OPTIONS /state HTTP/1.1\r\n\r\n", "HTTP/1.0 501 Not Implemented"},
        {"get /state HTTP/1.1\r\n\r\n", "HTTP/1.0 501 Not Implemented"},
        {"GET / HTTP/1.0\r\n\r\n", "HTTP/1.0 200 OK"},
        {"HELLO\r\n\r\n", "HTTP/1.0 400 Bad Request"},
        {"GET /state\r\n\r\n", "HTTP/1.0 400 Bad Request"},
        {"GET /state HTTP/1.1\r\nNo colon here\r\n\r\n", "HTTP/1.0 400 Bad Request"},
        {"GET /st ate HTTP/1.1\r\n\r\n", "HTTP/1.0 400 Bad Request"},
        {"GET /state HTTP/1.1\r\nX-Big: " + std::string(17 * 1024, 'a') + "\r\n\r\n", "HTTP/1.0 400 Bad Request"},
        {"GET /state HTTP/1.1\r\nX-Big: " + std::string(15 * 1024, 'a') + "\r\n\r\n", "HTTP/1.0 200 OK"},
    };
    for (const auto& [request, status_line] : cases) {
        const auto response = testing::send_request(server->port(), request);
        EXPECT_EQ(response.status_line, status_line) << request.substr(0, 40);
        EXPECT_EQ(response.header("Content-Length"), std::to_string(response.body.size()));
    }
}

TEST_F(DisplayServerTest, StateBodyIsOneAsciiLineWithEscapesAndPresetsNumberFormat) {
    // The update mixes non-ASCII text, an emoji outside the Basic Multilingual Plane, booleans, an
    // integer and doubles, so that escaping and number format are checked together.
    publisher->update(Json{{"main", "-00:02"},
                           {"secondary", ""},
                           {"message",
                            {{"text", "ÉTÉ 😀 «OK»"},
                             {"background_enabled", true},
                             {"scroll_speed", 100},
                             {"ratio", 12.5},
                             {"whole_double", 300.0},
                             {"timer_blink", false}}}});
    const auto response = get(server->port(), "/state");
    // Keys keep insertion order, and the emoji becomes a UTF-16 surrogate pair. 300.0 stays
    // written as a double, "300.0", not "300", and the revision is appended last.
    EXPECT_EQ(response.body,
              R"({"main": "-00:02", "secondary": "", "message": {"text": "\u00c9T\u00c9 \ud83d\ude00 \u00abOK\u00bb", )"
              R"("background_enabled": true, "scroll_speed": 100, "ratio": 12.5, "whole_double": 300.0, )"
              R"("timer_blink": false}, "revision": 1})");
    EXPECT_TRUE(is_ascii(response.body));
    EXPECT_EQ(response.body.find('\n'), std::string::npos);
}

TEST_F(DisplayServerTest, PollsBetweenUpdatesShareARevision) {
    publisher->update(Json{{"main", "00:01"}});
    const auto first = Json::parse(get(server->port(), "/state").body);
    const auto second = Json::parse(get(server->port(), "/state").body);
    // Two polls with no update in between must give identical bodies, revision included.
    EXPECT_EQ(first, second);
    EXPECT_EQ(first["revision"], 1);
    publisher->update(Json{{"main", "00:02"}});
    EXPECT_EQ(Json::parse(get(server->port(), "/state").body)["revision"], 2);
}

TEST_F(DisplayServerTest, ReportsItsPortAndAddress) {
    // Port 0 asks the system for a free port; `port()` reports the one actually bound.
    EXPECT_NE(server->port(), 0);
    EXPECT_EQ(server->url(), "127.0.0.1:" + std::to_string(server->port()));

    // Bound to all interfaces, the reported URL uses `local_ip()`, which must be a dotted IPv4
    // address that `inet_pton` accepts.
    DisplayServer everywhere(publisher, "0.0.0.0", 0);
    EXPECT_EQ(everywhere.url(), local_ip() + ":" + std::to_string(everywhere.port()));
    in_addr parsed{};
    EXPECT_EQ(inet_pton(AF_INET, local_ip().c_str(), &parsed), 1) << local_ip();
}

TEST(DisplayServerBinding, PortAlreadyTakenFailsWithAMessageNamingThePort) {
    auto publisher = std::make_shared<StatePublisher>();
    DisplayServer first(publisher, "127.0.0.1", 0);
    // The port is known right after construction, with no `start()` call, so the socket is bound
    // in the constructor.
    const std::uint16_t port = first.port();
    try {
        DisplayServer second(publisher, "127.0.0.1", port);
        FAIL() << "a second server bound port " << port;
    } catch (const Error& error) {
        EXPECT_THAT(error.what(), HasSubstr(std::to_string(port)));
        // The test expects the French wording of the bind error, so changing that message breaks
        // it.
        EXPECT_THAT(error.what(), HasSubstr("déjà utilisé"));
    }
    EXPECT_THROW(DisplayServer(publisher, "not an address", 0), Error);
}

std::vector<std::string> thread_names() {
    std::vector<std::string> names;
    // Each entry under /proc/self/task is a thread of this process, and its `comm` file holds the
    // thread's name. This is Linux only, and names there are cut to 15 bytes, which "KestrovaHTTP"
    // fits.
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(entry.path() / "comm");
        std::string name;
        std::getline(comm, name);
        names.push_back(name);
    }
    return names;
}

TEST(DisplayServerThread, AcceptThreadIsNamedAndEndsWithStop) {
    auto publisher = std::make_shared<StatePublisher>();
    DisplayServer server(publisher, "127.0.0.1", 0);
    // The thread must not exist before `start`, so the constructor alone starts no thread.
    EXPECT_THAT(thread_names(), ::testing::Not(::testing::Contains("KestrovaHTTP")));
    server.start();
    // Answering a request proves the loop runs; the name is set before it.
    EXPECT_EQ(get(server.port(), "/state").status_line, "HTTP/1.0 200 OK");
    EXPECT_THAT(thread_names(), ::testing::Contains("KestrovaHTTP"));
    server.stop();
    // The thread must be gone as soon as `stop` returns, so `stop` has to wait for it to end.
    EXPECT_THAT(thread_names(), ::testing::Not(::testing::Contains("KestrovaHTTP")));
}

}  // namespace
}  // namespace kestrova
