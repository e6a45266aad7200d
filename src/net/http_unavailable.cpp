// A build without Boost.Beast (and the page, which has no hall of fame
// client) sends nothing to a server, and says so.
#include "net/http_request.hpp"

namespace korvalix::net {

HttpAnswer httpRequest(const std::string& server, const std::string&, const std::string&, const std::string&, int,
                       std::size_t, std::string& problem) {
    problem = "this build cannot reach " + server + " (it was built without Boost.Beast, libboost-dev)";
    return {};
}

}  // namespace korvalix::net
