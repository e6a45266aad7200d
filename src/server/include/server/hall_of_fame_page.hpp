#pragma once
// /hall-of-fame: the four tables as one HTML page that needs no script.
#include <string>
#include <string_view>
#include <vector>

#include "server/store.hpp"

namespace korvalix::server {

struct HallOfFameTables {
    std::vector<ScoreRow> onePilotAllTime, onePilotWeek, twoPilotsAllTime, twoPilotsWeek;
};

std::string hallOfFamePage(const HallOfFameTables& tables);
// Text as HTML shows it: & < > " ' escaped, so a name is only ever a name.
std::string escapeHtml(std::string_view text);

}  // namespace korvalix::server
