#pragma once
// The single-instance channel of a GUI program: a second start hands its
// arguments and current folder to the running copy over a local stream
// socket and ends. No Qt: the sending side runs before any window exists.
//
// The socket lives in a folder only the user may enter ("$XDG_RUNTIME_DIR/
// <name>", else "$TMPDIR/<name>-<uid>"), whose owner and mode are checked
// before use. Starts are serialised by an advisory lock on a file in that
// folder, so that of two simultaneous starts one becomes the server and the
// other hands off to it. A peer of another user is refused on both sides,
// every message is bounded, every descriptor is close-on-exec, and connecting
// and waiting have time limits, so a hung running copy never hangs a start.
//
// Message (all numbers little-endian 32-bit): magic "QHO1", flags, count,
// then count strings as length and bytes; the first string is the sender's
// current folder, the others its arguments as they were given. The answer is
// one number: kHandOffTaken when the running copy took the arguments.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The answer of a running copy that took the arguments.
constexpr uint32_t kHandOffTaken = 7075;
// The answer of a running copy that does not take arguments now.
constexpr uint32_t kHandOffRefused = 0;

// Bounds of a message; a longer one is refused as a whole, never cut.
constexpr uint32_t kHandOffMaxBytes = 1u << 20;
constexpr uint32_t kHandOffMaxStrings = 8192;

// Flag of a message: the sender waits until the files are open.
constexpr uint32_t kHandOffWait = 1;

struct THandOffRequest {
  uint32_t Flags = 0;
  std::string Directory;
  std::vector<std::string> Arguments;
};

// The bytes of a request, or nothing when it would exceed the bounds.
std::optional<std::string> EncodeHandOff(const THandOffRequest& request);

// Reads a request from bytes as they arrive.
class THandOffDecoder {
public:
  enum class TState { NeedMore, Complete, Invalid };
  // Adds received bytes; answers the state after them.
  TState Feed(const char* data, size_t size);
  TState State() const { return state_; }
  // Valid when State() is Complete.
  const THandOffRequest& Request() const { return request_; }

private:
  TState parse();
  std::string bytes_;
  THandOffRequest request_;
  TState state_ = TState::NeedMore;
};

// The folder of the channel for a program name, created with mode 0700 when
// missing; nothing when it is not a folder owned by the user with no rights
// for others (or cannot be made).
std::optional<std::string> SingleInstanceFolder(const std::string& programName);

// The outcome of a start's election.
struct TInstanceElection {
  // The running copy took the arguments: the caller ends.
  bool HandedOff = false;
  // This process became the server: the listening socket (non-blocking,
  // close-on-exec), -1 otherwise. The caller owns it.
  int ListenFd = -1;
  // The socket file's identity, so that an ending server removes only its own.
  uint64_t SocketDevice = 0;
  uint64_t SocketInode = 0;
};

struct TInstanceOptions {
  std::string ProgramName;       // names the folder
  bool TryHandOff = true;        // false: only become the server when there is none
  THandOffRequest Request;       // what to hand over
  int ConnectTimeoutMs = 1000;   // for the lock and the connection
  int ReplyTimeoutMs = 3000;     // for the answer (without the wait flag)
  int WaitReplyTimeoutMs = 60000;  // for the answer with the wait flag
};

// Under the folder's lock: hands the request to a running copy when asked
// to, else (or when no copy runs) binds the socket and becomes the server.
// Any failure of the channel answers "not handed off" without a server, so
// the program starts normally.
TInstanceElection ElectInstance(const TInstanceOptions& options);

// A server's socket handed to the program this process executes next (a
// launcher that elects before it loads the window program): the descriptor
// is kept open across that one exec, and its identity travels as a text in
// the environment variable kInstanceServerVariable.
inline constexpr const char* kInstanceServerVariable = "QUILL_INSTANCE_SERVER";
std::string ExportInstanceServer(TInstanceElection& election);
// Takes the server over from the text of ExportInstanceServer: only a
// listening local socket is accepted, and it is made close-on-exec again.
std::optional<TInstanceElection> ImportInstanceServer(const std::string& text);

// Accepts one pending connection of the listening socket: a non-blocking,
// close-on-exec descriptor of a peer that runs as this user, or -1 (none
// pending, or a peer of another user, which is closed at once).
int AcceptHandOffPeer(int listenFd);

// Sends the answer to a peer; a peer that went away is no failure.
void SendHandOffAnswer(int peerFd, uint32_t answer);

// Closes the listening socket of a server that ends and removes its socket
// file, unless a later server has put its own there.
void CloseInstanceServer(TInstanceElection& election, const std::string& programName);
