#include "engine/core/Event.h"

#include <algorithm>
#include <unordered_map>

#include "engine/core/Director.h"
#include "engine/core/Node.h"

namespace engine {

std::shared_ptr<EventListener> EventListenerTouchOneByOne::clone() const {
    auto l = std::make_shared<EventListenerTouchOneByOne>();
    l->onTouchBegan = onTouchBegan;
    l->onTouchMoved = onTouchMoved;
    l->onTouchEnded = onTouchEnded;
    l->onTouchCancelled = onTouchCancelled;
    l->swallow_ = swallow_;
    l->setEnabled(isEnabled());
    return l;
}

std::shared_ptr<EventListener> EventListenerKeyboard::clone() const {
    auto l = std::make_shared<EventListenerKeyboard>();
    l->onKeyPressed = onKeyPressed;
    l->onKeyReleased = onKeyReleased;
    l->setEnabled(isEnabled());
    return l;
}

std::shared_ptr<EventListener> EventListenerMouse::clone() const {
    auto l = std::make_shared<EventListenerMouse>();
    l->onMouseMove = onMouseMove;
    l->onMouseScroll = onMouseScroll;
    l->setEnabled(isEnabled());
    return l;
}

std::shared_ptr<EventListener> EventListenerCustom::clone() const {
    auto l = create(name_, callback_);
    l->setEnabled(isEnabled());
    return l;
}

void EventDispatcher::addEventListenerWithSceneGraphPriority(
    std::shared_ptr<EventListener> listener, Node* node) {
    if (!listener || !node || listener->registered_) return;
    node->mayHaveListeners_ = true;
    listener->node_ = node;
    listener->registered_ = true;
    listener->serial_ = ++serial_;
    listeners_.push_back(std::move(listener));
    orderValid_ = false;
}

void EventDispatcher::addEventListenerWithFixedPriority(std::shared_ptr<EventListener> listener,
                                                        int priority) {
    if (!listener || listener->registered_) return;
    listener->node_ = nullptr;
    listener->fixedPriority_ = priority;
    listener->registered_ = true;
    listener->serial_ = ++serial_;
    listeners_.push_back(std::move(listener));
    orderValid_ = false;
}

std::shared_ptr<EventListenerCustom> EventDispatcher::addCustomEventListener(
    const std::string& name, std::function<void(Event*)> callback) {
    auto l = EventListenerCustom::create(name, std::move(callback));
    addEventListenerWithFixedPriority(l, 1);
    return l;
}

void EventDispatcher::removeEventListener(EventListener* listener) {
    auto it = std::find_if(listeners_.begin(), listeners_.end(),
                           [&](const auto& l) { return l.get() == listener; });
    if (it == listeners_.end()) return;
    (*it)->registered_ = false;
    listeners_.erase(it);
    orderValid_ = false;
}

void EventDispatcher::removeEventListenersForTarget(const Node* node) {
    // Nothing to remove (the order of the rest stands: it follows tree changes by itself).
    if (node && !node->mayHaveListeners_) return;
    orderValid_ = false;
    std::erase_if(listeners_, [&](const auto& l) {
        if (l->node_ != node) return false;
        l->registered_ = false;
        return true;
    });
    if (node) node->mayHaveListeners_ = false;
}

void EventDispatcher::removeCustomEventListeners(const std::string& name) {
    orderValid_ = false;
    std::erase_if(listeners_, [&](const auto& l) {
        auto* c = as<EventListenerCustom>(l.get());
        if (!c || c->name_ != name) return false;
        l->registered_ = false;
        return true;
    });
}

void EventDispatcher::removeAllEventListeners() {
    for (auto& l : listeners_) l->registered_ = false;
    listeners_.clear();
    orderValid_ = false;
    touches_.clear();
}

size_t EventDispatcher::countListenersForTarget(const Node* node) const {
    return static_cast<size_t>(std::count_if(listeners_.begin(), listeners_.end(),
                                             [&](const auto& l) { return l->node_ == node; }));
}

// Fixed-priority listeners first (by priority, then age), then node listeners from the node drawn
// on top to the node drawn first; several listeners of one node in the order they were added.
EventDispatcher::Order EventDispatcher::orderedListeners(bool includeNodeBound,
                                                         const std::string* customName) const {
    // Sorting the listeners and walking the tree for every touch would cost more than the touch:
    // the order is kept until a listener comes or goes, or the tree changes.
    const Scene* running = Director::getInstance()->getRunningScene();
    if (includeNodeBound && orderValid_ && orderTree_ == Node::getTreeChanges() &&
        orderScene_ == running)
        return order_;
    std::vector<std::shared_ptr<EventListener>> out;
    out.reserve(listeners_.size());
    // Node listeners with the path from the scene down to their node: the draw order of two
    // nodes follows from where their paths part, without walking the whole tree. The paths lie
    // one after another in one buffer, each read backwards (it is collected from the node up).
    struct Bound {
        const std::shared_ptr<EventListener>* listener;
        std::size_t end;     // one past the node's own entry in `paths`
        std::size_t length;  // the node and its ancestors up to the scene
    };
    std::vector<Bound> bound;
    std::vector<const Node*> paths;
    for (auto& l : listeners_) {
        // The order is one of the whole tree: sorting a subset keeps its members' places.
        if (customName) {
            const auto* c = as<EventListenerCustom>(l.get());
            if (!c || c->name_ != *customName) continue;
        }
        if (!l->node_) {
            out.push_back(l);
        } else if (includeNodeBound && running && l->node_->isRunning()) {
            const std::size_t start = paths.size();
            for (const Node* n = l->node_; n; n = n->getParent()) paths.push_back(n);
            if (paths.back() != running) {  // not in the scene shown
                paths.resize(start);
                continue;
            }
            bound.push_back({&l, paths.size(), paths.size() - start});
        }
    }
    std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) {
        return a->fixedPriority_ < b->fixedPriority_;
    });
    // Whether the node at the end of path `a` is drawn after the one at the end of `b`: a child
    // of negative z is drawn before its parent, the others after it; siblings by z, then arrival.
    auto at = [&paths](const Bound& p, std::size_t depth) { return paths[p.end - 1 - depth]; };
    auto drawnLater = [&](const Bound& a, const Bound& b) {
        size_t i = 0;
        while (i < a.length && i < b.length && at(a, i) == at(b, i)) ++i;
        if (i == a.length && i == b.length) return false;           // the same node
        if (i == a.length) return at(b, i)->getLocalZOrder() < 0;   // a is an ancestor of b
        if (i == b.length) return at(a, i)->getLocalZOrder() >= 0;  // b is an ancestor of a
        const Node* x = at(a, i);
        const Node* y = at(b, i);
        if (x->getLocalZOrder() != y->getLocalZOrder())
            return x->getLocalZOrder() > y->getLocalZOrder();
        return x->getOrderOfArrival() > y->getOrderOfArrival();
    };
    // The node drawn on top first; several listeners of one node keep the order they were added.
    std::stable_sort(bound.begin(), bound.end(), drawnLater);
    for (auto& b : bound) out.push_back(*b.listener);
    auto order =
        std::make_shared<const std::vector<std::shared_ptr<EventListener>>>(std::move(out));
    if (includeNodeBound && !customName) {
        order_ = order;
        orderValid_ = true;
        orderTree_ = Node::getTreeChanges();
        orderScene_ = running;
    }
    return order;
}

void EventDispatcher::dispatchTouchBegan(int id, Vec2 location) {
    if (!enabled_) return;
    if (touches_.count(id)) finishTouch(id, location, true);
    auto& touch = touches_[id];
    touch = std::make_unique<Touch>(id, location);
    Touch* t = touch.get();
    const Order order = orderedListeners(true);
    for (auto& base : *order) {
        auto* l = as<EventListenerTouchOneByOne>(base.get());
        if (!l || !l->registered_ || !l->isEnabled() || !l->onTouchBegan) continue;
        // An earlier handler of this dispatch may have taken the node off the stage.
        if (l->node_ && !l->node_->isRunning()) continue;
        // Hold the node while its handler runs: the handler may remove it.
        std::shared_ptr<Node> keep = l->node_ ? l->node_->weak_from_this().lock() : nullptr;
        Event event(Event::Type::Touch);
        event.setCurrentTarget(l->node_);
        if (l->onTouchBegan(t, &event)) {
            l->claimed_.push_back(id);
            if (l->swallow_ || event.isStopped()) break;
        } else if (event.isStopped()) {
            break;
        }
    }
}

void EventDispatcher::dispatchTouchMoved(int id, Vec2 location) {
    if (!enabled_) return;
    auto it = touches_.find(id);
    if (it == touches_.end()) return;
    Touch* t = it->second.get();
    t->moveTo(location);
    const Order order = orderedListeners(true);
    for (auto& base : *order) {
        auto* l = as<EventListenerTouchOneByOne>(base.get());
        if (!l || !l->registered_ || !l->onTouchMoved) continue;
        if (std::find(l->claimed_.begin(), l->claimed_.end(), id) == l->claimed_.end()) continue;
        std::shared_ptr<Node> keep = l->node_ ? l->node_->weak_from_this().lock() : nullptr;
        Event event(Event::Type::Touch);
        event.setCurrentTarget(l->node_);
        l->onTouchMoved(t, &event);
    }
}

void EventDispatcher::dispatchTouchEnded(int id, Vec2 location) {
    // A touch taken before input went off still ends, as cancelled: its taker must not act on it,
    // but must not be left pressed either.
    finishTouch(id, location, !enabled_);
}

void EventDispatcher::dispatchTouchCancelled(int id, Vec2 location) {
    finishTouch(id, location, true);
}

void EventDispatcher::finishTouch(int id, Vec2 location, bool cancelled) {
    auto it = touches_.find(id);
    if (it == touches_.end()) return;
    std::unique_ptr<Touch> touch = std::move(it->second);
    touches_.erase(it);
    touch->moveTo(location);
    // Every listener that took the touch hears its end, also one whose node has left the stage:
    // those on the stage first, in the order they were asked at the touch's start, then the rest.
    std::vector<std::shared_ptr<EventListener>> takers;
    for (auto& l : listeners_) {
        auto* t = as<EventListenerTouchOneByOne>(l.get());
        if (t && std::find(t->claimed_.begin(), t->claimed_.end(), id) != t->claimed_.end())
            takers.push_back(l);
    }
    if (takers.size() > 1) {
        const Order order = orderedListeners(true);
        std::vector<std::shared_ptr<EventListener>> sorted;
        for (auto& l : *order)
            if (std::find(takers.begin(), takers.end(), l) != takers.end()) sorted.push_back(l);
        for (auto& l : takers)
            if (std::find(sorted.begin(), sorted.end(), l) == sorted.end()) sorted.push_back(l);
        takers = std::move(sorted);
    }
    for (auto& base : takers) {
        auto* l = as<EventListenerTouchOneByOne>(base.get());
        if (!l) continue;
        auto pos = std::find(l->claimed_.begin(), l->claimed_.end(), id);
        if (pos == l->claimed_.end()) continue;
        l->claimed_.erase(pos);
        if (!l->registered_) continue;
        std::shared_ptr<Node> keep = l->node_ ? l->node_->weak_from_this().lock() : nullptr;
        Event event(Event::Type::Touch);
        event.setCurrentTarget(l->node_);
        auto& handler = cancelled ? l->onTouchCancelled : l->onTouchEnded;
        if (handler) handler(touch.get(), &event);
    }
}

void EventDispatcher::dispatchKey(KeyCode key, bool pressed) {
    if (!enabled_) return;
    const Order order = orderedListeners(true);
    for (auto& base : *order) {
        auto* l = as<EventListenerKeyboard>(base.get());
        if (!l || !l->registered_ || !l->isEnabled()) continue;
        if (l->node_ && !l->node_->isRunning()) continue;
        std::shared_ptr<Node> keep = l->node_ ? l->node_->weak_from_this().lock() : nullptr;
        Event event(Event::Type::Keyboard);
        event.setCurrentTarget(l->node_);
        auto& handler = pressed ? l->onKeyPressed : l->onKeyReleased;
        if (handler) handler(key, &event);
        if (event.isStopped()) break;
    }
}

template <class Call>
void EventDispatcher::dispatchMouse(Call call) {
    if (!enabled_) return;
    const Order order = orderedListeners(true);
    for (auto& base : *order) {
        auto* l = as<EventListenerMouse>(base.get());
        if (!l || !l->registered_ || !l->isEnabled()) continue;
        if (l->node_ && !l->node_->isRunning()) continue;
        std::shared_ptr<Node> keep = l->node_ ? l->node_->weak_from_this().lock() : nullptr;
        Event event(Event::Type::Mouse);
        event.setCurrentTarget(l->node_);
        if (!call(*l, &event)) continue;
        if (event.isStopped()) break;
    }
}

void EventDispatcher::dispatchMouseMove(Vec2 location) {
    dispatchMouse([&](EventListenerMouse& l, Event* e) {
        if (!l.onMouseMove) return false;
        l.onMouseMove(location, e);
        return true;
    });
}

void EventDispatcher::dispatchMouseScroll(Vec2 location, float scrollY) {
    dispatchMouse([&](EventListenerMouse& l, Event* e) {
        if (!l.onMouseScroll) return false;
        l.onMouseScroll(location, scrollY, e);
        return true;
    });
}

void EventDispatcher::dispatchCustomEvent(const std::string& name, void* userData) {
    // Only the listeners of this event are ordered (a round's event would otherwise sort every
    // card's touch listener).
    const Order order = orderedListeners(true, &name);
    for (auto& base : *order) {
        auto* l = as<EventListenerCustom>(base.get());
        if (!l || !l->registered_ || !l->isEnabled() || l->name_ != name || !l->callback_) continue;
        if (l->node_ && !l->node_->isRunning()) continue;
        std::shared_ptr<Node> keep = l->node_ ? l->node_->weak_from_this().lock() : nullptr;
        Event event(Event::Type::Custom);
        event.setEventName(name);
        event.setUserData(userData);
        event.setCurrentTarget(l->node_);
        l->callback_(&event);
        if (event.isStopped()) break;
    }
}

}  // namespace engine
