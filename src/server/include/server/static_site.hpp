#pragma once
// The page's files, as `scripts/web build` writes them into build-web/site/.
// Only regular files inside the site's folder are served: no "..", no
// hidden files, no link that leads out of it.
#include <filesystem>

#include "server/router.hpp"

namespace korvalix::server {

class StaticSite {
public:
    explicit StaticSite(std::filesystem::path root);
    Response serve(const Call& call) const;

private:
    std::filesystem::path root_;  // canonical; empty when there is no site
};

}  // namespace korvalix::server
