#include "net/FetchTest.h"

using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

class ProxyFetch : public FetchTest {
 protected:
  /// Settings of a proxy of `type` on `port`.
  void restartWithProxy(int type, int port, const std::string& credentials) {
    restart("[Proxy]\nType=" + std::to_string(type) + "\nServer=127.0.0.1\nPort=" + std::to_string(port) +
            "\nCredentials=" + credentials + "\n");
  }
};

// "reader~~secret`.", enciphered by OpenSSL.
constexpr char kKnown[] = "70E74277DFE5C69B7CC15DAB36F6A6F0";

TEST_F(ProxyFetch, KeepsProxyCredentialsBackUntilTheProxyAsksOnBothRequestsOfARedirect) {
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

TEST_F(ProxyFetch, TakesTheEnvironmentsProxyForTypeZeroAlone) {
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

TEST_F(ProxyFetch, AsksATunnelForTheServerAndStopsAtAProxyThatCallsEveryAnswerStale) {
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
