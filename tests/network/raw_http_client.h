/*
 * `RawConnection` opens a TCP connection to a loopback port and gives byte-level control over it.
 * It can send text, read until the server closes or a deadline passes, and end abruptly with a
 * reset. `parse_response` splits one raw HTTP answer into a status line, ordered headers and a
 * body. `send_request` and `get` combine the two for the common case of one request per
 * connection.
 */
#pragma once
// A deliberately primitive HTTP client on POSIX sockets, so tests see the
// exact bytes the display server sends and can misbehave like real clients.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace kestrova::testing {

class RawConnection {
public:
    // The constructor connects at once; on failure it closes the socket before throwing, so no
    // descriptor leaks.
    explicit RawConnection(std::uint16_t port) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        if (fd_ < 0) throw std::runtime_error("socket");
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // If `connect` fails, the socket is closed before the exception is thrown.
        if (::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            ::close(fd_);
            throw std::runtime_error("connect");
        }
    }
    ~RawConnection() {
        if (fd_ >= 0) ::close(fd_);
    }
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;

    // False when the server has already closed or reset the connection.
    bool send_text(const std::string& text) {
        std::size_t sent = 0;
        while (sent < text.size()) {
            // `MSG_NOSIGNAL` turns a write to a connection the server has closed into an error
            // return instead of a SIGPIPE that would end the test process.
            const ssize_t count = ::send(fd_, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
            // Both an error and a zero-byte send count as failure, so the loop cannot spin without
            // progress.
            if (count <= 0) return false;
            sent += static_cast<std::size_t>(count);
        }
        return true;
    }

    // Everything until the server closes, or what came before the time limit.
    std::string read_all(std::chrono::milliseconds limit = std::chrono::milliseconds(5000)) {
        std::string data;
        const auto deadline = std::chrono::steady_clock::now() + limit;
        char buffer[8192];
        for (;;) {
            // The time left is recomputed on every pass, so many small reads still end at the
            // original deadline.
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return data;
            pollfd entry{fd_, POLLIN, 0};
            // A poll timeout or error returns what was read so far but leaves `closed_` unset;
            // only end of stream or a receive error marks the connection closed.
            if (::poll(&entry, 1, static_cast<int>(left.count())) <= 0) return data;
            const ssize_t count = ::recv(fd_, buffer, sizeof buffer, 0);
            if (count <= 0) {
                closed_ = true;
                return data;
            }
            data.append(buffer, static_cast<std::size_t>(count));
        }
    }

    // True once the server has closed (end of stream or reset) within the limit.
    bool wait_closed(std::chrono::milliseconds limit) {
        // The returned data is discarded, because only the close flag matters here.
        read_all(limit);
        return closed_;
    }

    // Closes with a reset instead of an orderly end, as a vanished client does.
    void reset() {
        // Linger on with a zero timeout makes `close` discard unsent data and send a TCP reset
        // instead of a normal FIN.
        linger option{1, 0};
        ::setsockopt(fd_, SOL_SOCKET, SO_LINGER, &option, sizeof option);
        ::close(fd_);
        // Setting `fd_` to −1 keeps the destructor from closing the descriptor a second time.
        fd_ = -1;
    }

    bool closed() const { return closed_; }

private:
    int fd_ = -1;
    // Once set, `closed_` stays true, so later reads cannot clear it.
    bool closed_ = false;
};

struct ParsedResponse {
    std::string status_line;
    // Headers are kept in arrival order, including duplicates, so the tests can compare the exact
    // header sequence.
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;

    std::vector<std::string> header_names() const {
        std::vector<std::string> names;
        for (const auto& header : headers) names.push_back(header.first);
        return names;
    }
    // Returns the first header with this exact, case-sensitive name, or an empty string if there
    // is none. Use `has_header` to tell a missing header from an empty value.
    std::string header(const std::string& name) const {
        for (const auto& [key, value] : headers) {
            if (key == name) return value;
        }
        return {};
    }
    bool has_header(const std::string& name) const {
        for (const auto& header : headers) {
            if (header.first == name) return true;
        }
        return false;
    }
};

inline ParsedResponse parse_response(const std::string& raw) {
    ParsedResponse response;
    const auto head_end = raw.find("\r\n\r\n");
    // A response without a blank line ending the head is rejected, and the raw text goes into the
    // message.
    if (head_end == std::string::npos) throw std::runtime_error("incomplete response: " + raw);
    const std::string head = raw.substr(0, head_end);
    // The body is everything after the blank line; it is not checked against Content-Length.
    response.body = raw.substr(head_end + 4);
    std::size_t start = 0;
    bool first = true;
    // The condition uses `<=` so that an empty final segment is still parsed. After the last line,
    // `start` becomes size + 2, which ends the loop.
    while (start <= head.size()) {
        auto end = head.find("\r\n", start);
        if (end == std::string::npos) end = head.size();
        const std::string line = head.substr(start, end - start);
        if (first) {
            response.status_line = line;
            first = false;
        } else {
            // Only the first ": " splits a header, so colons inside the value are kept.
            const auto colon = line.find(": ");
            if (colon == std::string::npos) throw std::runtime_error("bad header line: " + line);
            response.headers.emplace_back(line.substr(0, colon), line.substr(colon + 2));
        }
        start = end + 2;
    }
    return response;
}

// Sends one raw request and returns the parsed answer.
inline ParsedResponse send_request(std::uint16_t port, const std::string& request) {
    RawConnection connection(port);
    // The send result is ignored; a failed send shows up as a short or empty response, which
    // `parse_response` then rejects.
    connection.send_text(request);
    return parse_response(connection.read_all());
}

inline ParsedResponse get(std::uint16_t port, const std::string& target) {
    // The request is HTTP/1.1 with a Host header and no keep-alive handling, so reading until
    // close depends on the server ending the connection.
    return send_request(port, "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
}

}  // namespace kestrova::testing
