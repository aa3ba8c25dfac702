#pragma once
// The file board's requests as the session client sends them.
//
// Threads: as the session client's requests (any thread).

#include "collab/file_board.h"
#include "session/session_client.h"

namespace orv {

class SessionBoardRequests final : public BoardRequests {
 public:
  explicit SessionBoardRequests(SessionClient& client) : client_(client) {}

  bool BoardList(std::string& listing, std::string& error) override { return client_.BoardList(listing, error); }
  bool BoardUpload(const std::string& name, std::int32_t total, std::int32_t offset, ByteView piece,
                   std::string& error) override {
    return client_.BoardUpload(name, total, offset, piece, error);
  }
  bool BoardDownload(const std::string& name, std::int32_t offset, BoardDownloadAnswer& answer,
                     std::string& error) override {
    return client_.BoardDownload(name, offset, answer, error);
  }
  bool BoardRemove(const std::string& name, std::string& error) override { return client_.BoardRemove(name, error); }

 private:
  SessionClient& client_;
};

}  // namespace orv
