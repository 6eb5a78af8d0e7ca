/*
 * Serves one HTTP/1.0 exchange per connection on a non-blocking socket. serve_connection reads the
 * request head under a deadline, picks a response with response_for or error_response, writes it
 * and half-closes. It drains leftover input when the request was not fully read, then closes. Only
 * GET of "/" and "/state" succeed: "/state" returns the publisher's snapshot text and "/" the
 * stored page. Waiting uses poll (WSAPoll on Windows) against steady-clock deadlines.
 */
#include "common/http_connection.h"

#include <array>
#include <boost/asio/buffer.hpp>
#include <boost/beast/core/buffers_suffix.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/parser.hpp>
#include <cstdio>
#include <ctime>
#include <string>

#include "common/config.h"

#ifdef _WIN32
#include <winsock2.h>
#else
#include <poll.h>
#endif

namespace kestrova::http {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
using Clock = std::chrono::steady_clock;
using boost::system::error_code;

constexpr const char* SERVER_NAME = "Kestrova/1.0";

// Unknown statuses become 501, as in error_response.
std::string status_line(int status) {
    switch (status) {
        case 200: return "HTTP/1.0 200 OK\r\n";
        case 400: return "HTTP/1.0 400 Bad Request\r\n";
        case 404: return "HTTP/1.0 404 Not Found\r\n";
        default: return "HTTP/1.0 501 Not Implemented\r\n";
    }
}

// Status line, then "Server" and "Date", then the caller's headers in order.
std::string head_for(int status, std::initializer_list<std::pair<std::string_view, std::string_view>> headers,
                     std::size_t content_length) {
    // Content-Length, taken from the body the caller will send, always comes last and is followed
    // by the empty line.
    std::string head = status_line(status);
    head += "Server: ";
    head += SERVER_NAME;
    head += "\r\nDate: ";
    head += http_date_now();
    head += "\r\n";
    for (const auto& [name, value] : headers) {
        head += name;
        head += ": ";
        head += value;
        head += "\r\n";
    }
    head += "Content-Length: ";
    head += std::to_string(content_length);
    head += "\r\n\r\n";
    return head;
}

// Waits until the socket is ready for reading (or writing) or the deadline
// passes; false on timeout or failure.
bool wait_ready(asio::ip::tcp::socket& socket, bool for_write, Clock::time_point deadline) {
    for (;;) {
        // Rounded up, so time left under one millisecond counts as 1 ms instead of ending the wait
        // early.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return false;
#ifdef _WIN32
        WSAPOLLFD entry{socket.native_handle(), static_cast<SHORT>(for_write ? POLLWRNORM : POLLRDNORM), 0};
        const int ready = ::WSAPoll(&entry, 1, static_cast<INT>(left));
#else
        pollfd entry{socket.native_handle(), static_cast<short>(for_write ? POLLOUT : POLLIN), 0};
        const int ready = ::poll(&entry, 1, static_cast<int>(left));
        // A signal interrupting poll retries with the time still left instead of failing.
        if (ready < 0 && errno == EINTR) continue;
#endif
        if (ready < 0) return false;
        // A result of 0 is a poll timeout. The loop then recomputes left, finds it at or below
        // zero, and returns false.
        if (ready > 0) return true;
    }
}

// Reads what the client sent so far, waiting no later than the deadline.
// Returns 0 at end of stream, on error and on timeout.
std::size_t read_some(asio::ip::tcp::socket& socket, char* data, std::size_t size, Clock::time_point deadline) {
    for (;;) {
        error_code error;
        const std::size_t count = socket.read_some(asio::buffer(data, size), error);
        if (!error) return count;
        // would_block and try_again only mean no data yet. End of stream arrives as asio's eof
        // error, so it also yields 0, like any other error.
        if (error != asio::error::would_block && error != asio::error::try_again) return 0;
        if (!wait_ready(socket, false, deadline)) return 0;
    }
}

bool write_all(asio::ip::tcp::socket& socket, std::string_view head, std::string_view body,
               Clock::time_point deadline) {
    const std::array<asio::const_buffer, 2> pieces{asio::buffer(head.data(), head.size()),
                                                   asio::buffer(body.data(), body.size())};
    // buffers_suffix tracks how much of head and body is already sent, so a partial write resumes
    // mid-buffer without joining them.
    beast::buffers_suffix<std::array<asio::const_buffer, 2>> rest(pieces);
    while (asio::buffer_size(rest) > 0) {
        error_code error;
        const std::size_t count = socket.write_some(rest, error);
        if (!error) {
            rest.consume(count);
            continue;
        }
        if (error != asio::error::would_block && error != asio::error::try_again) return false;
        if (!wait_ready(socket, true, deadline)) return false;
    }
    return true;
}

// After an answer sent before the whole request was read: let the client
// receive it before the close, instead of a reset that could discard it.
void drain_briefly(asio::ip::tcp::socket& socket, std::chrono::milliseconds timeout) {
    // Draining stops at two seconds, at 64 KiB received, or when the client closes, whichever
    // comes first.
    const auto deadline = Clock::now() + std::min(timeout, std::chrono::milliseconds(2000));
    std::array<char, 4096> sink;
    std::size_t total = 0;
    while (total < 64 * 1024) {
        const std::size_t count = read_some(socket, sink.data(), sink.size(), deadline);
        if (count == 0) return;
        total += count;
    }
}

struct ParsedHead {
    int error_status = 0;  // 0 when the head was read; 400 when malformed
    bool client_gone = false;
    bool fully_read = true;  // nothing left unread after the head
    std::string method;
    std::string target;
};

ParsedHead read_head(asio::ip::tcp::socket& socket, std::chrono::milliseconds timeout) {
    ParsedHead result;
    const auto deadline = Clock::now() + timeout;
    beast::http::request_parser<beast::http::empty_body> parser;
    parser.header_limit(static_cast<std::uint32_t>(MAX_REQUEST_HEAD_BYTES));

    std::string pending;
    std::array<char, 4096> chunk;
    while (!parser.is_header_done()) {
        const std::size_t count = read_some(socket, chunk.data(), chunk.size(), deadline);
        // A timeout, an error or the client closing before a full head all end the exchange with
        // no answer.
        if (count == 0) {
            result.client_gone = true;
            return result;
        }
        pending.append(chunk.data(), count);
        error_code error;
        // The parser may leave a trailing part unconsumed. That part stays in pending and is
        // offered again together with the next chunk.
        const std::size_t used = parser.put(asio::buffer(pending), error);
        pending.erase(0, used);
        if (error == beast::http::error::need_more) {
            // More than MAX_REQUEST_HEAD_BYTES left unconsumed ends the read with 400, even though
            // the parser would wait for more.
            if (pending.size() > MAX_REQUEST_HEAD_BYTES) {
                result.error_status = 400;
                result.fully_read = false;
                return result;
            }
            continue;
        }
        if (error) {
            result.error_status = 400;
            result.fully_read = false;
            return result;
        }
    }
    const auto& request = parser.get();
    result.method = std::string(request.method_string());
    result.target = std::string(request.target());
    error_code error;
    // False when bytes followed the head, either left in pending or still queued on the socket, as
    // with a body. serve_connection then drains before closing.
    result.fully_read = pending.empty() && socket.available(error) == 0 && !error;
    return result;
}

}  // namespace

// Formats "Day, DD Mon YYYY HH:MM:SS GMT" in UTC from fixed English names, so the locale has no
// effect.
std::string http_date_now() {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
#ifdef _WIN32
    gmtime_s(&utc, &now);
#else
    gmtime_r(&now, &utc);
#endif
    static constexpr const char* DAYS[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr const char* MONTHS[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                             "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    char text[40];
    std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d GMT", DAYS[utc.tm_wday % 7], utc.tm_mday,
                  MONTHS[utc.tm_mon % 12], utc.tm_year + 1900, utc.tm_hour, utc.tm_min, utc.tm_sec);
    return text;
}

Response error_response(int status) {
    std::string title;
    std::string explanation;
    switch (status) {
        case 400:
            title = "400 Bad Request";
            explanation = "The request could not be understood.";
            break;
        case 404:
            title = "404 Not Found";
            explanation = "Nothing matches the requested path.";
            break;
        default:
            // Any status other than 400 and 404 is answered as 501, so the status line and the
            // page always agree.
            status = 501;
            title = "501 Not Implemented";
            explanation = "Only GET is served.";
            break;
    }
    Response response;
    response.body = "<!DOCTYPE html>\n<html lang=\"en\">\n<head><meta charset=\"utf-8\"><title>" + title +
                    "</title></head>\n<body><h1>" + title + "</h1><p>" + explanation + "</p></body>\n</html>\n";
    response.head =
        head_for(status, {{"Content-Type", "text/html; charset=utf-8"}, {"Connection", "close"}}, response.body.size());
    return response;
}

Response response_for(std::string_view method, std::string_view target, const ExchangeContext& context) {
    if (method != "GET") return error_response(501);
    // The query string is ignored, so "/state?x=1" is served as "/state".
    const std::string_view path = target.substr(0, target.find('?'));
    Response response;
    if (path == "/state") {
        // The snapshot text is fetched once per request, and Content-Length is taken from that
        // same text. The wildcard origin header lets pages from any origin read it.
        response.shared_body = context.publisher->snapshot_text();
        response.head = head_for(200,
                                 {{"Content-Type", "application/json; charset=utf-8"},
                                  {"Cache-Control", "no-store"},
                                  {"Pragma", "no-cache"},
                                  {"Expires", "0"},
                                  {"Access-Control-Allow-Origin", "*"}},
                                 response.shared_body->size());
        return response;
    }
    if (path == "/") {
        response.shared_body = context.page;
        response.head = head_for(200,
                                 {{"Content-Type", "text/html; charset=utf-8"},
                                  {"Cache-Control", "no-store, no-cache, must-revalidate"},
                                  {"Pragma", "no-cache"},
                                  {"Expires", "0"}},
                                 context.page->size());
        return response;
    }
    return error_response(404);
}

void serve_connection(Exchange& exchange) noexcept {
    try {
        auto& socket = exchange.socket;
        error_code ignored;
        // Non-blocking mode lets read_some and write_all see would_block and then wait with poll
        // under their own deadlines. If it cannot be set, the connection ends at once.
        socket.non_blocking(true, ignored);
        if (ignored) return;
        socket.set_option(asio::ip::tcp::no_delay(true), ignored);

        const auto timeout = exchange.context.timeout;
        const ParsedHead head = read_head(socket, timeout);
        if (head.client_gone) return;
        // A malformed or oversized head gets 400 without the method or target being looked at.
        const Response response = head.error_status != 0 ? error_response(head.error_status)
                                                         : response_for(head.method, head.target, exchange.context);
        // The write deadline starts fresh after reading, so writing gets its own full timeout.
        if (!write_all(socket, response.head, response.body_view(), Clock::now() + timeout)) return;
        // Shutting down the send side marks the response complete before any drain and the close.
        socket.shutdown(asio::ip::tcp::socket::shutdown_send, ignored);
        if (!head.fully_read) drain_briefly(socket, timeout);
        socket.close(ignored);
    } catch (...) {
        // A fault on one connection ends that connection only.
    }
}

}  // namespace kestrova::http
