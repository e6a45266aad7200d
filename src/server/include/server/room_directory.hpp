#pragma once
// Where the relay's rooms live when several instances of the server share
// one database: each room made here is recorded with this instance's relay
// address, so that a join reaching another instance can be told where to go.
//
// The database is slow next to a frame, so none of this runs on the relay's
// I/O threads: each question goes to one worker thread of the directory and
// its answer comes back through a callback, called on that worker (post it
// to your own strand). The worker also renews this instance's heartbeat
// every third of `lease`; an instance silent for a whole lease of its own
// (killed, cut off) is taken for dead by the others, and its rooms are
// forgotten.
//
// When the database cannot be reached, or has not answered within
// `patience`, the relay carries on alone: a room is made without the
// directory's word on its code, a join finds only the rooms held here.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>

#include "server/store.hpp"

namespace korvalix::server {

class RoomDirectory {
public:
    // `url`: the relay's address as players reach this instance (ws://HOST:PORT/relay).
    RoomDirectory(Store& store, std::string url, std::chrono::milliseconds lease,
                  std::chrono::milliseconds patience = std::chrono::seconds(5));
    ~RoomDirectory();
    RoomDirectory(const RoomDirectory&) = delete;
    RoomDirectory& operator=(const RoomDirectory&) = delete;

    const std::string& url() const { return url_; }

    // A code no instance holds, recorded as this instance's: `propose` gives
    // a candidate (called on the worker) until the database takes one.
    // `done` gets it, or nothing when the database could not say.
    void claim(std::function<std::string()> propose, std::function<void(std::optional<std::string>)> done);
    // The relay address of the live instance, other than this one, that
    // holds `code`; nothing when none does or the database could not say.
    void find(const std::string& code, std::function<void(std::optional<std::string>)> done);
    // A room here has closed.
    void release(const std::string& code);

    // Stops the worker and removes this instance's rows, so that its rooms
    // are gone at once rather than after the lease.
    void close();

private:
    using Job = std::function<void()>;
    // A question's answer, given once: by the worker, or without the
    // database's word when the worker is late or the queue full.
    class Answer {
    public:
        explicit Answer(std::function<void(std::optional<std::string>)> done) : done_(std::move(done)) {}
        // False when it was given already.
        bool give(std::optional<std::string> value);
        bool given();

    private:
        std::mutex mutex_;
        std::function<void(std::optional<std::string>)> done_;
    };

    void post(Job job, const std::shared_ptr<Answer>& answer);
    void work();
    void watch();
    void renew();
    Millis now() const;

    Store& store_;
    std::string url_;
    std::string instance_;
    std::chrono::milliseconds lease_;
    std::chrono::milliseconds patience_;
    std::set<std::string> held_;  // the worker's: codes recorded as this instance's

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Job> jobs_;
    // The answers the worker owes, by when the watch gives them instead.
    std::multimap<std::chrono::steady_clock::time_point, std::weak_ptr<Answer>> owed_;
    std::condition_variable watchWake_;
    bool stopping_ = false;
    std::thread worker_;
    std::thread watcher_;
};

}  // namespace korvalix::server
