/*
 * Implements EventBus over a shared Registry. subscribe files handlers by event name under
 * increasing ids. publish calls a copy of the named list, then a copy of the "*" list.
 */
#include "common/event_bus.h"

#include <algorithm>

namespace kestrova {

EventBus::Unsubscribe EventBus::subscribe(const std::string& event, Handler handler) {
    const auto id = registry_->next_id++;
    registry_->handlers[event].push_back(Entry{id, std::move(handler)});
    // The closure holds only a weak pointer and the id. It does nothing once the bus is gone, and
    // it removes only its own entry.
    return [weak = std::weak_ptr<Registry>(registry_), event, id] {
        const auto registry = weak.lock();
        if (!registry) return;
        auto found = registry->handlers.find(event);
        if (found == registry->handlers.end()) return;
        auto& list = found->second;
        const auto entry = std::find_if(list.begin(), list.end(), [id](const Entry& e) { return e.id == id; });
        if (entry != list.end()) list.erase(entry);
    };
}

void EventBus::publish(const std::string& event, const Json& payload) {
    const auto copy_of = [this](const std::string& name) {
        const auto found = registry_->handlers.find(name);
        return found == registry_->handlers.end() ? std::vector<Entry>{} : found->second;
    };
    // Both lists are copied before any handler runs. A handler subscribed during delivery first
    // runs on the next publish.
    const auto own = copy_of(event);
    const auto all = copy_of("*");
    for (const auto& entry : own) entry.handler(event, payload);
    for (const auto& entry : all) entry.handler(event, payload);
}

}  // namespace kestrova
