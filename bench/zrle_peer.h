#pragma once
// The peer our screen codec is measured against: libvncserver's ZRLE encoder,
// driven the way its server drives it for one viewer. It has its own
// top-down 32-bit framebuffer and one client record in a fixed pixel format;
// the client's socket is one end of a socket pair whose other end a thread
// reads and counts, so nothing is stored and nothing else runs.
//
// Thread-safety: one owner thread. The counting thread only reads its end
// and adds to the count under count_lock_.
#include <cstdint>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include "screen/dirty_list.h"
#include "screen/screen_image.h"

struct _rfbClientRec;
struct _rfbScreenInfo;

namespace orv::bench {

class ZrlePeer {
 public:
  // bits_per_pixel 8 (true colour, 3-3-2 bits of blue-green-red) or 16
  // (5-5-5, as our 65K colours).
  ZrlePeer(int width, int height, int bits_per_pixel);
  ~ZrlePeer();
  ZrlePeer(const ZrlePeer&) = delete;
  ZrlePeer& operator=(const ZrlePeer&) = delete;

  bool Ok() const { return client_ != nullptr; }
  // Copies a bottom-up depth-32 frame into the framebuffer.
  void Show(const DibImage& frame);
  // Writes one framebuffer update holding the rectangles (inclusive,
  // top-down), each ZRLE-coded, into the client's output buffer; whatever
  // does not fit goes to the socket on the way, as in the library's server.
  bool EncodeUpdate(std::span<const ScreenRect> rects);
  // Sends what is still buffered.
  bool Flush();
  // Every byte the client has written, once the counting thread has read
  // them all (call after Flush).
  std::uint64_t BytesWritten();

 private:
  void Drain(int fd);

  std::vector<char> framebuffer_;
  _rfbScreenInfo* screen_ = nullptr;
  _rfbClientRec* client_ = nullptr;
  int counted_fd_ = -1;
  // Held by the counting thread around each read, so that the bytes read
  // and the bytes still queued add up without a gap.
  std::mutex count_lock_;
  std::uint64_t counted_ = 0;
  std::thread drain_;
};

}  // namespace orv::bench
