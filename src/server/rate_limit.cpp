#include "server/rate_limit.hpp"

#include <algorithm>

namespace korvalix::server {

namespace {
// Past this many addresses, the full buckets are forgotten: they are the
// same as a new one.
constexpr std::size_t rememberedAddresses = 100'000;
}  // namespace

bool RateLimit::allow(const std::string& address) {
    if (perSecond_ <= 0) return true;
    const auto now = std::chrono::steady_clock::now();
    std::lock_guard lock(mutex_);
    if (buckets_.size() > rememberedAddresses) {
        for (auto it = buckets_.begin(); it != buckets_.end();) {
            const double seconds = std::chrono::duration<double>(now - it->second.filled).count();
            it = it->second.tokens + seconds * perSecond_ >= burst_ ? buckets_.erase(it) : std::next(it);
        }
    }
    auto [it, fresh] = buckets_.try_emplace(address, Bucket{burst_, now});
    Bucket& bucket = it->second;
    if (!fresh) {
        const double seconds = std::chrono::duration<double>(now - bucket.filled).count();
        bucket.tokens = std::min(burst_, bucket.tokens + seconds * perSecond_);
        bucket.filled = now;
    }
    if (bucket.tokens < 1) return false;
    bucket.tokens -= 1;
    return true;
}

}  // namespace korvalix::server
