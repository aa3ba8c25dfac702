/*
 * Runs libvncserver's server side for a single client over a Unix socket pair and counts every
 * byte that client writes. The constructor creates the pair, starts Drain reading the far end,
 * then creates the client on the near end in a fixed ZRLE pixel format; a failed step leaves
 * client_ null, so EncodeUpdate and Flush return false. Show fills the framebuffer the screen
 * record points at, EncodeUpdate appends a header and ZRLE rectangles, Flush sends the rest, and
 * BytesWritten adds bytes already read to bytes still queued. The destructor shuts down the
 * counted end so Drain's recv sees end of stream before the join.
 */
#include "zrle_peer.h"

#include <poll.h>
#include <rfb/rfb.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace orv::bench {
namespace {

// 16 bits gives 5-5-5 with red highest; any other value gives 8 bits, red in the low three bits,
// green the next three, blue the top two.
rfbPixelFormat ClientFormat(int bits_per_pixel) {
  rfbPixelFormat format{};
  format.bitsPerPixel = static_cast<std::uint8_t>(bits_per_pixel);
  format.trueColour = 1;
  if (bits_per_pixel == 16) {
    format.depth = 15;
    format.redMax = format.greenMax = format.blueMax = 31;
    format.redShift = 10;
    format.greenShift = 5;
    format.blueShift = 0;
  } else {
    format.depth = 8;
    format.redMax = 7;
    format.greenMax = 7;
    format.blueMax = 3;
    format.redShift = 0;
    format.greenShift = 3;
    format.blueShift = 6;
  }
  return format;
}

}  // namespace

ZrlePeer::ZrlePeer(int width, int height, int bits_per_pixel)
    : framebuffer_(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4, 0) {
  int fds[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) return;
  const int buffer = 4 << 20;
  setsockopt(fds[0], SOL_SOCKET, SO_SNDBUF, &buffer, sizeof buffer);
  rfbLogEnable(0);
  char name[] = "screen_codec_bench";
  char* argv[] = {name, nullptr};
  int argc = 1;
  // Eight bits per sample, three samples, four bytes per pixel, which matches framebuffer_'s width
  // * height * 4 bytes.
  screen_ = rfbGetScreen(&argc, argv, width, height, 8, 3, 4);
  if (!screen_) {
    close(fds[0]);
    close(fds[1]);
    return;
  }
  screen_->frameBuffer = framebuffer_.data();
  // Our frames hold bytes blue, green, red, unused: red in the third byte.
  screen_->serverFormat.redShift = 16;
  screen_->serverFormat.greenShift = 8;
  screen_->serverFormat.blueShift = 0;
  counted_fd_ = fds[1];
  // The drain thread starts before the client exists, so any bytes written while the client is
  // created are counted too.
  drain_ = std::thread(&ZrlePeer::Drain, this, fds[1]);
  client_ = rfbNewClient(screen_, fds[0]);
  if (!client_) return;
  client_->format = ClientFormat(bits_per_pixel);
  client_->preferredEncoding = rfbEncodingZRLE;
  if (!rfbSetTranslateFunction(client_)) client_ = nullptr;
}

ZrlePeer::~ZrlePeer() {
  if (counted_fd_ >= 0) shutdown(counted_fd_, SHUT_RDWR);
  if (drain_.joinable()) drain_.join();
  if (screen_) rfbScreenCleanup(screen_);
  if (counted_fd_ >= 0) close(counted_fd_);
}

void ZrlePeer::Drain(int fd) {
  std::vector<char> sink(1 << 16);
  while (true) {
    pollfd wait{fd, POLLIN, 0};
    if (poll(&wait, 1, -1) < 0) return;
    // The lock spans the read and the add, so BytesWritten never misses bytes taken off the queue
    // but not yet added.
    std::lock_guard hold(count_lock_);
    const ssize_t n = recv(fd, sink.data(), sink.size(), MSG_DONTWAIT);
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) return;
    if (n > 0) counted_ += static_cast<std::uint64_t>(n);
  }
}

void ZrlePeer::Show(const DibImage& frame) {
  const std::size_t row_bytes = static_cast<std::size_t>(frame.width) * 4;
  for (int y = 0; y < frame.height; ++y) {
    // Source rows are bottom-up; DibRow maps top-down row y to its stored row, and the frame must
    // have the peer's size.
    std::memcpy(framebuffer_.data() + static_cast<std::size_t>(y) * row_bytes, frame.Row(frame.DibRow(y)), row_bytes);
  }
}

bool ZrlePeer::EncodeUpdate(std::span<const ScreenRect> rects) {
  if (!client_) return false;
  // If the header would not fit after what is buffered, the buffer is sent first.
  if (client_->ublen + sz_rfbFramebufferUpdateMsg > UPDATE_BUF_SIZE && !rfbSendUpdateBuf(client_)) return false;
  rfbFramebufferUpdateMsg header{};
  header.type = rfbFramebufferUpdate;
  header.nRects = Swap16IfLE(static_cast<std::uint16_t>(rects.size()));
  std::memcpy(client_->updateBuf + client_->ublen, &header, sz_rfbFramebufferUpdateMsg);
  client_->ublen += sz_rfbFramebufferUpdateMsg;
  for (const ScreenRect& rect : rects) {
    // Rectangles are inclusive: left 10 and right 19 give a width of 10.
    if (!rfbSendRectEncodingZRLE(client_, rect.left, rect.top, rect.right - rect.left + 1,
                                 rect.bottom - rect.top + 1)) {
      return false;
    }
  }
  return true;
}

bool ZrlePeer::Flush() { return client_ && rfbSendUpdateBuf(client_); }

std::uint64_t ZrlePeer::BytesWritten() {
  std::lock_guard hold(count_lock_);
  int queued = 0;
  // Adds bytes still waiting on the counted end; if the query fails they count as zero.
  if (ioctl(counted_fd_, FIONREAD, &queued) != 0) queued = 0;
  return counted_ + static_cast<std::uint64_t>(queued);
}

}  // namespace orv::bench
