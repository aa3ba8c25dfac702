/*
 * Forwards loopback TCP connections to a target port on their own threads and can sever them all
 * at once. Start binds port 0, reads back the port the kernel chose and starts AcceptLoop. Each
 * accepted socket becomes a Link with a fresh connection to the target and two Pump threads, one
 * per direction. links_ owns the Links under lock_; Cut and the destructor shut their sockets and
 * clear the list, and each Link's destructor joins its threads before closing descriptors.
 */
#include "loopback_forwarder.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace orv {

namespace {

// Port 0 lets the kernel pick a free port, which Start uses.
sockaddr_in Loopback(std::uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  return address;
}

// Copies one direction until either side ends; then ends the writing side
// so that the far end sees the close.
void Pump(int from, int to) {
  char buffer[16384];
  for (;;) {
    const ssize_t got = ::recv(from, buffer, sizeof buffer, 0);
    // A return of 0 means the peer closed, and a negative one other than EINTR is an error; both
    // end this direction.
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    ssize_t sent = 0;
    while (sent < got) {
      // send may write part of the buffer, so the loop advances `sent`; MSG_NOSIGNAL turns a write
      // to a closed peer into an error instead of SIGPIPE.
      const ssize_t n = ::send(to, buffer + sent, static_cast<std::size_t>(got - sent), MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        ::shutdown(from, SHUT_RDWR);
        return;
      }
      sent += n;
    }
  }
  ::shutdown(to, SHUT_WR);
}

}  // namespace

// One carried connection: the participant's side and the relay's side.
struct LoopbackForwarder::Link {
  int client_fd = -1;
  int relay_fd = -1;
  // Each pump thread decrements this on exit: 2 means both directions are live and 0 means the
  // link is finished and may be pruned.
  std::atomic<int> pumping{2};
  std::thread up, down;

  void Shut() {
    ::shutdown(client_fd, SHUT_RDWR);
    ::shutdown(relay_fd, SHUT_RDWR);
  }
  // Shut comes first so blocked recv calls return and the joins finish; the descriptors close only
  // after no thread can still use them.
  ~Link() {
    Shut();
    if (up.joinable()) up.join();
    if (down.joinable()) down.join();
    ::close(client_fd);
    ::close(relay_fd);
  }
};

LoopbackForwarder::LoopbackForwarder() = default;

LoopbackForwarder::~LoopbackForwarder() {
  stopping_ = true;
  if (listen_fd_ >= 0) ::shutdown(listen_fd_, SHUT_RDWR);  // wakes accept
  if (acceptor_.joinable()) acceptor_.join();
  if (listen_fd_ >= 0) ::close(listen_fd_);
  std::lock_guard<std::mutex> hold(lock_);
  links_.clear();
}

bool LoopbackForwarder::Start(std::uint16_t target_port, std::string& error) {
  target_port_ = target_port;
  listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address = Loopback(0);
  socklen_t size = sizeof address;
  if (listen_fd_ < 0 || ::bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listen_fd_, 64) != 0 || ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    // errno comes from whichever call in the chain failed first.
    error = std::string("forwarder: ") + std::strerror(errno);
    return false;
  }
  port_ = ntohs(address.sin_port);
  acceptor_ = std::thread([this] { AcceptLoop(); });
  return true;
}

void LoopbackForwarder::AcceptLoop() {
  while (!stopping_) {
    const int client = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      return;  // the listening socket was shut down
    }
    Carry(client);
  }
}

void LoopbackForwarder::Carry(int client_fd) {
  auto link = std::make_unique<Link>();
  link->client_fd = client_fd;
  link->relay_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const sockaddr_in relay = Loopback(target_port_);
  if (link->relay_fd < 0 || ::connect(link->relay_fd, reinterpret_cast<const sockaddr*>(&relay), sizeof relay) != 0) {
    return;  // the link's destructor closes the participant's side
  }
  const int one = 1;
  ::setsockopt(link->client_fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  ::setsockopt(link->relay_fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  ++accepted_;
  // The threads hold a reference to the Link itself, which keeps its address when the unique_ptr
  // moves into links_, and ~Link joins them before it is freed.
  Link& carried = *link;
  carried.up = std::thread([&carried] {
    Pump(carried.client_fd, carried.relay_fd);
    --carried.pumping;
  });
  carried.down = std::thread([&carried] {
    Pump(carried.relay_fd, carried.client_fd);
    --carried.pumping;
  });
  std::lock_guard<std::mutex> hold(lock_);
  // Finished links are pruned only here, so their descriptors stay open until the next connection,
  // Cut, or destruction.
  std::erase_if(links_, [](const std::unique_ptr<Link>& old) { return old->pumping == 0; });
  links_.push_back(std::move(link));
}

int LoopbackForwarder::Cut() {
  std::lock_guard<std::mutex> hold(lock_);
  int cut = 0;
  for (const std::unique_ptr<Link>& link : links_) {
    // A link with one direction already ended is still shut down but not counted.
    if (link->pumping == 2) ++cut;  // still carrying both ways
    link->Shut();
  }
  links_.clear();
  return cut;
}

}  // namespace orv
