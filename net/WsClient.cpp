/*
 * Opens one client WebSocket connection, plain or over TLS, as a chain of asynchronous steps.
 * connect() parses the address, picks the stream type, resolves the name and opens the TCP socket;
 * afterTcp() adds the TLS handshake where the address asks for it; upgrade() ends with the
 * WebSocket handshake. A step that fails reports its own kind of failure through `done`, and one
 * that succeeds starts the next. The variant ws_ is what they share: it is empty until connect()
 * fills it, and reading, writing and closing go through whichever stream it holds.
 */
#include "net/WsClient.h"

#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>

#include <boost/asio/ssl/host_name_verification.hpp>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

namespace net {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

std::shared_ptr<asio::ssl::context> makeTlsClientContext(const TlsOptions& options,
                                                         std::string& error) {
    // tls_client negotiates the version with the server; the options below take out all those
    // under TLS 1.2.
    auto ctx = std::make_shared<asio::ssl::context>(asio::ssl::context::tls_client);
    ctx->set_options(asio::ssl::context::default_workarounds | asio::ssl::context::no_sslv2 |
                     asio::ssl::context::no_sslv3 | asio::ssl::context::no_tlsv1 |
                     asio::ssl::context::no_tlsv1_1);
    // Without verify_peer an OpenSSL client goes on with the handshake even when the certificate
    // check fails.
    ctx->set_verify_mode(asio::ssl::verify_peer);
    beast::error_code ec;
    if (options.caFile.empty()) {
        ctx->set_default_verify_paths(ec);
        if (ec) {
            error = "cannot read the system's certificate authorities: " + ec.message();
            return nullptr;
        }
    } else {
        // OpenSSL names no cause for a file it cannot open: ask the system first.
        if (std::FILE* f = std::fopen(options.caFile.c_str(), "rb")) {
            std::fclose(f);
        } else {
            error = "cannot read the certificate authorities of " + options.caFile + ": " +
                    std::strerror(errno);
            return nullptr;
        }
        // The file could be opened a moment ago, so an error here is put down to its contents.
        ctx->load_verify_file(options.caFile, ec);
        if (ec) {
            error = "no certificate authority in " + options.caFile + " (a PEM file is needed)";
            return nullptr;
        }
    }
    return ctx;
}

const char* failureName(ConnectFailure failure) {
    switch (failure) {
        case ConnectFailure::None:
            return "none";
        case ConnectFailure::Resolve:
            return "resolve";
        case ConnectFailure::Connect:
            return "connect";
        case ConnectFailure::Certificate:
            return "certificate";
        case ConnectFailure::HostName:
            return "host-name";
        case ConnectFailure::Tls:
            return "tls";
        case ConnectFailure::WebSocket:
            return "websocket";
    }
    // Reached only by a value outside the enumeration; with no default case, a compiler can warn
    // when a new enumerator is left out.
    return "?";
}

namespace {

// "HOST:PORT" as the Host header spells it (an IPv6 address in brackets).
std::string hostPort(const WsUrl& u) {
    // parseWsUrl() strips the brackets and lets a colon into a host only from the bracketed form,
    // so a colon here means IPv6: host "::1" with port "443" gives "[::1]:443".
    const bool v6 = u.host.find(':') != std::string::npos;
    return (v6 ? "[" + u.host + "]" : u.host) + ":" + u.port;
}

}  // namespace

// What the certificate check saw, kept until the handshake's end says whether it failed.
struct WsClient::Verify {
    int error = X509_V_OK;  // the chain's first fault
    // Set only when the chain itself passed and the server's own certificate names another host.
    bool hostMismatch = false;
};

WsClient::WsClient(asio::io_context& io, asio::ssl::context* tls)
    : io_(io), tls_(tls), resolver_(io) {}

WsClient::~WsClient() = default;

// The TCP stream under either kind of WebSocket, where the deadlines and the socket are. Call it
// only once connect() has chosen a stream: on an empty ws_ std::get throws.
beast::tcp_stream& WsClient::lowest() {
    if (auto* p = std::get_if<PlainWs>(&ws_)) return beast::get_lowest_layer(*p);
    return beast::get_lowest_layer(std::get<TlsWs>(ws_));
}

// Works at any stage: cancelling the resolver ends a lookup that has no socket yet, and closing
// the socket ends what comes later. No WebSocket close frame is sent, and an error from the close
// is dropped.
void WsClient::close() {
    resolver_.cancel();
    if (std::holds_alternative<std::monostate>(ws_)) return;
    beast::error_code ec;
    lowest().socket().close(ec);
}

// Needs a stream chosen by connect(): on the empty alternative nothing starts and the handler is
// never called. The same holds for asyncWriteText().
void WsClient::asyncRead(beast::flat_buffer& buffer, IoDone handler) {
    std::visit(
        [&](auto& ws) {
            if constexpr (!std::is_same_v<std::decay_t<decltype(ws)>, std::monostate>)
                ws.async_read(buffer, std::move(handler));
        },
        ws_);
}

void WsClient::asyncWriteText(const std::string& frame, IoDone handler) {
    std::visit(
        [&](auto& ws) {
            if constexpr (!std::is_same_v<std::decay_t<decltype(ws)>, std::monostate>) {
                ws.text(true);
                ws.async_write(asio::buffer(frame), std::move(handler));
            }
        },
        ws_);
}

void WsClient::connect(const std::string& url, std::size_t readLimit, Done done) {
    WsUrl u;
    // This failure and the next call `done` before connect() returns, so the caller must be ready
    // for that. Both leave ws_ as it was.
    if (!parseWsUrl(url, u)) return done(ConnectFailure::Resolve, url + ": not a ws:// address");
    if (u.tls && !tls_)
        return done(ConnectFailure::Tls, url + ": no TLS settings for a wss:// address");
    if (u.tls)
        ws_.emplace<TlsWs>(io_, *tls_);
    else
        ws_.emplace<PlainWs>(io_);
    // The handlers capture copies of the address, the limit and `done`, because the caller's
    // arguments may be gone when they run.
    resolver_.async_resolve(
        u.host, u.port,
        [this, u, url, readLimit, done](beast::error_code ec, tcp::resolver::results_type r) {
            if (ec) return done(ConnectFailure::Resolve, url + ": " + ec.message());
            // Set after the lookup, so the five seconds count for the TCP connect alone.
            lowest().expires_after(std::chrono::seconds(5));
            lowest().async_connect(
                r, [this, u, url, readLimit, done](beast::error_code ec, const tcp::endpoint&) {
                    if (ec) return done(ConnectFailure::Connect, url + ": " + ec.message());
                    beast::error_code ignored;
                    // Sends small frames at once instead of gathering them; the connection works
                    // without it, so a failure is ignored.
                    lowest().socket().set_option(tcp::no_delay(true), ignored);
                    afterTcp(u, readLimit, done);
                });
        });
}

void WsClient::afterTcp(const WsUrl& u, std::size_t readLimit, Done done) {
    auto* tls = std::get_if<TlsWs>(&ws_);
    if (!tls) return upgrade(u, readLimit, std::move(done));
    auto& ssl = tls->next_layer();
    // A new deadline for the TLS handshake, replacing the one of the TCP connect.
    lowest().expires_after(std::chrono::seconds(10));
    // SNI: the name of the host, never an address (RFC 6066).
    beast::error_code ec;
    // The parse serves as a test: an error means the host is a name, which is then sent; "::1"
    // parses, so no name is sent for it.
    asio::ip::make_address(u.host, ec);
    if (ec && !SSL_set_tlsext_host_name(ssl.native_handle(), u.host.c_str()))
        return done(ConnectFailure::Tls, "wss://" + hostPort(u) + ": cannot send SNI");
    verify_ = std::make_shared<Verify>();
    // The callback holds its own share of the record, so it stays valid for as long as the TLS
    // stream can call it.
    ssl.set_verify_callback(
        [verify = verify_, host = u.host](bool preverified, asio::ssl::verify_context& ctx) {
            X509_STORE_CTX* store = ctx.native_handle();
            if (!preverified) {
                // Keeps the first fault only; returning false then makes the handshake fail.
                if (verify->error == X509_V_OK) verify->error = X509_STORE_CTX_get_error(store);
                return false;
            }
            // The chain up to here is trusted; the server's own certificate must name the host.
            if (X509_STORE_CTX_get_error_depth(store) == 0 &&
                !asio::ssl::host_name_verification(host)(true, ctx)) {
                verify->hostMismatch = true;
                return false;
            }
            return true;
        });
    ssl.async_handshake(
        asio::ssl::stream_base::client, [this, u, readLimit, done](beast::error_code ec) {
            if (!ec) return upgrade(u, readLimit, done);
            const std::string at = "wss://" + hostPort(u) + ": ";
            // The handshake's error code does not tell these cases apart, so the record is asked
            // first. With nothing recorded the cause lies elsewhere, for example the ten seconds
            // running out, and is reported as Tls.
            if (verify_->hostMismatch)
                return done(ConnectFailure::HostName,
                            at + "the server's certificate is not made for " + u.host);
            if (verify_->error != X509_V_OK)
                return done(ConnectFailure::Certificate,
                            at + "the server's certificate is not trusted (" +
                                X509_verify_cert_error_string(verify_->error) + ")");
            return done(ConnectFailure::Tls, at + "TLS handshake failed: " + ec.message());
        });
}

void WsClient::upgrade(const WsUrl& u, std::size_t readLimit, Done done) {
    // The WebSocket stream keeps its own timers from here on; a deadline left on the TCP stream
    // would cut the connection later.
    lowest().expires_never();
    std::visit(
        [&](auto& ws) {
            if constexpr (!std::is_same_v<std::decay_t<decltype(ws)>, std::monostate>) {
                // A longer incoming message makes the read fail instead of growing the buffer.
                ws.read_message_max(readLimit);
                // Beast's suggested client settings limit the time of the handshake but not of an
                // idle connection.
                ws.set_option(websocket::stream_base::timeout::suggested(beast::role_type::client));
                const std::string where = (u.tls ? "wss://" : "ws://") + hostPort(u);
                ws.async_handshake(hostPort(u), u.path, [where, done](beast::error_code ec) {
                    if (ec) return done(ConnectFailure::WebSocket, where + ": " + ec.message());
                    done(ConnectFailure::None, "");
                });
            }
        },
        ws_);
}

}  // namespace net
