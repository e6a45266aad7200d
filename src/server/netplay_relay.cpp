#include "server/netplay_relay.hpp"

#include "server/room_directory.hpp"

#include <boost/asio/bind_executor.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <functional>
#include <mutex>
#include <random>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace korvalix::server {

namespace {

namespace beast = boost::beast;
namespace websocket = beast::websocket;
namespace net = boost::asio;
using nlohmann::json;

// A room's seats and their sockets all run on the room's strand, so a key
// message goes from one pilot's socket to the other's with no lock and no
// hand-off between threads. The sockets use the io_context's own executor
// (not the HTTP side's polymorphic one): a pilot sends 70 messages a second,
// and every indirection is paid on each of them.
using Strand = net::strand<net::io_context::executor_type>;
using Socket = net::basic_stream_socket<net::ip::tcp, net::io_context::executor_type>;

// A member still heard from within this time stays; one silent for it is
// pinged, and one silent for twice as long is gone (half-open connections
// would otherwise hold their rooms for ever).
constexpr auto idleCheck = std::chrono::seconds(150);
// A member that does not read is cut when this many messages, or this many
// bytes (a few catch-ups of a whole game), wait for it.
constexpr std::size_t slowestReader = 4096;
constexpr std::size_t slowestReaderBytes = 4 * 1024 * 1024;
// A waiting slot that held a frame larger than this gives its memory back.
constexpr std::size_t keptSlotBytes = 4096;

class Relay;
class Member;

struct Room {
    Room(std::string code, Strand strand) : code(std::move(code)), strand(std::move(strand)) {}
    const std::string code;
    const Strand strand;
    // Under the relay's mutex: who may still come in.
    std::size_t seated = 1;
    int nextSeat = 1;
    // On the strand: the seats by number (the host's is 0), and whether the
    // host has left, for those who were let in just before.
    std::vector<std::weak_ptr<Member>> seats;
    bool over = false;
};

// What waits to be written to one member, oldest first. The slots keep
// their strings between messages, so a steady game allocates nothing.
class Outbox {
public:
    struct Message {
        std::string bytes;
        bool binary = true;
    };
    bool empty() const { return count_ == 0; }
    std::size_t size() const { return count_; }
    // Whether `more` bytes would pass the bound for one member.
    bool full(std::size_t more) const { return count_ >= slowestReader || bytes_ + more > slowestReaderBytes; }
    Message& front() { return slots_[head_]; }
    // The message is filled in place; count its bytes once it is (counted()).
    Message& push() {
        if (count_ == slots_.size()) grow();
        return slots_[(head_ + count_++) % slots_.size()];
    }
    void counted(const Message& message) { bytes_ += message.bytes.size(); }
    void pop() {
        Message& done = slots_[head_];
        bytes_ -= done.bytes.size();
        if (done.bytes.capacity() > keptSlotBytes) std::string().swap(done.bytes);
        head_ = (head_ + 1) % slots_.size();
        --count_;
    }
    // Drops all but the message being written.
    void dropWaiting() {
        for (std::size_t i = 1; i < count_; ++i) {
            Message& dropped = slots_[(head_ + i) % slots_.size()];
            bytes_ -= dropped.bytes.size();
            std::string().swap(dropped.bytes);
        }
        count_ = std::min<std::size_t>(count_, 1);
    }

private:
    void grow() {
        std::vector<Message> bigger(slots_.empty() ? 4 : slots_.size() * 2);
        for (std::size_t i = 0; i < count_; ++i) bigger[i] = std::move(slots_[(head_ + i) % slots_.size()]);
        slots_ = std::move(bigger);
        head_ = 0;
    }
    std::vector<Message> slots_;
    std::size_t head_ = 0;
    std::size_t count_ = 0;
    std::size_t bytes_ = 0;
};

// One connection to the relay: its seat in a room, what waits to be sent,
// its share of frames. Everything but start() runs on strand_, which is the
// member's own until it takes a seat and its room's from then on.
class Member : public std::enable_shared_from_this<Member> {
public:
    Member(Socket socket, Relay& relay, std::shared_ptr<Relay> keep)
        : strand_(net::make_strand(socket.get_executor())), idle_(socket.get_executor()),
          socket_(std::move(socket)), relay_(relay), keep_(std::move(keep)) {}

    void start(Request request);
    // A frame for this member: the seat byte, then the frame itself.
    void sendFrame(unsigned char seat, net::const_buffer body);
    // A word from the relay (text).
    void sendWord(const json& word);
    // Writes what waits, then says goodbye.
    void close();
    // The relay's answer to the first message; reading resumes after it.
    void answered(const json& answer);

    std::shared_ptr<Room> room;
    int seat = -1;
    bool watching = false;
    Strand strand_;

private:
    void onAccept(beast::error_code error);
    void read();
    void onRead(beast::error_code error, std::size_t size);
    void writeNext();
    void onWrite(beast::error_code error, std::size_t);
    void cut();
    void leaveRoom();
    void watchIdle();
    void onIdle(beast::error_code error);
    bool withinRate();

    net::steady_timer idle_;
    websocket::stream<Socket> socket_;
    Relay& relay_;
    std::shared_ptr<Relay> keep_;
    beast::flat_buffer buffer_;
    Outbox outgoing_;
    bool closing_ = false;
    bool gone_ = false;
    bool heard_ = true;
    bool pinged_ = false;
    double tokens_ = -1;
    std::chrono::steady_clock::time_point filled_;
    std::size_t framesSent_ = 0;
};

class Relay final : public WebSocketEndpoint, public std::enable_shared_from_this<Relay> {
public:
    Relay(RelayLimits limits, std::shared_ptr<RoomDirectory> directory)
        : limits_(limits), directory_(std::move(directory)),
          random_(limits.codeSeed ? *limits.codeSeed : std::random_device{}()), alone_(std::random_device{}()) {}

    void open(beast::tcp_stream stream, Request request, std::string) override {
        // The connection leaves the HTTP side's executor for the io_context's own.
        beast::error_code error;
        auto handed = stream.release_socket();
        auto& context = static_cast<net::io_context&>(handed.get_executor().context());
        const auto protocol = handed.local_endpoint(error).protocol();
        if (error) return;
        const auto descriptor = handed.release(error);
        if (error) return;
        Socket socket(context.get_executor());
        socket.assign(protocol, descriptor, error);
        if (error) return;
        auto member = std::make_shared<Member>(std::move(socket), *this, shared_from_this());
        member->start(std::move(request));
    }

    const RelayLimits& limits() const { return limits_; }

    // The first word of a member, on its own strand: a room made, joined or
    // watched, or an error, given to `answer` at once or, when the room
    // directory must be asked, from its worker.
    void enter(const std::shared_ptr<Member>& member, const json& ask, std::function<void(json)> answer) {
        if (ask.contains("create") && ask["create"] == true) {
            if (!directory_) return answer(open(member, std::nullopt));
            auto self = shared_from_this();
            return directory_->claim([self] { return self->unusedCode(); },
                                     [self, member, answer](std::optional<std::string> code) {
                                         answer(self->open(member, code));
                                     });
        }
        const bool watching = ask.contains("watch");
        const json& code = watching ? ask["watch"] : ask.contains("join") ? ask["join"] : json();
        if (!code.is_string()) return answer({{"error", "say create, join or watch"}});
        std::string name = code.get<std::string>();
        for (char& c : name) c = char(std::toupper(static_cast<unsigned char>(c)));
        const json noRoom = {{"error", "there is no room " + code.get<std::string>().substr(0, 16)}};
        if (std::optional<json> seated = seat(member, name, watching)) return answer(*seated);
        // Not here: another instance on the same database may hold it.
        if (!directory_ || name.size() != 6) return answer(noRoom);
        directory_->find(name, [answer, noRoom](std::optional<std::string> url) {
            answer(url ? json{{"elsewhere", *url}} : noRoom);
        });
    }

    // A new room with `member` as its host, on the member's strand: the code
    // the directory gave, or one unused here when there is no directory's word.
    json open(const std::shared_ptr<Member>& member, std::optional<std::string> given) {
        std::lock_guard lock(mutex_);
        std::string code = given && !rooms_.count(*given) ? *given : "";
        // Without the directory's word nothing keeps this code apart from
        // another instance's but chance, so it never comes from a seed.
        while (code.empty() || rooms_.count(code)) code = newCode(alone_);
        auto room = std::make_shared<Room>(code, member->strand_);
        room->seats.push_back(member);
        rooms_[code] = room;
        member->room = room;
        member->seat = 0;
        return {{"room", code}, {"link", "/?join=" + code}, {"seat", 0}};
    }

    // A seat in the room `name` held here, or nothing when it is not here.
    // The member moves to the room's strand; it takes the seat there, in
    // Member::answered(), before anyone can send to it.
    std::optional<json> seat(const std::shared_ptr<Member>& member, const std::string& name, bool watching) {
        std::lock_guard lock(mutex_);
        auto found = rooms_.find(name);
        if (found == rooms_.end()) return std::nullopt;
        Room& room = *found->second;
        if (room.seated >= limits_.seatsPerRoom) return json{{"error", "the room is full"}};
        const int seat = room.nextSeat++;
        if (seat > 250) return json{{"error", "the room is full"}};
        ++room.seated;
        member->room = found->second;
        member->seat = seat;
        member->watching = watching;
        member->strand_ = room.strand;
        return json{{"seat", seat}};
    }

    // On the room's strand: a member takes the seat enter() gave it.
    void take(const std::shared_ptr<Member>& member) {
        Room& room = *member->room;
        if (room.seats.size() <= std::size_t(member->seat)) room.seats.resize(member->seat + 1);
        room.seats[member->seat] = member;
        if (auto host = room.seats[0].lock()) host->sendWord({{"joined", member->seat}, {"watching", member->watching}});
    }

    // On the room's strand: a frame from a member to its room.
    void pass(const Member& from, net::const_buffer frame) {
        const Room& room = *from.room;
        std::shared_ptr<Member> to;
        if (from.seat == 0) {
            if (frame.size() == 0) return;
            const unsigned char seat = *static_cast<const unsigned char*>(frame.data());
            if (seat >= room.seats.size()) return;
            to = room.seats[seat].lock();
            if (to) to->sendFrame(0, frame + 1);
        } else {
            to = room.seats[0].lock();
            if (to) to->sendFrame(static_cast<unsigned char>(from.seat), frame);
        }
    }

    // On the room's strand, once, when a seated member's connection ends.
    void leave(const Member& member) {
        if (!member.room) return;
        Room& room = *member.room;
        bool closed = false;
        {
            std::lock_guard lock(mutex_);
            --room.seated;
            // Without its host the room is over; nobody new comes in.
            if (member.seat == 0 || room.seated == 0) {
                auto listed = rooms_.find(room.code);
                if (listed != rooms_.end() && listed->second == member.room) {
                    rooms_.erase(listed);
                    closed = true;
                }
            }
        }
        if (closed && directory_) directory_->release(room.code);
        if (std::size_t(member.seat) < room.seats.size()) room.seats[member.seat].reset();
        const json left = {{"left", member.seat}};
        if (member.seat == 0) {
            room.over = true;
            for (auto& seat : room.seats)
                if (auto other = seat.lock()) {
                    other->sendWord(left);
                    other->close();
                }
            room.seats.clear();
        } else if (!room.seats.empty()) {
            if (auto host = room.seats[0].lock()) host->sendWord(left);
        }
    }

    std::size_t rooms() {
        std::lock_guard lock(mutex_);
        return rooms_.size();
    }

private:
    // A code no room here has (the directory asks the database about the others).
    std::string unusedCode() {
        std::lock_guard lock(mutex_);
        std::string code;
        do code = newCode(random_);
        while (rooms_.count(code));
        return code;
    }

    static std::string newCode(std::mt19937_64& random) {
        std::uniform_int_distribution<int> letter(0, 25);
        std::string code;
        for (int i = 0; i < 6; ++i) code += char('A' + letter(random));
        return code;
    }

    RelayLimits limits_;
    std::shared_ptr<RoomDirectory> directory_;
    std::mutex mutex_;
    std::unordered_map<std::string, std::shared_ptr<Room>> rooms_;
    std::mt19937_64 random_;
    std::mt19937_64 alone_;
};

void Member::start(Request request) {
    socket_.read_message_max(relay_.limits().largestFrame);
    // Keys are small and late keys stall both machines: no coalescing.
    beast::error_code ignored;
    socket_.next_layer().set_option(net::ip::tcp::no_delay(true), ignored);
    // A frame goes out whole in one write; the idle watch is ours (watchIdle),
    // since the stream's own re-arms a timer on every message read.
    socket_.auto_fragment(false);
    websocket::stream_base::timeout timeouts = websocket::stream_base::timeout::suggested(beast::role_type::server);
    timeouts.idle_timeout = websocket::stream_base::none();
    socket_.set_option(timeouts);
    socket_.control_callback([this](websocket::frame_type, beast::string_view) { heard_ = true; });
    net::post(strand_, [self = shared_from_this(), request = std::move(request)]() mutable {
        self->socket_.async_accept(request, net::bind_executor(self->strand_, beast::bind_front_handler(
                                                                                &Member::onAccept, self)));
    });
}

void Member::onAccept(beast::error_code error) {
    if (error) return;
    watchIdle();
    read();
}

void Member::read() {
    socket_.async_read(buffer_, net::bind_executor(strand_, beast::bind_front_handler(&Member::onRead, shared_from_this())));
}

void Member::watchIdle() {
    idle_.expires_after(idleCheck);
    idle_.async_wait(net::bind_executor(strand_, beast::bind_front_handler(&Member::onIdle, shared_from_this())));
}

void Member::onIdle(beast::error_code error) {
    if (error) return;
    // Armed before this member took its seat: go on on the room's strand.
    if (!strand_.running_in_this_thread())
        return net::post(strand_, [self = shared_from_this()] { self->onIdle({}); });
    if (gone_) return;
    if (heard_) {
        heard_ = false;
        pinged_ = false;
    } else if (!pinged_) {
        pinged_ = true;
        socket_.async_ping({}, net::bind_executor(strand_, [self = shared_from_this()](beast::error_code) {}));
    } else {
        return cut();
    }
    watchIdle();
}

bool Member::withinRate() {
    const auto now = std::chrono::steady_clock::now();
    const RelayLimits& limits = relay_.limits();
    if (tokens_ < 0) {
        tokens_ = limits.burstFrames;
        filled_ = now;
    }
    tokens_ = std::min(limits.burstFrames,
                       tokens_ + std::chrono::duration<double>(now - filled_).count() * limits.framesPerSecond);
    filled_ = now;
    if (tokens_ < 1) return false;
    tokens_ -= 1;
    return true;
}

void Member::onRead(beast::error_code error, std::size_t) {
    if (error) return leaveRoom();
    heard_ = true;
    const bool binary = socket_.got_binary();
    if (!withinRate()) {
        sendWord({{"error", "too many messages: slow down"}});
        close();
        return leaveRoom();
    }
    if (seat < 0) {
        const auto bytes = buffer_.cdata();
        json ask = json::parse(std::string_view(static_cast<const char*>(bytes.data()), bytes.size()), nullptr, false);
        buffer_.consume(buffer_.size());
        if (binary || ask.is_discarded() || !ask.is_object())
            return answered({{"error", "say create, join or watch"}});
        // The answer comes on the strand the member is on by then: its room's.
        relay_.enter(shared_from_this(), ask, [self = shared_from_this()](json answer) {
            net::post(self->strand_, [self, answer = std::move(answer)] { self->answered(answer); });
        });
        return;
    } else {
        if (binary && !(watching && ++framesSent_ > relay_.limits().spectatorFrames))
            relay_.pass(*this, buffer_.cdata());
        buffer_.consume(buffer_.size());
    }
    read();
}

void Member::answered(const json& answer) {
    sendWord(answer);
    // Refused, or sent to the instance that holds the room: this one is done.
    if (answer.contains("error") || answer.contains("elsewhere")) {
        close();
        return leaveRoom();
    }
    if (seat > 0) {
        if (room->over) {
            // The host left between the join and now.
            sendWord({{"left", 0}});
            close();
        } else {
            relay_.take(shared_from_this());
        }
    }
    read();
}

void Member::sendFrame(unsigned char seat, net::const_buffer body) {
    if (closing_) return;
    // A member that does not read is not waited for without end.
    if (outgoing_.full(1 + body.size())) return cut();
    Outbox::Message& message = outgoing_.push();
    message.binary = true;
    message.bytes.assign(1, char(seat));
    message.bytes.append(static_cast<const char*>(body.data()), body.size());
    outgoing_.counted(message);
    if (outgoing_.size() == 1) writeNext();
}

void Member::sendWord(const json& word) {
    if (closing_) return;
    std::string text = word.dump();
    if (outgoing_.full(text.size())) return cut();
    Outbox::Message& message = outgoing_.push();
    message.binary = false;
    message.bytes = std::move(text);
    outgoing_.counted(message);
    if (outgoing_.size() == 1) writeNext();
}

void Member::writeNext() {
    socket_.binary(outgoing_.front().binary);
    socket_.async_write(net::buffer(outgoing_.front().bytes),
                        net::bind_executor(strand_, beast::bind_front_handler(&Member::onWrite, shared_from_this())));
}

void Member::onWrite(beast::error_code error, std::size_t) {
    if (error) return;
    outgoing_.pop();
    if (!outgoing_.empty()) return writeNext();
    if (closing_) {
        socket_.async_close(websocket::close_code::normal,
                            net::bind_executor(strand_, [self = shared_from_this()](beast::error_code) {}));
    }
}

void Member::close() {
    if (closing_) return;
    closing_ = true;
    if (outgoing_.empty())
        socket_.async_close(websocket::close_code::normal,
                            net::bind_executor(strand_, [self = shared_from_this()](beast::error_code) {}));
}

// Once, when this member reads no more: its seat is given up.
void Member::leaveRoom() {
    if (gone_) return;
    gone_ = true;
    idle_.cancel();
    relay_.leave(*this);
}

// No goodbye for a member that reads nothing: its socket closes now, which
// ends its read and with it its seat.
void Member::cut() {
    closing_ = true;
    beast::error_code ignored;
    socket_.next_layer().shutdown(net::socket_base::shutdown_both, ignored);
    socket_.next_layer().cancel(ignored);
    // The message in the middle of its write stays until the write ends.
    outgoing_.dropWaiting();
}

}  // namespace

std::shared_ptr<WebSocketEndpoint> makeNetplayRelay(RelayLimits limits, std::shared_ptr<RoomDirectory> directory) {
    return std::make_shared<Relay>(limits, std::move(directory));
}

}  // namespace korvalix::server
