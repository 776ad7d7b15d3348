// A stand-in of the publishing web service on 127.0.0.1: it keeps published
// copies under fresh 32-digit ids with 64-digit removal keys, serves them
// back, and withdraws one when its key comes with the DELETE.
//
//   share_test::PublishingStandIn site;
//   account::set_service_settings({.site_url = site.url()});
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "support/http_stand_in.h"

namespace share_test {

class PublishingStandIn {
 public:
  PublishingStandIn();

  std::string url() const { return http_->url(); }
  std::vector<test_support::HttpRequest> requests() const { return http_->requests(); }

  // What a publish answers with the title it gives every copy; an extra key
  // ("url") comes with it.
  static constexpr std::string_view kServiceTitle = "Copia publicada";
  // Every publish from now on gets this reply (nothing is kept).
  void force_publish(test_support::HttpReply reply);
  // Every request to a link's address (GET and DELETE) gets this reply.
  void force_link(test_support::HttpReply reply);

  // A copy the service holds, as if published earlier.
  void add_copy(const std::string& id, const std::string& secret, std::string body);
  // The published body under the id, if the service holds it.
  std::optional<std::string> copy(const std::string& id) const;
  std::size_t copies() const;

 private:
  struct Copy {
    std::string secret;
    std::string body;
  };
  struct Model {
    mutable std::mutex mutex;
    std::map<std::string, Copy> copies;
    std::optional<test_support::HttpReply> forced_publish, forced_link;
    unsigned next = 1;
  };
  static test_support::HttpReply answer(Model& model, const test_support::HttpRequest& request);

  std::shared_ptr<Model> model_;
  std::unique_ptr<test_support::HttpStandIn> http_;
};

}  // namespace share_test
