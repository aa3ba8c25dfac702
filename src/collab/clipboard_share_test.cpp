/*
 * Tests the clipboard message's coding and the rules of ClipboardShare. The coding tests check
 * that a message's length field must equal the rest exactly, and that the longest text fills the
 * frame layer's fragments. The Sharing fixture connects a ClipboardShare to recorded sends, a
 * member count and a fixed answer to the size question, so each test can check the outcome, what
 * was sent and what was asked. Together they show that the last text is recorded before sending,
 * so declined, failed or lone sends are not retried for the same text, while a text too large to
 * read or a Clear forgets it.
 */
#include "collab/clipboard_share.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "wire/payload_coding.h"
#include "wire/protocol_frame.h"

namespace orv {
namespace {

Bytes B(std::string_view text) { return Bytes(text.begin(), text.end()); }

// The 8-byte header as any sender may write it, including kinds and lengths that decoding must
// refuse.
Bytes Header(std::int32_t kind, std::int32_t length) {
  Bytes out;
  LeWriter writer(out);
  writer.I32(kind);
  writer.I32(length);
  return out;
}

Bytes Join(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(ClipboardMessage, EncodesKindLengthAndTextWithoutTerminator) {
  EXPECT_EQ(EncodeClipboardText("abc"), Join(Header(1, 3), B("abc")));
  EXPECT_EQ(EncodeClipboardText(""), Header(1, 0));
}

// A length above or below the bytes that follow is refused, and zero bytes inside the text are
// kept.
TEST(ClipboardMessage, DecodesOnlyWellFormedMessages) {
  const struct {
    const char* name;
    Bytes message;
    bool ok;
    std::string text;
  } kCases[] = {
      {"text", Join(Header(1, 5), B("hello")), true, "hello"},
      {"empty text", Header(1, 0), true, ""},
      {"zero inside", Join(Header(1, 3), Bytes{'a', 0, 'b'}), true, std::string("a\0b", 3)},
      {"n above the rest", Join(Header(1, 6), B("hello")), false, ""},
      {"n below the rest", Join(Header(1, 4), B("hello")), false, ""},
      {"negative n", Join(Header(1, -1), B("hello")), false, ""},
      {"kind 2", Join(Header(2, 5), B("hello")), false, ""},
      {"kind 0", Join(Header(0, 5), B("hello")), false, ""},
      {"seven bytes", Bytes{1, 0, 0, 0, 0, 0, 0}, false, ""},
      {"nothing", Bytes{}, false, ""},
  };
  for (const auto& c : kCases) {
    // Preset so that a case that fails would show if it had changed the text, although only
    // successful cases compare it.
    std::string_view text = "untouched";
    EXPECT_EQ(DecodeClipboardText(c.message, text), c.ok) << c.name;
    if (c.ok) {
      EXPECT_EQ(text, c.text) << c.name;
    }
  }
}

// The longest shared text is exactly what one message of the frame layer
// carries: one byte more needs a 1,001st fragment.
TEST(ClipboardMessage, LongestTextFillsTheFrameLayersFragments) {
  const std::size_t most = LongestSharedText();
  // 1,000 fragments of 50,000 bytes give 50,000,000 coded bytes, already whole 16-byte blocks;
  // removing the 4-byte length word and the 8-byte header leaves 49,999,988.
  EXPECT_EQ(most, 49'999'988u);
  EXPECT_EQ(FragmentCount(CodedPayloadSize(kClipboardHeaderSize + most)), 1000u);
  EXPECT_EQ(FragmentCount(CodedPayloadSize(kClipboardHeaderSize + most + 1)), 1001u);
}

struct Sharing {
  // Two members by default, since one member yields kAlone and sends nothing.
  explicit Sharing(std::size_t member_count = 2, ClipboardLimits limits = {}) : members(member_count) {
    ClipboardSetup setup;
    // The callbacks capture `this`, so they read send_ok, answer and members as a test changes
    // them later; the fixture must stay where it was built.
    setup.send = [this](ByteView message) {
      sent.emplace_back(message.begin(), message.end());
      return send_ok;
    };
    setup.members = [this] { return members; };
    setup.ask_large = [this](std::uint64_t bytes) {
      asked.push_back(bytes);
      return answer;
    };
    setup.limits = limits;
    share = std::make_unique<ClipboardShare>(std::move(setup));
  }
  ClipboardOutcome Change(std::string text) {
    ClipboardContent content;
    content.kind = ClipboardContent::Kind::kText;
    content.text = std::move(text);
    return share->OnClipboardChanged(std::move(content));
  }

  std::size_t members;
  bool send_ok = true;
  bool answer = false;
  std::vector<Bytes> sent;
  std::vector<std::uint64_t> asked;
  std::unique_ptr<ClipboardShare> share;
};

TEST(ClipboardShare, NewTextGoesToEveryoneOnce) {
  Sharing s;
  EXPECT_EQ(s.Change("one"), ClipboardOutcome::kSent);
  EXPECT_EQ(s.Change("one"), ClipboardOutcome::kSame);
  EXPECT_EQ(s.Change("two"), ClipboardOutcome::kSent);
  // Only the latest text is compared, so "one" after "two" counts as new.
  EXPECT_EQ(s.Change("one"), ClipboardOutcome::kSent);
  ASSERT_EQ(s.sent.size(), 3u);
  EXPECT_EQ(s.sent[0], EncodeClipboardText("one"));
  EXPECT_EQ(s.sent[1], EncodeClipboardText("two"));
}

TEST(ClipboardShare, ReceivedTextIsNotSentBack) {
  Sharing s;
  s.share->NoteReceived("from a peer");
  EXPECT_EQ(s.Change("from a peer"), ClipboardOutcome::kSame);
  EXPECT_TRUE(s.sent.empty());
}

TEST(ClipboardShare, WhatIsNotTextSendsNothingAndKeepsTheLastText) {
  Sharing s;
  s.Change("kept");
  // A default content is kNoText and leaves the last text untouched.
  EXPECT_EQ(s.share->OnClipboardChanged({}), ClipboardOutcome::kNoText);
  EXPECT_EQ(s.Change(""), ClipboardOutcome::kNoText);
  EXPECT_EQ(s.share->LastText(), "kept");
  EXPECT_EQ(s.Change("kept"), ClipboardOutcome::kSame);
  EXPECT_EQ(s.sent.size(), 1u);
}

TEST(ClipboardShare, AloneNothingIsSentButTheLastTextFollows) {
  Sharing s(1);
  // The last text is recorded before the member check, which is why the same text reports kSame
  // once a second member is there.
  EXPECT_EQ(s.Change("solo"), ClipboardOutcome::kAlone);
  EXPECT_EQ(s.share->LastText(), "solo");
  s.members = 2;
  EXPECT_EQ(s.Change("solo"), ClipboardOutcome::kSame);
  EXPECT_TRUE(s.sent.empty());
}

TEST(ClipboardShare, FailedSendIsReportedAndNotRetriedForTheSameText) {
  Sharing s;
  s.send_ok = false;
  EXPECT_EQ(s.Change("lost"), ClipboardOutcome::kSendFailed);
  // The failed text is still the last one, so it is not sent again.
  EXPECT_EQ(s.Change("lost"), ClipboardOutcome::kSame);
}

// The frame layer's limit is checked before the size question: a text it
// cannot carry is never asked about. Small limits stand in for the real
// ones (50 MB and 1 GB) so that the order shows with short texts.
TEST(ClipboardShare, TooLargeIsCheckedFirstThenTheSizeQuestion) {
  // Both limits are compared with ">": a size equal to the frame limit or to the question's
  // threshold passes without a question.
  const struct {
    const char* name;
    std::size_t longest;
    std::uint64_t ask_above;
    std::size_t size;
    bool answer;
    ClipboardOutcome outcome;
    bool asked;
  } kCases[] = {
      {"at the frame limit", 10, 100, 10, false, ClipboardOutcome::kSent, false},
      {"above the frame limit", 10, 100, 11, true, ClipboardOutcome::kTooLarge, false},
      {"above both", 10, 5, 11, true, ClipboardOutcome::kTooLarge, false},
      {"at the question's threshold", 100, 10, 10, false, ClipboardOutcome::kSent, false},
      {"above it, yes", 100, 10, 11, true, ClipboardOutcome::kSent, true},
      {"above it, no", 100, 10, 11, false, ClipboardOutcome::kDeclined, true},
  };
  for (const auto& c : kCases) {
    // The limits are built in field order: longest text first, then the threshold for the
    // question.
    Sharing s(2, ClipboardLimits{c.longest, c.ask_above});
    s.answer = c.answer;
    EXPECT_EQ(s.Change(std::string(c.size, 'x')), c.outcome) << c.name;
    EXPECT_EQ(s.asked.size(), c.asked ? 1u : 0u) << c.name;
    EXPECT_EQ(s.sent.size(), c.outcome == ClipboardOutcome::kSent ? 1u : 0u) << c.name;
  }
}

TEST(ClipboardShare, DeclinedTextIsNotAskedAgainUntilItChanges) {
  Sharing s(2, ClipboardLimits{100, 10});
  // The declined text becomes the last text before the question is asked, so repeating it gives
  // kSame without asking again.
  EXPECT_EQ(s.Change(std::string(20, 'y')), ClipboardOutcome::kDeclined);
  EXPECT_EQ(s.Change(std::string(20, 'y')), ClipboardOutcome::kSame);
  EXPECT_EQ(s.asked.size(), 1u);
}

// A text too large to read cannot be compared: whatever follows is new,
// even the text that was last before it.
TEST(ClipboardShare, TooLargeToReadForgetsTheLastText) {
  Sharing s;
  s.Change("before");
  ClipboardContent huge;
  huge.kind = ClipboardContent::Kind::kTooLarge;
  huge.size = 60'000'000;
  EXPECT_EQ(s.share->OnClipboardChanged(huge), ClipboardOutcome::kTooLarge);
  EXPECT_EQ(s.share->LastText(), "");
  // With the last text cleared, the earlier text is sent again.
  EXPECT_EQ(s.Change("before"), ClipboardOutcome::kSent);
}

TEST(ClipboardShare, ClearForgetsTheLastText) {
  Sharing s;
  s.Change("gone");
  s.share->Clear();
  EXPECT_EQ(s.Change("gone"), ClipboardOutcome::kSent);
}

}  // namespace
}  // namespace orv
