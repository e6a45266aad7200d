#include "host/key_actions.hpp"

#include <algorithm>
#include <cctype>

namespace korvalix {

const KeyAction* findKeyAction(std::string_view name) {
    for (const KeyAction& action : keyActions)
        if (action.name.size() == name.size() &&
            std::equal(action.name.begin(), action.name.end(), name.begin(), [](char a, char b) {
                return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
            }))
            return &action;
    return nullptr;
}

}  // namespace korvalix
