// The machine's IPv4 addresses on Windows: its adapters that are up, as
// GetAdaptersAddresses lists them.
#include "host/local_addresses.hpp"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <iphlpapi.h>

#include <vector>

namespace korvalix {

std::string addressesToGive(uint16_t port) {
    std::string text;
    ULONG size = 16 * 1024;
    std::vector<unsigned char> buffer;
    ULONG result = ERROR_BUFFER_OVERFLOW;
    for (int attempt = 0; attempt < 3 && result == ERROR_BUFFER_OVERFLOW; ++attempt) {
        buffer.resize(size);
        result = GetAdaptersAddresses(AF_INET, GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_SKIP_DNS_SERVER,
                                      nullptr, reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()), &size);
    }
    if (result == NO_ERROR) {
        for (auto* adapter = reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()); adapter; adapter = adapter->Next) {
            if (adapter->OperStatus != IfOperStatusUp) continue;
            for (auto* unicast = adapter->FirstUnicastAddress; unicast; unicast = unicast->Next) {
                const sockaddr* address = unicast->Address.lpSockaddr;
                if (!address || address->sa_family != AF_INET) continue;
                char name[INET_ADDRSTRLEN];
                if (!inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(address)->sin_addr, name, sizeof name))
                    continue;
                if (std::string(name).rfind("127.", 0) == 0) continue;
                text += std::string(text.empty() ? "" : ", ") + name + ":" + std::to_string(port);
            }
        }
    }
    return text.empty() ? "localhost:" + std::to_string(port) : text;
}

}  // namespace korvalix
