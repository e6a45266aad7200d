#include "server/room_directory.hpp"

#include <cstdio>
#include <exception>
#include <random>

namespace korvalix::server {

namespace {

// More questions than this waiting means the database has stalled: the
// relay answers alone rather than keep players waiting without end.
constexpr std::size_t longestQueue = 1024;
// Codes tried for one room before the relay gives up asking (with six
// letters a clash is one in hundreds of millions; this is for a broken store).
constexpr int codeTries = 32;

std::string newInstanceId() {
    std::random_device random;
    std::string id;
    for (int i = 0; i < 4; ++i) {
        char part[9];
        std::snprintf(part, sizeof part, "%08x", unsigned(random()));
        id += part;
    }
    return id;
}

void warn(const char* what, const std::exception& error) {
    std::fprintf(stderr, "korvalix-server: the room directory could not %s: %s\n", what, error.what());
}

}  // namespace

RoomDirectory::RoomDirectory(Store& store, std::string url, std::chrono::milliseconds lease,
                             std::chrono::milliseconds patience)
    : store_(store), url_(std::move(url)), instance_(newInstanceId()), lease_(lease), patience_(patience) {
    try {
        store_.replaceInstance(instance_, url_, now(), lease_.count());
    } catch (const std::exception& error) {
        warn("record this instance", error);  // the next renewal records it
    }
    worker_ = std::thread([this] { work(); });
    watcher_ = std::thread([this] { watch(); });
}

RoomDirectory::~RoomDirectory() { close(); }

Millis RoomDirectory::now() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

bool RoomDirectory::Answer::give(std::optional<std::string> value) {
    std::function<void(std::optional<std::string>)> done;
    {
        std::lock_guard lock(mutex_);
        done = std::move(done_);
        done_ = nullptr;
    }
    if (!done) return false;
    done(std::move(value));
    return true;
}

bool RoomDirectory::Answer::given() {
    std::lock_guard lock(mutex_);
    return !done_;
}

void RoomDirectory::post(Job job, const std::shared_ptr<Answer>& answer) {
    {
        std::lock_guard lock(mutex_);
        if (!stopping_ && jobs_.size() < longestQueue) {
            jobs_.push_back(std::move(job));
            wake_.notify_one();
            if (answer) {
                owed_.emplace(std::chrono::steady_clock::now() + patience_, answer);
                watchWake_.notify_one();
            }
            return;
        }
    }
    if (answer) answer->give(std::nullopt);
}

void RoomDirectory::claim(std::function<std::string()> propose, std::function<void(std::optional<std::string>)> done) {
    auto answer = std::make_shared<Answer>(std::move(done));
    post(
        [this, propose, answer] {
            if (answer->given()) return;  // asked while the database was away: answered already
            try {
                for (int attempt = 0; attempt < codeTries; ++attempt) {
                    std::string code = propose();
                    if (store_.claimRoom(code, instance_, now())) {
                        if (answer->give(code)) {
                            held_.insert(code);
                        } else {
                            // Too late: the room was made with a code of its own.
                            store_.releaseRoom(code, instance_);
                        }
                        return;
                    }
                }
            } catch (const std::exception& error) {
                warn("record a room", error);
            }
            answer->give(std::nullopt);
        },
        answer);
}

void RoomDirectory::find(const std::string& code, std::function<void(std::optional<std::string>)> done) {
    auto answer = std::make_shared<Answer>(std::move(done));
    post(
        [this, code, answer] {
            if (answer->given()) return;
            try {
                std::optional<RoomPlace> place = store_.findRoom(code, now());
                if (place && place->instance != instance_ && place->url != url_) {
                    answer->give(place->url);
                    return;
                }
            } catch (const std::exception& error) {
                warn("look a room up", error);
            }
            answer->give(std::nullopt);
        },
        answer);
}

void RoomDirectory::release(const std::string& code) {
    post(
        [this, code] {
            if (!held_.erase(code)) return;
            try {
                store_.releaseRoom(code, instance_);
            } catch (const std::exception& error) {
                warn("remove a room", error);  // it goes with this instance's row at the latest
            }
        },
        nullptr);
}

void RoomDirectory::watch() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        if (owed_.empty()) {
            watchWake_.wait(lock);
            continue;
        }
        const auto due = owed_.begin()->first;
        if (std::chrono::steady_clock::now() < due) {
            watchWake_.wait_until(lock, due);
            continue;
        }
        std::weak_ptr<Answer> late = owed_.begin()->second;
        owed_.erase(owed_.begin());
        lock.unlock();
        if (auto answer = late.lock()) answer->give(std::nullopt);
        lock.lock();
    }
}

void RoomDirectory::renew() {
    try {
        if (store_.renewInstance(instance_, url_, now(), lease_.count())) return;
        // Taken for dead while it stalled: the rooms that still live here
        // are recorded again, unless another instance took a code meanwhile.
        for (auto code = held_.begin(); code != held_.end();)
            code = store_.claimRoom(*code, instance_, now()) ? std::next(code) : held_.erase(code);
    } catch (const std::exception& error) {
        warn("renew this instance", error);
    }
}

void RoomDirectory::work() {
    const auto period = lease_ / 3;
    auto nextRenewal = std::chrono::steady_clock::now() + period;
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        if (jobs_.empty() && !wake_.wait_until(lock, nextRenewal, [this] { return stopping_ || !jobs_.empty(); })) {
            lock.unlock();
            renew();
            nextRenewal = std::chrono::steady_clock::now() + period;
            lock.lock();
            continue;
        }
        if (stopping_) break;
        Job job = std::move(jobs_.front());
        jobs_.pop_front();
        lock.unlock();
        job();
        if (std::chrono::steady_clock::now() >= nextRenewal) {
            renew();
            nextRenewal = std::chrono::steady_clock::now() + period;
        }
        lock.lock();
    }
}

void RoomDirectory::close() {
    {
        std::lock_guard lock(mutex_);
        if (stopping_) return;
        stopping_ = true;
        wake_.notify_one();
        watchWake_.notify_one();
    }
    if (worker_.joinable()) worker_.join();
    if (watcher_.joinable()) watcher_.join();
    try {
        store_.removeInstance(instance_);
    } catch (const std::exception& error) {
        warn("remove this instance", error);
    }
}

}  // namespace korvalix::server
