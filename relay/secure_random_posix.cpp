/*
 * Fills a buffer from the kernel's getrandom, looping over short reads and EINTR, and aborts the
 * process on any other error.
 */
#include "secure_random.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace orv {

void SystemRandom::Fill(std::span<std::uint8_t> out) {
  std::size_t done = 0;
  while (done < out.size()) {
    const ssize_t got = getrandom(out.data() + done, out.size() - done, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      std::perror("orv-relay: getrandom");
      std::abort();
    }
    done += static_cast<std::size_t>(got);
  }
}

}  // namespace orv
