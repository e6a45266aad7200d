#include "server/hall_of_fame_page.hpp"

#include "server/utc_time.hpp"

namespace korvalix::server {

std::string escapeHtml(std::string_view text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out += c;
        }
    }
    return out;
}

namespace {


// As the game's own table writes them: both pilots joined by " & ".
std::string nameLine(const std::vector<std::string>& names) {
    std::string line;
    for (std::size_t i = 0; i < names.size(); ++i) line += (i ? " & " : "") + names[i];
    return line;
}

void addTable(std::string& page, const char* heading, const std::vector<ScoreRow>& rows) {
    page += "<section><h2>";
    page += heading;
    page += "</h2>\n";
    if (rows.empty()) {
        page += "<p class=\"empty\">No verified games yet.</p></section>\n";
        return;
    }
    page += "<table><thead><tr><th>Rank</th><th>Pilots</th><th>Score</th><th>Day</th><th>Run</th></tr></thead><tbody>\n";
    for (const ScoreRow& row : rows) {
        const std::string run = escapeHtml(row.run);
        page += "<tr><td>" + std::to_string(row.rank) + "</td><td class=\"names\">" + escapeHtml(nameLine(row.names)) +
                "</td><td class=\"score\">" + std::to_string(row.score) + "</td><td>" + utcText(row.at, "%Y-%m-%d") +
                "</td><td><a href=\"/?replay=" + run + "\">watch it</a> · <a href=\"/api/runs/" + run +
                "/script\" download>script</a></td></tr>\n";
    }
    page += "</tbody></table></section>\n";
}

}  // namespace

std::string hallOfFamePage(const HallOfFameTables& tables) {
    std::string page =
        "<!doctype html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">\n"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
        "<title>Korvalix — Hall of fame</title>\n"
        "<link rel=\"icon\" type=\"image/png\" sizes=\"32x32\" href=\"/korvalix-32.png\">\n"
        "<style>body{background:#000;color:#fc0;font-family:monospace;margin:2em auto;max-width:60em;padding:0 1em}"
        "a{color:#8cf}table{border-collapse:collapse;width:100%}td,th{padding:.2em .6em;text-align:left}"
        "td.score{text-align:right}tbody tr:nth-child(odd){background:#111}section{margin-bottom:2em}"
        ".names{white-space:pre-wrap}</style>\n"
        "</head><body>\n<h1>Korvalix — Hall of fame</h1>\n"
        "<p>Every score here was replayed by the server from the keys that were pressed. "
        "<a href=\"/\">Play</a></p>\n";
    addTable(page, "One pilot — last 7 days", tables.onePilotWeek);
    addTable(page, "One pilot — all time", tables.onePilotAllTime);
    addTable(page, "Two pilots — last 7 days", tables.twoPilotsWeek);
    addTable(page, "Two pilots — all time", tables.twoPilotsAllTime);
    page += "</body></html>\n";
    return page;
}

}  // namespace korvalix::server
