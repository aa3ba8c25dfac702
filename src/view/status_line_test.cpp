/*
 * Checks the kilobyte format, the status composed from the embedded language table, and that
 * StatusLine reports only real changes.
 */
#include "view/status_line.h"

#include <gtest/gtest.h>

namespace orv {
namespace {

TEST(StatusLine, FormatsKilobytesWithSeparators) {
  struct Case {
    double bytes;
    const char* text;
  } cases[] = {
      {0, "0.00"},  {512, "0.50"}, {1024, "1.00"}, {1234567, "1,205.63"}, {1024.0 * 1234567.891, "1,234,567.89"},
      {-5, "0.00"},
  };
  // 1024 * 1234567.891 bytes is 1234567.891 KB, which rounds to .89; -5 bytes shows 0.00.
  for (const Case& c : cases) EXPECT_EQ(FormatKilobytes(c.bytes), c.text) << c.bytes;
}

TEST(StatusLine, ComposesTheStatusFromTheTable) {
  TextCatalog texts([] { return std::uint16_t{0x0409}; });
  ASSERT_TRUE(texts.Parse(EmbeddedLanguageTable()));
  StatusInputs inputs;
  inputs.session_number = 12345;
  inputs.send_bytes_per_second = 2048;
  inputs.receive_bytes_per_second = 10240;
  EXPECT_EQ(StatusText(inputs, texts), "12345 - Connection: TCP, Rate: 2.00KB/10.00KB");
  inputs.http = true;
  inputs.recording = true;
  EXPECT_EQ(StatusText(inputs, texts), "12345 - Connection: HTTP, Rate: 2.00KB/10.00KB REC");
  inputs.connection_broken = true;
  // A broken link gives CONNBROKEN alone, even with HTTP and recording set.
  EXPECT_EQ(StatusText(inputs, texts), texts.Lookup("CONNBROKEN"));
}

TEST(StatusLine, ChangesOnlyWhenTheTextDoes) {
  StatusLine line;
  // Nothing is shown yet, so even the empty text counts as a change.
  EXPECT_TRUE(line.Update(""));
  EXPECT_FALSE(line.Update(""));
  EXPECT_TRUE(line.Update("a"));
  EXPECT_FALSE(line.Update("a"));
  EXPECT_EQ(line.Shown(), "a");
}

}  // namespace
}  // namespace orv
