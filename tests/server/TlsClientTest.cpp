// The clients over wss://: the game's connection and the computer clients check the server's
// certificate (a trusted authority, the address's host name) and say what failed. The
// certificates are made when the tests run: two authorities, a server certificate of the first
// for 127.0.0.1 and localhost, one of the first for another host, one of the second.

#include <gtest/gtest.h>
#include <openssl/ssl.h>

#include <atomic>
#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <filesystem>
#include <mutex>
#include <thread>

#include "engine/core/TaskQueue.h"
#include "net/Bots.h"
#include "net/Connection.h"
#include "net/WsUrl.h"
#include "server/OnlineFixture.h"
#include "support/ProcessTempDir.h"

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
using namespace online_test;
using namespace std::chrono_literals;
using json = nlohmann::json;

// The test's certificates, made once per process with the openssl command.
struct Certificates {
    // Set before the openssl script runs, so it holds a path even when no certificate could be
    // made.
    std::string dir;
    // Both stay empty when the script fails; the fixture's SetUp reads an empty caA as the sign to
    // skip the test.
    std::string caA, caB;  // the authorities' certificates
    // Server certificate and key: `good` (authority A, 127.0.0.1 and localhost), `otherHost`
    // (authority A, other.example only), `otherCa` (authority B, 127.0.0.1 and localhost).
    std::string good, goodKey, otherHost, otherHostKey, otherCa, otherCaKey;
};

// The static is filled by the first call and kept until the process ends, so openssl runs once
// however many tests there are, and a reference to the result stays valid in each of them.
const Certificates& certificates() {
    static const Certificates c = [] {
        Certificates out;
        out.dir = testsupport::processTempDir("vk-tls-client-");
        // An elliptic-curve key is quick to make, and -nodes leaves it unencrypted, so neither
        // openssl nor the server has to ask for a passphrase. The leading space matters: the text
        // is joined straight onto a command.
        const std::string key = " -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
        // With set -e the script ends at the first command that fails, and its exit status then
        // tells the caller that the set is incomplete.
        std::string script = "set -e; cd '" + out.dir + "'";
        // Each authority gets a key of its own and signs itself, so a certificate signed by b
        // can't be verified by a client that knows only ca-a.pem.
        for (const char* ca : {"a", "b"})
            script += std::string("; openssl req -x509") + key + " -days 2 -subj '/CN=Authority " +
                      ca + "' -keyout ca-" + ca + ".key -out ca-" + ca + ".pem";
        // Adds three commands for each server certificate: write its extension file, make a key
        // and a signing request, and have the authority sign the request. The authorities must
        // therefore come earlier in the script.
        auto server = [&](const std::string& name, const std::string& ca, const std::string& alt) {
            // The doubled backslash leaves a backslash and an n in the script; the shell passes
            // them on unchanged and printf turns them into the line end.
            script += "; printf 'subjectAltName=" + alt + "\\n' > " + name + ".ext";
            // The subject is only the file's name, such as good, which is no host any test
            // connects to. A host can match only through the alternative names.
            script += "; openssl req -new" + key + " -subj /CN=" + name + " -keyout " + name +
                      ".key -out " + name + ".csr";
            // The alternative names are given here through -extfile, at the signing, because the
            // request itself doesn't carry them. -CAcreateserial makes the authority's serial
            // number file if there is none yet; authority a signs two certificates.
            script += "; openssl x509 -req -in " + name + ".csr -CA ca-" + ca + ".pem -CAkey ca-" +
                      ca + ".key -CAcreateserial -days 1 -extfile " + name + ".ext -out " + name +
                      ".pem";
        };
        server("good", "a", "IP:127.0.0.1,DNS:localhost");
        server("other-host", "a", "DNS:other.example");
        server("other-ca", "b", "IP:127.0.0.1,DNS:localhost");
        // The whole script stands between double quotes, so nothing added to it may contain a
        // double quote; the parts above use single quotes for that reason.
        const std::string command = "sh -c \"" + script + "\" >/dev/null 2>&1";
        // Returning here leaves every path empty except dir; a half-made set is never handed out.
        if (std::system(command.c_str()) != 0) return out;
        auto at = [&](const std::string& f) { return out.dir + "/" + f; };
        out.caA = at("ca-a.pem");
        out.caB = at("ca-b.pem");
        out.good = at("good.pem");
        out.goodKey = at("good.key");
        out.otherHost = at("other-host.pem");
        out.otherHostKey = at("other-host.key");
        out.otherCa = at("other-ca.pem");
        out.otherCaKey = at("other-ca.key");
        return out;
    }();
    return c;
}

// A WebSocket server over TLS in this process, on a free port of 127.0.0.1: it shows the given
// certificate, notes the host name the client sent (SNI) and answers every frame with a welcome.
class TlsEchoServer {
  public:
    // When the constructor returns the server is already listening, so a client may connect at
    // once. Only the handlers on thread_ do the work after that.
    TlsEchoServer(const std::string& cert, const std::string& key)
        : ctx_(asio::ssl::context::tls_server), acceptor_(io_) {
        ctx_.use_certificate_chain_file(cert);
        ctx_.use_private_key_file(key, asio::ssl::context::pem);
        // OpenSSL takes a plain function pointer, so the lambda below can capture nothing and gets
        // the server through this argument instead.
        SSL_CTX_set_tlsext_servername_arg(ctx_.native_handle(), this);
        SSL_CTX_set_tlsext_servername_callback(
            ctx_.native_handle(), +[](SSL* ssl, int*, void* arg) {
                auto* self = static_cast<TlsEchoServer*>(arg);
                const char* name = SSL_get_servername(ssl, TLSEXT_NAMETYPE_host_name);
                // The call-back runs on the server's thread while a test may be reading the list
                // through sni().
                std::lock_guard lock(self->mutex_);
                self->sni_.push_back(name ? name : "");
                // The handshake goes on whatever name was asked for and the same certificate is
                // shown, so it is left to the client to notice that the host is wrong.
                return SSL_TLSEXT_ERR_OK;
            });
        // Port 0 lets the system choose a free port; port() reads back the one it chose.
        const asio::ip::tcp::endpoint at(asio::ip::make_address("127.0.0.1"), 0);
        acceptor_.open(at.protocol());
        acceptor_.set_option(asio::socket_base::reuse_address(true));
        acceptor_.bind(at);
        acceptor_.listen();
        // The first accept is queued before the thread starts. With nothing to wait for, run()
        // would return at once and the thread would end.
        accept();
        thread_ = std::thread([this] { io_.run(); });
    }
    // The close is posted so that it happens on the thread that uses the acceptor. stop() makes
    // run() return even if clients are still connected, and the join keeps the members alive until
    // the last handler is done.
    ~TlsEchoServer() {
        asio::post(io_, [this] {
            beast::error_code ec;
            acceptor_.close(ec);
            io_.stop();
        });
        thread_.join();
    }
    int port() const { return acceptor_.local_endpoint().port(); }
    // The names the clients sent, one per TLS handshake ("" for none).
    std::vector<std::string> sni() {
        std::lock_guard lock(mutex_);
        return sni_;
    }
    // Counts TLS handshakes completed on the server's side, so a client that breaks off over the
    // certificate adds nothing.
    int handshakes() const { return handshakes_; }

  private:
    using Ws = beast::websocket::stream<beast::ssl_stream<beast::tcp_stream>>;
    // Each accept queues the next one from its own handler; the chain ends when closing the
    // acceptor delivers an error.
    void accept() {
        acceptor_.async_accept([this](beast::error_code ec, asio::ip::tcp::socket socket) {
            if (ec) return;
            // The handlers hold the only references to the stream. It lives as long as one of them
            // is pending, and is freed when a step fails and starts no other.
            auto ws = std::make_shared<Ws>(std::move(socket), ctx_);
            ws->next_layer().async_handshake(asio::ssl::stream_base::server,
                                             [this, ws](beast::error_code ec) {
                                                 if (ec) return;
                                                 ++handshakes_;
                                                 ws->async_accept([ws](beast::error_code ec) {
                                                     if (!ec) echo(ws);
                                                 });
                                             });
            // The next client is awaited without waiting for this one's handshake, so a slow or
            // refused client doesn't hold up the others.
            accept();
        });
    }
    // Reads one frame, answers it and calls itself again, so there is never more than one read or
    // write under way on a stream. What the frame says is not looked at.
    static void echo(const std::shared_ptr<Ws>& ws) {
        auto buffer = std::make_shared<beast::flat_buffer>();
        ws->async_read(*buffer, [ws, buffer](beast::error_code ec, std::size_t) {
            if (ec) return;
            // The write doesn't copy the text, so the handler keeps the string alive until the
            // sending is over.
            auto out = std::make_shared<std::string>(R"({"t":"welcome"})");
            ws->text(true);
            ws->async_write(asio::buffer(*out), [ws, out](beast::error_code ec, std::size_t) {
                if (!ec) echo(ws);
            });
        });
    }

    // Members are built in this order and destroyed in reverse: the acceptor needs the io_context
    // before it and must be gone before it.
    asio::io_context io_;
    asio::ssl::context ctx_;
    asio::ip::tcp::acceptor acceptor_;
    std::thread thread_;
    std::mutex mutex_;
    std::vector<std::string> sni_;
    // Raised on the server's thread and read on the test's, hence atomic.
    std::atomic<int> handshakes_{0};
};

// The game's connection to one address, its call-backs run here.
struct TlsGame {
    // Call-backs wait here until until() drains them on the test's thread, so the counters and
    // lists below need no lock. The queue is declared before the connection and thus outlives it,
    // as the connection posts into it.
    engine::TaskQueue queue;
    int opened = 0;
    std::vector<std::string> frames, failures;
    // Grows together with failures, one entry each per failed try, so the same index in both
    // speaks of the same try.
    std::vector<net::ConnectProblem> problems;
    std::unique_ptr<net::Connection> connection;

    TlsGame(const std::string& url, const std::string& caFile) {
        net::Connection::Callbacks cb;
        cb.opened = [this] { ++opened; };
        cb.received = [this](const std::string& f) { frames.push_back(f); };
        cb.failed = [this](net::ConnectProblem p, const std::string& why) {
            problems.push_back(p);
            failures.push_back(why);
        };
        connection = std::make_unique<net::Connection>(
            std::vector<std::string>{url}, cb,
            [this](std::function<void()> f) { queue.post(std::move(f)); }, 50,
            net::TlsOptions{caFile});
        connection->start();
    }
    // Drains the queue between checks, since without that no call-back would run and the condition
    // could never change. On a timeout the last check decides the result, so work drained in the
    // final round still counts.
    bool until(const std::function<bool()>& done, std::chrono::milliseconds limit = 10s) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (!done() && std::chrono::steady_clock::now() < end) {
            queue.drain();
            std::this_thread::sleep_for(5ms);
        }
        return done();
    }
};

class TlsClientTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (certificates().caA.empty()) GTEST_SKIP() << "the openssl command made no certificates";
    }
    // Initialised when the fixture is built, before SetUp, so the first test of this class to run
    // is the one that makes the certificates.
    const Certificates& c = certificates();
};

TEST(WsUrlTest, AddressesOfBothSchemes) {
    // A row that must be refused leaves the parts blank, as they are not compared. The good rows
    // show the defaults: port 443 for wss, 80 for ws, path "/", and an IPv6 host without its
    // brackets. 65536 is one more than the highest port.
    const struct {
        const char* url;
        bool ok;
        const char* host;
        const char* port;
        const char* path;
        bool tls;
    } cases[] = {
        {"ws://127.0.0.1:8700", true, "127.0.0.1", "8700", "/", false},
        {"wss://play.example:8443/table/a", true, "play.example", "8443", "/table/a", true},
        {"wss://play.example", true, "play.example", "443", "/", true},
        {"ws://localhost/x", true, "localhost", "80", "/x", false},
        {"wss://[::1]:9000", true, "::1", "9000", "/", true},
        {"wss://[::1]", true, "::1", "443", "/", true},
        {"http://127.0.0.1:80", false, "", "", "", false},
        {"WSS://a:1", false, "", "", "", false},
        {"wss://", false, "", "", "", false},
        {"wss://:443", false, "", "", "", false},
        {"ws://a:", false, "", "", "", false},
        {"ws://a:0", false, "", "", "", false},
        {"ws://a:65536", false, "", "", "", false},
        {"ws://a:12x", false, "", "", "", false},
        {"ws://a b:1", false, "", "", "", false},
        {"wss://[::1:9000", false, "", "", "", false},
        {"wss://[::1]9000", false, "", "", "", false},
        {"ws://a@b:1", false, "", "", "", false},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.url);
        net::WsUrl u;
        ASSERT_EQ(net::parseWsUrl(k.url, u), k.ok);
        if (!k.ok) continue;
        EXPECT_EQ(u.host, k.host);
        EXPECT_EQ(u.port, k.port);
        EXPECT_EQ(u.path, k.path);
        EXPECT_EQ(u.tls, k.tls);
    }
}

// The real server with a certificate of authority A: the game's connection says hello and is
// welcomed, by address and by host name, and computer clients play a whole match over wss://.
TEST_F(TlsClientTest, AWholeExchangeOverWssWithTheAuthoritysFile) {
    RedisServer redis;
    ASSERT_TRUE(redis.start());
    GameServer s;
    ASSERT_TRUE(s.start(redis.url(), "tls",
                        {"--cert", c.good, "--key", c.goodKey, "--computer-delay-ms", "5",
                         "--round-pause-ms", "5", "--quick-wait-ms", "400"}));
    const std::string port = std::to_string(s.port());
    // The certificate lists both the address and the name, so the same server must pass under
    // either.
    for (const std::string host : {"127.0.0.1", "localhost"}) {
        SCOPED_TRACE(host);
        TlsGame game("wss://" + host + ":" + port, c.caA);
        ASSERT_TRUE(game.until([&] { return game.opened == 1; }))
            << (game.failures.empty() ? "" : game.failures.back());
        game.connection->send(Identity::fresh("Tala").hello().dump());
        ASSERT_TRUE(game.until([&] { return !game.frames.empty(); }));
        EXPECT_EQ(json::parse(game.frames.front())["t"], "welcome");
        EXPECT_TRUE(game.failures.empty());
    }
    // Two computer clients play one match against the same server. They take the authority's file
    // as an option of their own, separate from the game's connection above.
    net::BotsOptions o;
    o.servers = {"wss://127.0.0.1:" + port};
    o.caFile = c.caA;
    o.players = 2;
    o.matches = 1;
    o.timeoutSeconds = 120;
    const auto r = net::runBots(o);
    EXPECT_EQ(r.completed, 1);
    EXPECT_EQ(r.failed, 0);
    EXPECT_GT(r.moves, 0u);
    EXPECT_TRUE(r.failures.empty());
}

// Servers a client must refuse, each with the reason it gives: the game's connection keeps
// trying and says why each time, the computer clients give up at once.
TEST_F(TlsClientTest, ACertificateForAnotherHostOrFromAnUntrustedAuthorityIsRefused) {
    // One certificate fault per row, with what each kind of client must say about it. The first
    // two rows use a trusted authority, so only the host can be the reason.
    const struct {
        const char* what;
        std::string cert, key, caFile, host;
        const char* failure;          // the computer clients' reason
        const char* says;             // in the game's message
        net::ConnectProblem problem;  // what the player is told
    } cases[] = {
        {"made for another host", c.otherHost, c.otherHostKey, c.caA, "127.0.0.1", "host-name",
         "not made for 127.0.0.1", net::ConnectProblem::WrongHost},
        {"made for another host, asked by name", c.otherHost, c.otherHostKey, c.caA, "localhost",
         "host-name", "not made for localhost", net::ConnectProblem::WrongHost},
        {"signed by an authority not in the CA file", c.otherCa, c.otherCaKey, c.caA, "127.0.0.1",
         "certificate", "not trusted", net::ConnectProblem::NotTrusted},
        {"not in the system's store", c.good, c.goodKey, "", "localhost", "certificate",
         "not trusted", net::ConnectProblem::NotTrusted},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        // A new server for each row starts its handshake counter at zero again.
        TlsEchoServer server(k.cert, k.key);
        const std::string url = "wss://" + k.host + ":" + std::to_string(server.port());
        {
            // The inner block ends the game's connection before the computer clients start, so its
            // repeated tries don't run alongside theirs.
            TlsGame game(url, k.caFile);
            // Waiting for a second failure is what shows that the connection tries again after a
            // refusal.
            ASSERT_TRUE(game.until([&] { return game.failures.size() >= 2; }));
            EXPECT_EQ(game.opened, 0);
            EXPECT_NE(game.failures.front().find(k.says), std::string::npos)
                << game.failures.front();
            EXPECT_NE(game.failures.front().find(url), std::string::npos) << game.failures.front();
            EXPECT_EQ(game.problems.front(), k.problem);
        }
        net::BotsOptions o;
        o.servers = {url};
        o.caFile = k.caFile;
        o.players = 2;
        o.matches = 1;
        o.timeoutSeconds = 30;
        const auto r = net::runBots(o);
        EXPECT_EQ(r.completed, 0);
        EXPECT_EQ(r.failed, 1);
        // One match failed, but each of its two clients reports the reason, so it is counted
        // twice.
        EXPECT_EQ(r.failures, (std::map<std::string, int>{{k.failure, 2}}));
        EXPECT_LT(r.seconds, 10) << "gave up at once, without waiting for its time limit";
        // The server never saw a connection get past the handshake.
        EXPECT_EQ(server.handshakes(), 0);
    }
}

// Nobody on the port, and a server that answers but speaks no TLS: each try says which, so the
// player is told the server does not answer, or that no secure connection could be made.
TEST_F(TlsClientTest, NobodyThereAndNoTlsAreToldApartFromARefusedCertificate) {
    // The probe takes a free port, notes its number and closes at the end of the block, which
    // leaves a port where nothing listens.
    std::string closedPort;
    {
        asio::io_context io;
        asio::ip::tcp::acceptor probe(io, {asio::ip::make_address("127.0.0.1"), 0});
        closedPort = std::to_string(probe.local_endpoint().port());
    }
    TlsGame nobody("wss://127.0.0.1:" + closedPort, c.caA);
    ASSERT_TRUE(nobody.until([&] { return !nobody.problems.empty(); }));
    EXPECT_EQ(nobody.problems.front(), net::ConnectProblem::Unreachable) << nobody.failures[0];

    // A plain TCP server that answers every connection with a line of text and closes it.
    asio::io_context io;
    asio::ip::tcp::acceptor plain(io, {asio::ip::make_address("127.0.0.1"), 0});
    // A std::function, because the handler has to start the next accept by name. It is captured by
    // reference and so must stay in scope until the thread has been joined.
    std::function<void()> serve = [&] {
        plain.async_accept([&](beast::error_code ec, asio::ip::tcp::socket socket) {
            if (ec) return;
            auto sock = std::make_shared<asio::ip::tcp::socket>(std::move(socket));
            // Static, so the bytes are still there while the asynchronous write uses them.
            static const std::string line = "HTTP/1.1 400 Bad Request\r\n\r\n";
            asio::async_write(*sock, asio::buffer(line),
                              [sock](beast::error_code, std::size_t) { sock->close(); });
            serve();
        });
    };
    serve();
    std::thread thread([&] { io.run(); });
    {
        TlsGame game("wss://127.0.0.1:" + std::to_string(plain.local_endpoint().port()), c.caA);
        // EXPECT and not ASSERT: a return from here would destroy a thread that is still joinable,
        // which ends the whole program.
        EXPECT_TRUE(game.until([&] { return !game.problems.empty(); }));
        EXPECT_EQ(game.opened, 0);
        if (!game.problems.empty()) {
            EXPECT_EQ(game.problems.front(), net::ConnectProblem::Secure) << game.failures[0];
        }
    }
    // Closed on the thread that runs the accepts; stop() then lets run() return so that the join
    // can finish.
    asio::post(io, [&] {
        beast::error_code ec;
        plain.close(ec);
        io.stop();
    });
    thread.join();
}

// The host name goes out in the handshake (SNI) for a name, never for an address.
TEST_F(TlsClientTest, TheHostNameIsSentForNamesOnly) {
    TlsEchoServer server(c.good, c.goodKey);
    const std::string port = std::to_string(server.port());
    for (const std::string host : {"localhost", "127.0.0.1"}) {
        TlsGame game("wss://" + host + ":" + port, c.caA);
        ASSERT_TRUE(game.until([&] { return game.opened == 1; }))
            << host << ": " << (game.failures.empty() ? "" : game.failures.back());
        // This server answers any frame, so an empty object is enough to show that the connection
        // carries data both ways.
        game.connection->send("{}");
        ASSERT_TRUE(game.until([&] { return !game.frames.empty(); }));
    }
    // The list has one entry per handshake, in the order of the loop: the name first, then the
    // empty entry for the address. A second try by either client would show up as an extra entry.
    EXPECT_EQ(server.sni(), (std::vector<std::string>{"localhost", ""}));
}

TEST_F(TlsClientTest, AnUnreadableCaFileIsSaidAndNothingConnects) {
    TlsEchoServer server(c.good, c.goodKey);
    const std::string url = "wss://127.0.0.1:" + std::to_string(server.port());
    // Lies in the tests' own directory under a name the script never writes, so it is certain to
    // be absent.
    const std::string missing = c.dir + "/no-such-ca.pem";
    TlsGame game(url, missing);
    ASSERT_TRUE(game.until([&] { return !game.failures.empty(); }));
    // The message has to name the file as well as the system's reason, so that the player can see
    // which path is wrong.
    EXPECT_NE(game.failures.front().find(missing + ": No such file"), std::string::npos)
        << game.failures.front();
    EXPECT_EQ(game.problems.front(), net::ConnectProblem::Secure);
    net::BotsOptions o;
    o.servers = {url};
    o.caFile = missing;
    o.players = 2;
    EXPECT_EQ(net::runBots(o).failed, 1);
    // Neither client fell back to connecting without the file: the server completed no handshake.
    EXPECT_EQ(server.handshakes(), 0);
}

}  // namespace
