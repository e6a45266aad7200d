// A build without Boost.Beast has no relay client; on Linux direct play still works.
#include "net/relay_transport.hpp"

namespace korvalix::net {

namespace {

#ifdef _WIN32
constexpr const char* noRelay = "this build has no relay client (it was built without Boost's headers, libboost-dev)";
#else
constexpr const char* noRelay =
    "this build has no relay client (it was built without Boost.Beast): play directly with --host and --join";
#endif

}  // namespace

std::unique_ptr<RelayTransport> RelayTransport::open(const std::string&, Ask, const std::string&, int,
                                                     std::string& problem, RelayRoom&) {
    problem = noRelay;
    return nullptr;
}

}  // namespace korvalix::net
