#pragma once
// What every part of the server speaks: one request type, one answer type,
// and the JSON error every failure answers with.
#include <boost/asio/ip/address.hpp>
#include <boost/beast/http.hpp>
#include <string>
#include <string_view>

namespace korvalix::server {

namespace http = boost::beast::http;

using Request = http::request<http::string_body>;
using Response = http::response<http::string_body>;

// An answer with a body of its own type; keep-alive and version are set by
// the connection.
Response answer(http::status status, std::string body, std::string_view contentType);
Response jsonAnswer(http::status status, std::string json);
// {"error": "what is wrong"}: every 4xx and 5xx looks like this.
Response jsonError(http::status status, std::string_view reason);

// The request path without its query, and one query parameter (decoded).
std::string_view pathOf(const Request& request);
std::string queryParameter(const Request& request, std::string_view name);
// %XX and '+' decoded; false for a broken escape.
bool percentDecode(std::string_view text, std::string& decoded, bool plusIsSpace);

}  // namespace korvalix::server
