// The machine's one sync point: every keyboard poll, every step of a wait and
// every scan-out does the same things in the same order.
#include "platform/machine.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/host.hpp"

namespace korvalix {
namespace {

// A host and an audio stream that write down what is asked of them, and when.
struct Log {
    std::vector<std::string> steps;
    std::vector<cost::Picos> times;
};

class LoggingHost final : public Host {
public:
    explicit LoggingHost(Log& log) : log_(log) {}
    void present(const Screen&) override { log_.steps.push_back("present"); }
    void pumpInput(Keyboard& keyboard) override {
        log_.steps.push_back("input");
        if (!typed.empty()) keyboard.push(typed);
        typed.clear();
    }
    void waitUntil(cost::Picos virtualTime) override {
        log_.steps.push_back("time");
        log_.times.push_back(virtualTime);
    }
    KeyString typed;  // delivered at the next input step

private:
    Log& log_;
};

class LoggingAudio final : public AudioStream {
public:
    explicit LoggingAudio(Log& log) : log_(log) {}
    void update(cost::Picos now) override {
        log_.steps.push_back("audio");
        log_.times.push_back(now);
    }

private:
    Log& log_;
};

struct SyncedMachine {
    SyncedMachine() : machine(std::filesystem::temp_directory_path()), host(log), audio(log) {
        machine.attachHost(&host);
        machine.attachAudio(&audio);
    }
    Machine machine;
    Log log;
    LoggingHost host;
    LoggingAudio audio;
};

const std::vector<std::string> oneSync = {"time", "audio", "input", "present"};

TEST(MachineSync, PollsWaitsAndScanOutsShareOneOrder) {
    struct Case {
        const char* what;
        std::function<void(SyncedMachine&)> act;
    };
    const Case cases[] = {
        {"a poll", [](SyncedMachine& t) { t.machine.keyboard.pollKey(); }},
        {"a scan-out", [](SyncedMachine& t) { t.machine.clock.advance(cost::scanOut - t.machine.clock.now()); }},
        {"a wait for a key, ended by a key typed at its first step",
         [](SyncedMachine& t) {
             t.host.typed = "x";
             t.machine.keyboard.sleep();
         }},
    };
    for (const Case& c : cases) {
        SyncedMachine t;
        c.act(t);
        EXPECT_EQ(t.log.steps, oneSync) << c.what;
        // Real time and the audio are brought to the same moment: the one the sync happened at.
        ASSERT_EQ(t.log.times.size(), 2u) << c.what;
        EXPECT_EQ(t.log.times[0], t.log.times[1]) << c.what;
        EXPECT_EQ(t.log.times[0], t.machine.clock.now()) << c.what;
    }
}

// A timed wait's steps of 1/70 s fall on the scan-outs: each of both syncs.
TEST(MachineSync, EveryStepOfAWaitSyncs) {
    SyncedMachine t;
    t.machine.keyboard.sleep(1);  // no key comes: the whole second
    EXPECT_GE(t.log.steps.size(), 70 * oneSync.size());
    EXPECT_EQ(t.log.steps.size() % oneSync.size(), 0u);
    for (std::size_t i = 0; i < t.log.steps.size(); ++i)
        EXPECT_EQ(t.log.steps[i], oneSync[i % oneSync.size()]) << "step " << i;
}

TEST(MachineSync, TypedKeysReachTheQueueOnlyFromALiveKeyboard) {
    struct Case {
        const char* source;
        bool live;
        KeyString polled;
    };
    for (const Case& c : {Case{"live", true, "a"}, Case{"a script", false, keys::none}}) {
        SyncedMachine t;
        if (!c.live) t.machine.keyboard.useScript({{keys::none}});
        t.host.typed = "a";
        EXPECT_EQ(t.machine.keyboard.pollKey(), c.polled) << c.source;
    }
}

}  // namespace
}  // namespace korvalix
