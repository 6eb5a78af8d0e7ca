// Test helper for the browser tests: a real DisplayServer on 127.0.0.1 and a
// port of the system's choice. Prints the port on its first line, then
// publishes each JSON line read from standard input; the line "stop" stops
// the server (the process stays so the page can see it gone). Ends at end of input.
#include <iostream>
#include <memory>
#include <string>

#include "common/config.h"
#include "common/network_server.h"

int main() {
    try {
        auto publisher = std::make_shared<kestrova::StatePublisher>();
        kestrova::DisplayServer server(publisher, "127.0.0.1", 0);
        server.start();
        std::cout << server.port() << std::endl;
        std::string line;
        while (std::getline(std::cin, line)) {
            if (line == "stop") {
                server.stop();
                std::cout << "stopped" << std::endl;
                continue;
            }
            if (line.empty()) continue;
            publisher->update(kestrova::parse_json_text(line));
            std::cout << "published " << publisher->current().second << std::endl;
        }
        server.stop();
        return 0;
    } catch (const std::exception& error) {
        std::cerr << error.what() << std::endl;
        return 1;
    }
}
