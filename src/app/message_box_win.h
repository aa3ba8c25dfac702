#pragma once
// Message boxes of the program: captioned with the application title unless
// the caller names another caption.

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace orv {

int ShowMessageBox(std::string_view text, std::string_view caption, unsigned flags);
// Error icon, captioned with the application title.
void ShowErrorMessage(std::string_view text, bool system_modal);

// Boxes with an OK button for a caller that must not wait for the user (a
// network thread): each runs on a thread of its own. CloseAll, and the
// destructor, close every box still open, as its OK would, and join them.
class BoxesOnOwnThreads {
 public:
  BoxesOnOwnThreads() = default;
  ~BoxesOnOwnThreads() { CloseAll(); }
  BoxesOnOwnThreads(const BoxesOnOwnThreads&) = delete;
  BoxesOnOwnThreads& operator=(const BoxesOnOwnThreads&) = delete;

  void Show(std::string text, std::string caption, unsigned flags);
  // No box is shown after this.
  void CloseAll();

 private:
  struct Box {
    std::thread thread;
    std::atomic<unsigned long> thread_id{0};
    std::atomic<bool> done{false};
  };
  std::mutex lock_;
  bool closed_ = false;
  std::vector<std::unique_ptr<Box>> boxes_;
};

}  // namespace orv
