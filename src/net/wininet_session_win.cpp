/*
 * Implements the shared WinINet session: handle ownership under one process-wide lock, the proxy
 * credentials store and prompt, the send loop that retries on 401 and 407, a plain GET, and
 * reading Firefox's proxy preferences from the registry and the profile directory. Open must
 * succeed first; ConnectTo, OpenRequest and Get then work on its session handle. Credentials
 * change only through SetCredentials under credentials_lock_, while RenewCredentials holds
 * ask_lock_ for the whole prompt and takes credentials_lock_ only briefly inside it. The registry
 * and file helpers feed FirefoxProxyOptions, whose result Open hands to ApplyProxyOptions.
 */
#include "net/wininet_session_win.h"

#include <algorithm>
#include <vector>

#include "base/os_version_win.h"

namespace orv {
namespace {

// HttpOpenRequestA takes the accept types as a null-terminated array of strings, hence the final
// nullptr.
constexpr const char* kAcceptTypes[] = {"application/octet-stream", "text/html", "*/*", nullptr};
constexpr std::size_t kGetPiece = 8'192;
// The 401/407 page is bounded so a large answer cannot grow memory before the retry.
constexpr std::size_t kAuthBodyMax = 64u << 10;  // the proxy's 401/407 page, read before sending again
constexpr std::size_t kHeadersMax = 64u << 10;
constexpr DWORD kUnauthorized = 401;
constexpr DWORD kProxyAuthRequired = 407;
constexpr DWORD kOk = 200;

std::string Number(DWORD value) { return std::to_string(value); }

void LogPieces(TransferLog& log, std::size_t n) { log.Line("Read " + std::to_string(n) + " bytes."); }

}  // namespace

// --- handles -----------------------------------------------------------------------------

std::mutex& InternetHandleLock() {
  // A function-local static gives the process exactly one lock, created on first use.
  static std::mutex lock;
  return lock;
}

void CloseInternetHandle(HINTERNET handle) {
  std::lock_guard<std::mutex> hold(InternetHandleLock());
  InternetCloseHandle(handle);
}

bool SharedInternet::Set(ScopedInternet handle) {
  std::lock_guard<std::mutex> hold(lock_);
  if (shut_) return false;
  // After Shutdown the handle is not stored; the by-value parameter closes it on return.
  handle_ = std::move(handle);
  return true;
}

HINTERNET SharedInternet::Get() const {
  std::lock_guard<std::mutex> hold(lock_);
  return handle_.Get();
}

void SharedInternet::Close() {
  std::lock_guard<std::mutex> hold(lock_);
  // Unlike Shutdown, Close leaves shut_ false, so a later Set is still accepted.
  handle_.Reset();
}

void SharedInternet::Shutdown() {
  std::lock_guard<std::mutex> hold(lock_);
  shut_ = true;
  handle_.Reset();
}

void SetProxyCredentials(HINTERNET handle, const std::string& credentials) {
  ProxyLogin login = SplitCredentials(credentials);
  // A text without a colon sets an empty password; lengths are passed without a terminator.
  InternetSetOptionA(handle, INTERNET_OPTION_PROXY_USERNAME, login.user.data(), static_cast<DWORD>(login.user.size()));
  InternetSetOptionA(handle, INTERNET_OPTION_PROXY_PASSWORD, login.password.data(),
                     static_cast<DWORD>(login.password.size()));
}

DWORD QueryStatusCode(HINTERNET request) {
  DWORD status = 0;
  DWORD size = sizeof(status);
  // A failed query gives 0, which callers treat as neither 200 nor 401/407.
  if (!HttpQueryInfoA(request, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &size, nullptr)) return 0;
  return status;
}

std::string QueryRawHeaders(HINTERNET request, bool sent) {
  const DWORD what = HTTP_QUERY_RAW_HEADERS_CRLF | (sent ? HTTP_QUERY_FLAG_REQUEST_HEADERS : 0);
  DWORD size = 0;
  // The first call, with no buffer, only reports the needed size; a size of 0 or one above 64 KiB
  // gives empty header text.
  HttpQueryInfoA(request, what, nullptr, &size, nullptr);
  if (size == 0 || size > kHeadersMax) return {};
  std::string headers(size, '\0');
  if (!HttpQueryInfoA(request, what, headers.data(), &size, nullptr)) return {};
  // The second call may report fewer bytes than the first, so the text is shrunk to that size.
  headers.resize(size < headers.size() ? size : headers.size());
  return headers;
}

BodyRead ReadBody(HINTERNET request, std::size_t piece, std::size_t max_bytes, std::string& body,
                  const std::function<void(std::size_t)>& on_piece) {
  body.clear();
  std::vector<char> buffer(piece);
  for (;;) {
    DWORD n = 0;
    if (!InternetReadFile(request, buffer.data(), static_cast<DWORD>(buffer.size()), &n)) return BodyRead::kFailed;
    if (n == 0) return BodyRead::kComplete;
    if (on_piece) on_piece(n);
    // Written as a subtraction because body.size() never exceeds max_bytes, so it cannot wrap;
    // with max 10000 and 8192-byte pieces, the second piece adds 1808 bytes and returns kTooLong.
    // on_piece sees the full piece before the cut.
    if (n > max_bytes - body.size()) {
      body.append(buffer.data(), max_bytes - body.size());
      return BodyRead::kTooLong;
    }
    body.append(buffer.data(), n);
  }
}

// --- the session --------------------------------------------------------------------------

WinInetSession::WinInetSession(TransferLog& log, CredentialsPrompt& prompt) : log_(log), prompt_(prompt) {}

bool WinInetSession::Open(std::string_view command_line_credentials) {
  INTERNET_CONNECTED_INFO online = {INTERNET_STATE_CONNECTED, 0};
  // WinINet is switched to the connected state before the session is opened.
  InternetSetOptionA(nullptr, INTERNET_OPTION_CONNECTED_STATE, &online, sizeof(online));
  session_.Reset(InternetOpenA(kAgentText, INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0));
  if (!session_) {
    log_.Line("InternetOpen failed: " + Number(GetLastError()));
    return false;
  }
  if (!command_line_credentials.empty()) SetCredentials(command_line_credentials);
  // Firefox's preferences are looked at only when the default command for .htm pages names
  // Firefox; otherwise the preconfigured proxy stands.
  if (!IsFirefoxCommand(DefaultCommandFor(".htm"))) return true;
  if (const std::optional<ProxyOptions> options = FirefoxProxyOptions()) {
    const bool applied = ApplyProxyOptions(session_.Get(), *options);
    // Open succeeds whether or not Firefox's options could be applied.
    log_.Line(std::string("Proxy preferences of Firefox ") + (applied ? "applied." : "could not be applied."));
  }
  return true;
}

ScopedInternet WinInetSession::ConnectTo(const std::string& host, DWORD& error) const {
  // No user name or password here: those would be the host's credentials.
  ScopedInternet connection;
  {
    std::lock_guard<std::mutex> hold(InternetHandleLock());
    connection.Reset(
        InternetConnectA(session_.Get(), host.c_str(), port_, nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0));
    // The error is read right after the call, before anything else can change the thread's last
    // error.
    error = connection ? 0 : GetLastError();
  }
  return connection;
}

ScopedInternet WinInetSession::OpenRequest(HINTERNET connection, const char* verb, const std::string& path, bool reload,
                                           DWORD& error) const {
  DWORD flags = INTERNET_FLAG_PRAGMA_NOCACHE | INTERNET_FLAG_KEEP_CONNECTION;
  if (reload) flags |= INTERNET_FLAG_RELOAD;
  ScopedInternet request;
  {
    std::lock_guard<std::mutex> hold(InternetHandleLock());
    request.Reset(HttpOpenRequestA(connection, verb, path.c_str(), nullptr, nullptr, const_cast<LPCSTR*>(kAcceptTypes),
                                   flags, 0));
    error = request ? 0 : GetLastError();
  }
  return request;
}

std::string WinInetSession::Credentials() const {
  std::lock_guard<std::mutex> hold(credentials_lock_);
  return credentials_;
}

void WinInetSession::SetCredentials(std::string_view credentials) {
  std::lock_guard<std::mutex> hold(credentials_lock_);
  // Stored texts are cut to kCredentialsTextMax - 1 characters.
  credentials_ = std::string(credentials.substr(0, kCredentialsTextMax - 1));
}

std::string WinInetSession::ApplyCredentials(HINTERNET handle) const {
  std::string credentials = Credentials();
  if (!credentials.empty()) SetProxyCredentials(handle, credentials);
  return credentials;
}

std::string WinInetSession::RenewCredentials(const std::string& sent_with) {
  std::lock_guard<std::mutex> asking(ask_lock_);
  const std::string current = Credentials();
  // Prompts are serialised: two threads that met 407 with "a:b" both wait here; the first asks and
  // stores "c:d", the second then finds "c:d" differs from "a:b" and returns it without asking.
  if (current != sent_with) return current;
  const std::string entered = prompt_.Ask(kProxyPromptTitle);
  // A declined prompt stores nothing, so the next thread sent with the same credentials asks
  // again.
  if (!entered.empty()) SetCredentials(entered);
  return entered;
}

SendOutcome WinInetSession::SendUntilAnswered(HINTERNET connection, HINTERNET request, ByteView body, SendStyle style,
                                              const TunnelUrl* url, const std::atomic<bool>* stop) {
  const TunnelUrl no_url;
  // An empty TunnelUrl makes LoggableHeaders leave the headers unchanged.
  const TunnelUrl& shown = url ? *url : no_url;
  // What this request carries, so that a 407 can tell whether another
  // thread has asked the user since.
  std::string sent_with = ApplyCredentials(request);
  const bool request_style = style == SendStyle::kRequest;
  for (;;) {
    if (request_style) {
      log_.Line("Transferlog ...");
      log_.Line("Headers being sent: " + LoggableHeaders(QueryRawHeaders(request, true), shown));
    }
    log_.Line("Send request ...");
    void* data = body.empty() ? nullptr : const_cast<std::uint8_t*>(body.data());
    // The request handle is the same on every round; only its credentials change between sends.
    const BOOL sent = HttpSendRequestA(request, nullptr, 0, data, static_cast<DWORD>(body.size()));
    const DWORD error = sent ? 0 : GetLastError();
    // Stop is checked before the result is looked at, so a send cancelled by closing the handle
    // reports kStopped rather than kSendFailed.
    if (stop != nullptr && stop->load()) return {SendOutcome::Kind::kStopped};
    if (request_style) log_.Line("Transferlog ...");
    log_.Line("Headers received: " + LoggableHeaders(QueryRawHeaders(request, false), shown));
    if (request_style) log_.Line("Logged.");
    if (!sent) {
      log_.Line("Failed: " + Number(error));
      return {SendOutcome::Kind::kSendFailed, 0, error};
    }
    log_.Line("Sent. Query status code ...");
    const DWORD status = QueryStatusCode(request);
    log_.Line("Status: " + Number(status));
    // Every status other than 401 and 407, including 0 from a failed query, counts as answered.
    if (status != kUnauthorized && status != kProxyAuthRequired) return {SendOutcome::Kind::kAnswered, status};
    if (!AskAfterAuthNeeded(connection, request, style, sent_with)) return {SendOutcome::Kind::kDeclined};
  }
}

bool WinInetSession::AskAfterAuthNeeded(HINTERNET connection, HINTERNET request, SendStyle style,
                                        std::string& sent_with) {
  // The answer's page is read in any case: the same request is sent again.
  std::string page;
  if (style == SendStyle::kRequest) {
    log_.Line("Auth needed. Read HTML ...");
    // The page is read to drain the answer before the same handle is sent again; its read result
    // is not checked.
    ReadBody(request, kGetPiece, kAuthBodyMax, page, [this](std::size_t n) { LogPieces(log_, n); });
    log_.Line("Reply: " + page);
    log_.Line("Read. display box ...");
  } else {
    log_.Line("Auth needed, display box ...");
    ReadBody(request, kGetPiece, kAuthBodyMax, page, {});
  }
  const std::string entered = RenewCredentials(sent_with);
  if (entered.empty()) {
    log_.Line("No retry.");
    return false;
  }
  log_.Line("User pass entered. Set ...");
  SetProxyCredentials(request, entered);
  SetProxyCredentials(connection, entered);
  // The next 401/407 is compared against these, so RenewCredentials asks only if nobody has
  // changed them since.
  sent_with = entered;
  log_.Line("Set.");
  return true;
}

HttpGetResult WinInetSession::Get(std::string_view host_and_path, std::size_t max_bytes) {
  log_.Line("Retrieving URL: " + std::string(host_and_path));
  log_.Line("Calling InternetOpen() ...");
  const std::size_t slash = host_and_path.find('/');
  const std::string host(host_and_path.substr(0, slash));
  // "host/a/b" gives host "host" and path "/a/b"; without a slash the whole text is the host and
  // the path is "/".
  const std::string path = slash == std::string_view::npos ? "/" : std::string(host_and_path.substr(slash));
  DWORD error = 0;
  ScopedInternet connection = ConnectTo(host, error);
  if (!connection) {
    log_.Line("Failed: " + Number(error));
    return {};
  }
  log_.Line("Succeeded.");
  log_.Line("Open request ...");
  if (!Credentials().empty()) {
    log_.Line("Set password (first time)");
    // Known credentials go on the connection before the request is opened; SendUntilAnswered also
    // puts them on the request.
    ApplyCredentials(connection.Get());
  }
  ScopedInternet request = OpenRequest(connection.Get(), "GET", path, false, error);
  if (!request) {
    log_.Line("Failed: " + Number(error));
    return {};
  }
  const SendOutcome outcome =
      SendUntilAnswered(connection.Get(), request.Get(), {}, SendStyle::kRequest, nullptr, nullptr);
  // A declined, failed or stopped send, and any status other than 200, all give an empty result.
  if (outcome.kind != SendOutcome::Kind::kAnswered || outcome.status != kOk) return {};
  HttpGetResult result;
  const BodyRead read =
      ReadBody(request.Get(), kGetPiece, max_bytes, result.body, [this](std::size_t n) { LogPieces(log_, n); });
  if (read == BodyRead::kFailed) {
    log_.Line("Failed: " + Number(GetLastError()));
    return {};
  }
  // A cut body still counts as a success, with cut set.
  result.cut = read == BodyRead::kTooLong;
  if (result.cut) log_.Line("Body longer than " + std::to_string(max_bytes) + " bytes: cut.");
  result.ok = true;
  return result;
}

// --- the browser's proxy settings -----------------------------------------------------------

namespace {

constexpr char kRegistryError[] = "Error accessing Registry!";
constexpr DWORD kRegistryTextMax = 2'048;

// The default value of a key as text; nullopt when the key cannot be opened.
std::optional<std::string> DefaultValue(HKEY parent, const std::string& path) {
  HKEY opened = nullptr;
  // KEY_WOW64_32KEY reads the 32-bit view of the registry.
  if (RegOpenKeyExA(parent, path.c_str(), 0, KEY_READ | KEY_WOW64_32KEY, &opened) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  const ScopedRegistryKey key(opened);
  std::string value(kRegistryTextMax, '\0');
  DWORD type = 0;
  DWORD size = kRegistryTextMax - 1;  // room for a terminator the data may lack
  const LONG read = RegQueryValueExA(key.Get(), nullptr, nullptr, &type, reinterpret_cast<BYTE*>(value.data()), &size);
  // A key that opens but has no string value gives an empty text, not nullopt, so callers can tell
  // the two apart.
  if (read != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return std::string();
  value.resize(std::min<std::size_t>(size, value.size()));
  // The stored data usually ends in a zero; c_str cuts there, and the spare last character keeps
  // the buffer zero-terminated.
  return std::string(value.c_str());  // up to the first zero
}

std::string ExpandEnvironment(const std::string& text) {
  std::string expanded(kRegistryTextMax * 2, '\0');
  const DWORD n = ExpandEnvironmentStringsA(text.c_str(), expanded.data(), static_cast<DWORD>(expanded.size()));
  // ExpandEnvironmentStringsA returns the size it needs; a failure or a result that does not fit
  // leaves the text unexpanded.
  if (n == 0 || n > expanded.size()) return text;
  return std::string(expanded.c_str());
}

std::string EnvironmentValue(const char* name) {
  char value[MAX_PATH * 2] = {};
  const DWORD n = GetEnvironmentVariableA(name, value, sizeof(value));
  // A result of sizeof(value) or more is the size needed, not a value, so a variable too long for
  // the buffer reads as empty.
  return n == 0 || n >= sizeof(value) ? std::string() : std::string(value, n);
}

// The first subdirectory whose name ends with ".default", or empty.
std::string DefaultProfileName(const std::string& profiles) {
  WIN32_FIND_DATAA found = {};
  const ScopedFind search(FindFirstFileA((profiles + "*").c_str(), &found));
  if (!search) return {};
  std::string name;
  do {
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && IsDefaultProfileName(found.cFileName)) {
      name = found.cFileName;
    }
  } while (name.empty() && FindNextFileA(search.Get(), &found));
  return name;
}

// The whole file, or nothing when it is missing, unreadable or too large.
std::optional<std::string> ReadSmallFile(const std::string& path, std::size_t max_bytes) {
  const ScopedKernelHandle file =
      OwnFileHandle(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return std::nullopt;
  std::optional<std::string> text;
  LARGE_INTEGER size = {};
  // The size is checked before anything is allocated; a negative or too large size gives nullopt.
  if (GetFileSizeEx(file.Get(), &size) && size.QuadPart >= 0 &&
      static_cast<unsigned long long>(size.QuadPart) <= max_bytes) {
    std::string bytes(static_cast<std::size_t>(size.QuadPart), '\0');
    DWORD read = 0;
    // An empty file gives an empty text without calling ReadFile; a short read keeps only the
    // bytes read.
    if (bytes.empty() || ReadFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr)) {
      bytes.resize(read);
      text = std::move(bytes);
    }
  }
  return text;
}

}  // namespace

std::string DefaultCommandFor(const std::string& extension) {
  const std::optional<std::string> type = DefaultValue(HKEY_CLASSES_ROOT, extension);
  if (!type) return kRegistryError;
  // A missing type or command gives an empty text; only an extension key that cannot be opened
  // gives the error text.
  if (type->empty()) return {};
  const std::optional<std::string> command = DefaultValue(HKEY_CLASSES_ROOT, *type + "\\shell\\open\\command");
  if (!command || command->empty()) return {};
  return ExpandEnvironment(*command);
}

std::optional<ProxyOptions> FirefoxProxyOptions() {
  const std::optional<OsVersion> os = CurrentOsVersion();
  // When the version cannot be read, the system is treated as not Windows 9x and APPDATA is used.
  const bool windows_9x = os && os->IsWindows9x();
  const std::string base = EnvironmentValue(windows_9x ? "WINDIR" : "APPDATA");
  if (base.empty()) return std::nullopt;
  const std::string profiles = ProfilesDirectory(base, windows_9x);
  const std::string profile = DefaultProfileName(profiles);
  if (profile.empty()) return std::nullopt;
  const std::optional<std::string> prefs = ReadSmallFile(profiles + profile + "\\prefs.js", kPrefsFileMax);
  if (!prefs) return std::nullopt;
  return ProxyOptionsFromPrefs(*prefs);
}

bool ApplyProxyOptions(HINTERNET session, const ProxyOptions& options) {
  std::string server = options.proxy_server;
  std::string url = options.autoconfig_url;
  // Three slots hold the flags plus at most the server and the autoconfig URL.
  INTERNET_PER_CONN_OPTIONA items[3] = {};
  DWORD count = 0;
  items[count].dwOption = INTERNET_PER_CONN_FLAGS;
  items[count++].Value.dwValue = options.flags;
  if (!server.empty()) {
    items[count].dwOption = INTERNET_PER_CONN_PROXY_SERVER;
    // server and url are local copies because pszValue takes a non-const pointer; they stay alive
    // until InternetSetOptionA returns.
    items[count++].Value.pszValue = server.data();
  }
  if (!url.empty()) {
    items[count].dwOption = INTERNET_PER_CONN_AUTOCONFIG_URL;
    items[count++].Value.pszValue = url.data();
  }
  INTERNET_PER_CONN_OPTION_LISTA list = {};
  list.dwSize = sizeof(list);
  list.pszConnection = nullptr;  // the default connection
  list.dwOptionCount = count;
  list.pOptions = items;
  return InternetSetOptionA(session, INTERNET_OPTION_PER_CONNECTION_OPTION, &list, sizeof(list)) != FALSE;
}

}  // namespace orv
