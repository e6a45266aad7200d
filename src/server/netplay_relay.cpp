#include "server/netplay_relay.hpp"

#include "server/room_directory.hpp"

#include <boost/asio/bind_executor.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <nlohmann/json.hpp>

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <random>
#include <unordered_map>

namespace korvalix::server {

namespace {

namespace beast = boost::beast;
namespace websocket = beast::websocket;
namespace net = boost::asio;
using nlohmann::json;

class Relay;

// One connection to the relay: its seat in a room, what waits to be sent,
// its share of frames.
class Member : public std::enable_shared_from_this<Member> {
public:
    Member(beast::tcp_stream stream, Relay& relay, std::shared_ptr<Relay> keep)
        : strand_(net::make_strand(static_cast<net::io_context&>(stream.get_executor().context()))),
          socket_(std::move(stream)), relay_(relay),
          keep_(std::move(keep)) {}

    void start(Request request);
    // From any thread: a frame for this member (binary) or a word from the relay (text).
    void send(std::string bytes, bool binary);
    void close();
    // The relay's answer to the first message; reading resumes after it.
    void answered(json answer);

    std::string room;
    int seat = -1;
    bool watching = false;

private:
    void onAccept(beast::error_code error);
    void read();
    void onRead(beast::error_code error, std::size_t size);
    void writeNext();
    void onWrite(beast::error_code error, std::size_t);
    bool withinRate();

    net::strand<net::io_context::executor_type> strand_;
    websocket::stream<beast::tcp_stream> socket_;
    Relay& relay_;
    std::shared_ptr<Relay> keep_;
    beast::flat_buffer buffer_;
    std::deque<std::pair<std::string, bool>> outgoing_;
    bool closing_ = false;
    double tokens_ = -1;
    std::chrono::steady_clock::time_point filled_;
    std::size_t framesSent_ = 0;
};

struct Room {
    std::map<int, std::weak_ptr<Member>> seats;
    int nextSeat = 1;
};

class Relay final : public WebSocketEndpoint, public std::enable_shared_from_this<Relay> {
public:
    Relay(RelayLimits limits, std::shared_ptr<RoomDirectory> directory)
        : limits_(limits), directory_(std::move(directory)),
          random_(limits.codeSeed ? *limits.codeSeed : std::random_device{}()) {}

    void open(beast::tcp_stream stream, Request request, std::string) override {
        auto member = std::make_shared<Member>(std::move(stream), *this, shared_from_this());
        member->start(std::move(request));
    }

    const RelayLimits& limits() const { return limits_; }

    // The first word of a member: a room made, joined or watched, or an
    // error, given to `answer` at once or, when the room directory must be
    // asked, from its worker.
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

    // A new room with `member` as its host: the code the directory gave, or
    // one unused here when there is no directory's word.
    json open(const std::shared_ptr<Member>& member, std::optional<std::string> given) {
        std::lock_guard lock(mutex_);
        std::string code = given && !rooms_.count(*given) ? *given : "";
        while (code.empty() || rooms_.count(code)) code = newCode();
        Room& room = rooms_[code];
        room.seats[0] = member;
        member->room = code;
        member->seat = 0;
        return {{"room", code}, {"link", "/?join=" + code}, {"seat", 0}};
    }

    // A seat in the room `name` held here, or nothing when it is not here.
    std::optional<json> seat(const std::shared_ptr<Member>& member, const std::string& name, bool watching) {
        std::lock_guard lock(mutex_);
        auto found = rooms_.find(name);
        if (found == rooms_.end()) return std::nullopt;
        Room& room = found->second;
        if (room.seats.size() >= limits_.seatsPerRoom) return json{{"error", "the room is full"}};
        const int seat = room.nextSeat++;
        if (seat > 250) return json{{"error", "the room is full"}};
        room.seats[seat] = member;
        member->room = name;
        member->seat = seat;
        member->watching = watching;
        if (auto host = room.seats[0].lock())
            host->send(json{{"joined", seat}, {"watching", watching}}.dump(), false);
        return json{{"seat", seat}};
    }

    // A frame from a member to its room.
    void pass(const Member& from, const std::string& frame) {
        std::shared_ptr<Member> to;
        std::string out;
        {
            std::lock_guard lock(mutex_);
            auto room = rooms_.find(from.room);
            if (room == rooms_.end()) return;
            if (from.seat == 0) {
                if (frame.empty()) return;
                auto seat = room->second.seats.find(static_cast<unsigned char>(frame[0]));
                if (seat == room->second.seats.end()) return;
                to = seat->second.lock();
                out = std::string(1, '\0') + frame.substr(1);
            } else {
                to = room->second.seats[0].lock();
                out = std::string(1, char(from.seat)) + frame;
            }
        }
        if (to) to->send(std::move(out), true);
    }

    void leave(const Member& member) {
        std::vector<std::shared_ptr<Member>> tell;
        bool closed = false;
        {
            std::lock_guard lock(mutex_);
            auto room = rooms_.find(member.room);
            if (room == rooms_.end()) return;
            auto seat = room->second.seats.find(member.seat);
            if (seat == room->second.seats.end()) return;
            room->second.seats.erase(seat);
            if (member.seat == 0) {
                // Without its host the room is over.
                for (auto& [number, other] : room->second.seats)
                    if (auto alive = other.lock()) tell.push_back(alive);
                rooms_.erase(room);
                closed = true;
            } else {
                if (auto host = room->second.seats[0].lock()) tell.push_back(host);
                if (room->second.seats.empty()) {
                    rooms_.erase(room);
                    closed = true;
                }
            }
        }
        if (closed && directory_) directory_->release(member.room);
        for (auto& other : tell) {
            other->send(json{{"left", member.seat}}.dump(), false);
            if (member.seat == 0) other->close();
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
        do code = newCode();
        while (rooms_.count(code));
        return code;
    }

    std::string newCode() {
        std::uniform_int_distribution<int> letter(0, 25);
        std::string code;
        for (int i = 0; i < 6; ++i) code += char('A' + letter(random_));
        return code;
    }

    RelayLimits limits_;
    std::shared_ptr<RoomDirectory> directory_;
    std::mutex mutex_;
    std::unordered_map<std::string, Room> rooms_;
    std::mt19937_64 random_;
};

void Member::start(Request request) {
    socket_.read_message_max(relay_.limits().largestFrame);
    // Keys are small and late keys stall both machines: no coalescing.
    beast::error_code ignored;
    beast::get_lowest_layer(socket_).socket().set_option(boost::asio::ip::tcp::no_delay(true), ignored);
    socket_.set_option(websocket::stream_base::timeout::suggested(beast::role_type::server));
    net::post(strand_, [self = shared_from_this(), request = std::move(request)]() mutable {
        self->socket_.async_accept(request, net::bind_executor(self->strand_, beast::bind_front_handler(
                                                                                &Member::onAccept, self)));
    });
}

void Member::onAccept(beast::error_code error) {
    if (error) return;
    read();
}

void Member::read() {
    socket_.async_read(buffer_, net::bind_executor(strand_, beast::bind_front_handler(&Member::onRead, shared_from_this())));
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
    if (error) {
        relay_.leave(*this);
        return;
    }
    std::string frame = beast::buffers_to_string(buffer_.data());
    buffer_.consume(buffer_.size());
    const bool binary = socket_.got_binary();
    if (!withinRate()) {
        send(json{{"error", "too many messages: slow down"}}.dump(), false);
        close();
        relay_.leave(*this);
        return;
    }
    if (seat < 0) {
        json ask = json::parse(frame, nullptr, false);
        if (binary || ask.is_discarded() || !ask.is_object())
            return answered({{"error", "say create, join or watch"}});
        relay_.enter(shared_from_this(), ask, [self = shared_from_this()](json answer) {
            net::post(self->strand_, [self, answer = std::move(answer)]() mutable { self->answered(std::move(answer)); });
        });
        return;
    } else if (binary && !(watching && ++framesSent_ > relay_.limits().spectatorFrames)) {
        relay_.pass(*this, frame);
    }
    read();
}

void Member::answered(json answer) {
    send(answer.dump(), false);
    // Refused, or sent to the instance that holds the room: this one is done.
    if (answer.contains("error") || answer.contains("elsewhere")) return close();
    read();
}

void Member::send(std::string bytes, bool binary) {
    net::post(strand_, [self = shared_from_this(), bytes = std::move(bytes), binary]() mutable {
        if (self->closing_) return;
        self->outgoing_.emplace_back(std::move(bytes), binary);
        // A member that does not read is not waited for without end.
        if (self->outgoing_.size() > 4096) return self->close();
        if (self->outgoing_.size() == 1) self->writeNext();
    });
}

void Member::writeNext() {
    socket_.binary(outgoing_.front().second);
    socket_.async_write(net::buffer(outgoing_.front().first),
                        net::bind_executor(strand_, beast::bind_front_handler(&Member::onWrite, shared_from_this())));
}

void Member::onWrite(beast::error_code error, std::size_t) {
    if (error) return;
    outgoing_.pop_front();
    if (!outgoing_.empty()) return writeNext();
    if (closing_) {
        socket_.async_close(websocket::close_code::normal,
                            net::bind_executor(strand_, [self = shared_from_this()](beast::error_code) {}));
    }
}

void Member::close() {
    net::post(strand_, [self = shared_from_this()] {
        if (self->closing_) return;
        self->closing_ = true;
        if (self->outgoing_.empty())
            self->socket_.async_close(websocket::close_code::normal,
                                      net::bind_executor(self->strand_, [self](beast::error_code) {}));
    });
}

}  // namespace

std::shared_ptr<WebSocketEndpoint> makeNetplayRelay(RelayLimits limits, std::shared_ptr<RoomDirectory> directory) {
    return std::make_shared<Relay>(limits, std::move(directory));
}

}  // namespace korvalix::server
