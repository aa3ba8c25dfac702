#pragma once
// File transfer between two participants: the serving half answers a
// peer's requests on this side's file system, the requesting half browses
// and copies on the peer's, and both send and receive files.
//
// The serving half answers a participant only once it is granted: the
// first listing request of a participant without an answer waits for the
// user's (TransferUser::AskPermission, asked on the window's thread through
// ServePendingAccess); the answer holds for that participant until it
// leaves (ParticipantLeft). Requests of a participant that is not granted
// get denials: a listing with the denial text, a cancel for a fetch or a
// check, an error for a folder creation. Every answer and chunk goes to the
// participant that asked, and every path a peer names passes
// IsAllowedLocalPath before it is used.
//
// A received chunk is written only when this side started a download from
// its sender into that destination, or when its sender is granted and its
// latest check named that destination; a file arrives in a temporary file
// that replaces the destination only when complete (chunk_receiver.h).
// Answers, chunks and cancels count only from the transfer's counterpart.
//
// Threads: OnFileTransferMessage on the receive thread; the requesting
// half (SetPeer ... ContinueDownload) on the window's thread;
// ParticipantLeft and TransferRunning from any thread. One sending thread
// at a time, owned by the engine and joined by its destructor. The engine
// never holds its locks while it calls the link or the user.

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "base/byte_io.h"
#include "transfer/chunk_receiver.h"
#include "transfer/file_system.h"
#include "transfer/path_list.h"
#include "transfer/transfer_messages.h"
#include "transfer/transfer_selection.h"
#include "transfer/transfer_sender.h"

namespace orv {

// The window's side of the engine.
class TransferUser {
 public:
  virtual ~TransferUser() = default;

  // Questions, on the thread that calls ServePendingAccess, ContinueUpload
  // or ContinueDownload (the window's); they may block.
  // May `participant` access this side's file system? (The program asks
  // only when its settings want the question, and keeps a saved answer.)
  virtual bool AskPermission(std::int32_t participant) = 0;
  // Overwrite `destination` (on the peer's side when `remote_target`)?
  virtual OverwriteAnswer AskOverwrite(const std::string& destination, bool remote_target) = 0;

  // Notices, from the receive thread or the sending thread; they must not
  // block (the window posts them to its own thread).
  // A listing request waits for ServePendingAccess.
  virtual void AccessWanted() = 0;
  // The peer's listing (or its error) arrived.
  virtual void ListingArrived(const ListAnswer& answer) = 0;
  // The answer to StartDownload's expansion arrived: call ContinueDownload.
  virtual void ExpandArrived() = 0;
  // The answer to StartUpload's check arrived: call ContinueUpload.
  virtual void CheckArrived() = 0;
  // The peer's folder creation ended (an empty error: it succeeded).
  virtual void MakeDirAnswered(const std::string& error) = 0;
  // A transfer error to show (the viewing side shows it).
  virtual void ShowTransferError(const std::string& text) = 0;
  // The peer cancelled the transfer (an empty reason: its user did).
  virtual void TransferCancelled(const std::string& reason) = 0;
  // A progress step; percent -1: finished or reset.
  virtual void ReportProgress(const std::string& text, std::int32_t percent) = 0;
};

class TransferEngine {
 public:
  // Everything passed in outlives the engine.
  TransferEngine(FileSystem& files, TransferLink& link, TransferUser& user);
  ~TransferEngine();
  TransferEngine(const TransferEngine&) = delete;
  TransferEngine& operator=(const TransferEngine&) = delete;

  // The dispatcher's route for message type 8.
  void OnFileTransferMessage(ByteView data, std::uint8_t sender);
  // A participant left: its grant, waiting requests and checked
  // destinations go, and a transfer with it ends.
  void ParticipantLeft(std::int32_t id);
  bool TransferRunning() const { return sending_ || receiving_from_ >= 0; }

  // Requesting half. The participant this side browses (0 until chosen).
  void SetPeer(std::int32_t id);
  std::int32_t Peer() const;
  // The folders the window shows ("" the top level, else ending with "\").
  void SetCurrentFolders(const std::string& local, const std::string& remote);
  // The window opened: listings ask for access again while nothing runs.
  void WindowOpened();
  bool RequestListing(const std::string& path);
  // This side's own listing, built as a peer's is.
  ListAnswer ListLocalFolder(const std::string& path);
  void StartUpload(const PathList& local_paths);
  void StartDownload(const PathList& remote_paths);
  bool RequestRemoteFolder(const std::string& path);
  // Creates the folders of `path` here; the last creation's error or "".
  std::string CreateLocalFolders(const std::string& path);
  // The user's cancel.
  void CancelTransfer();
  // After the notices: the permission questions, and the copies' next steps.
  void ServePendingAccess();
  void ContinueUpload();
  void ContinueDownload();

 private:
  enum class Grant { kAsked, kYes, kNo };
  enum class Awaiting { kNothing, kCheck, kExpand };

  void OnListRequest(ByteView data, std::uint8_t sender);
  void OnListAnswer(ByteView data, std::uint8_t sender);
  void OnFetchRequest(ByteView data, std::uint8_t sender);
  void OnExpandAnswer(ByteView data, std::uint8_t sender);
  void OnCancel(ByteView data, std::uint8_t sender);
  void OnFileChunk(ByteView data, std::uint8_t sender);
  void OnCheckRequest(ByteView data, std::uint8_t sender);
  void OnCheckAnswer(ByteView data, std::uint8_t sender);
  void OnMakeDirRequest(ByteView data, std::uint8_t sender);
  void OnMakeDirAnswer(ByteView data, std::uint8_t sender);

  bool Granted(std::uint8_t sender);
  bool FromPeer(std::uint8_t sender) const;
  void ServeListing(const std::string& path, std::uint8_t to);
  void Deny(std::uint8_t to);
  bool Send(const Bytes& payload, std::int32_t to);
  // Starts the sending thread unless one runs (false then).
  bool StartSending(PathPair pair, std::uint8_t to);
  // The chunk may be written: a download of ours or a granted upload.
  bool MayWrite(std::uint8_t sender, const std::string& destination);
  void EndReceiving();
  void Reset(const std::string& reason_for_user);

  FileSystem& files_;
  TransferLink& link_;
  TransferUser& user_;
  std::string denied_text_;

  std::mutex files_lock_;  // the file system and the receiver; taken before lock_, never after
  ChunkReceiver receiver_{files_};

  mutable std::mutex lock_;  // everything below but the atomics
  std::int32_t peer_ = 0;
  std::string local_folder_;
  std::string remote_folder_;
  bool new_access_ = true;
  std::map<std::uint8_t, Grant> grants_;
  std::map<std::uint8_t, std::string> pending_access_;  // the waiting listing's path
  std::map<std::uint8_t, PathList> checked_;            // each sender's latest checked destinations
  Awaiting awaiting_ = Awaiting::kNothing;
  PathPair upload_;         // the checked mapping of the upload
  PathList answer_list_;    // the existing destinations, or the expanded sources
  PathList download_into_;  // the destinations of this side's running download
  std::int32_t download_from_ = -1;
  bool receive_stopped_ = false;

  std::atomic<std::int32_t> receiving_from_{-1};
  std::atomic<bool> sending_{false};
  std::atomic<std::int32_t> sending_to_{-1};
  std::mutex sender_lock_;  // the sending thread and its sender
  std::unique_ptr<FileSender> sender_;
  std::thread sending_thread_;
};

}  // namespace orv
