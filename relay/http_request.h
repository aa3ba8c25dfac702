#pragma once
// The HTTP front end's reading of one request, without sockets: the limits
// its parser runs under, and what a parsed request asks for (an update host
// reply, a request of the request channel, or nothing this relay knows).
// Stateless; callable from any thread.

#include <boost/beast/http.hpp>

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/byte_io.h"
#include "request_channel.h"
#include "update_host.h"

namespace orv {

// A string body: the library's vector body takes a zero-length chunk through
// &vector[0] of an empty vector, which is undefined; a string's is not.
using HttpRequestBody = boost::beast::http::string_body;
using HttpRequestParser = boost::beast::http::request_parser<HttpRequestBody>;

inline constexpr std::size_t kHttpHeaderLimit = 8u << 10;
inline constexpr std::size_t kHttpBodyLimit = kMaxBatchBytes;

// Sets the header and body limits on a fresh parser.
void LimitHttpParser(HttpRequestParser& parser);

struct HttpAsk {
  enum class Kind {
    kUpdateHost,  // answer with `reply`
    kChannel,     // hand `request` to the request channel
    kUnknown,     // 404
  };
  Kind kind = Kind::kUnknown;
  HttpReply reply;
  Bytes request;  // the tunnel target's request with the body appended
};

[[nodiscard]] HttpAsk ReadHttpAsk(boost::beast::http::verb method, std::string_view target, std::string_view body,
                                  const UpdateHostConfig& update);

}  // namespace orv
