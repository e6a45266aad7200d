// The relay's addresses as players type them (--relay) and as a relay sends
// a join on to the instance that holds its room: what each client connects
// to, and where the room's link points.
#include <gtest/gtest.h>

#include "net/relay_line.hpp"

namespace korvalix::net {
namespace {

TEST(RelayAddress, ReadsWhatPlayersAndRelaysWrite) {
    struct Case {
        const char* url;
        bool secure;
        const char* host;
        const char* port;
        const char* connectTo;
        const char* page;
    };
    const Case cases[] = {
        {"http://example.org:8000/", false, "example.org", "8000", "ws://example.org:8000/relay", "http://example.org:8000"},
        {"http://example.org:8000", false, "example.org", "8000", "ws://example.org:8000/relay", "http://example.org:8000"},
        {"ws://10.0.0.1:8001/relay", false, "10.0.0.1", "8001", "ws://10.0.0.1:8001/relay", "http://10.0.0.1:8001"},
        {"http://example.org", false, "example.org", "80", "ws://example.org/relay", "http://example.org"},
        {"https://example.org/game/", true, "example.org", "443", "wss://example.org/game/relay", "https://example.org/game"},
        {"wss://example.org:9443/korvalix/relay", true, "example.org", "9443", "wss://example.org:9443/korvalix/relay",
         "https://example.org:9443/korvalix"},
        {"ws://[::1]:8000/relay", false, "::1", "8000", "ws://[::1]:8000/relay", "http://[::1]:8000"},
        {"http://[::1]/", false, "::1", "80", "ws://[::1]/relay", "http://[::1]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        const std::optional<RelayAddress> address = parseRelayAddress(c.url);
        ASSERT_TRUE(address);
        EXPECT_EQ(address->secure, c.secure);
        EXPECT_EQ(address->host, c.host);
        EXPECT_EQ(address->port, c.port);
        EXPECT_EQ(address->url(), c.connectTo);
        EXPECT_EQ(address->page(), c.page);
    }
}

TEST(RelayAddress, RefusesWhatIsNoRelay) {
    for (const char* url : {"", "example.org:8000", "ftp://example.org/", "ws://", "ws://:8000/relay",
                            "ws://example.org:/relay", "ws://example.org:0/relay", "ws://example.org:65536/",
                            "ws://example.org:80a/", "ws://example.org:123456/", "ws://[::1/relay",
                            "ws://[::1]8000/relay", "ws://exa mple.org/", "ws://example.org/\"relay",
                            "ws://example.org/re\\lay"}) {
        SCOPED_TRACE(url);
        EXPECT_FALSE(parseRelayAddress(url));
    }
}

}  // namespace
}  // namespace korvalix::net
