// The direct transport's side of the HTTP tunnel: the tunnel's frame stream
// reads and writes through its own threads, and everything it reports is
// posted to the completion port, so that the sink still hears it on the
// worker (see direct_transport_win.h).

#include "net/direct_transport_win.h"

#include <string>

namespace orv::direct_win {

FrameStreamCallbacks WinDirectTransport::StreamCallbacks() {
  FrameStreamCallbacks callbacks;
  callbacks.written = [this] { PostNews(kHttpWrittenKey); };
  callbacks.failed = [this] { PostNews(kHttpFailedKey); };
  return callbacks;
}

// Once per transport: the read thread then keeps its GETs going (and
// reconnects) by itself.
bool WinDirectTransport::ReadThroughTunnel() {
  if (!stream_) return false;
  uses_http_ = true;
  if (http_reading_.exchange(true)) return true;
  return stream_->StartReading([this](ByteView chunk) { PostHttpChunk(chunk); });
}

// The chunk is copied, so that the read thread may drop its body as soon as
// it is told to stop, whether or not the worker has come to it.
void WinDirectTransport::PostHttpChunk(ByteView chunk) {
  if (stream_stop_.IsSet()) return;
  {
    std::lock_guard<std::mutex> hold(chunk_lock_);
    http_chunk_.assign(chunk.begin(), chunk.end());
  }
  if (!port_.Post(kHttpChunkKey, static_cast<DWORD>(chunk.size()))) {
    Log("Could not post the HTTP chunk: " + std::to_string(GetLastError()));
    return;
  }
  Event::WaitFirst(chunk_taken_, stream_stop_, Event::kInfinite);
}

void WinDirectTransport::OnHttpChunk() {
  Bytes chunk;
  {
    std::lock_guard<std::mutex> hold(chunk_lock_);
    chunk.swap(http_chunk_);
  }
  const ByteView bytes(chunk);
  Notify([bytes](TransportSink& sink) { sink.OnTransportBytes(bytes); });
  chunk_taken_.Set();
}

bool WinDirectTransport::WriteThroughTunnel(ByteView batch) {
  if (!stream_) {
    Log("No HTTP frame stream for writing.");
    return false;
  }
  uses_http_ = true;
  return stream_->WriteBatch(batch);
}

void WinDirectTransport::PostNews(ULONG_PTR key) {
  if (!port_.Post(key)) Log("Could not post the HTTP news: " + std::to_string(GetLastError()));
}

}  // namespace orv::direct_win
