#include "host/local_addresses.hpp"

#ifndef __EMSCRIPTEN__
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#endif

namespace korvalix {

std::string addressesToGive(uint16_t port) {
    std::string text;
#ifndef __EMSCRIPTEN__  // the page has no interfaces of its own to tell
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) == 0) {
        for (ifaddrs* at = list; at; at = at->ifa_next) {
            if (!at->ifa_addr || at->ifa_addr->sa_family != AF_INET) continue;
            char address[INET_ADDRSTRLEN];
            inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(at->ifa_addr)->sin_addr, address, sizeof address);
            if (std::string(address).rfind("127.", 0) == 0) continue;
            text += std::string(text.empty() ? "" : ", ") + address + ":" + std::to_string(port);
        }
        freeifaddrs(list);
    }
#endif
    return text.empty() ? "localhost:" + std::to_string(port) : text;
}

}  // namespace korvalix
