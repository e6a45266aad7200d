#pragma once
// Requests one address may make: a bucket of `burst` that refills at `perSecond`.
// Each API instance counts its own; a flood from one address gets 429.
#include <chrono>
#include <mutex>
#include <string>
#include <unordered_map>

namespace korvalix::server {

class RateLimit {
public:
    RateLimit(double perSecond, double burst) : perSecond_(perSecond), burst_(burst) {}
    // False when the address has used its share; perSecond 0 allows all.
    bool allow(const std::string& address);

private:
    struct Bucket {
        double tokens;
        std::chrono::steady_clock::time_point filled;
    };
    double perSecond_;
    double burst_;
    std::mutex mutex_;
    std::unordered_map<std::string, Bucket> buckets_;
};

}  // namespace korvalix::server
