#pragma once
// A list of handlers that one owner raises and others subscribe to. Subscribing hands back an id
// that removes the handler again, so a component that listens to another object's event can leave
// when it is removed instead of being called after it is gone. Handlers added while the event is
// being raised wait for the next raise; handlers removed while it is raised are not called.
// Game thread only.

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace qv {

using EventSubscription = uint64_t; ///< 0 is never handed out: "not subscribed"

template <class... Args> class Event {
public:
    using Handler = std::function<void(Args...)>;

    Event() = default;
    /// A copied owner (templates, Spawn) starts with no listeners: they listened to the original.
    Event(const Event&) {}
    Event& operator=(const Event&) { return *this; }

    EventSubscription Subscribe(Handler handler) {
        const EventSubscription id = ++_lastId;
        _handlers.push_back({id, std::move(handler)});
        return id;
    }
    /// Removes a handler; unknown ids (and 0) are ignored.
    void Unsubscribe(EventSubscription id) {
        for (Entry& e : _handlers)
            if (e.id == id)
                e.id = 0;
        if (_raising == 0)
            Compact();
    }
    void Raise(Args... args) {
        ++_raising;
        const size_t count = _handlers.size();
        for (size_t i = 0; i < count; ++i) {
            // Copied: a handler may subscribe others, which can move the list.
            if (_handlers[i].id == 0)
                continue;
            Handler h = _handlers[i].handler;
            h(args...);
        }
        if (--_raising == 0)
            Compact();
    }
    size_t size() const {
        size_t n = 0;
        for (const Entry& e : _handlers)
            n += e.id != 0;
        return n;
    }
    bool empty() const { return size() == 0; }

private:
    struct Entry {
        EventSubscription id;
        Handler handler;
    };
    void Compact() {
        std::erase_if(_handlers, [](const Entry& e) { return e.id == 0; });
    }
    std::vector<Entry> _handlers;
    EventSubscription _lastId = 0;
    int _raising = 0;
};

} // namespace qv
