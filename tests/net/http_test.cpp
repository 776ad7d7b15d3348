#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "net/http.h"
#include "support/http_stand_in.h"

namespace {

using namespace std::chrono_literals;
using test_support::HttpReply;
using test_support::HttpRequest;
using test_support::HttpStandIn;

// The path is appended to the server's URL as it stands, so it has to start with a slash.
net::Request request_to(const HttpStandIn& server, std::string path, net::Method method = net::Method::Post) {
  net::Request r;
  r.method = method;
  r.url = server.url() + path;
  return r;
}

TEST(Http, SendsMethodHeadersInOrderAndBody) {
  // Echoing method and target in the reply lets the client side confirm the request line without
  // looking at the server's record.
  HttpStandIn server([](const HttpRequest& r) {
    HttpReply reply;
    reply.body = r.method + " " + r.target;
    return reply;
  });
  struct Case {
    net::Method method;
    const char* name;
  };
  for (const Case c : {Case{net::Method::Post, "POST"}, Case{net::Method::Get, "GET"}, Case{net::Method::Delete, "DELETE"}}) {
    net::Request r = request_to(server, "/api/varnok/x?y=1", c.method);
    r.headers = {{"X-First", "1"}, {"Authorization", "Bearer t"}, {"Content-Type", "application/json"}};
    // Only the POST carries a body; the GET's recorded body is checked to be empty below.
    if (c.method == net::Method::Post) r.body = R"({"a":1})";
    const auto reply = net::send(r);
    ASSERT_TRUE(reply) << reply.error().description;
    EXPECT_EQ(reply->status, 200);
    EXPECT_EQ(reply->body, std::string(c.name) + " /api/varnok/x?y=1");
  }
  const auto seen = server.requests();
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].body, R"({"a":1})");
  EXPECT_EQ(seen[1].body, "");
  // Our headers come in the order given, after the ones the client adds.
  std::vector<std::string> names;
  // Other headers are skipped because the client may add its own; what counts is the relative
  // order of these three.
  for (const auto& [name, value] : seen[0].headers) {
    if (name == "X-First" || name == "Authorization" || name == "Content-Type") names.push_back(name);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"X-First", "Authorization", "Content-Type"}));
  EXPECT_FALSE(seen[0].header("Expect")) << "no 100-continue round trip";
}

TEST(Http, StatusesOf400AndAboveFail) {
  // Captured by reference in the handler, so one server can answer with a different status on each
  // pass of the loop.
  int status = 0;
  HttpStandIn server([&](const HttpRequest&) {
    HttpReply reply;
    reply.status = status;
    reply.body = std::string(1'000'000, 'x');  // the body of a failure is not read against the limit
    return reply;
  });
  struct Case {
    int status;
    const char* description;  // of the failure, from 400 on
  };
  // 399 and 400 sit on either side of the boundary. 599 has no standard reason phrase, so its
  // description ends after the number.
  const Case cases[] = {{200, nullptr}, {204, nullptr}, {399, nullptr},
                        {400, "HTTP status 400 Bad Request"}, {404, "HTTP status 404 Not Found"},
                        {500, "HTTP status 500 Internal Server Error"}, {599, "HTTP status 599"}};
  for (const Case& c : cases) {
    status = c.status;
    net::Request r = request_to(server, "/");
    // Above the 1,000,000 bytes the handler sends, so the cases below 400 cannot fail on body size
    // instead.
    r.body_limit = 2'000'000;
    const auto reply = net::send(r);
    if (c.status < 400) {
      ASSERT_TRUE(reply) << c.status << ": " << reply.error().description;
      EXPECT_EQ(reply->status, c.status);
      // Leaves before the description is compared, which is null for these cases.
      continue;
    }
    ASSERT_FALSE(reply) << c.status;
    EXPECT_EQ(reply.error().kind, net::FailureKind::Status);
    EXPECT_EQ(reply.error().status, c.status);
    EXPECT_EQ(reply.error().description, c.description);
  }
}

TEST(Http, ReplyBodyLimitIsInclusive) {
  std::size_t size = 0;
  HttpStandIn server([&](const HttpRequest&) {
    HttpReply reply;
    reply.body = std::string(size, 'b');
    return reply;
  });
  // A limit of 0 is a real limit, not "unlimited": an empty body passes and a single byte fails.
  for (const std::size_t limit : {std::size_t{0}, std::size_t{1024}, std::size_t{262'144}}) {
    size = limit;
    net::Request r = request_to(server, "/", net::Method::Get);
    r.body_limit = limit;
    const auto whole = net::send(r);
    ASSERT_TRUE(whole) << limit << ": " << whole.error().description;
    EXPECT_EQ(whole->body.size(), limit);

    // One byte over: with limit 1024 the reply has 1025 bytes and the same request now fails with
    // kind Body.
    size = limit + 1;
    const auto longer = net::send(r);
    ASSERT_FALSE(longer) << limit;
    EXPECT_EQ(longer.error().kind, net::FailureKind::Body);
    EXPECT_EQ(longer.error().description, "reply body exceeds the limit of " + std::to_string(limit) + " bytes");
  }
}

TEST(Http, TransportFailuresAreOneLine) {
  HttpStandIn server([](const HttpRequest& r) {
    HttpReply reply;
    if (r.target == "/slow") reply.delay = 20s;
    if (r.target == "/hang-up") reply.hang_up = true;
    return reply;
  });
  net::Request slow = request_to(server, "/slow");
  // The reply is delayed by 20 s, so a call that ends within the 10 s bound was cut short by the
  // time-out and did not wait for the server.
  slow.timeout = 300ms;
  const auto start = std::chrono::steady_clock::now();
  const auto timed_out = net::send(slow);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 10s) << "the time-out covers the whole call";

  std::uint16_t closed_port = 0;
  {
    HttpStandIn gone([](const HttpRequest&) { return HttpReply{}; });
    closed_port = gone.port();
  }
  net::Request refused;
  refused.url = "http://127.0.0.1:" + std::to_string(closed_port) + "/";
  net::Request other_scheme;
  // A URL scheme other than HTTP has to end as a transport failure, not as the contents of a local
  // file.
  other_scheme.url = "file:///etc/passwd";
  net::Request empty;  // an unset service address

  for (const auto& [what, result] :
       {std::pair{"time-out", timed_out}, std::pair{"hang-up", net::send(request_to(server, "/hang-up"))},
        std::pair{"refused", net::send(refused)}, std::pair{"file", net::send(other_scheme)},
        std::pair{"empty", net::send(empty)}}) {
    ASSERT_FALSE(result) << what;
    EXPECT_EQ(result.error().kind, net::FailureKind::Transport) << what;
    EXPECT_FALSE(result.error().description.empty()) << what;
    EXPECT_EQ(result.error().description.find('\n'), std::string::npos) << what;
  }
  // The first letter is left out so that both "Timeout" and "timeout" match.
  EXPECT_NE(timed_out.error().description.find("imeout"), std::string::npos) << timed_out.error().description;
}

}  // namespace
