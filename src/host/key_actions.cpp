#include "host/key_actions.hpp"

#include <algorithm>
#include <cctype>

namespace korvalix {

const KeyAction* findKeyAction(std::string_view name) {
    for (const KeyAction& action : keyActions)
        if (std::ranges::equal(action.name, name, [](char a, char b) {
                return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
            }))
            return &action;
    return nullptr;
}

}  // namespace korvalix
