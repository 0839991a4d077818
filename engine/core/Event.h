#pragma once
// Input and custom events. Touch listeners bound to a node are asked in the reverse of the drawing
// order of the running scene (the node drawn on top first); a listener whose began handler takes
// the touch gets its moves and its end, and when it swallows, nodes below never see the touch.
// Keyboard listeners of running nodes all hear every key. Custom events go to every listener of
// their name.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Types.h"

namespace engine {

class Node;

enum class KeyCode : int {
    KEY_NONE = 0,
    KEY_PAUSE = 1,
    KEY_SCROLL_LOCK = 2,
    KEY_PRINT = 3,
    KEY_SYSREQ = 4,
    KEY_BREAK = 5,
    // The device's back key; Escape on a desktop.
    KEY_BACK = 6,
    KEY_ESCAPE = 6,
    KEY_BACKSPACE = 7,
    KEY_TAB = 8,
    KEY_RETURN = 9,
    KEY_SPACE = 10,
    KEY_F11 = 11,
    KEY_LEFT_ARROW = 12,
    KEY_RIGHT_ARROW = 13,
    KEY_UP_ARROW = 14,
    KEY_DOWN_ARROW = 15,
    KEY_PG_UP = 16,
    KEY_PG_DOWN = 17,
    KEY_HOME = 18,
    KEY_END = 19,
    KEY_ENTER = 20,  // the keypad's Enter
    KEY_LEFT_SHIFT = 21,
    KEY_RIGHT_SHIFT = 22,
    KEY_D = 30,
    KEY_L = 31,
    KEY_H = 32,
    // The digits 1 to 4 of the main row or the keypad.
    KEY_1 = 41,
    KEY_2 = 42,
    KEY_3 = 43,
    KEY_4 = 44,
    KEY_OTHER = 100,
};

class Touch {
  public:
    Touch(int id, Vec2 location)
        : id_(id), start_(location), previous_(location), location_(location) {}
    int getID() const { return id_; }
    // World co-ordinates in points.
    Vec2 getLocation() const { return location_; }
    Vec2 getPreviousLocation() const { return previous_; }
    Vec2 getStartLocation() const { return start_; }
    Vec2 getDelta() const { return location_ - previous_; }
    void moveTo(Vec2 location) {
        previous_ = location_;
        location_ = location;
    }

  private:
    int id_;
    Vec2 start_, previous_, location_;
};

class Event {
  public:
    enum class Type { Touch, Keyboard, Mouse, Custom };
    explicit Event(Type type) : type_(type) {}
    Type getType() const { return type_; }
    // The node of the listener that is being called.
    Node* getCurrentTarget() const { return currentTarget_; }
    void setCurrentTarget(Node* node) { currentTarget_ = node; }
    void stopPropagation() { stopped_ = true; }
    bool isStopped() const { return stopped_; }
    void* getUserData() const { return userData_; }
    void setUserData(void* data) { userData_ = data; }
    const std::string& getEventName() const { return name_; }
    void setEventName(std::string name) { name_ = std::move(name); }

  private:
    Type type_;
    Node* currentTarget_ = nullptr;
    bool stopped_ = false;
    void* userData_ = nullptr;
    std::string name_;
};

class EventListener {
  public:
    virtual ~EventListener() = default;
    virtual std::shared_ptr<EventListener> clone() const = 0;
    void setEnabled(bool on) { enabled_ = on; }
    bool isEnabled() const { return enabled_; }
    Node* getAssociatedNode() const { return node_; }

  protected:
    // What the listener hears; the dispatcher picks its listeners by it.
    enum class Kind { Touch, Keyboard, Mouse, Custom };
    explicit EventListener(Kind kind) : kind_(kind) {}

  private:
    friend class EventDispatcher;
    Kind kind_;
    bool enabled_ = true;
    bool registered_ = false;
    Node* node_ = nullptr;
    int fixedPriority_ = 0;
    unsigned long long serial_ = 0;
};

class EventListenerTouchOneByOne : public EventListener {
  public:
    static constexpr Kind kKind = Kind::Touch;
    EventListenerTouchOneByOne() : EventListener(kKind) {}
    static std::shared_ptr<EventListenerTouchOneByOne> create() {
        return std::make_shared<EventListenerTouchOneByOne>();
    }
    std::shared_ptr<EventListener> clone() const override;
    void setSwallowTouches(bool on) { swallow_ = on; }
    bool isSwallowTouches() const { return swallow_; }

    std::function<bool(Touch*, Event*)> onTouchBegan;
    std::function<void(Touch*, Event*)> onTouchMoved;
    std::function<void(Touch*, Event*)> onTouchEnded;
    std::function<void(Touch*, Event*)> onTouchCancelled;

  private:
    friend class EventDispatcher;
    bool swallow_ = false;
    std::vector<int> claimed_;
};

class EventListenerKeyboard : public EventListener {
  public:
    static constexpr Kind kKind = Kind::Keyboard;
    EventListenerKeyboard() : EventListener(kKind) {}
    static std::shared_ptr<EventListenerKeyboard> create() {
        return std::make_shared<EventListenerKeyboard>();
    }
    std::shared_ptr<EventListener> clone() const override;
    std::function<void(KeyCode, Event*)> onKeyPressed;
    std::function<void(KeyCode, Event*)> onKeyReleased;
};

// The pointer apart from its left button, which acts as a finger: where it hovers, and the
// wheel. A positive scroll is the wheel turned away from the user (the page should move down).
class EventListenerMouse : public EventListener {
  public:
    static constexpr Kind kKind = Kind::Mouse;
    EventListenerMouse() : EventListener(kKind) {}
    static std::shared_ptr<EventListenerMouse> create() {
        return std::make_shared<EventListenerMouse>();
    }
    std::shared_ptr<EventListener> clone() const override;
    std::function<void(Vec2 location, Event*)> onMouseMove;
    std::function<void(Vec2 location, float scrollY, Event*)> onMouseScroll;
};

class EventListenerCustom : public EventListener {
  public:
    static constexpr Kind kKind = Kind::Custom;
    EventListenerCustom() : EventListener(kKind) {}
    static std::shared_ptr<EventListenerCustom> create(std::string name,
                                                       std::function<void(Event*)> callback) {
        auto l = std::make_shared<EventListenerCustom>();
        l->name_ = std::move(name);
        l->callback_ = std::move(callback);
        return l;
    }
    std::shared_ptr<EventListener> clone() const override;
    const std::string& getEventName() const { return name_; }

  private:
    friend class EventDispatcher;
    std::string name_;
    std::function<void(Event*)> callback_;
};

class EventDispatcher {
  public:
    // Bound to a node: heard only while the node is running, removed with the node's cleanup.
    void addEventListenerWithSceneGraphPriority(std::shared_ptr<EventListener> listener,
                                                Node* node);
    // Not bound to a node; lower priorities are asked first, before node listeners.
    void addEventListenerWithFixedPriority(std::shared_ptr<EventListener> listener, int priority);
    std::shared_ptr<EventListenerCustom> addCustomEventListener(
        const std::string& name, std::function<void(Event*)> callback);
    void removeEventListener(EventListener* listener);
    void removeEventListenersForTarget(const Node* node);
    void removeCustomEventListeners(const std::string& name);
    void removeAllEventListeners();
    size_t countListenersForTarget(const Node* node) const;

    // Input, in world points. Touches with an unknown id in moved/ended are ignored.
    void dispatchTouchBegan(int id, Vec2 location);
    void dispatchTouchMoved(int id, Vec2 location);
    void dispatchTouchEnded(int id, Vec2 location);
    void dispatchTouchCancelled(int id, Vec2 location);
    void dispatchKey(KeyCode key, bool pressed);
    // The pointer moved without a button held (hover), in world points.
    void dispatchMouseMove(Vec2 location);
    // The wheel turned by `scrollY` notches with the pointer at `location`; the listener drawn on
    // top that stops the event keeps it from those below.
    void dispatchMouseScroll(Vec2 location, float scrollY);
    void dispatchCustomEvent(const std::string& name, void* userData = nullptr);

    // Input is ignored while disabled (for instance during a scene transition); a touch that
    // began before ends as cancelled.
    void setEnabled(bool on) { enabled_ = on; }
    bool isEnabled() const { return enabled_; }
    // Touches whose listeners have not yet been told of their end.
    size_t activeTouchCount() const { return touches_.size(); }

  private:
    struct Registered {
        std::shared_ptr<EventListener> listener;
    };
    using Order = std::shared_ptr<const std::vector<std::shared_ptr<EventListener>>>;
    // A snapshot: a dispatch keeps iterating it while handlers add or remove listeners. With
    // `customName`, only the custom listeners of that name, in their places of the whole order
    // (the whole order when it is kept from an earlier dispatch; a subset is not kept).
    Order orderedListeners(bool includeNodeBound, const std::string* customName = nullptr) const;
    void finishTouch(int id, Vec2 location, bool cancelled);
    // Offers a mouse event to each mouse listener in order; `call` returns whether the listener
    // had a handler for it.
    template <class Call>
    void dispatchMouse(Call call);
    // The listener as its own kind; null when it hears something else.
    template <class T>
    static T* as(EventListener* listener) {
        return listener && listener->kind_ == T::kKind ? static_cast<T*>(listener) : nullptr;
    }

    std::vector<std::shared_ptr<EventListener>> listeners_;
    // The order of the last dispatch, kept while neither the listeners nor the tree changed.
    mutable Order order_;
    mutable bool orderValid_ = false;
    mutable unsigned long long orderTree_ = 0;
    mutable const Node* orderScene_ = nullptr;
    std::map<int, std::unique_ptr<Touch>> touches_;
    unsigned long long serial_ = 0;
    bool enabled_ = true;
};

}  // namespace engine
