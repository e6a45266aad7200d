#pragma once
// The keyboard queue as the game sees it: one key string per poll, at most 16
// keys waiting (a key arriving at a full queue is dropped, as on the PC), and
// the two waits. Keys come either from the host (live) or from a key script,
// one token per poll; a live game can be recorded as a script.
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace korvalix {

class Clock;

// What one poll returns: empty, one character, or a zero byte and a scan code.
using KeyString = std::string;

namespace keys {
inline const KeyString none;
inline const KeyString esc = "\x1b";
inline const KeyString enter = "\r";
inline const KeyString tab = "\t";
inline const KeyString backspace = "\b";
inline const KeyString space = " ";
inline const KeyString up{'\0', 'H'};
inline const KeyString down{'\0', 'P'};
inline const KeyString left{'\0', 'K'};
inline const KeyString right{'\0', 'M'};
inline const KeyString insert{'\0', 'R'};
inline const KeyString del{'\0', 'S'};
// The letters pilot 2 flies on and the keys every game reads, as a host
// that remaps keys gives them.
inline const KeyString pilot2Left = "a";
inline const KeyString pilot2Right = "d";
inline const KeyString pilot2Up = "w";
inline const KeyString pilot2Down = "s";
inline const KeyString pilot2Hover = "q";
inline const KeyString pilot2Eject = "e";
inline const KeyString faster = "+";
inline const KeyString slower = "-";
inline const KeyString keyChart = "k";
inline const KeyString pause = "p";
}  // namespace keys

// One token of a key script: a key, or `idle` (no key).
struct ScriptToken {
    KeyString key;  // empty = idle
};

class Keyboard {
public:
    static constexpr std::size_t queueLimit = 16;

    Keyboard(Clock& clock) : clock_(clock) {}

    // Runs at every poll and every step of a wait: the host presents the
    // screen, moves its keys into the queue and keeps real time in step.
    void setHostSync(std::function<void()> sync) { hostSync_ = std::move(sync); }
    // Take keys from a script instead of the host: one token per poll.
    void useScript(std::vector<ScriptToken> tokens);
    bool scripted() const { return script_.has_value(); }
    // Record what the game polls, as a script that replays it.
    void startRecording() { recording_ = true; }
    const std::vector<ScriptToken>& recorded() const { return recorded_; }

    // The host delivers a key; dropped when 16 are waiting, ignored while a
    // script plays.
    void push(const KeyString& key);
    std::size_t waiting() const { return queue_.size(); }

    KeyString pollKey();   // never waits; takes one key (or none)
    void sleep();          // until a key is pressed; the key stays queued
    void sleep(int seconds);  // n seconds or until a key; the key stays queued

    long polls() const { return polls_; }

    // While the game reads a typed line (a name, the install path) a host
    // that remaps keys leaves them as they are, so every letter can be typed.
    class ReadingLine {
    public:
        explicit ReadingLine(Keyboard& keyboard) : keyboard_(keyboard), outer_(keyboard.readingLine_) {
            keyboard.readingLine_ = true;
        }
        ~ReadingLine() { keyboard_.readingLine_ = outer_; }
        ReadingLine(const ReadingLine&) = delete;
        ReadingLine& operator=(const ReadingLine&) = delete;

    private:
        Keyboard& keyboard_;
        bool outer_;
    };
    bool readingLine() const { return readingLine_; }
    // The game waits for any key without a time limit (its pause, a screen's
    // "press a key"): for a host's title bar.
    bool waitingForKey() const { return waitingForKey_; }

private:
    void syncHost() {
        if (hostSync_) hostSync_();
    }
    void record(const KeyString& key) {
        if (recording_) recorded_.push_back({key});
    }
    std::optional<KeyString> nextToken();  // script: the next token; throws ProgramEnd when used up

    Clock& clock_;
    std::function<void()> hostSync_;
    std::deque<KeyString> queue_;
    std::optional<std::vector<ScriptToken>> script_;
    std::size_t scriptPosition_ = 0;
    bool recording_ = false;
    bool carried_ = false;  // the queue's front key ended a wait and was recorded there
    std::vector<ScriptToken> recorded_;
    long polls_ = 0;
    bool readingLine_ = false;
    bool waitingForKey_ = false;
};

}  // namespace korvalix
