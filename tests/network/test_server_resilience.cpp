// The server must never endanger the console: slow, silent and vanishing
// clients cost one worker for a bounded time, and stop is prompt.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "network/server_fixture.h"

namespace kestrova {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using testing::get;
using testing::RawConnection;
using testing::ServerTest;

// Returns the seconds since start as a fraction, measured on the steady clock so that changes to
// the system time cannot skew the timing bounds below.
double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Only a std::runtime_error from the RawConnection constructor counts as a refused connection; any
// other exception escapes into the test. A connection that does open is closed again when it
// leaves scope.
bool can_connect(std::uint16_t port) {
    try {
        RawConnection connection(port);
        return true;
    } catch (const std::runtime_error&) {
        return false;
    }
}

TEST(DisplayServerLifecycle, StopIsPromptAndClosesTheListeningSocket) {
    auto publisher = std::make_shared<StatePublisher>();
    // Port 0 lets the system pick a free port, and port() reports the one actually bound, so every
    // later check asks the server for it instead of using a constant.
    DisplayServer server(publisher, "127.0.0.1", 0);
    server.start();
    ASSERT_EQ(get(server.port(), "/state").status_line, "HTTP/1.0 200 OK");
    // Let the accept loop settle into its half-second wait before stopping it.
    std::this_thread::sleep_for(200ms);
    const auto start = Clock::now();
    server.stop();
    // The 0.6 s bound allows one half-second accept wait plus slack; a stop that waited through a
    // further cycle, or hung, would exceed it.
    EXPECT_LT(seconds_since(start), 0.6);
    // A refused connection shows the listening socket is really closed after stop, not merely left
    // unserved.
    EXPECT_FALSE(can_connect(server.port()));
    server.stop();  // a second stop is harmless

    // Never started: stopping and destroying still release the port.
    std::uint16_t idle_port = 0;
    {
        // This server binds its port in the constructor but is never started; the end of the scope
        // destroys it.
        DisplayServer idle(publisher, "127.0.0.1", 0);
        idle_port = idle.port();
    }
    EXPECT_FALSE(can_connect(idle_port));
    // Binding the very same port again can only succeed if destroying the never-started server
    // closed its socket.
    DisplayServer again(publisher, "127.0.0.1", idle_port);
}

using SlowClientTest = ServerTest;

TEST_F(SlowClientTest, SilentAndDrippingClientsLoseTheirConnectionAtTheDeadline) {
    // The request below is 133 bytes sent one per 100 ms, so it needs over 13 s to arrive; being
    // cut near 1 s proves the deadline covers the whole request and is not restarted by each
    // dripped byte.
    server->set_client_timeout(1000ms);
    RawConnection silent(server->port());
    RawConnection dripping(server->port());
    const auto start = Clock::now();

    std::atomic<bool> dripping_cut{false};
    // Any failed send means the server has closed the socket, and the thread returns at once so
    // that join() below does not wait for the rest of the request.
    std::thread dripper([&] {
        const std::string request = "GET /state HTTP/1.1\r\nX-Slow: " + std::string(100, 'a') + "\r\n\r\n";
        for (const char c : request) {
            if (!dripping.send_text(std::string(1, c))) {
                dripping_cut = true;
                return;
            }
            std::this_thread::sleep_for(100ms);
        }
    });

    // Meanwhile everyone else is served at once.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(get(server->port(), "/state").status_line, "HTTP/1.0 200 OK");

    // read_all waits at most 5 s, and an empty result means the server sent no bytes before
    // closing.
    EXPECT_EQ(silent.read_all(5s), "");  // closed without an answer
    EXPECT_TRUE(silent.closed());
    EXPECT_TRUE(dripping.wait_closed(5s));
    const double elapsed = seconds_since(start);
    dripper.join();
    // The 0.8 to 2.5 s window brackets the 1 s deadline: less would mean clients cut too early,
    // more a deadline that is not enforced.
    EXPECT_GT(elapsed, 0.8);
    EXPECT_LT(elapsed, 2.5);
}

TEST_F(SlowClientTest, DefaultDeadlineIsTenSeconds) {
    // The fixture server keeps its default timeout, and the 12 s wait leaves room beyond the 11.5
    // s upper bound.
    RawConnection silent(server->port());
    const auto start = Clock::now();
    EXPECT_TRUE(silent.wait_closed(12s));
    const double elapsed = seconds_since(start);
    EXPECT_GT(elapsed, 9.0);
    EXPECT_LT(elapsed, 11.5);
}

using VanishingClientTest = ServerTest;

TEST_F(VanishingClientTest, ClientsThatResetMidExchangeCostNothing) {
    // Connections are dropped at three stages (before sending, mid-headers, after a full request),
    // then 50 more send a request and leave. The last /state must still carry revision 1 from this
    // single update.
    publisher->update(Json{{"main", "00:10"}});
    for (int i = 0; i < 150; ++i) {
        RawConnection connection(server->port());
        switch (i % 3) {
            case 0: break;  // gone before sending anything
            case 1: connection.send_text("GET / HTTP/1.1\r\n"); break;
            default: connection.send_text("GET / HTTP/1.1\r\n\r\n"); break;
        }
        connection.reset();
    }
    // Clients that asked and left without reading.
    for (int i = 0; i < 50; ++i) {
        // Leaving the loop body closes the socket with the answer unread.
        RawConnection connection(server->port());
        connection.send_text(i % 2 ? "GET / HTTP/1.0\r\n\r\n" : "GET /state HTTP/1.0\r\n\r\n");
    }
    const auto response = get(server->port(), "/state");
    EXPECT_EQ(response.status_line, "HTTP/1.0 200 OK");
    EXPECT_EQ(response.body, R"({"main": "00:10", "revision": 1})");
}

TEST_F(VanishingClientTest, ManyConcurrentClientsAllGetCompleteAnswersWhileTheConsolePublishes) {
    // 32 clients making 10 requests each race a publisher updating about every millisecond. Every
    // answer needs a 200 status and a Content-Length equal to the body size.
    std::atomic<bool> done{false};
    std::thread console([&] {
        long long k = 0;
        while (!done) {
            publisher->update(Json{{"main", std::to_string(++k)}});
            std::this_thread::sleep_for(1ms);
        }
    });
    std::atomic<int> failures{0};
    std::vector<std::thread> clients;
    for (int c = 0; c < 32; ++c) {
        clients.emplace_back([&, c] {
            for (int i = 0; i < 10; ++i) {
                try {
                    // An odd (c + i) fetches /state and has its body checked too; an even one
                    // fetches / and gets only the status and length checks.
                    const auto response = get(server->port(), (c + i) % 2 ? "/state" : "/");
                    if (response.status_line != "HTTP/1.0 200 OK" ||
                        response.header("Content-Length") != std::to_string(response.body.size())) {
                        ++failures;
                    } else if ((c + i) % 2) {
                        const Json document = Json::parse(response.body);
                        const auto revision = document["revision"].get<long long>();
                        // Revision 0 is the initial document without main, so it is exempt;
                        // otherwise update k wrote main as k and got revision k, so the two must
                        // match.
                        if (revision > 0 && document["main"] != std::to_string(revision)) ++failures;
                    }
                } catch (const std::exception&) {
                    ++failures;
                }
            }
        });
    }
    for (auto& client : clients) client.join();
    // done is set only after every client has finished, so the publisher keeps writing for the
    // whole run.
    done = true;
    console.join();
    EXPECT_EQ(failures.load(), 0);
}

TEST(DisplayServerLifetime, WorkerStillAnsweringOutlivesTheServer) {
    auto publisher = std::make_shared<StatePublisher>();
    publisher->update(Json{{"main", "12:34"}});
    auto server = std::make_unique<DisplayServer>(publisher, "127.0.0.1", 0);
    server->start();
    RawConnection client(server->port());
    ASSERT_TRUE(client.send_text("GET /state HT"));
    std::this_thread::sleep_for(500ms);  // accepted and handed to a worker by now
    // The server and the test's publisher pointer are both released while the request is still
    // incomplete; the worker must still be able to answer afterwards.
    server.reset();
    publisher.reset();

    // The request line was split mid-token, so the server cannot have parsed it before the server
    // was destroyed.
    ASSERT_TRUE(client.send_text("TP/1.0\r\n\r\n"));
    const auto response = testing::parse_response(client.read_all());
    EXPECT_EQ(response.status_line, "HTTP/1.0 200 OK");
    EXPECT_EQ(response.body, R"({"main": "12:34", "revision": 1})");
}

}  // namespace
}  // namespace kestrova
