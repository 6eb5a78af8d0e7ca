#pragma once
// A small synchronous publish/subscribe bus: handlers run inside publish, in
// subscription order, then the handlers of "*".
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/models.h"

namespace kestrova {

class EventBus {
public:
    using Handler = std::function<void(const std::string& event, const Json& payload)>;
    using Unsubscribe = std::function<void()>;

    // Returns a function that removes this one subscription; calling it again does nothing.
    Unsubscribe subscribe(const std::string& event, Handler handler);
    // Delivers to copies of the handler lists taken now, so handlers may
    // (un)subscribe while an event is delivered. A throwing handler stops delivery.
    void publish(const std::string& event, const Json& payload);

private:
    struct Entry {
        unsigned long long id;
        Handler handler;
    };
    struct Registry {
        std::map<std::string, std::vector<Entry>> handlers;
        unsigned long long next_id = 1;
    };
    // Shared with the unsubscribe functions, which may outlive the bus.
    std::shared_ptr<Registry> registry_ = std::make_shared<Registry>();
};

}  // namespace kestrova
