#include "common/event_bus.h"

#include <algorithm>

namespace kestrova {

EventBus::Unsubscribe EventBus::subscribe(const std::string& event, Handler handler) {
    const auto id = next_id_++;
    handlers_[event].push_back(Entry{id, std::move(handler)});
    return [this, event, id] {
        auto found = handlers_.find(event);
        if (found == handlers_.end()) return;
        auto& list = found->second;
        const auto entry = std::find_if(list.begin(), list.end(), [id](const Entry& e) { return e.id == id; });
        if (entry != list.end()) list.erase(entry);
    };
}

void EventBus::publish(const std::string& event, const Json& payload) {
    const auto copy_of = [this](const std::string& name) {
        const auto found = handlers_.find(name);
        return found == handlers_.end() ? std::vector<Entry>{} : found->second;
    };
    const auto own = copy_of(event);
    const auto all = copy_of("*");
    for (const auto& entry : own) entry.handler(event, payload);
    for (const auto& entry : all) entry.handler(event, payload);
}

}  // namespace kestrova
