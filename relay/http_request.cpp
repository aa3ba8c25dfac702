#include "http_request.h"

#include <optional>

namespace orv {

void LimitHttpParser(HttpRequestParser& parser) {
  parser.header_limit(kHttpHeaderLimit);
  parser.body_limit(kHttpBodyLimit);
}

HttpAsk ReadHttpAsk(boost::beast::http::verb method, std::string_view target, std::string_view body,
                    const UpdateHostConfig& update) {
  HttpAsk ask;
  if (method == boost::beast::http::verb::get) {
    if (std::optional<HttpReply> reply = ServeUpdateHost(target, update)) {
      ask.kind = HttpAsk::Kind::kUpdateHost;
      ask.reply = std::move(*reply);
      return ask;
    }
  }
  std::optional<Bytes> whole = ParseTunnelTarget(target);
  if (!whole) return ask;
  // The tunnel target holds at most a coded request's worth, the body at
  // most kHttpBodyLimit: the sum is bounded before it is built.
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(body.data());
  whole->insert(whole->end(), bytes, bytes + body.size());
  ask.kind = HttpAsk::Kind::kChannel;
  ask.request = std::move(*whole);
  return ask;
}

}  // namespace orv
