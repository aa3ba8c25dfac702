#include "collab/chat_message.h"

#include <gtest/gtest.h>

#include <string>

#include "base/byte_layout.h"

namespace orv {
namespace {

// A payload as any sender may write it: id, name field and text field as given.
Bytes RawChat(std::int32_t id, const std::string& name, const std::string& text_field) {
  Bytes out;
  LeWriter writer(out);
  writer.I32(id);
  writer.Raw(ByteView(reinterpret_cast<const std::uint8_t*>(name.data()), name.size()));
  writer.Zeros(kChatNameFieldSize - name.size());
  writer.Raw(ByteView(reinterpret_cast<const std::uint8_t*>(text_field.data()), text_field.size()));
  writer.Zeros(kChatTextFieldSize - text_field.size());
  return out;
}

TEST(ChatMessage, LayoutIs580BytesWithTheNameFieldZero) {
  const Bytes bytes = EncodeChatMessage(7, "hello");
  ASSERT_EQ(bytes.size(), kChatMessageSize);
  EXPECT_EQ(bytes, RawChat(7, "", "hello"));
}

TEST(ChatMessage, EncodeKeepsAtMost511Bytes) {
  struct Case {
    std::size_t length;
    std::size_t kept;
  };
  for (const Case& c : {Case{0, 0}, Case{1, 1}, Case{510, 510}, Case{511, 511}, Case{512, 511}, Case{600, 511}}) {
    const std::string text(c.length, 'x');
    const Bytes bytes = EncodeChatMessage(1, text);
    ASSERT_EQ(bytes.size(), kChatMessageSize) << c.length;
    EXPECT_EQ(bytes.back(), 0) << c.length;  // always a terminator inside the field
    ChatMessage read;
    ASSERT_TRUE(DecodeChatMessage(bytes, read)) << c.length;
    EXPECT_EQ(read.text, std::string(c.kept, 'x')) << c.length;
  }
}

TEST(ChatMessage, DecodeTakesOnlyExactly580Bytes) {
  const Bytes good = EncodeChatMessage(2, "a");
  for (const std::size_t size :
       {std::size_t{0}, std::size_t{4}, std::size_t{579}, std::size_t{581}, std::size_t{1000}}) {
    Bytes data = good;
    data.resize(size, 0);
    ChatMessage read;
    read.text = "unchanged";
    EXPECT_FALSE(DecodeChatMessage(data, read)) << size;
    EXPECT_EQ(read.text, "unchanged") << size;
  }
}

TEST(ChatMessage, TextEndsAtTheFieldOrItsFirstZero) {
  struct Case {
    std::string field;
    std::string text;
  };
  const Case cases[] = {
      {std::string(511, 'y'), std::string(511, 'y')},  // the longest text, its terminator last
      {std::string(512, 'z'), std::string(511, 'z')},  // no terminator at all: the field's end stops it
      {std::string("ab\0cd", 5), "ab"},                // the first zero ends it
      {"", ""},
  };
  for (const Case& c : cases) {
    ChatMessage read;
    ASSERT_TRUE(DecodeChatMessage(RawChat(3, "", c.field), read));
    EXPECT_EQ(read.text, c.text);
  }
}

TEST(ChatEntry, AuthorIsTheFramesSenderNotTheIdInside) {
  struct Case {
    std::int32_t claimed;
    std::uint8_t frame_sender;
  };
  for (const Case& c : {Case{5, 5}, Case{1, 5}, Case{-1, 9}, Case{300, 2}}) {
    ChatEntry entry;
    ASSERT_TRUE(ChatEntryFromMessage(RawChat(c.claimed, "Mallory", "hi"), c.frame_sender, entry));
    EXPECT_EQ(entry.author, c.frame_sender);
    EXPECT_EQ(entry.text, "hi");
  }
  ChatEntry entry;
  EXPECT_FALSE(ChatEntryFromMessage(Bytes(579, 0), 1, entry));
}

TEST(ChatEntry, AuthorNameFromTheListLastRecordWins) {
  ParticipantList list;
  list.records = {{1, "Ann"}, {2, "Bob"}, {2, "Bob again"}, {0, "nobody"}};
  struct Case {
    std::int32_t id;
    const char* name;
  };
  for (const Case& c : {Case{1, "Ann"}, Case{2, "Bob again"}, Case{3, "(?)"}, Case{-1, "(?)"}}) {
    EXPECT_EQ(ChatAuthorName(list, c.id), c.name) << c.id;
  }
}

TEST(ChatEntry, ShownTextIsCutAt4095Bytes) {
  EXPECT_EQ(ShownChatText(std::string(600, 'a')).size(), 600u);
  EXPECT_EQ(ShownChatText(std::string(4095, 'a')).size(), 4095u);
  EXPECT_EQ(ShownChatText(std::string(5000, 'a')).size(), 4095u);
}

TEST(ChatInput, LineBreaksAreJoinedAndMeanSend) {
  struct Case {
    std::string typed;
    std::string line;
    bool send;
  };
  const Case cases[] = {
      {"hello", "hello", false},
      {"hello\r\n", "hello", true},    // Enter typed at the end
      {"a\r\nb", "ab", true},          // pasted with a line break
      {"a\r\n\r\nb\r\n", "ab", true},  // several at once
      {"a\rb\nc", "a\rb\nc", false},   // a lone CR or LF is no line break
      {"\r\n", "", true},
      {"x\r\r\n\ny", "xy",
       true},               // a pair inside a pair              // only a line break: sends nothing, for it is empty
      {"  ", "  ", false},  // blanks stay: the page does not trim
  };
  for (const Case& c : cases) {
    std::string text = c.typed;
    EXPECT_EQ(JoinInputLines(text), c.send) << c.typed;
    EXPECT_EQ(text, c.line) << c.typed;
  }
}

TEST(PublicChat, LineShowsTimeNameSaysAndText) {
  const LocalDateTime morning{2026, 12, 13, 9, 5, 7};
  EXPECT_EQ(PublicChatLine(morning, "Master", "hello"), "09:05:07: Master says:\r\nhello\r\n");
  const LocalDateTime night{2026, 12, 13, 23, 59, 0};
  EXPECT_EQ(PublicChatLine(night, "(?)", ""), "23:59:00: (?) says:\r\n\r\n");
}

TEST(PublicChat, InputIsTrimmedAndBlanksSendNothing) {
  struct Case {
    std::string input;
    std::string sent;
  };
  const Case cases[] = {
      {"hello", "hello"},
      {"  hello there  ", "hello there"},
      {"   ", ""},
      {"", ""},
      {std::string(3000, 'x'), std::string(kChatInputMax, 'x')},
  };
  for (const Case& c : cases) EXPECT_EQ(PublicChatText(c.input), c.sent) << c.input.size();
}

TEST(PublicChat, HistoryDropsWholeLinesFromTheFront) {
  const std::string history = "aa\r\nbbbb\r\ncc\r\n";  // 14 characters
  struct Case {
    std::size_t adding, capacity, cut;
  };
  const Case cases[] = {
      {6, 20, 0},    // fits exactly
      {7, 20, 4},    // one character too many: the first line goes
      {10, 20, 4},   // four too many: still the first line
      {11, 20, 10},  // five: the first two lines
      {20, 20, 14},  // only the new text fits
      {21, 20, 14},  // not even that
  };
  for (const Case& c : cases) EXPECT_EQ(PublicHistoryCut(history, c.adding, c.capacity), c.cut) << c.adding;
  EXPECT_EQ(PublicHistoryCut("no line end", 5, 10), 11u);
}

}  // namespace
}  // namespace orv
