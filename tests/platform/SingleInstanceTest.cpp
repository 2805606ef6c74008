/*
 * Tests how a starting copy either becomes the server for its user or hands its arguments to a
 * copy already running. EncodeHandOff and THandOffDecoder form a bounded wire format that the
 * decoder reads in any chunking. ElectInstance uses a private folder from SingleInstanceFolder
 * under XDG_RUNTIME_DIR and either returns a listening socket or connects, sends its request and
 * reads an answer. TRuntimeDir points that variable at a temporary folder, and TOneShotServer
 * plays the running copy on a thread. CloseInstanceServer ends a server, and ExportInstanceServer
 * with ImportInstanceServer carries its socket across an exec.
 */
#include "platform/SingleInstance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include "tests/common/TestFiles.h"

namespace {

// Points XDG_RUNTIME_DIR at a private temporary folder while it lives.
class TRuntimeDir {
public:
  // The folder is narrowed to owner-only access, as a runtime folder must be, before the variable
  // points at it.
  TRuntimeDir() {
    ::chmod(dir_.Path().c_str(), 0700);
    const char* old = std::getenv("XDG_RUNTIME_DIR");
    if (old) old_ = old;
    ::setenv("XDG_RUNTIME_DIR", dir_.Path().c_str(), 1);
  }
  // An old value that was empty cannot be told from none here, so it ends unset.
  ~TRuntimeDir() {
    if (old_.empty()) ::unsetenv("XDG_RUNTIME_DIR");
    else ::setenv("XDG_RUNTIME_DIR", old_.c_str(), 1);
  }
  std::string operator/(const std::string& name) const { return dir_ / name; }

private:
  TTempDir dir_{"quill-runtime"};
  std::string old_;
};

// Short timeouts keep the hung-server case well under its two-second limit; every request carries
// /some/dir as directory along with the given arguments and flags.
TInstanceOptions options(std::vector<std::string> args, uint32_t flags = 0) {
  TInstanceOptions o;
  o.ProgramName = "quilltest";
  o.Request.Directory = "/some/dir";
  o.Request.Arguments = std::move(args);
  o.Request.Flags = flags;
  o.ConnectTimeoutMs = 500;
  o.ReplyTimeoutMs = 300;
  o.WaitReplyTimeoutMs = 300;
  return o;
}

// Serves one connection of the listening socket on a thread: reads a whole
// request and answers it.
class TOneShotServer {
public:
  // The thread waits up to 2 s for a connection and for each chunk, feeds the decoder until it
  // stops asking for more, and keeps the request only when it is complete. With answerAtAll false
  // it sends nothing and waits 600 ms, longer than the 300 ms reply timeouts, so the client must
  // give up on its own.
  TOneShotServer(int listenFd, uint32_t answer, bool answerAtAll = true)
      : thread_([this, listenFd, answer, answerAtAll] {
          struct pollfd p = {listenFd, POLLIN, 0};
          if (::poll(&p, 1, 2000) <= 0) return;
          int peer = AcceptHandOffPeer(listenFd);
          if (peer < 0) return;
          THandOffDecoder decoder;
          char buf[256];
          while (decoder.State() == THandOffDecoder::TState::NeedMore) {
            struct pollfd q = {peer, POLLIN, 0};
            if (::poll(&q, 1, 2000) <= 0) break;
            ssize_t n = ::recv(peer, buf, sizeof buf, 0);
            if (n <= 0) break;
            decoder.Feed(buf, static_cast<size_t>(n));
          }
          if (decoder.State() == THandOffDecoder::TState::Complete) received_ = decoder.Request();
          if (answerAtAll) SendHandOffAnswer(peer, answer);
          else std::this_thread::sleep_for(std::chrono::milliseconds(600));
          ::close(peer);
        }) {}
  ~TOneShotServer() { Join(); }
  void Join() {
    if (thread_.joinable()) thread_.join();
  }
  const THandOffRequest& Received() const { return received_; }

private:
  // Declared before thread_, so it is constructed before the thread starts and writes it; Received
  // is read only after Join.
  THandOffRequest received_;
  std::thread thread_;
};

}  // namespace

TEST(HandOffMessage, RoundTripsByteByByteWithoutCuttingLongArguments) {
  THandOffRequest request;
  request.Flags = kHandOffWait;
  request.Directory = "/home/u/src";
  request.Arguments = {"a.pas", "", std::string(5000, 'x'), "with space \"quoted\""};
  auto bytes = EncodeHandOff(request);
  ASSERT_TRUE(bytes);
  THandOffDecoder decoder;
  // Fed one byte at a time, the decoder asks for more until the very last byte, so no prefix
  // passes for a whole message; the 5000-character argument and the empty one come back intact.
  for (size_t i = 0; i + 1 < bytes->size(); ++i)
    ASSERT_EQ(decoder.Feed(bytes->data() + i, 1), THandOffDecoder::TState::NeedMore) << i;
  ASSERT_EQ(decoder.Feed(bytes->data() + bytes->size() - 1, 1), THandOffDecoder::TState::Complete);
  EXPECT_EQ(decoder.Request().Flags, kHandOffWait);
  EXPECT_EQ(decoder.Request().Directory, request.Directory);
  EXPECT_EQ(decoder.Request().Arguments, request.Arguments);
}

TEST(HandOffMessage, RefusesWhatBreaksTheBounds) {
  THandOffRequest huge;
  huge.Arguments = {std::string(kHandOffMaxBytes, 'x')};
  EXPECT_FALSE(EncodeHandOff(huge)) << "an oversized request is refused, never cut";
  THandOffRequest many;
  many.Arguments.assign(kHandOffMaxStrings, "f");
  EXPECT_FALSE(EncodeHandOff(many));

  // The valid message is altered case by case; each result fed whole must be rejected as Invalid,
  // not left waiting for more bytes.
  auto good = *EncodeHandOff(THandOffRequest{0, "/", {"f"}});
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"wrong magic", "XHO1" + good.substr(4)},
      {"trailing bytes", good + "z"},
      {"no strings", good.substr(0, 8) + std::string("\0\0\0\0", 4)},
      {"too many strings", good.substr(0, 8) + std::string("\xff\xff\0\0", 4)},
      {"string longer than the bound", good.substr(0, 12) + std::string("\xff\xff\xff\x7f", 4)},
  };
  for (const auto& c : cases) {
    THandOffDecoder decoder;
    EXPECT_EQ(decoder.Feed(c.bytes.data(), c.bytes.size()), THandOffDecoder::TState::Invalid) << c.name;
  }
}

TEST(SingleInstanceFolder, IsMadePrivateAndRefusedWhenOthersMayEnter) {
  TRuntimeDir runtime;
  auto folder = SingleInstanceFolder("quilltest");
  ASSERT_TRUE(folder);
  struct stat st {};
  // lstat examines the folder itself rather than a link target; the folder is created with mode
  // 0700.
  ASSERT_EQ(::lstat(folder->c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  ::chmod(folder->c_str(), 0755);
  // Once group and others may enter, the folder is refused and the election neither hands off nor
  // serves.
  EXPECT_FALSE(SingleInstanceFolder("quilltest"));
  TInstanceElection election = ElectInstance(options({"f"}));
  EXPECT_FALSE(election.HandedOff);
  EXPECT_EQ(election.ListenFd, -1) << "no server in a folder others may enter";

  std::filesystem::create_directory(runtime / "elsewhere");
  ::symlink((runtime / "elsewhere").c_str(), (runtime / "linked").c_str());
  // A symbolic link to a real folder is refused in place of the folder.
  EXPECT_FALSE(SingleInstanceFolder("linked")) << "a symbolic link is not the folder";
}

TEST(ElectInstance, FirstStartServesAndSecondHandsOffItsArguments) {
  TRuntimeDir runtime;
  TInstanceElection first = ElectInstance(options({}));
  ASSERT_GE(first.ListenFd, 0);
  EXPECT_FALSE(first.HandedOff);
  // The listening socket is close-on-exec, so programs this process starts do not inherit it.
  EXPECT_TRUE(::fcntl(first.ListenFd, F_GETFD) & FD_CLOEXEC);

  {
    // Each block serves one connection on the same listening socket; Join waits for the thread
    // before Received is read.
    TOneShotServer server(first.ListenFd, kHandOffTaken);
    TInstanceElection second = ElectInstance(options({"a.pas", "/wait"}, kHandOffWait));
    server.Join();
    EXPECT_TRUE(second.HandedOff);
    EXPECT_EQ(second.ListenFd, -1);
    EXPECT_EQ(server.Received().Arguments, (std::vector<std::string>{"a.pas", "/wait"}));
    EXPECT_EQ(server.Received().Directory, "/some/dir");
  }
  {
    TOneShotServer server(first.ListenFd, kHandOffRefused);
    TInstanceElection refused = ElectInstance(options({"a.pas"}));
    // A refusing server leaves the starter neither handed off nor serving.
    EXPECT_FALSE(refused.HandedOff) << "a copy that does not accept files lets the start go on";
    EXPECT_EQ(refused.ListenFd, -1) << "the running copy stays the server";
  }
  {
    TOneShotServer hung(first.ListenFd, 0, /*answerAtAll=*/false);
    auto start = std::chrono::steady_clock::now();
    TInstanceElection second = ElectInstance(options({"a.pas"}));
    auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_FALSE(second.HandedOff);
    EXPECT_LT(waited, std::chrono::seconds(2)) << "a hung copy does not hang the start";
  }
  // Closing the server removes its socket file, so the next election serves again.
  CloseInstanceServer(first, "quilltest");
  EXPECT_FALSE(std::filesystem::exists(runtime / "quilltest/instance.sock"));
  TInstanceElection next = ElectInstance(options({"b.pas"}));
  EXPECT_GE(next.ListenFd, 0) << "after the server ended, the next start serves";
  CloseInstanceServer(next, "quilltest");
}

TEST(ElectInstance, AStaleSocketIsReplacedAndAForeignFileIsLeftAlone) {
  TRuntimeDir runtime;
  TInstanceElection crashed = ElectInstance(options({}));
  ASSERT_GE(crashed.ListenFd, 0);
  ::close(crashed.ListenFd);  // a copy that died without removing its socket
  TInstanceElection next = ElectInstance(options({"a.pas"}));
  EXPECT_FALSE(next.HandedOff);
  EXPECT_GE(next.ListenFd, 0);
  CloseInstanceServer(next, "quilltest");

  // A regular file at the socket path is left as it is and keeps the election from serving.
  WriteTestFile(runtime / "quilltest/instance.sock", "not a socket");
  TInstanceElection blocked = ElectInstance(options({"a.pas"}));
  EXPECT_EQ(blocked.ListenFd, -1);
  EXPECT_EQ(ReadTestFile(runtime / "quilltest/instance.sock"), "not a socket");
}

TEST(ElectInstance, SimultaneousStartsElectOneServer) {
  TRuntimeDir runtime;
  constexpr int kStarts = 6;
  TInstanceElection results[kStarts];
  std::vector<std::thread> starts;
  for (int i = 0; i < kStarts; ++i)
    starts.emplace_back([&results, i] { results[i] = ElectInstance(options({}, 0)); });
  for (auto& t : starts) t.join();
  int servers = 0;
  for (auto& r : results) {
    if (r.ListenFd >= 0) ++servers;
  }
  EXPECT_EQ(servers, 1);
  // CloseInstanceServer is also called for the results that hold no socket.
  for (auto& r : results) CloseInstanceServer(r, "quilltest");
}

TEST(ElectInstance, AServerSocketCrossesOneExecAndNothingElseIsTakenForIt) {
  TRuntimeDir runtime;
  TInstanceElection election = ElectInstance(options({}));
  ASSERT_GE(election.ListenFd, 0);
  // Exporting clears close-on-exec so the descriptor survives an exec, and describes the server as
  // text.
  std::string text = ExportInstanceServer(election);
  EXPECT_FALSE(::fcntl(election.ListenFd, F_GETFD) & FD_CLOEXEC) << "kept open across the exec";
  auto imported = ImportInstanceServer(text);
  ASSERT_TRUE(imported);
  // Importing that text gives back the same descriptor and sets close-on-exec on it again.
  EXPECT_EQ(imported->ListenFd, election.ListenFd);
  EXPECT_TRUE(::fcntl(imported->ListenFd, F_GETFD) & FD_CLOEXEC) << "and close-on-exec again after it";
  EXPECT_FALSE(ImportInstanceServer("0:1:2")) << "standard input is no server";
  EXPECT_FALSE(ImportInstanceServer("garbage"));
  CloseInstanceServer(*imported, "quilltest");
}
