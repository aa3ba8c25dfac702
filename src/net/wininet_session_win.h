#pragma once
// The process's one WinINet session, and what every HTTP user shares with
// it: the agent text, the proxy settings (the system's, or Firefox's when
// Firefox is the default browser), the proxy credentials, and sending a
// request until it is answered (asking for credentials on 401 and 407).
//
// Proxy credentials are only ever handed to WinINet as proxy credentials
// (INTERNET_OPTION_PROXY_USERNAME / _PASSWORD): a relay or any other host
// that answers 401 never receives them.
//
// Threads: after Open, every member may be called from any thread; the
// credentials have their own lock, and asking the user has another, so
// that threads that meet 401/407 together ask once. The session must
// outlive every handle opened through it and every thread that uses it.

#include <windows.h>
#include <wininet.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "base/scoped_handle_win.h"
#include "net/proxy_prefs.h"
#include "net/server_list.h"  // HttpGetter
#include "net/transfer_log.h"
#include "net/tunnel_url.h"

namespace orv {

// Every WinINet handle of the process is opened and closed under one lock.
// A connection is listed under its session and a request under its
// connection, and Wine's WinINet adds to and removes from those lists
// without a lock of its own: two threads opening connections at once
// corrupted its heap. Nothing blocks while the lock is held.
std::mutex& InternetHandleLock();
void CloseInternetHandle(HINTERNET handle);

// The one owner of a WinINet handle: it closes under the lock above. A
// request's owner must end before its connection's.
struct InternetHandleTraits : NullIsNone<HINTERNET> {
  static void Close(HINTERNET handle) { CloseInternetHandle(handle); }
};
using ScopedInternet = ScopedHandle<InternetHandleTraits>;

// A handle that another thread may close to cancel a blocked call on it
// (closing is the way WinINet is interrupted). After Shutdown it takes no
// new handle, so that a thread cannot open one behind its stopper's back.
// Thread-safe.
//
// Only requests are closed from another thread. A handle closed while a
// call on it is under way is freed when that call returns, on the caller's
// thread and outside InternetHandleLock; for a request that touches only
// its own connection's list, which that thread alone uses. A connection
// freed that way would leave the session's list, which every thread shares.
class SharedInternet {
 public:
  // False (and `handle` closed) after Shutdown.
  bool Set(ScopedInternet handle);
  HINTERNET Get() const;
  void Close();
  void Shutdown();

 private:
  mutable std::mutex lock_;
  ScopedInternet handle_;
  bool shut_ = false;
};

inline constexpr char kAgentText[] = "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)";
inline constexpr char kProxyPromptTitle[] = "Proxy server";
inline constexpr std::uint16_t kDefaultHttpPort = 80;

// Asks the user for proxy credentials (the dialog of proxy_dialog_win.h in
// the program, a script in tests). Called on any HTTP thread, one at a time.
class CredentialsPrompt {
 public:
  virtual ~CredentialsPrompt() = default;
  // "user:password", or empty when the user declines.
  virtual std::string Ask(const std::string& title) = 0;
};

// The log lines of a send that differ between the callers.
enum class SendStyle {
  kRequest,  // request/answer and downloads: headers sent, the 401/407 body logged
  kThread,   // the read and send threads of the frame stream
};

struct SendOutcome {
  enum class Kind { kAnswered, kSendFailed, kDeclined, kStopped };
  Kind kind = Kind::kSendFailed;
  DWORD status = 0;  // with kAnswered: the status code (never 401 or 407)
  DWORD error = 0;   // with kSendFailed
};

class WinInetSession final : public HttpGetter {
 public:
  WinInetSession(TransferLog& log, CredentialsPrompt& prompt);

  // "OpenProxySession": WinINet online, the session opened with the agent
  // text and the preconfigured proxy, the credentials of the command line
  // (may be empty) kept, and Firefox's proxy preferences applied when
  // Firefox is the default browser. False when no session could be opened.
  bool Open(std::string_view command_line_credentials);
  HINTERNET Handle() const { return session_.Get(); }

  // The port every connection goes to (80; tests use another).
  void SetHttpPort(std::uint16_t port) { port_ = port; }
  std::uint16_t HttpPort() const { return port_; }

  // An HTTP connection to `host` on HttpPort(); empty with `error` set.
  ScopedInternet ConnectTo(const std::string& host, DWORD& error) const;
  // A request with the accept types and the flags no cache and keep
  // connection (and reload when asked); empty with `error` set.
  ScopedInternet OpenRequest(HINTERNET connection, const char* verb, const std::string& path, bool reload,
                             DWORD& error) const;

  // The credentials store: "user:password", empty when none are known.
  std::string Credentials() const;
  void SetCredentials(std::string_view credentials);
  // Sets the known credentials on `handle` (as proxy credentials) and
  // returns them; nothing happens when none are known.
  std::string ApplyCredentials(HINTERNET handle) const;
  // After a 401/407 to a request sent with `sent_with`: the credentials to
  // use now. When another thread changed them meanwhile, those; otherwise
  // the user is asked. Empty when the user declined.
  std::string RenewCredentials(const std::string& sent_with);

  // Sends `request` (with `body`) until it is answered with a status other
  // than 401/407. `url` (may be null) keeps the request URL out of the log;
  // `stop` (may be null) ends the loop when set after a send.
  SendOutcome SendUntilAnswered(HINTERNET connection, HINTERNET request, ByteView body, SendStyle style,
                                const TunnelUrl* url, const std::atomic<bool>* stop);

  // "HttpGet": GET of "host/path" on HttpPort().
  HttpGetResult Get(std::string_view host_and_path, std::size_t max_bytes) override;

  TransferLog& Log() const { return log_; }

 private:
  bool AskAfterAuthNeeded(HINTERNET connection, HINTERNET request, SendStyle style, std::string& sent_with);

  TransferLog& log_;
  CredentialsPrompt& prompt_;
  ScopedInternet session_;
  std::atomic<std::uint16_t> port_{kDefaultHttpPort};
  mutable std::mutex credentials_lock_;
  std::string credentials_;
  std::mutex ask_lock_;  // held while the user is asked; never inside credentials_lock_
};

// --- helpers shared by the HTTP users ---------------------------------------------

// Sets "user:password" on a handle as its proxy user name and password.
void SetProxyCredentials(HINTERNET handle, const std::string& credentials);
DWORD QueryStatusCode(HINTERNET request);
// The raw headers of the request as sent (`sent`) or of the answer.
std::string QueryRawHeaders(HINTERNET request, bool sent);

enum class BodyRead { kComplete, kFailed, kTooLong };
// Reads the whole body in pieces of `piece` bytes into `body`, never more
// than max_bytes (kTooLong: there was more; `body` holds the first
// max_bytes). `on_piece` (may be empty) is told the size of every piece.
BodyRead ReadBody(HINTERNET request, std::size_t piece, std::size_t max_bytes, std::string& body,
                  const std::function<void(std::size_t)>& on_piece);

// "DefaultCommandFor": the open command registered for a file extension,
// environment variables expanded; "Error accessing Registry!" when the
// extension's key cannot be opened.
std::string DefaultCommandFor(const std::string& extension);
// Firefox's proxy options from the user's default profile; nothing when
// there is no profile, no readable prefs.js or no option to apply.
std::optional<ProxyOptions> FirefoxProxyOptions();
// Sets the options on the session as per-connection options of the
// default connection.
bool ApplyProxyOptions(HINTERNET session, const ProxyOptions& options);

}  // namespace orv
