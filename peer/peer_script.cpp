/*
 * Turns script text into PeerStep records. Each line is split into words separated by blanks or
 * tabs, and the first word is looked up in the kVerbs table, whose row also gives the allowed
 * argument counts. The same table produces the --help text through PeerScriptUsage, so a verb's
 * name, its argument range and its usage text sit in one row. ParseStepNumber and StepSeconds read
 * numeric arguments of steps that are already parsed. Nothing here keeps state between calls.
 */
#include "peer_script.h"

#include <charconv>
#include <cstddef>

namespace orv {

namespace {

// One row of the step table. An argument count is accepted when it lies between min_args and
// max_args, both inclusive. usage begins with the verb's own spelling and is quoted whole in a
// count error.
struct Verb {
  const char* name;
  std::size_t min_args;
  std::size_t max_args;
  const char* usage;
};

// Row order is the order PeerScriptUsage prints. A usage text that spans several lines carries its
// own indentation after each '\n'.
constexpr Verb kVerbs[] = {
    {"wait-members", 1, 2, "wait-members N [SECONDS]   wait until N other participants are in the session"},
    {"wait-left", 0, 1, "wait-left [SECONDS]        wait until no other participant is left"},
    {"wait-quit", 0, 1, "wait-quit [SECONDS]        wait until the session's master ends this participant"},
    {"wait-turn", 0, 1,
     "wait-turn [SECONDS]        wait until asked to change direction (ChangeDirection, or SwapDirections\n"
     "                             while viewing), then turn: a showing peer stops showing, tells the relay\n"
     "                             it views and views; a viewing one stops viewing (a show step shows)"},
    {"assign-show", 1, 1, "assign-show ID|newest      tell a participant to show its screen"},
    {"assign-view", 1, 1, "assign-view ID|newest      tell a participant to view"},
    {"assign-view-only", 1, 1, "assign-view-only ID|newest tell a participant to view without control"},
    {"command", 2, 2, "command CODE ID|newest     send any control command and wait for its acknowledgement"},
    {"send-command", 2, 2,
     "send-command CODE ID|newest  send a control command without waiting (9 refresh, 10, 12-14 depth)"},
    {"ping", 1, 1, "ping ID|newest             ping a participant"},
    {"quit-all", 0, 0, "quit-all                   send QuitSession to every other participant"},
    {"hand-over", 1, 1, "hand-over ID|newest        hand the master right to a participant (BecomeMaster)"},
    {"rights", 5, 5,
     "rights ID M D C U          send the rights record of participant ID to everyone\n"
     "                             (isMaster, mayChangeDirection, mayChat, mayUpload; -1 yes, 0 no)"},
    {"set-password", 1, 1, "set-password TEXT          ask the relay to set the session password"},
    {"disconnect", 1, 1, "disconnect ID|newest       ask the relay to disconnect a participant"},
    {"chat", 1, 1, "chat COUNT                 send COUNT chat messages \"chat 1\" .. \"chat COUNT\" to everyone"},
    {"clip", 1, 1, "clip TEXT                  send TEXT (no blanks) to everyone as a clipboard text"},
    {"clip-file", 1, 1, "clip-file PATH             send a file's bytes to everyone as a clipboard text"},
    {"say", 1, 2,
     "say TEXT [AUTHOR]           send one chat message to everyone (%XX escapes: %20 blank, %0D%0A\n"
     "                             CR LF) with AUTHOR as its author id (the own id when absent)"},
    {"wait-messages", 2, 3, "wait-messages TYPE N [SECONDS]  wait until N messages of TYPE arrived"},
    {"sleep", 1, 1, "sleep MS                   wait"},
    {"wait-file", 1, 2, "wait-file PATH [SECONDS]   wait until a file exists (a test's signal)"},
    {"view", 0, 0, "view                       take the viewing role: screen messages reach the viewer"},
    {"wait-screen", 0, 1,
     "wait-screen [SECONDS]      wait for the next complete image (a new ScreenInfo and an update)"},
    {"wait-updates", 1, 2, "wait-updates N [SECONDS]   wait for N screen updates since the last screen step"},
    {"wait-still", 1, 2, "wait-still MS [SECONDS]    wait until no screen message came for MS milliseconds"},
    {"snapshot", 1, 2, "snapshot PATH [OWNER]      write the shown image of a screen as a PNG"},
    {"convert-screenshot", 2, 3,
     "convert-screenshot IN OUT [OWNER]  write a PPM screenshot as PNG, converted by the screen's depth rules"},
    {"show", 0, 3, "show [WIDTH HEIGHT [DEPTH]]  show a synthetic screen (1024 768, depth 8) through the encoder"},
    {"stop-show", 0, 0, "stop-show                  stop showing: the viewers get ScreenClosed"},
    {"screen-change", 0, 1, "screen-change [STEPS]      change the shown screen (1 step)"},
    {"show-picture", 1, 3,
     "show-picture PATH [W H | SIZEFILE]  write what a viewer shows of the shown screen as a PNG,\n"
     "                             zoomed by the view's scaler to W x H (or the \"W H\" in SIZEFILE)"},
    {"show-depth", 1, 1, "show-depth 4|8|16         the shown screen's colour depth, as depth commands set it"},
    {"force-view", 1, 1, "force-view zoom|scroll     send ForceViewMode to every other participant"},
    {"view-state", 1, 6,
     "view-state zoom [hires] | scroll L T R B [hires]  send a ViewState about the viewed screen to everyone"},
    {"input-move", 2, 2, "input-move X Y              move the pointer of the viewed screen (its pixels)"},
    {"input-click", 3, 3, "input-click left|right|middle X Y  click on the viewed screen"},
    {"input-double", 3, 3, "input-double left|right|middle X Y  double click on the viewed screen"},
    {"input-wheel", 1, 1, "input-wheel DELTA           turn the wheel (120 a notch, negative: down)"},
    {"input-key", 2, 4, "input-key down|up VK [SCAN [ext]]  a key of the viewed screen (scan 0: the host's)"},
    {"input-type", 1, 1, "input-type TEXT             type TEXT (no blanks) key by key on the viewed screen"},
    {"special", 1, 2,
     "special alttab|ctrlesc|ctrlaltdel|taskman|hidedesktop|showdesktop|lock|unlock [all]\n"
     "                             a special action for the viewed screen's owner (all: everyone)"},
    {"cursor-shapes", 1, 1, "cursor-shapes DIR          write the cursor shapes received while viewing as PNGs in DIR"},
    {"send-cursor", 2, 3, "send-cursor position X Y | standard ID | shape HX HY  send a cursor message to everyone"},
    {"board-upload", 1, 1, "board-upload PATH          put a file on the file board (prints the name it got)"},
    {"board-list", 0, 0,
     "board-list                 print the file board's listing, one \"board NAME SIZE\" line a file"},
    {"board-download", 2, 2, "board-download NAME PATH   fetch a file of the board into PATH"},
    {"board-remove", 1, 1,
     "board-remove NAME          ask the relay to remove a file of the board (the master's right)"},
    {"wait-board", 1, 2, "wait-board NAME [SECONDS]  wait until the board lists NAME complete"},
    {"files-peer", 1, 1, "files-peer ID|newest       (--files) browse and copy with this participant's file system"},
    {"permission", 1, 1, "permission yes|no          (--files) the answer to access questions (no at start)"},
    {"overwrite", 1, 1, "overwrite yes|all|no|cancel (--files) the answer to overwrite questions (yes at start)"},
    {"list", 1, 2, "list PATH|- [SECONDS]      (--files) list a folder of the peer (- the top level), print it"},
    {"download", 3, 12,
     "download REMOTE LOCAL ITEM...  (--files) copy items of the peer's folder REMOTE into LOCAL;\n"
     "                             returns once started (wait-transfer waits for the end)"},
    {"upload", 3, 12, "upload LOCAL REMOTE ITEM...  (--files) copy items of LOCAL into the peer's folder REMOTE"},
    {"make-folder", 1, 2,
     "make-folder PATH [SECONDS] (--files) create a folder on the peer's side (PATH ends with \\)"},
    {"cancel-transfer", 0, 0, "cancel-transfer            (--files) the user's cancel of the running transfer"},
    {"wait-transfer", 0, 1, "wait-transfer [SECONDS]    (--files) wait until the transfer ended"},
    {"wait-progress", 1, 2, "wait-progress PERCENT [SECONDS]  (--files) wait until a chunk reported PERCENT"},
    {"pause-sending", 1, 1,
     "pause-sending N            (--files) hold the sending thread after N chunks until a cancel"},
    {"wait-paused", 0, 1, "wait-paused [SECONDS]      (--files) wait until the sending thread is held"},
    {"serve-expand", 1, 1, "serve-expand LIST          (--files) answer every expand request with LIST (hostile)"},
    {"raw", 1, 5,
     "raw SUBTYPE [ARG...]       (--files) send a file-transfer message as given to the files peer: 1 PATH,\n"
     "                             3 expand|send TEXT, 4 TEXT, 5 REASON, 6 DEST OFFSET DATA [last|end], 7 TEXT,\n"
     "                             8 TEXT, 9 PATH, 10 ok|fail TEXT, other: the subtype alone (- empty,\n"
     "                             %XX escapes)"},
    {"leave", 0, 0, "leave                      leave the session now (the master's leave ends it)"},
};

// A linear search with an exact, case-sensitive match, so "Sleep" is an unknown step. It returns
// nullptr when no row matches.
const Verb* FindVerb(std::string_view name) {
  for (const Verb& verb : kVerbs) {
    if (name == verb.name) return &verb;
  }
  return nullptr;
}

// Only spaces and tabs separate words, and runs of them count as one break. Any other character,
// such as a '\r', stays inside a word. Words is never handed an empty word, and an empty or
// all-blank line gives no words.
std::vector<std::string> Words(std::string_view line) {
  std::vector<std::string> words;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    const std::size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
    // The check skips the empty match left after trailing blanks, so "  a  " gives just {"a"}.
    if (i > start) words.emplace_back(line.substr(start, i - start));
  }
  return words;
}

}  // namespace

// On a failure, the steps of earlier good lines are already appended and stay in `steps`. Parsing
// stops at the first bad line.
bool ParsePeerScript(std::string_view text, std::vector<PeerStep>& steps, std::string& error, bool numbered) {
  int number = 0;
  while (!text.empty()) {
    // A last line without '\n' is still read. A final '\n' leaves text empty, so it adds no extra
    // line.
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    ++number;
    // Strips the '\r' of CRLF line ends, because Words would otherwise keep it as part of the last
    // word.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    std::vector<std::string> words = Words(line);
    // Indexing words[0][0] is valid because Words never yields an empty word. A '#' counts only at
    // the start of the first word, so "  # note" is skipped but "sleep 5 #x" is a step with two
    // arguments.
    if (words.empty() || words[0][0] == '#') continue;
    // With numbered false, as for --step flags, errors carry no "line N: " prefix.
    const std::string where = numbered ? "line " + std::to_string(number) + ": " : std::string();
    const Verb* verb = FindVerb(words[0]);
    if (!verb) {
      error = where + "unknown step \"" + words[0] + "\"";
      return false;
    }
    const std::size_t args = words.size() - 1;
    if (args < verb->min_args || args > verb->max_args) {
      error = where + "usage: " + verb->usage;
      return false;
    }
    PeerStep step;
    step.verb = words[0];
    step.args.assign(words.begin() + 1, words.end());
    step.line = numbered ? number : 0;
    steps.push_back(std::move(step));
  }
  return true;
}

// from_chars into an unsigned type accepts no '+' sign and no leading blanks. A value above
// 4294967295 gives result_out_of_range and so false. The ptr == end test rejects trailing text, so
// "12x" is false.
bool ParseStepNumber(const std::string& text, std::uint32_t& value) {
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value);
  // The empty test is explicit even though from_chars on "" already reports invalid_argument.
  return ec == std::errc() && ptr == end && !text.empty();
}

// An absent argument, "-5", "2.5" and "99999999999" all yield fallback. A uint32 value always fits
// in the int64 result.
std::int64_t StepSeconds(const PeerStep& step, std::size_t index, std::int64_t fallback) {
  std::uint32_t value = 0;
  return index < step.args.size() && ParseStepNumber(step.args[index], value) ? static_cast<std::int64_t>(value)
                                                                              : fallback;
}

std::string PeerScriptUsage() {
  std::string usage;
  // Only the first line of each row gets the two-blank prefix. The continuation lines keep their
  // embedded indentation.
  for (const Verb& verb : kVerbs) usage += std::string("  ") + verb.usage + "\n";
  return usage;
}

}  // namespace orv
