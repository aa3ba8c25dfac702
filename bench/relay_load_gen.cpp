// Load generator for bench/relay_load.sh: sessions of participants that
// stream frames through orv-relay for a fixed time, or the same writers
// through a plain TCP forwarder into a counting sink (the yardstick).
// Loopback only, bounded in count and time. Prints one result line.
//
//   relay_load_gen relay  PORT SESSIONS MEMBERS SECONDS
//   relay_load_gen sink   SINK_PORT SECONDS            (counts what arrives)
//   relay_load_gen plain  PORT WRITERS SECONDS          (writes to a forwarder)

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "relay_test_client.h"

namespace {

using orv::Bytes;
using orv::test::TestConnection;
using orv::test::TestMember;
using Clock = std::chrono::steady_clock;

constexpr const char* kLoopback = "127.0.0.1";
constexpr std::size_t kPayload = 8000;
constexpr int kFramesPerBatch = 6;  // 48,156 bytes: below the client's 50,000-byte batches
constexpr int kMaxSessions = 50;
constexpr int kMaxMembers = 15;
constexpr int kMaxSeconds = 120;
constexpr int kMaxWriters = 1000;

// Shared by every thread: each loop polls it, and the runner sets it once after the timed sleep.
std::atomic<bool> stop{false};
std::atomic<std::uint64_t> frames_written{0};
std::atomic<std::uint64_t> bytes_written{0};
std::atomic<std::uint64_t> bytes_read{0};
std::atomic<std::int64_t> first_byte{0};  // sink: steady-clock ticks of the first and last byte
std::atomic<std::int64_t> last_byte{0};

// Builds kFramesPerBatch frames whose payloads are filled with the sender byte. sequence is
// advanced through the reference, so the next batch continues the numbering.
Bytes Batch(std::uint8_t sender, std::uint32_t& sequence) {
  Bytes batch;
  const Bytes payload(kPayload, sender);
  for (int i = 0; i < kFramesPerBatch; ++i) {
    const Bytes frame = orv::test::MakeFrame(sender, 255, ++sequence, payload);
    batch.insert(batch.end(), frame.begin(), frame.end());
  }
  return batch;
}

void Reader(TestConnection connection) {
  // Runs until stop and adds every received byte to the shared bytes_read.
  while (!stop) {
    const Bytes some = connection.ReceiveSome(1 << 16, 200);
    bytes_read += some.size();
  }
}

// Writes batches the way the client does: one send-frames request, then the
// relay's short reply, then the next.
void RelayWriter(TestMember member, std::uint16_t port) {
  // Each writer uses its own connection.
  TestConnection c;
  if (!c.Connect(kLoopback, port)) return;
  std::uint32_t sequence = 0;
  while (!stop) {
    const Bytes batch = Batch(static_cast<std::uint8_t>(member.identity.participant_id), sequence);
    Bytes request = orv::BuildSendFramesHeader({member.identity, static_cast<std::int32_t>(batch.size())});
    request.insert(request.end(), batch.begin(), batch.end());
    // Waits for the relay's 4-byte reply before counting the batch. A failed exchange ends this
    // writer quietly, and its batch is not counted.
    if (!c.Exchange(request, 4)) return;
    frames_written += kFramesPerBatch;
    bytes_written += batch.size();
  }
}

// The master creates the session and the remaining members - 1 join it over the same connection,
// each added to out in order. The last argument is session_index * 100 + 1 + i, so session 3,
// member 2 uses 302.
bool JoinSession(int session_index, int members, std::uint16_t port, std::vector<TestMember>& out) {
  TestMember master;
  TestConnection c;
  if (!c.Connect(kLoopback, port)) return false;
  auto answer =
      c.Exchange(orv::BuildCreateRequest(orv::test::MakeJoinRequest(master, 0, "m", "load", session_index * 100 + 1)),
                 orv::kJoinAnswerSize);
  // A single failed answer abandons the setup of this session.
  if (!answer || !orv::test::AcceptJoinAnswer(*answer, master)) return false;
  out.push_back(master);
  for (int i = 1; i < members; ++i) {
    TestMember m;
    answer = c.Exchange(orv::BuildJoinRequest(orv::test::MakeJoinRequest(m, master.identity.session_number, "v", "load",
                                                                         session_index * 100 + 1 + i)),
                        orv::kJoinAnswerSize);
    if (!answer || !orv::test::AcceptJoinAnswer(*answer, m)) return false;
    out.push_back(m);
  }
  return true;
}

// Rates divide the totals by the measured elapsed time, not by the requested seconds.
void Report(const char* mode, int seconds, double elapsed) {
  std::printf("%s: %d s, frames written %llu (%.0f/s), written %.1f MB/s", mode, seconds,
              static_cast<unsigned long long>(frames_written.load()), frames_written / elapsed,
              bytes_written / elapsed / 1e6);
  // Plain mode starts no readers, so it prints only the written rate.
  if (bytes_read > 0) std::printf(", delivered to readers %.1f MB/s", bytes_read / elapsed / 1e6);
  std::printf("\n");
}

// Order: all sessions are set up first, then one read-frames stream per member, then the writers,
// so every reader exists before the first frame is sent.
int RunRelay(std::uint16_t port, int sessions, int members, int seconds) {
  std::vector<TestMember> all;
  for (int s = 0; s < sessions; ++s) {
    if (!JoinSession(s, members, port, all)) {
      std::fprintf(stderr, "session %d could not be set up\n", s);
      return 1;
    }
  }
  std::vector<std::thread> threads;
  for (const TestMember& m : all) {
    TestConnection stream;
    if (!stream.Connect(kLoopback, port) ||
        !stream.Send(orv::BuildHeaderRequest(orv::SessionOp::kReadFrames, m.identity))) {
      return 1;
    }
    threads.emplace_back(Reader, std::move(stream));
  }
  // The clock starts before the writer threads are created, so their start-up is part of elapsed.
  const auto start = Clock::now();
  for (const TestMember& m : all) threads.emplace_back(RelayWriter, m, port);
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  stop = true;
  const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
  // Readers leave within one receive after stop, and writers after their current exchange.
  for (std::thread& t : threads) t.join();
  Report("relay", seconds, elapsed);
  return 0;
}

// Counts bytes arriving from the forwarder on any connection. The rate uses the span from the
// first to the last byte, not wall time, so waiting before traffic is left out.
int RunSink(std::uint16_t port, int seconds) {
  const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  int one = 1;
  setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_port = htons(port);
  inet_pton(AF_INET, kLoopback, &at.sin_addr);
  if (::bind(listener, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 || ::listen(listener, 1024) != 0) return 1;
  std::vector<std::thread> threads;
  // The acceptor starts one counting thread per connection. Only the acceptor touches threads
  // until it is joined.
  std::thread acceptor([&] {
    while (!stop) {
      const int fd = ::accept(listener, nullptr, nullptr);
      // accept fails once the listener is shut down, and that ends the loop.
      if (fd < 0) break;
      threads.emplace_back([fd] {
        std::vector<char> buffer(1 << 16);
        for (ssize_t n; (n = ::recv(fd, buffer.data(), buffer.size(), 0)) > 0;) {
          const auto now = Clock::now().time_since_epoch().count();
          std::int64_t none = 0;
          // Succeeds only while first_byte is still zero, so only the first byte to arrive sets
          // it.
          first_byte.compare_exchange_strong(none, now);
          last_byte = now;
          bytes_read += n;
        }
        ::close(fd);
      });
    }
  });
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  stop = true;
  ::shutdown(listener, SHUT_RDWR);
  ::close(listener);
  acceptor.join();
  for (std::thread& t : threads) t.detach();  // their writers are gone or going
  // Ticks are turned back into a steady-clock duration. With traffic from second 1 to second 31,
  // active is 30 s. With no bytes it is 0, and the rate prints 0.
  const double active = std::chrono::duration<double>(Clock::duration(last_byte - first_byte)).count();
  std::printf("sink: %.1f MB/s delivered over %.1f s of traffic\n", active > 0 ? bytes_read / active / 1e6 : 0.0,
              active);
  return 0;
}

// Writers send raw frame batches with no request header and no reply to wait for. Sender ids cycle
// 1..15, so writer 15 sends as 1.
int RunPlain(std::uint16_t port, int writers, int seconds) {
  std::vector<std::thread> threads;
  const auto start = Clock::now();
  for (int i = 0; i < writers; ++i) {
    threads.emplace_back([port, i] {
      TestConnection c;
      if (!c.Connect(kLoopback, port)) return;
      std::uint32_t sequence = 0;
      while (!stop) {
        const Bytes batch = Batch(static_cast<std::uint8_t>(i % 15 + 1), sequence);
        if (!c.Send(batch)) return;
        frames_written += kFramesPerBatch;
        bytes_written += batch.size();
      }
    });
  }
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  stop = true;
  const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
  for (std::thread& t : threads) t.join();
  Report("plain forwarder", seconds, elapsed);
  return 0;
}

int Arg(char** argv, int i, int max) {
  // atoi gives 0 for text that is not a number, which fails the range check. The exit code 2 is
  // the same as for a usage error.
  const int v = std::atoi(argv[i]);
  if (v < 1 || v > max) {
    std::fprintf(stderr, "argument %d out of range 1..%d\n", i, max);
    std::exit(2);
  }
  return v;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  // argc counts the program and the mode, so relay needs 6, sink 4 and plain 5.
  if (mode == "relay" && argc == 6) {
    return RunRelay(static_cast<std::uint16_t>(Arg(argv, 2, 65535)), Arg(argv, 3, kMaxSessions),
                    Arg(argv, 4, kMaxMembers), Arg(argv, 5, kMaxSeconds));
  }
  if (mode == "sink" && argc == 4)
    return RunSink(static_cast<std::uint16_t>(Arg(argv, 2, 65535)), Arg(argv, 3, kMaxSeconds + 10));
  if (mode == "plain" && argc == 5) {
    return RunPlain(static_cast<std::uint16_t>(Arg(argv, 2, 65535)), Arg(argv, 3, kMaxWriters),
                    Arg(argv, 4, kMaxSeconds));
  }
  std::fprintf(
      stderr,
      "usage: relay_load_gen relay PORT SESSIONS MEMBERS SECONDS | sink PORT SECONDS | plain PORT WRITERS SECONDS\n");
  return 2;
}
