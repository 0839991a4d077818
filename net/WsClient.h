#pragma once
// The client end of one WebSocket connection over Boost.Beast, plain (ws://) or over TLS
// (wss://), for the game's connection and the computer clients. Over TLS the server must show a
// certificate that a trusted authority signed (the system's store, or the authorities of a CA
// file) and that names the host of the address; the host name also goes out in the handshake
// (SNI) unless it is an IP address. A refused connection says what failed.

#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <functional>
#include <memory>
#include <string>
#include <variant>

#include "net/WsUrl.h"

namespace net {

// A client context with peer verification on and the authorities of `options`; nullptr, with
// `error` saying why, when the CA file cannot be read.
std::shared_ptr<boost::asio::ssl::context> makeTlsClientContext(const TlsOptions& options,
                                                                std::string& error);

// Why a connection could not be made.
enum class ConnectFailure {
    None,
    Resolve,      // the host name has no address
    Connect,      // nobody answered on that port
    Certificate,  // the server's certificate is not signed by a trusted authority (or expired...)
    HostName,     // the certificate is trusted but made for another host
    Tls,          // the TLS handshake failed otherwise
    WebSocket,    // the WebSocket upgrade failed
};
// "certificate", "host-name", ...: short words for counts and logs.
const char* failureName(ConnectFailure failure);

class WsClient {
  public:
    using PlainWs = boost::beast::websocket::stream<boost::beast::tcp_stream>;
    using TlsWs =
        boost::beast::websocket::stream<boost::beast::ssl_stream<boost::beast::tcp_stream>>;
    // (failure, a sentence naming the address and what failed; empty on success)
    using Done = std::function<void(ConnectFailure, const std::string&)>;

    // `tls` is needed for wss:// addresses only; it must outlive the client.
    WsClient(boost::asio::io_context& io, boost::asio::ssl::context* tls);
    ~WsClient();

    // Resolves, connects, (TLS handshake,) WebSocket handshake; `done` once. The client must
    // live until then.
    void connect(const std::string& url, std::size_t readLimit, Done done);
    // Closes the socket at once: pending reads and writes end with an error.
    void close();

    // (error, bytes): a read or a write ended. The operations of both kinds of stream are
    // compiled once, in WsClient.cpp, not in every file that reads or writes.
    using IoDone = std::function<void(boost::beast::error_code, std::size_t)>;
    void asyncRead(boost::beast::flat_buffer& buffer, IoDone handler);
    // `frame` must live until `handler` is called.
    void asyncWriteText(const std::string& frame, IoDone handler);

  private:
    struct Verify;
    boost::beast::tcp_stream& lowest();
    void afterTcp(const WsUrl& u, std::size_t readLimit, Done done);
    void upgrade(const WsUrl& u, std::size_t readLimit, Done done);

    boost::asio::io_context& io_;
    boost::asio::ssl::context* tls_;
    boost::asio::ip::tcp::resolver resolver_;
    std::variant<std::monostate, PlainWs, TlsWs> ws_;
    std::shared_ptr<Verify> verify_;
};

}  // namespace net
