#pragma once
// An I/O completion port and the worker thread that takes its completions
// off. The port functions are looked up in kernel32 at run time (older
// systems lack them); without them no port is created and Open() is false.
//
// Threads: Associate and Post may be called from any thread while the port
// is open; Wait by the worker, or by one thread after the worker has ended
// (a drain at stop). Close comes once, after every other use. The handle
// value never changes after construction, so that a thread that checks
// Open() while another closes the port reads no torn value.

#include <windows.h>

#include <atomic>
#include <functional>
#include <thread>

#include "base/scoped_handle_win.h"
#include "net/transfer_log.h"

namespace orv {

// One completion taken off the port, or the wait that found none.
struct Completion {
  bool ok = false;  // GetQueuedCompletionStatus succeeded
  DWORD count = 0;
  ULONG_PTR key = 0;
  OVERLAPPED* overlapped = nullptr;  // null for posted news and for a wait that found nothing
  DWORD error = 0;                   // GetLastError when !ok
};

class CompletionPort {
 public:
  // A port for one concurrent thread.
  CompletionPort();
  ~CompletionPort();
  CompletionPort(const CompletionPort&) = delete;
  CompletionPort& operator=(const CompletionPort&) = delete;

  bool Open() const { return handle_ != nullptr; }
  // Ties `handle` (a socket) to the port under `key`; false with
  // GetLastError set.
  bool Associate(HANDLE handle, ULONG_PTR key) const;
  // Posts news: `key` and `count`, no OVERLAPPED. False with GetLastError set.
  bool Post(ULONG_PTR key, DWORD count = 0) const;
  // The next completion, waiting at most `timeout_ms`.
  Completion Wait(DWORD timeout_ms) const;
  // Closes the port; completions of operations still in flight are then
  // dropped by the system. Later calls do nothing.
  void Close();

 private:
  using CreatePortFn = HANDLE(WINAPI*)(HANDLE, HANDLE, ULONG_PTR, DWORD);
  using GetCompletionFn = BOOL(WINAPI*)(HANDLE, LPDWORD, PULONG_PTR, LPOVERLAPPED*, DWORD);
  using PostCompletionFn = BOOL(WINAPI*)(HANDLE, DWORD, ULONG_PTR, LPOVERLAPPED);

  CreatePortFn create_ = nullptr;
  GetCompletionFn get_ = nullptr;
  PostCompletionFn post_ = nullptr;
  const HANDLE handle_;
  // Owns handle_; emptied by Close (and the destructor only), while every
  // other thread reads the constant value above.
  ScopedKernelHandle owner_{handle_};
};

// The one thread (of above-normal priority) that takes completions off a
// port and hands each socket completion and each posted news to `handle`.
// It ends on kEndKey (posted by Stop), on a failed wait (logged), and at an
// idle time-out once `stopping` is set. Keys the owner posts must differ
// from kEndKey.
class CompletionWorker {
 public:
  static constexpr ULONG_PTR kEndKey = 3;
  static constexpr DWORD kIdleWaitMs = 500;

  using Handler = std::function<void(const Completion&)>;

  CompletionWorker() = default;
  ~CompletionWorker() { Stop(); }
  CompletionWorker(const CompletionWorker&) = delete;
  CompletionWorker& operator=(const CompletionWorker&) = delete;

  // Starts the thread; the port, the flag and the log must outlive it.
  void Start(const CompletionPort& port, Handler handle, const std::atomic<bool>& stopping, TransferLog& log);
  // Posts kEndKey and joins; never from the worker itself, nor from a
  // handler. Does nothing when the thread is not running.
  void Stop();

 private:
  void Run(const CompletionPort& port, const Handler& handle, const std::atomic<bool>& stopping, TransferLog& log);

  const CompletionPort* port_ = nullptr;
  std::thread thread_;
};

}  // namespace orv
