/*
 * Records each engine and UI callback as a journal line, so a test can check what the engine did
 * and in what order, and answers the session-ID dialog through the test's `ask` function.
 * Sent-message counts live in a map guarded by `sent_lock_`, because `MessageSent` runs on engine
 * threads while `Sent` is read by the test. Role and master flags are atomics that the loop-state
 * queries read.
 */
#include "test_engine_host.h"

#include "collab/chat_message.h"
#include "peer_host.h"

namespace orv {

SessionNumberEntry TestEngineHost::AskSessionNumber(const SessionNumberPrompt& prompt) {
  prompts_.push_back(prompt);
  SessionNumberEntry entry;
  // With no `ask` set, the dialog reads as cancelled, so the journal shows "ask 0".
  entry.number = ask ? ask() : 0;
  journal_.Add("ask " + std::to_string(entry.number));
  return entry;
}

void TestEngineHost::ParticipantsChanged(const ParticipantChange& change) {
  // A change in which nobody joined or left writes nothing.
  if (change.joined.empty() && change.left.empty()) return;
  journal_.Add("participants" + ParticipantChangeText(change));
}

void TestEngineHost::MessageSent(MessageType type, ByteView) {
  std::lock_guard<std::mutex> lock(sent_lock_);
  ++sent_[type];
}

void TestEngineHost::NewcomerWelcomed(std::int32_t id, bool answered) {
  journal_.Add((answered ? "welcomed " : "silent ") + std::to_string(id));
}

int TestEngineHost::Sent(MessageType type) const {
  std::lock_guard<std::mutex> lock(sent_lock_);
  const auto it = sent_.find(type);
  return it == sent_.end() ? 0 : it->second;
}

bool TestEngineHost::StartUpdate(const std::string& version) {
  journal_.Add("update " + version);
  return false;
}

void TestEngineHost::EndSession(std::int32_t reason, std::string_view text) {
  ending_ = true;
  journal_.Add("end " + std::to_string(reason) + " " + std::string(text));
}

void TestEngineHost::RequestShowingLoopEnd(std::int32_t code) {
  journal_.Add("showing-loop-end " + std::to_string(code));
}

void TestEngineHost::RequestViewingLoopEnd(std::int32_t code) {
  journal_.Add("viewing-loop-end " + std::to_string(code));
}

void TestEngineHost::AssignRole(std::int32_t role, bool view_only) {
  // Without the flag the role stays at what SetRole gave, so the loop-running queries keep their
  // earlier answers.
  if (start_loop_on_assign) role_ = role;
  journal_.Add("assign " + std::to_string(role) + (view_only ? " view-only" : ""));
}

void TestEngineHost::OnSessionEvent(std::int32_t kind, const std::string& text) {
  journal_.Add("event " + std::to_string(kind) + " " + text);
}

DispatchTable TestEngineHost::Routes() {
  DispatchTable table;
  table.chat = [this](ByteView data, std::uint8_t sender) {
    ChatMessage chat;
    journal_.Add(DecodeChatMessage(data, chat) ? "chat " + chat.text : "chat-malformed");
    return -1;
  };
  table.remote_input = remote_input;
  return table;
}

}  // namespace orv
