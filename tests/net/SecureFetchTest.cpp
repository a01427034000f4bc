#include <httplib.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "net/FetchTest.h"

using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

/// Makes keys and certificates in a folder for a server's name.
constexpr char kMakeAuthority[] = QUILLMORIA_TEST_SCRIPTS "/make-authority ";

/// Serves "/feed" over TLS under `name`, with a certificate of an authority of its own, all in `folder`.
class SecureServer {
 public:
  SecureServer(const TemporaryBaseFolder& folder, const std::string& name)
      : isMade_(std::system((kMakeAuthority + folder.name() + " " + name).c_str()) == 0),
        server_((folder / "server.pem").c_str(), (folder / "server.key").c_str()) {
    EXPECT_TRUE(isMade_);
    server_.Get("/feed", [](const httplib::Request&, httplib::Response& response) {
      response.set_content("kept from others", "text/xml");
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::yield();
  }
  ~SecureServer() {
    server_.stop();
    thread_.join();
  }
  std::string url() const { return "https://127.0.0.1:" + std::to_string(port_) + "/feed"; }

 private:
  bool isMade_;
  httplib::SSLServer server_;
  int port_ = 0;
  std::thread thread_;
};

class SecureFetch : public FetchTest {
 protected:
  std::string authority() const { return (base / "ca.pem").string(); }

  /// Settings of a proxy of `type` on `port`.
  void restartWithProxy(int type, int port, const std::string& credentials) {
    restart("[Proxy]\nType=" + std::to_string(type) + "\nServer=127.0.0.1\nPort=" + std::to_string(port) +
            "\nCredentials=" + credentials + "\n");
  }
};

// "reader~~secret`." and "reader~~guess`..", enciphered by OpenSSL.
constexpr char kKnown[] = "70E74277DFE5C69B7CC15DAB36F6A6F0";
constexpr char kGuess[] = "70E74277DFE5C69B79D6FCF1B7855B61";

TEST_F(SecureFetch, TrustsTheAuthorityThatTheEnvironmentNamesInsteadOfTheSystems) {
  const SecureServer secure(base, "IP:127.0.0.1");
  {
    const EnvironmentVariable certificates("SSL_CERT_FILE", authority().c_str());
    EXPECT_EQ(fetch(secure.url()), "OK|kept from others\n");
  }
  // The process's session stays as it was made.
  EXPECT_EQ(fetch(secure.url()), "OK|kept from others\n");
  restart("");
  EXPECT_THAT(fetch(secure.url()), HasSubstr("certificate"));
}

TEST_F(SecureFetch, RefusesAServerWhoseCertificateBearsAnotherName) {
  const SecureServer secure(base, "DNS:elsewhere.example");
  const EnvironmentVariable certificates("SSL_CERT_FILE", authority().c_str());
  EXPECT_THAT(fetch(secure.url()), HasSubstr("certificate subject name"));
}

/// A proxy that knows the user "reader" with the password "secret" alone.
class Tinyproxy {
 public:
  explicit Tinyproxy(const TemporaryBaseFolder& folder) {
    // Nobody listens on the port of a server that has gone.
    port_ = LoopbackServer().port();
    folder.write("tinyproxy.conf", "Listen 127.0.0.1\nBasicAuth reader secret\nDisableViaHeader Yes\nPort " +
                                       std::to_string(port_) + "\nLogFile \"" + folder.name() + "/log\"\n");
    const std::string file = folder / "tinyproxy.conf";
    const char* const arguments[] = {"tinyproxy", "-d", "-c", file.c_str(), nullptr};
    EXPECT_EQ(posix_spawnp(&process_, *arguments, nullptr, nullptr, const_cast<char**>(arguments), environ), 0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!httplib::Client("127.0.0.1", port_).Get("/") && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::yield();
    }
  }
  ~Tinyproxy() {
    kill(process_, SIGTERM);
    waitpid(process_, nullptr, 0);
  }
  int port() const { return port_; }

 private:
  int port_;
  pid_t process_ = 0;
};

TEST_F(SecureFetch, GoesThroughTheProxyOfTheSettingsWithItsDecipheredCredentials) {
  const SecureServer secure(base, "IP:127.0.0.1");
  const EnvironmentVariable certificates("SSL_CERT_FILE", authority().c_str());
  const Tinyproxy proxy(base);
  restartWithProxy(3, proxy.port(), kKnown);
  EXPECT_EQ(fetch(secure.url()), "OK|kept from others\n");
  restartWithProxy(3, proxy.port(), kGuess);
  EXPECT_EQ(fetch(server.url("/new")), "HTTP_STATUS_DENIED|");
  EXPECT_THAT(fetch(secure.url()), HasSubstr("refused the credentials"));
}

TEST_F(SecureFetch, KeepsProxyCredentialsBackUntilTheProxyAsksOnBothRequestsOfARedirect) {
  LoopbackServer proxy;
  const std::string old = "http://feeds.example/old", fresh = "http://feeds.example/new", host = "feeds.example";
  const std::string refusal = LoopbackServer::response("407 No", "Proxy-Authenticate: Basic realm=\"p\"\r\n", "");
  guard(proxy, old, refusal, LoopbackServer::response("302 Found", "Location: " + fresh + "\r\n", ""));
  guard(proxy, fresh, refusal, LoopbackServer::response("200 OK", "", "moved"));
  restartWithProxy(3, proxy.port(), kKnown);

  EXPECT_EQ(fetch(old), "OK|moved\n");
  const std::string authorization = "Proxy-Authorization: Basic cmVhZGVyOnNlY3JldA==\r\n";
  EXPECT_THAT(proxy.requests(), ElementsAre(request(old, host), request(old, host, authorization),
                                            request(fresh, host, "", true), request(fresh, host, authorization, true)));
}

TEST_F(SecureFetch, TakesTheEnvironmentsProxyForTypeZeroAlone) {
  LoopbackServer proxy;
  proxy.serve(server.url("/feed"), "by proxy");
  server.serve("/feed", "directly");
  const EnvironmentVariable variable("http_proxy", ("http://127.0.0.1:" + std::to_string(proxy.port())).c_str());
  for (const auto& [type, body] : {std::pair{0, "by proxy"}, {1, "directly"}, {2, "directly"}, {-7, "directly"}}) {
    restartWithProxy(type, 1, "");
    EXPECT_EQ(fetch(server.url("/feed")), std::string("OK|") + body + "\n") << type;
  }
  const EnvironmentVariable bypass("no_proxy", "127.0.0.1");
  restartWithProxy(0, 1, "");
  EXPECT_EQ(fetch(server.url("/feed")), "OK|directly\n");
}

TEST_F(SecureFetch, AsksATunnelForTheServerAndStopsAtAProxyThatCallsEveryAnswerStale) {
  LoopbackServer proxy;
  const std::string refusal = "Proxy-Authenticate: Digest realm=\"p\", nonce=\"n\", stale=true\r\n";
  proxy.answer("feeds.example:443", LoopbackServer::response("407 No", refusal, ""));
  restartWithProxy(3, proxy.port(), kKnown);
  EXPECT_THAT(fetch("https://feeds.example/feed"), HasSubstr("refused the credentials"));
  ASSERT_THAT(proxy.requests(), ::testing::SizeIs(2));
  EXPECT_EQ(proxy.requests()[0],
            "CONNECT feeds.example:443 HTTP/1.1\r\nHost: feeds.example:443\r\nUser-Agent: Quillmoria1.1\r\n\r\n");
}

}  // namespace
