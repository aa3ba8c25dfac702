/*
 * Wraps an I/O completion port whose create, wait and post functions are looked up in kernel32 at
 * construction; if any is missing, no handle is made and every call returns false or an empty
 * Completion. A CompletionWorker runs one thread that waits on the port in a loop and passes
 * completions to the owner's handler. Stop posts kEndKey so that the loop ends without waiting for
 * the idle time-out. The worker thread only reads the port; the owner must close the port after
 * the worker has been joined.
 */
#include "net/completion_port_win.h"

#include <string>
#include <utility>

namespace orv {
namespace {

// Null when kernel32 lacks the function, which leaves the port without a handle.
template <typename Fn>
Fn KernelFunction(const char* name) {
  return SystemFunction<Fn>(SystemLibrary("kernel32.dll"), name);
}

}  // namespace

CompletionPort::CompletionPort()
    : create_(KernelFunction<CreatePortFn>("CreateIoCompletionPort")),
      get_(KernelFunction<GetCompletionFn>("GetQueuedCompletionStatus")),
      post_(KernelFunction<PostCompletionFn>("PostQueuedCompletionStatus")),
      handle_(create_ && get_ && post_ ? create_(INVALID_HANDLE_VALUE, nullptr, 0, 1) : nullptr) {}

CompletionPort::~CompletionPort() { Close(); }

bool CompletionPort::Associate(HANDLE handle, ULONG_PTR key) const {
  // The same create function, given the existing port, ties the handle to it under `key`.
  return Open() && create_(handle, handle_, key, 0) != nullptr;
}

bool CompletionPort::Post(ULONG_PTR key, DWORD count) const {
  return Open() && post_(handle_, count, key, nullptr) != FALSE;
}

Completion CompletionPort::Wait(DWORD timeout_ms) const {
  Completion completion;
  if (!Open()) return completion;
  // A failed wait can still carry a dequeued packet (overlapped not null) for an operation that
  // failed, so ok and overlapped are both kept.
  completion.ok = get_(handle_, &completion.count, &completion.key, &completion.overlapped, timeout_ms) != FALSE;
  if (!completion.ok) completion.error = GetLastError();
  return completion;
}

void CompletionPort::Close() { owner_.Reset(); }

void CompletionWorker::Start(const CompletionPort& port, Handler handle, const std::atomic<bool>& stopping,
                             TransferLog& log) {
  // Kept only so that Stop can post to the same port.
  port_ = &port;
  thread_ =
      std::thread([this, &port, handle = std::move(handle), &stopping, &log] { Run(port, handle, stopping, log); });
}

void CompletionWorker::Stop() {
  if (!thread_.joinable()) return;
  // Without the end key the worker still leaves at its next time-out.
  port_->Post(kEndKey);
  thread_.join();
}

void CompletionWorker::Run(const CompletionPort& port, const Handler& handle, const std::atomic<bool>& stopping,
                           TransferLog& log) {
  SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_ABOVE_NORMAL);
  for (;;) {
    const Completion completion = port.Wait(kIdleWaitMs);
    // A null OVERLAPPED means either the wait returned no packet (time-out or failure) or a packet
    // posted with Post.
    if (completion.overlapped == nullptr) {
      if (!completion.ok) {
        // An idle time-out keeps the loop going until `stopping` is set; a time-out once it is set
        // ends the thread without a log line.
        if (completion.error == WAIT_TIMEOUT && !stopping.load()) continue;
        if (completion.error != WAIT_TIMEOUT) log.Line("IOCP wait failed: " + std::to_string(completion.error));
        return;
      }
      // Posted packets with any other key go to the handler like socket completions.
      if (completion.key == kEndKey) return;
    }
    // This also receives socket completions whose I/O failed (ok false, overlapped set), so the
    // handler must check ok itself.
    handle(completion);
  }
}

}  // namespace orv
