#pragma once
// The browser's transport for an online session: the page's WebSocket, through emscripten's
// WebSocket API. The browser runs its events between frames on the one thread the game has, so
// every call-back already runs on the main thread and nothing is handed over.
//
// Like the desktop's connection it tries the servers of its list in turn until one answers (then
// once every `retryMs` while none does), starts again from the next one after a drop, and
// `connectTo()` moves it to one address.

#include <emscripten/websocket.h>

#include <string>
#include <vector>

#include "net/Transport.h"

namespace net {

class WebSocketTransport : public Transport {
  public:
    explicit WebSocketTransport(std::vector<std::string> servers, int retryMs = 1000);
    ~WebSocketTransport() override;
    WebSocketTransport(const WebSocketTransport&) = delete;
    WebSocketTransport& operator=(const WebSocketTransport&) = delete;

    void start(Callbacks callbacks) override;
    void send(std::string frame) override;
    void connectTo(const std::string& url) override;

  private:
    static EM_BOOL onOpen(int, const EmscriptenWebSocketOpenEvent*, void* self);
    static EM_BOOL onMessage(int, const EmscriptenWebSocketMessageEvent* e, void* self);
    static EM_BOOL onClose(int, const EmscriptenWebSocketCloseEvent*, void* self);
    static void onTimer(void* self);

    void connect();
    void retry();
    void drop();

    std::vector<std::string> servers_;
    int retryMs_;
    Callbacks callbacks_;
    std::size_t at_ = 0;
    std::string next_;
    EMSCRIPTEN_WEBSOCKET_T socket_ = 0;
    bool open_ = false;
    long timer_ = 0;
};

}  // namespace net
