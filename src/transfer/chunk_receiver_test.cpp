/*
 * Drives ChunkReceiver against a RootedFileSystem over a temporary folder, where "root/C/..." on
 * the host stands for "C:\...". It also uses RecordingFiles, which only records where a temporary
 * file is asked for. The tests check content, file time and folder listings after whole files,
 * interrupted overwrites, a new file started mid-way, missing folders and refused destinations.
 */
#include "transfer/chunk_receiver.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <set>

#include "transfer/rooted_file_system.h"
#include "transfer/transfer_messages.h"
#include "transfer/transfer_test_support.h"

namespace orv {
namespace {

using Result = ChunkReceiver::Result;

// The letters a to z repeat, so a chunk written at the wrong offset changes the content.
std::string Pattern(std::size_t size) {
  std::string text(size, '\0');
  for (std::size_t i = 0; i < size; ++i) text[i] = static_cast<char>('a' + i % 26);
  return text;
}

// A view of the text's own bytes, so the text must outlive it.
ByteView View(std::string_view text) {
  return ByteView(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

class ChunkReceiverTest : public ::testing::Test {
 protected:
  // Sends `content` as the sender cuts it: 100,000-byte chunks, the last
  // one marked, an empty file as one empty chunk.
  Result SendFile(ChunkReceiver& receiver, std::string_view destination, std::string_view content,
                  std::int64_t time = kTime) {
    Result result = Result::kFailed;
    std::size_t offset = 0;
    // The do-while sends one chunk even for empty content, and marks it last because 0 + 0 >= 0.
    do {
      const std::size_t size = std::min(kChunkDataSize, content.size() - offset);
      const bool last = offset + size >= content.size();
      result = receiver.OnChunk(destination, static_cast<std::int64_t>(offset), View(content.substr(offset, size)),
                                last, time, error_);
      offset += size;
      // Stops at the first result other than kWritten, so a finish or a failure is returned at
      // once.
      if (result != Result::kWritten) break;
    } while (offset < content.size());
    return result;
  }

  static constexpr std::int64_t kTime = 132500000000000000;
  TempRoot temp_;
  RootedFileSystem files_{temp_.Root()};
  std::string error_;
};

TEST_F(ChunkReceiverTest, FilesArriveWholeWithTheirTimeAndNoTemporaryFileLeft) {
  struct Case {
    std::size_t size;
    int chunks;
  };
  // 250000 bytes go as chunks of 100000, 100000 and 50000. 100000 bytes go as one chunk, marked
  // last because 0 + 100000 >= 100000.
  for (const Case c : {Case{0, 1}, Case{1, 1}, Case{99999, 1}, Case{100000, 1}, Case{200000, 2}, Case{250000, 3}}) {
    ChunkReceiver receiver(files_);
    const std::string content = Pattern(c.size);
    int written = 0;
    std::size_t offset = 0;
    Result result;
    do {
      const std::size_t size = std::min(kChunkDataSize, c.size - offset);
      result = receiver.OnChunk("C:\\in\\file.bin", static_cast<std::int64_t>(offset),
                                View(std::string_view(content).substr(offset, size)), offset + size >= c.size, kTime,
                                error_);
      offset += size;
      ++written;
    } while (result == Result::kWritten);
    EXPECT_EQ(result, Result::kFinished) << c.size << " " << error_;
    EXPECT_EQ(written, c.chunks) << c.size;
    EXPECT_FALSE(receiver.Receiving());
    EXPECT_EQ(temp_.Read("root/C/in/file.bin"), content) << c.size;
    // Only the destination is listed, because the temporary file was moved over it.
    EXPECT_EQ(temp_.Names("root/C/in"), (std::set<std::string>{"file.bin"})) << c.size;
    FileStatus status;
    ASSERT_TRUE(files_.Stat("C:\\in\\file.bin", status, error_));
    EXPECT_EQ(status.time, kTime) << c.size;
  }
}

TEST_F(ChunkReceiverTest, OverwritingALongerFileLeavesExactlyTheNewLength) {
  temp_.Write("root/C/f.txt", Pattern(150000));
  ChunkReceiver receiver(files_);
  // The 5 bytes go into a new temporary file, so nothing of the 150000-byte original follows them.
  EXPECT_EQ(SendFile(receiver, "C:\\f.txt", "short"), Result::kFinished) << error_;
  EXPECT_EQ(temp_.Read("root/C/f.txt"), "short");
}

TEST_F(ChunkReceiverTest, InterruptedOverwriteLeavesTheOriginalUntouched) {
  struct Case {
    const char* name;
    // What happens after the first of three chunks.
    std::function<void(ChunkReceiver&)> interrupt;
    bool fails_chunk;
  };
  const std::string next = Pattern(100000);
  const Case cases[] = {
      {"cancel", [](ChunkReceiver& r) { r.Abort(); }, false},
      {"partner gone", [](ChunkReceiver&) {}, false},  // the receiver just ends
      {"gap",
       [&](ChunkReceiver& r) {
         // Offset 200000 differs from the 100000 bytes received so far, so the chunk is out of
         // order.
         EXPECT_EQ(r.OnChunk("C:\\f.txt", 200000, View(next), false, 0, error_), Result::kFailed);
       },
       true},
      {"repeat",
       [&](ChunkReceiver& r) { EXPECT_EQ(r.OnChunk("C:\\f.txt", 0, View(next), false, 0, error_), Result::kFailed); },
       true},
      {"another file mid-way",
       [&](ChunkReceiver& r) {
         // A different destination at a nonzero offset is out of order, and failing also deletes
         // f.txt's open temporary.
         EXPECT_EQ(r.OnChunk("C:\\g.txt", 100000, View(next), false, 0, error_), Result::kFailed);
       },
       true},
  };
  for (const Case& c : cases) {
    temp_.Write("root/C/f.txt", "original");
    {
      // The receiver has its own scope so that its destructor, which aborts, runs before the
      // checks below; for "partner gone" this is the only cleanup.
      ChunkReceiver receiver(files_);
      ASSERT_EQ(receiver.OnChunk("C:\\f.txt", 0, View(next), false, kTime, error_), Result::kWritten) << c.name;
      EXPECT_TRUE(receiver.Receiving());
      EXPECT_EQ(temp_.Names("root/C").size(), 2u) << c.name;  // the original and the temporary file
      error_.clear();
      c.interrupt(receiver);
      if (c.fails_chunk) {
        EXPECT_FALSE(error_.empty()) << c.name;
      }
    }
    EXPECT_EQ(temp_.Read("root/C/f.txt"), "original") << c.name;
    EXPECT_EQ(temp_.Names("root/C"), (std::set<std::string>{"f.txt"})) << c.name;
  }
}

TEST_F(ChunkReceiverTest, ANewFileDropsTheUnfinishedOne) {
  ChunkReceiver receiver(files_);
  ASSERT_EQ(receiver.OnChunk("C:\\a.txt", 0, View(Pattern(10)), false, kTime, error_), Result::kWritten);
  // Starting b.txt at offset 0 aborts a.txt and deletes its temporary, so only b.txt is left.
  EXPECT_EQ(SendFile(receiver, "C:\\b.txt", "bee"), Result::kFinished);
  EXPECT_EQ(temp_.Names("root/C"), (std::set<std::string>{"b.txt"}));
}

TEST_F(ChunkReceiverTest, MissingFoldersAreMade) {
  ChunkReceiver receiver(files_);
  // Both folders, new and deeper, are missing under D.
  EXPECT_EQ(SendFile(receiver, "D:\\new\\deeper\\file.txt", "x"), Result::kFinished) << error_;
  EXPECT_EQ(temp_.Read("root/D/new/deeper/file.txt"), "x");
}

TEST_F(ChunkReceiverTest, RefusedOrUnwritableDestinationsFailAndLeaveNothing) {
  temp_.Write("root/C/folder/keep.txt", "keep");
  temp_.Write("outside/secret.txt", "secret");
  // root/C/out becomes a link to the folder outside the root.
  ASSERT_EQ(::symlink(temp_.Host("outside").c_str(), temp_.Host("root/C/out").c_str()), 0);
  // "C:\folder", "C:\out\secret.txt" and "X:\nodrive.txt" pass the path rules, so their failure
  // comes from the file system; the others are refused before it is asked.
  for (const char* destination : {"C:\\..\\outside\\x.txt", "C:\\folder\\", "C:\\folder", "C:\\CON", "C:\\a.txt:stream",
                                  "\\\\server\\share\\x", "C:\\out\\secret.txt", "X:\\nodrive.txt", ""}) {
    ChunkReceiver receiver(files_);
    EXPECT_EQ(SendFile(receiver, destination, "data"), Result::kFailed) << destination;
    EXPECT_FALSE(error_.empty()) << destination;
    EXPECT_FALSE(receiver.Receiving());
  }
  // Neither the root nor the linked folder gains a file.
  EXPECT_EQ(temp_.Names("root/C"), (std::set<std::string>{"folder", "out"}));
  EXPECT_EQ(temp_.Names("root/C/folder"), (std::set<std::string>{"keep.txt"}));
  EXPECT_EQ(temp_.Read("outside/secret.txt"), "secret");
  EXPECT_EQ(temp_.Names("outside"), (std::set<std::string>{"secret.txt"}));
}

// Records where temporary files are asked for, and makes none.
class RecordingFiles final : public FileSystem {
 public:
  bool ListRoots(std::vector<FolderItem>&, std::string&) override { return false; }
  bool ListFolder(std::string_view, std::size_t, std::vector<FolderItem>&, std::string&) override { return false; }
  bool Stat(std::string_view, FileStatus&, std::string&) override { return false; }
  std::unique_ptr<ReadableFile> OpenForReading(std::string_view, std::string&) override { return nullptr; }
  // Fails every request, so reaching this method shows only that the path passed the rules.
  std::unique_ptr<WritableFile> CreateTempBeside(std::string_view destination, std::string& error) override {
    asked.emplace_back(destination);
    error = "no room";
    return nullptr;
  }
  bool MoveOver(std::string_view, std::string_view, std::string&) override { return false; }
  bool RemoveFile(std::string_view, std::string&) override { return false; }
  bool MakeFolder(std::string_view, std::string&) override { return false; }
  std::vector<std::string> asked;
};

TEST(ChunkReceiver, UncDestinationsReachTheFileSystemOnlyBelowAnAllowedRoot) {
  const std::vector<std::string> roots = {"\\\\srv\\home\\Desktop"};
  RecordingFiles files;
  ChunkReceiver receiver(files, roots);
  std::string error;
  // In order: a path outside the root, a path below the root but through "..", and a device
  // prefix.
  for (const char* refused : {"\\\\srv\\home\\Other\\x", "\\\\srv\\home\\Desktop\\..\\x", "\\\\?\\C:\\x"}) {
    EXPECT_EQ(receiver.OnChunk(refused, 0, {}, true, 0, error), ChunkReceiver::Result::kFailed) << refused;
  }
  EXPECT_TRUE(files.asked.empty());
  // The forward slashes are normalized, so this path lies below the root and is the one path the
  // file system sees.
  EXPECT_EQ(receiver.OnChunk("//srv/home/Desktop/x", 0, {}, true, 0, error), ChunkReceiver::Result::kFailed);
  EXPECT_EQ(error, "no room");
  EXPECT_EQ(files.asked, (std::vector<std::string>{"\\\\srv\\home\\Desktop\\x"}));
}

}  // namespace
}  // namespace orv
