#pragma once
// One HTTP/1.0 exchange of the display server, run on its own worker thread:
// read the request head under a deadline, answer it, close. Internal to the
// network display; the console never sees these names.
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include "common/network_server.h"

namespace kestrova::http {

// Largest request head (request line and headers) the server reads; a larger
// one is answered with 400.
inline constexpr std::size_t MAX_REQUEST_HEAD_BYTES = 16 * 1024;

// What a worker needs, held by shared ownership only, so that a worker still
// answering never touches anything freed with the server.
struct ExchangeContext {
    std::shared_ptr<StatePublisher> publisher;
    std::shared_ptr<const std::string> page;
    // Limit for reading the whole request head, and again for writing the answer.
    std::chrono::milliseconds timeout{10000};
};

// One accepted connection handed to a worker. The io_context that the socket
// was opened on is kept alive here, declared first so that the socket goes first.
struct Exchange {
    std::shared_ptr<boost::asio::io_context> io;
    boost::asio::ip::tcp::socket socket;
    ExchangeContext context;
};

struct Response {
    std::string head;                                // status line, headers and the blank line
    std::string body;                                // a body built for this request
    std::shared_ptr<const std::string> shared_body;  // or the page, shared rather than copied
    std::string_view body_view() const { return shared_body ? std::string_view(*shared_body) : body; }
};

// The response for a request with this method and target (the target's query
// is ignored).
Response response_for(std::string_view method, std::string_view target, const ExchangeContext& context);

// The standard error response for 400, 404 or 501.
Response error_response(int status);

// "Sun, 06 Nov 1994 08:49:37 GMT" for the current time.
std::string http_date_now();

// Reads one request, answers it and closes the socket. Never throws.
void serve_connection(Exchange& exchange) noexcept;

}  // namespace kestrova::http
