#pragma once
// A display server on the loopback interface and a port of the system's choice.
#include <gtest/gtest.h>

#include <memory>

#include "common/network_server.h"
#include "network/raw_http_client.h"

namespace kestrova::testing {

class ServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        publisher = std::make_shared<StatePublisher>();
        server = std::make_unique<DisplayServer>(publisher, "127.0.0.1", 0);
        server->start();
    }
    void TearDown() override {
        if (server) server->stop();
    }

    std::shared_ptr<StatePublisher> publisher;
    std::unique_ptr<DisplayServer> server;
};

}  // namespace kestrova::testing
