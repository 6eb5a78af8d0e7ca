/*
 * Serves the published display state to network clients over TCP. StatePublisher holds the latest
 * JSON document behind a shared_ptr together with a revision counter, and caches its serialised
 * text. DisplayServer binds the listening socket in its constructor. start runs ServerCore::serve
 * on its own thread, where the io_context accepts connections. Each accepted socket is packed with
 * shared pointers to the publisher and page into an Exchange and handed to a detached worker that
 * calls http::serve_connection. stop sets a flag, wakes the context and waits a bounded time.
 * Every object a thread uses is reached through shared ownership.
 */
#include "common/network_server.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ip/udp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <future>
#include <utility>

#include "common/config.h"
#include "common/error.h"
#include "common/http_connection.h"

#if defined(__linux__) || defined(__APPLE__)
#include <pthread.h>
#endif

namespace kestrova {

namespace asio = boost::asio;
using boost::system::error_code;
using tcp = asio::ip::tcp;

// ---------------------------------------------------------------- publisher

void StatePublisher::update(Json document) {
    // The document is allocated before the lock is taken, so readers wait only for the swap
    // itself.
    auto next = std::make_shared<const Json>(std::move(document));
    const auto asked = std::chrono::steady_clock::now();
    {
        std::lock_guard lock(mutex_);
        // The worst time spent acquiring the mutex is kept, measured from just before the lock to
        // just after it.
        const auto waited = std::chrono::steady_clock::now() - asked;
        if (waited > longest_update_wait_) longest_update_wait_ = waited;
        state_.swap(next);
        // The swap and the increment happen under one lock, so current always pairs a document
        // with its own revision.
        ++revision_;
    }
    // `next` now holds the previous document, released outside the lock.
}

std::pair<std::shared_ptr<const Json>, long long> StatePublisher::current() const {
    std::lock_guard lock(mutex_);
    return {state_, revision_};
}

std::chrono::nanoseconds StatePublisher::longest_update_wait() const {
    std::lock_guard lock(mutex_);
    return longest_update_wait_;
}

Json StatePublisher::snapshot() const {
    const auto [state, revision] = current();
    Json copy = *state;
    // Any "revision" key already in the published document is overwritten.
    copy["revision"] = revision;
    return copy;
}

std::shared_ptr<const std::string> StatePublisher::snapshot_text() const {
    const auto [state, revision] = current();
    {
        std::lock_guard lock(text_mutex_);
        // The cache is used when its text was built for this same revision; otherwise the text is
        // serialised outside both mutexes.
        if (text_ && text_revision_ == revision) return text_;
    }
    Json copy = *state;
    copy["revision"] = revision;
    auto text = std::make_shared<const std::string>(to_compact_ascii_text(copy));
    std::lock_guard lock(text_mutex_);
    // Only a newer revision replaces the cache. If threads build revisions 6 and 5 at once and 5
    // finishes last, 6 stays cached and the slower thread still returns its own text.
    if (revision > text_revision_) {
        text_ = text;
        text_revision_ = revision;
    }
    return text;
}

// ---------------------------------------------------------------- helpers

std::string local_ip() {
    error_code error;
    asio::io_context io;
    asio::ip::udp::socket socket(io);
    socket.open(asio::ip::udp::v4(), error);
    // Every failing step yields the loopback text, so callers always get an address string.
    if (error) return "127.0.0.1";
    // A datagram "connect" sends nothing: the system only picks the outgoing interface.
    socket.connect({asio::ip::make_address_v4("192.0.2.1"), 1}, error);
    std::string address = "127.0.0.1";
    if (!error) {
        const auto local = socket.local_endpoint(error);
        if (!error) address = local.address().to_string();
    }
    socket.close(error);
    return address;
}

namespace {

void name_this_thread(const char* name) {
#if defined(__linux__)
    pthread_setname_np(pthread_self(), name);
#elif defined(__APPLE__)
    pthread_setname_np(name);
#else
    (void)name;
#endif
}

#if defined(__linux__) || defined(__APPLE__)
// Small worker stacks let the C library reuse them from its cache instead of
// mapping and unmapping 8 MiB for every connection; a worker needs little.
constexpr std::size_t WORKER_STACK_BYTES = 256 * 1024;

void* run_worker(void* argument) {
    // The worker takes back ownership of the exchange released by start_worker, so the exchange,
    // with its socket, is destroyed when serve_connection returns.
    const std::unique_ptr<http::Exchange> job(static_cast<http::Exchange*>(argument));
    http::serve_connection(*job);
    return nullptr;
}
#endif

void start_worker(std::unique_ptr<http::Exchange> job) noexcept {
#if defined(__linux__) || defined(__APPLE__)
    pthread_attr_t attributes;
    // Returning here lets `job` go out of scope, which drops the exchange and closes that
    // connection.
    if (pthread_attr_init(&attributes) != 0) return;
    pthread_attr_setstacksize(&attributes, WORKER_STACK_BYTES);
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    pthread_t thread;
    // Ownership passes to the thread only when it starts; on failure the unique_ptr still owns the
    // exchange and destroys it.
    if (pthread_create(&thread, &attributes, run_worker, job.get()) == 0) (void)job.release();
    pthread_attr_destroy(&attributes);
#else
    try {
        // If std::thread throws, the lambda holding the exchange is destroyed, which closes the
        // connection, and the exception does not leave this noexcept function.
        std::thread([owned = std::move(job)]() noexcept { http::serve_connection(*owned); }).detach();
    } catch (...) {
    }
#endif
}

}  // namespace

// ---------------------------------------------------------------- server

// Everything the accept thread uses, shared with it so that a thread given up
// by `stop` never touches freed memory.
struct ServerCore {
    // Each Exchange keeps a share of io, because its socket was opened on this context.
    std::shared_ptr<asio::io_context> io = std::make_shared<asio::io_context>();
    tcp::acceptor acceptor{*io};
    asio::steady_timer retry_timer{*io};
    std::atomic<bool> stop_requested{false};
    // This is atomic because set_client_timeout writes it from the caller's thread while hand_over
    // reads it on the accept thread.
    std::atomic<long long> timeout_ms{DisplayServer::DEFAULT_CLIENT_TIMEOUT.count()};
    std::shared_ptr<StatePublisher> publisher;
    std::shared_ptr<const std::string> page;

    void arm_accept() {
        // `this` stays valid because the accept thread holds a shared_ptr to this core for as long
        // as handlers can run.
        acceptor.async_accept([this](const error_code& error, tcp::socket socket) {
            // Closing the acceptor completes the pending accept with operation_aborted, which ends
            // the chain without re-arming.
            if (error == asio::error::operation_aborted || stop_requested) return;
            if (error) {
                // Out of descriptors or similar: pause instead of spinning.
                retry_timer.expires_after(std::chrono::milliseconds(50));
                retry_timer.async_wait([this](const error_code&) {
                    if (!stop_requested) arm_accept();
                });
                return;
            }
            hand_over(std::move(socket));
            arm_accept();
        });
    }

    void hand_over(tcp::socket socket) noexcept {
        // Without memory or a thread the exchange is dropped here: that client
        // loses its connection, the others do not notice.
        try {
            start_worker(std::make_unique<http::Exchange>(http::Exchange{
                io, std::move(socket), {publisher, page, std::chrono::milliseconds(timeout_ms.load())}}));
        } catch (...) {
        }
    }

    void serve() {
        name_this_thread("KestrovaHTTP");
        arm_accept();
        while (!stop_requested) {
            // Returns at once when `stop` wakes the context, else every half second.
            io->run_for(std::chrono::milliseconds(500));
            // After io->stop the context stays stopped and run_for would return at once; restart
            // lets the next turn run, and the loop condition ends the loop once a stop is
            // requested.
            if (io->stopped()) io->restart();
        }
        error_code ignored;
        retry_timer.cancel();
        acceptor.close(ignored);
    }
};

struct DisplayServer::Impl {
    std::shared_ptr<ServerCore> core = std::make_shared<ServerCore>();
    std::thread thread;
    // A future is kept beside the thread so that stop can wait with a time limit, which join alone
    // cannot.
    std::future<void> finished;
    std::uint16_t port = 0;
    bool started = false;
    bool stopped = false;
};

namespace {

// Declared ahead because the constructor needs the page before its definition below.
std::shared_ptr<const std::string>& shared_page();

}  // namespace

DisplayServer::DisplayServer(std::shared_ptr<StatePublisher> publisher_, std::string host_, std::uint16_t port)
    : publisher(std::move(publisher_)), host(std::move(host_)), impl_(std::make_unique<Impl>()) {
    if (!publisher) publisher = std::make_shared<StatePublisher>();
    auto& core = *impl_->core;
    core.publisher = publisher;
    core.page = shared_page();

    error_code error;
    // Only IPv4 dotted text is accepted; a host name such as "localhost" throws here.
    const auto address = asio::ip::make_address_v4(host, error);
    if (error) throw Error("Adresse d'écoute invalide pour l'affichage réseau : « " + host + " ».");
    const tcp::endpoint endpoint(address, port);
    const auto fail = [&](const error_code& cause) {
        // These two causes get a message saying the port is in use or forbidden; any other error
        // throws with the system's own message.
        if (cause == asio::error::address_in_use || cause == asio::error::access_denied) {
            throw Error("Le port " + std::to_string(port) +
                        " est déjà utilisé ou interdit : l'affichage réseau ne peut pas démarrer (" + host + ":" +
                        std::to_string(port) + ").");
        }
        throw Error("Impossible d'ouvrir l'affichage réseau sur " + host + ":" + std::to_string(port) + " (" +
                    cause.message() + ").");
    };
    core.acceptor.open(endpoint.protocol(), error);
    if (error) fail(error);
#ifdef _WIN32
    // On Windows SO_REUSEADDR would let a second program steal a port in use;
    // exclusive use is the safe equivalent there.
    using exclusive_use = asio::detail::socket_option::boolean<SOL_SOCKET, SO_EXCLUSIVEADDRUSE>;
    core.acceptor.set_option(exclusive_use(true), error);
#else
    // A restart must not wait for the previous run's connections to time out.
    core.acceptor.set_option(tcp::acceptor::reuse_address(true), error);
#endif
    if (error) fail(error);
    core.acceptor.bind(endpoint, error);
    if (error) fail(error);
    core.acceptor.listen(asio::socket_base::max_listen_connections, error);
    if (error) fail(error);
    // With port 0 the system picks a free port, which is read back here so port() reports the real
    // one.
    impl_->port = core.acceptor.local_endpoint(error).port();
    if (error) fail(error);
}

DisplayServer::~DisplayServer() {
    try {
        stop();
    } catch (...) {
    }
}

std::uint16_t DisplayServer::port() const {
    return impl_->port;
}

std::string DisplayServer::url() const {
    const std::string address = host == "0.0.0.0" ? local_ip() : host;
    return address + ":" + std::to_string(impl_->port);
}

void DisplayServer::set_client_timeout(std::chrono::milliseconds timeout) {
    // Zero or negative values become 1 ms.
    impl_->core->timeout_ms = std::max<long long>(1, timeout.count());
}

void DisplayServer::start() {
    if (impl_->started || impl_->stopped) return;
    std::promise<void> done;
    impl_->finished = done.get_future();
    // The thread captures its own share of the core and fulfils the promise even when serve
    // throws, so stop sees it finish.
    impl_->thread = std::thread([core = impl_->core, done = std::move(done)]() mutable noexcept {
        try {
            core->serve();
        } catch (...) {
        }
        done.set_value();
    });
    impl_->started = true;
}

void DisplayServer::stop() {
    if (impl_->stopped) return;
    impl_->stopped = true;
    auto& core = *impl_->core;
    core.stop_requested = true;
    // The thread was never started, so only the listening socket needs closing, which frees the
    // port.
    if (!impl_->started) {
        error_code ignored;
        core.acceptor.close(ignored);
        return;
    }
    // This wakes run_for at once instead of after up to half a second.
    core.io->stop();
    // The wait is bounded by two seconds; a thread still busy is detached and keeps the core alive
    // through its own shared_ptr.
    if (impl_->finished.wait_for(std::chrono::seconds(2)) == std::future_status::ready) {
        impl_->thread.join();
    } else {
        // It holds its own share of everything it uses; let it end on its own.
        impl_->thread.detach();
    }
}

// ---------------------------------------------------------------- page

extern "C" const unsigned char kestrova_display_page_data[];
extern "C" const std::size_t kestrova_display_page_size;

namespace {

std::shared_ptr<const std::string>& shared_page() {
    // Never destroyed: workers may still answer while the program exits.
    static auto* page = new std::shared_ptr<const std::string>(std::make_shared<const std::string>(
        reinterpret_cast<const char*>(kestrova_display_page_data), kestrova_display_page_size));
    return *page;
}

}  // namespace

const std::string& display_page() {
    return *shared_page();
}

}  // namespace kestrova
