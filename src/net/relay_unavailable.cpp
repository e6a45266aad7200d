// A build without Boost.Beast has no relay client; direct play still works.
#include "net/relay_transport.hpp"

namespace korvalix::net {

std::unique_ptr<RelayTransport> RelayTransport::open(const std::string&, Ask, const std::string&, int,
                                                     std::string& problem, RelayRoom&) {
    problem = "this build has no relay client (it was built without Boost.Beast): play directly with --host and --join";
    return nullptr;
}

}  // namespace korvalix::net
