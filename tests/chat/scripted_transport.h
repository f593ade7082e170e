#pragma once
// A chat connection for tests: each request gets the next scripted reply,
// and everything sent is recorded. Requests are small records, so a close
// from the cancelling thread can wake a read that waits, as closing a
// WinHTTP handle does.

#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>

#include "chat/chat_cancel.h"
#include "chat/chat_reply.h"

namespace velka {

inline void PrintTo(const ChatEvent& e, std::ostream* os) {
  *os << "{kind " << int(e.kind) << ", turn " << e.turn_id << ", \"" << e.text << "\"}";
}

}  // namespace velka

namespace velka::test {

// Turn numbers for tests, rising across every test of the process: a cancel
// covers every earlier turn for good, so no two tests may share numbers.
inline uint64_t next_turn() {
  static uint64_t turn = 1'000'000;
  return turn += 1000;
}

struct Reply {
  uint32_t status = 200;            // 0: sending failed
  std::vector<std::string> pieces;  // the body as the reads return it
  bool fails_at_end = false;        // the last read fails instead of ending
  bool blocks_at_end = false;       // the last read waits until the request is closed
};

class ScriptedTransport : public ChatTransport {
 public:
  struct Request {
    Reply reply;
    size_t next = 0;
    bool closed = false;
  };

  explicit ScriptedTransport(std::vector<Reply> replies) : replies_(replies.begin(), replies.end()) {
    current() = this;
    set_chat_request_closer([](void* r) { current()->close(r); });
  }
  ~ScriptedTransport() override { current() = nullptr; }

  void* open(std::string_view method, std::string_view path) override {
    std::lock_guard lock(mutex_);
    opened.push_back(std::string(method) + " " + std::string(path));
    if (replies_.empty() || refuse_open) return nullptr;
    requests_.push_back(std::make_unique<Request>(Request{replies_.front()}));
    replies_.pop_front();
    return requests_.back().get();
  }
  uint32_t send(void* request, std::string_view header_lines, std::string_view body) override {
    std::lock_guard lock(mutex_);
    headers = std::string(header_lines);
    bodies.emplace_back(body);
    auto* r = static_cast<Request*>(request);
    return r->closed ? 0 : r->reply.status;
  }
  std::optional<size_t> read(void* request, char* buffer, size_t size) override {
    std::unique_lock lock(mutex_);
    auto* r = static_cast<Request*>(request);
    if (r->closed) return std::nullopt;
    if (r->next < r->reply.pieces.size()) {
      const std::string& p = r->reply.pieces[r->next++];
      EXPECT_LE(p.size(), size);
      std::copy(p.begin(), p.end(), buffer);
      return p.size();
    }
    if (r->reply.blocks_at_end) {
      waiting_ = true;
      changed_.notify_all();
      changed_.wait(lock, [&] { return r->closed; });
      return std::nullopt;
    }
    if (r->reply.fails_at_end) return std::nullopt;
    return 0;
  }
  // Records stay until the transport goes, as a handle stays valid for the
  // thread that still reads from it.
  void close(void* request) override {
    std::lock_guard lock(mutex_);
    auto* r = static_cast<Request*>(request);
    if (r->closed) ADD_FAILURE() << "a request was closed twice";
    r->closed = true;
    ++closes;
    changed_.notify_all();
  }
  void wait_for_blocked_read() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return waiting_; });
  }

  std::vector<std::string> opened, bodies;
  std::string headers;
  int closes = 0;
  bool refuse_open = false;

 private:
  static ScriptedTransport*& current() {
    static ScriptedTransport* t = nullptr;
    return t;
  }
  std::mutex mutex_;
  std::condition_variable changed_;
  bool waiting_ = false;
  std::deque<Reply> replies_;
  std::vector<std::unique_ptr<Request>> requests_;
};

// Hands a test's transport to code that wants to own its connection.
class BorrowedTransport : public ChatTransport {
 public:
  explicit BorrowedTransport(ChatTransport& t) : t_(t) {}
  void* open(std::string_view m, std::string_view p) override { return t_.open(m, p); }
  uint32_t send(void* r, std::string_view h, std::string_view b) override { return t_.send(r, h, b); }
  std::optional<size_t> read(void* r, char* buf, size_t n) override { return t_.read(r, buf, n); }
  void close(void* r) override { t_.close(r); }

 private:
  ChatTransport& t_;
};

}  // namespace velka::test
