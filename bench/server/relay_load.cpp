// The pilots of the relay bench (bench/server/relay_bench.js) in C++: ROOMS
// rooms of a host and a guest on the relay at URL, made as the games make
// them, then each pilot sending 70 key messages a second of 14 bytes, as
// passed on, for SECONDS. Each thread holds whole rooms, so a message's two
// times come from one clock; the threads' sockets are all asleep in epoll
// between messages, as a game's are.
//   relay_load ws://127.0.0.1:PORT/relay ROOMS SECONDS THREADS
// Prints "ready" once every room is made, waits for a line on its input,
// then sends; at the end it prints one line of JSON: messages sent, arrived,
// refused, the added latency's p50, p99 and worst in milliseconds, sends that
// went out late (their pilot's socket still busy), and its own CPU seconds.
#include <utility>  // before Asio 1.74's awaitable.hpp, which uses std::exchange without it

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/connect.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = net::ip::tcp;
using Clock = std::chrono::steady_clock;
using net::awaitable;
using net::use_awaitable;

constexpr int perSecond = 70;
constexpr std::size_t messageBytes = 14;  // as passed on: seat byte, kind, a stamp, padding

struct Address {
    std::string host, port, target;
};

Address parse(const std::string& url) {
    // ws://HOST:PORT/PATH
    const auto rest = url.substr(url.find("//") + 2);
    const auto slash = rest.find('/');
    const auto hostPort = rest.substr(0, slash);
    const auto colon = hostPort.rfind(':');
    return {hostPort.substr(0, colon), hostPort.substr(colon + 1), slash == std::string::npos ? "/" : rest.substr(slash)};
}

struct Pilot {
    explicit Pilot(net::io_context& context) : socket(context), timer(context) {}
    websocket::stream<tcp::socket> socket;
    net::steady_timer timer;
    beast::flat_buffer buffer;
    bool host = false;
};

// One thread's rooms and what it measured.
struct Share {
    net::io_context context{1};
    std::vector<std::shared_ptr<Pilot>> pilots;
    std::vector<std::uint32_t> latencies;  // microseconds
    std::uint64_t sent = 0, arrived = 0, refused = 0, late = 0;
    std::string failed;
};

std::atomic<int> roomsReady{0};
std::atomic<int> roomsFailed{0};

std::string text(beast::flat_buffer& buffer) {
    std::string s = beast::buffers_to_string(buffer.data());
    buffer.consume(buffer.size());
    return s;
}

// The value of "key" in a flat JSON object, as the relay writes its words.
std::string field(const std::string& json, const std::string& key) {
    const auto at = json.find("\"" + key + "\":");
    if (at == std::string::npos) return "";
    auto from = at + key.size() + 3;
    if (json[from] == '"') {
        const auto to = json.find('"', from + 1);
        return json.substr(from + 1, to - from - 1);
    }
    const auto to = json.find_first_of(",}", from);
    return json.substr(from, to - from);
}

awaitable<std::shared_ptr<Pilot>> connect(net::io_context& context, const Address& address) {
    auto pilot = std::make_shared<Pilot>(context);
    tcp::resolver resolver(context);
    auto endpoints = co_await resolver.async_resolve(address.host, address.port, use_awaitable);
    co_await net::async_connect(pilot->socket.next_layer(), endpoints, use_awaitable);
    pilot->socket.next_layer().set_option(tcp::no_delay(true));
    co_await pilot->socket.async_handshake(address.host + ":" + address.port, address.target, use_awaitable);
    co_return pilot;
}

awaitable<void> makeRoom(Share& share, Address address) {
    try {
        auto host = co_await connect(share.context, address);
        host->host = true;
        co_await host->socket.async_write(net::buffer(std::string(R"({"create": true})")), use_awaitable);
        co_await host->socket.async_read(host->buffer, use_awaitable);
        const std::string code = field(text(host->buffer), "room");
        if (code.size() != 6) throw std::runtime_error("no room made");
        auto guest = co_await connect(share.context, address);
        co_await guest->socket.async_write(net::buffer(R"({"join": ")" + code + "\"}"), use_awaitable);
        co_await guest->socket.async_read(guest->buffer, use_awaitable);
        if (field(text(guest->buffer), "seat") != "1") throw std::runtime_error("the guest got no seat");
        co_await host->socket.async_read(host->buffer, use_awaitable);
        if (field(text(host->buffer), "joined") != "1") throw std::runtime_error("the host heard of no guest");
        share.pilots.push_back(host);
        share.pilots.push_back(guest);
        ++roomsReady;
    } catch (const std::exception& error) {
        share.failed = error.what();
        ++roomsFailed;
    }
}

awaitable<void> hear(Share& share, std::shared_ptr<Pilot> pilot) {
    try {
        for (;;) {
            co_await pilot->socket.async_read(pilot->buffer, use_awaitable);
            const auto now = Clock::now();
            if (!pilot->socket.got_binary()) {
                ++share.refused;
            } else if (pilot->buffer.size() == messageBytes) {
                std::int64_t stamp;
                std::memcpy(&stamp, static_cast<const char*>(pilot->buffer.data().data()) + 2, sizeof stamp);
                const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(
                                        now - Clock::time_point(Clock::duration(stamp)))
                                        .count();
                share.latencies.push_back(std::uint32_t(std::max<std::int64_t>(0, micros)));
                ++share.arrived;
            }
            pilot->buffer.consume(pilot->buffer.size());
        }
    } catch (const std::exception&) {
    }
}

awaitable<void> fly(Share& share, std::shared_ptr<Pilot> pilot, Clock::time_point due, Clock::time_point until) {
    const auto period = std::chrono::nanoseconds(1'000'000'000 / perSecond);
    // The host names seat 1; the relay puts the guest's seat in front of its frames.
    std::array<char, messageBytes> frame{};
    const std::size_t size = pilot->host ? messageBytes : messageBytes - 1;
    char* body = pilot->host ? frame.data() + 1 : frame.data();
    frame[0] = 1;
    pilot->socket.binary(true);
    try {
        for (; due < until; due += period) {
            pilot->timer.expires_at(due);
            co_await pilot->timer.async_wait(use_awaitable);
            const auto now = Clock::now();
            if (now - due > period) ++share.late;
            const std::int64_t stamp = now.time_since_epoch().count();
            body[0] = 0;
            std::memcpy(body + 1, &stamp, sizeof stamp);
            co_await pilot->socket.async_write(net::buffer(frame.data(), size), use_awaitable);
            ++share.sent;
        }
    } catch (const std::exception&) {
    }
}

double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) + 1e-6 * double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::cerr << "usage: relay_load ws://HOST:PORT/relay ROOMS SECONDS THREADS\n";
        return 2;
    }
    const Address address = parse(argv[1]);
    const int rooms = std::stoi(argv[2]);
    const double seconds = std::stod(argv[3]);
    const int threads = std::max(1, std::stoi(argv[4]));

    std::vector<std::unique_ptr<Share>> shares;
    for (int t = 0; t < threads; ++t) shares.push_back(std::make_unique<Share>());
    // Rooms made a few at a time, as players come.
    std::vector<std::thread> running;
    for (int t = 0; t < threads; ++t) {
        Share& share = *shares[t];
        const int mine = rooms / threads + (t < rooms % threads ? 1 : 0);
        running.emplace_back([&share, mine, address] {
            for (int made = 0; made < mine; made += 25) {
                for (int i = made; i < std::min(mine, made + 25); ++i) net::co_spawn(share.context, makeRoom(share, address), net::detached);
                share.context.run();
                share.context.restart();
            }
        });
    }
    for (auto& thread : running) thread.join();
    running.clear();
    if (roomsFailed) {
        for (auto& share : shares)
            if (!share->failed.empty()) std::cerr << "relay_load: " << share->failed << "\n";
        return 1;
    }
    std::cout << "ready" << std::endl;
    std::string go;
    std::getline(std::cin, go);

    const double cpuBefore = cpuSeconds();
    const auto start = Clock::now();
    const auto until = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    // Each pilot on its own phase of the 1/70 s beat, as games started apart are.
    const auto period = std::chrono::nanoseconds(1'000'000'000 / perSecond);
    const std::size_t everyone = std::size_t(rooms) * 2;
    std::size_t index = 0;
    for (int t = 0; t < threads; ++t) {
        Share& share = *shares[t];
        share.latencies.reserve(std::size_t(double(share.pilots.size()) * perSecond * seconds) + 16);
        for (auto& pilot : share.pilots) {
            const auto due = start + period * index++ / everyone;
            net::co_spawn(share.context, hear(share, pilot), net::detached);
            net::co_spawn(share.context, fly(share, pilot, due, until), net::detached);
        }
        running.emplace_back([&share] { share.context.run(); });
    }
    // What is still on its way gets a second.
    std::this_thread::sleep_until(until + std::chrono::seconds(1));
    const double cpu = cpuSeconds() - cpuBefore;
    for (auto& share : shares) share->context.stop();
    for (auto& thread : running) thread.join();

    std::vector<std::uint32_t> all;
    std::uint64_t sent = 0, arrived = 0, refused = 0, late = 0;
    for (auto& share : shares) {
        all.insert(all.end(), share->latencies.begin(), share->latencies.end());
        sent += share->sent;
        arrived += share->arrived;
        refused += share->refused;
        late += share->late;
    }
    std::sort(all.begin(), all.end());
    const auto quantile = [&](double q) {
        return all.empty() ? 0.0 : all[std::min(all.size() - 1, std::size_t(double(all.size()) * q))] / 1000.0;
    };
    std::printf("{\"sent\": %llu, \"arrived\": %llu, \"refused\": %llu, \"late\": %llu, \"p50\": %.3f, \"p99\": %.3f, "
                "\"worst\": %.3f, \"cpu\": %.3f}\n",
                (unsigned long long)sent, (unsigned long long)arrived, (unsigned long long)refused,
                (unsigned long long)late, quantile(0.5), quantile(0.99), all.empty() ? 0.0 : all.back() / 1000.0, cpu);
    std::fflush(stdout);
    // The sockets close with the process.
    std::_Exit(0);
}
