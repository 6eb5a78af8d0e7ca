#pragma once
// The bridge between the console and the browsers: StatePublisher holds the
// latest display document; DisplayServer answers GET /state and GET / over
// HTTP/1.0, one worker thread per connection.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "common/models.h"

namespace kestrova {

class StatePublisher {
public:
    // Stores the document (kept immutable from then on) and adds 1 to the revision.
    void update(Json document);
    // A copy of the latest document with "revision" set last.
    Json snapshot() const;
    // The stored document and its revision, read together; the lock is held
    // only for the pointer copy.
    std::pair<std::shared_ptr<const Json>, long long> current() const;
    // The longest time an `update` has waited for the lock: readers must never
    // hold up the console.
    std::chrono::nanoseconds longest_update_wait() const;
    // The /state body of the latest document: one ASCII line, made once per
    // revision and shared by every poll that asks for it.
    std::shared_ptr<const std::string> snapshot_text() const;

private:
    mutable std::mutex mutex_;
    std::shared_ptr<const Json> state_ = std::make_shared<const Json>(Json::object());
    long long revision_ = 0;
    std::chrono::nanoseconds longest_update_wait_{0};
    // A lock of its own, so building the body never holds up `update`.
    mutable std::mutex text_mutex_;
    mutable std::shared_ptr<const std::string> text_;
    mutable long long text_revision_ = -1;
};

class DisplayServer {
public:
    // Binds and listens at once; throws kestrova::Error when the address
    // cannot be bound (for example a port already taken).
    DisplayServer(std::shared_ptr<StatePublisher> publisher, std::string host = "0.0.0.0", std::uint16_t port = 8765);
    ~DisplayServer();
    DisplayServer(const DisplayServer&) = delete;
    DisplayServer& operator=(const DisplayServer&) = delete;

    std::uint16_t port() const;
    // "address:port" without a scheme; the address is local_ip() for "0.0.0.0".
    std::string url() const;
    void start();
    // Ends the accept loop, closes the socket, waits at most 2 s for the thread.
    void stop();

    // How long a client may take to send its request head, and again to take
    // the answer, before it loses its connection. Applies to later connections.
    static constexpr std::chrono::milliseconds DEFAULT_CLIENT_TIMEOUT{10000};
    void set_client_timeout(std::chrono::milliseconds timeout);

    std::shared_ptr<StatePublisher> publisher;
    std::string host;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The IPv4 address of the interface carrying the default route, "127.0.0.1" on any failure.
std::string local_ip();

// The browser page, embedded at build time.
const std::string& display_page();

}  // namespace kestrova
