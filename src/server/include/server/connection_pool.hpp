#pragma once
// Connections of a store kept for reuse, one per request at a time. A
// connection that failed is dropped, not returned, so the next request
// opens a new one: that is how the server recovers when its database comes
// back.
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace korvalix::server {

template <typename Connection>
class ConnectionPool {
public:
    explicit ConnectionPool(std::function<std::unique_ptr<Connection>()> open) : open_(std::move(open)) {}

    class Lease {
    public:
        Lease(ConnectionPool& pool, std::unique_ptr<Connection> connection)
            : pool_(&pool), connection_(std::move(connection)) {}
        Lease(Lease&& other) noexcept
            : pool_(other.pool_), connection_(std::move(other.connection_)), broken_(other.broken_) {}
        Lease& operator=(Lease&&) = delete;
        ~Lease() {
            if (connection_ && !broken_) pool_->giveBack(std::move(connection_));
        }
        Connection& operator*() { return *connection_; }
        Connection* operator->() { return connection_.get(); }
        // The connection failed: it is closed instead of kept.
        void broken() { broken_ = true; }

    private:
        ConnectionPool* pool_;
        std::unique_ptr<Connection> connection_;
        bool broken_ = false;
    };

    Lease take() {
        {
            std::lock_guard lock(mutex_);
            if (!idle_.empty()) {
                auto connection = std::move(idle_.back());
                idle_.pop_back();
                return Lease(*this, std::move(connection));
            }
        }
        return Lease(*this, open_());
    }

private:
    void giveBack(std::unique_ptr<Connection> connection) {
        std::lock_guard lock(mutex_);
        if (idle_.size() < keptIdle) idle_.push_back(std::move(connection));
    }

    static constexpr std::size_t keptIdle = 64;
    std::function<std::unique_ptr<Connection>()> open_;
    std::mutex mutex_;
    std::vector<std::unique_ptr<Connection>> idle_;
};

}  // namespace korvalix::server
