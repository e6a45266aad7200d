#pragma once
// A run that plays over the network: the connection, the start (the host's
// files on a scratch drive for a guest or spectator), the lockstep key
// source between the machine and its keys, and what a session leaves behind
// (the figures; a guest whose host left keeps the score in its own table).
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "host/options.hpp"
#include "net/lockstep.hpp"
#include "platform/host.hpp"

namespace korvalix {

struct Game;

class NetPlay {
public:
    // Listens or joins as the options say. Null, with a message on stderr,
    // when that cannot be done (a refused build names both versions).
    static std::unique_ptr<NetPlay> open(const Options& options);
    ~NetPlay();

    // The drive the game plays on: the host's own, a guest's scratch copy of
    // the host's files (its own drive is never touched).
    std::filesystem::path drive(const std::filesystem::path& ownDrive);
    // The start the host decides: seed and sound switch.
    void settle(std::optional<double>& seed, bool& sound) const;
    // The lockstep takes the keyboard, with `local` (a script, or nothing for
    // the host's live keys) as this player's hand. Host: waits for a guest.
    // False when the wait was stopped.
    bool attach(Game& game, Host& host, std::unique_ptr<KeySource> local);
    // After the run: the figures on stderr; a guest whose host left keeps
    // the score in its own table.
    void finish(const Game& game);

    net::Lockstep* lockstep() { return lockstep_; }

private:
    struct Parts;
    explicit NetPlay(std::unique_ptr<Parts> parts);
    std::unique_ptr<Parts> parts_;
    net::Lockstep* lockstep_ = nullptr;
};

// Whether the options ask for netplay at all.
bool wantsNetPlay(const Options& options);

}  // namespace korvalix
