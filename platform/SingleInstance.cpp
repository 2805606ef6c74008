/*
 * Elects one running copy per user and program: a start takes an advisory lock in a private
 * folder, tries to connect to the socket there, and either sends its request and waits for a
 * four-byte answer or binds the socket and becomes the server. The request is framed by
 * EncodeHandOff and read back piece by piece by THandOffDecoder on the server side, which accepts
 * peers with AcceptHandOffPeer and replies with SendHandOffAnswer. The socket file's device and
 * inode are taken at bind and travel with the listening descriptor through export and import, so
 * that CloseInstanceServer removes only the file it created.
 */
#include "platform/SingleInstance.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr char kMagic[4] = {'Q', 'H', 'O', '1'};
constexpr size_t kHeaderBytes = 12;  // magic, flags, count

// Appends v little-endian: 0x01020304 becomes the bytes 04 03 02 01.
void putU32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// Reverses putU32; p must have four readable bytes, folded from p[3] down so that p[0] ends as the
// lowest byte.
uint32_t getU32(const char* p) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(p[i]);
  return v;
}

// Owns one descriptor and closes it on destruction or reset; release hands it out without closing,
// which lets the helpers return a descriptor only on success.
class TFd {
public:
  explicit TFd(int fd = -1) : fd_(fd) {}
  ~TFd() { reset(); }
  TFd(const TFd&) = delete;
  TFd& operator=(const TFd&) = delete;
  int get() const { return fd_; }
  int release() { int fd = fd_; fd_ = -1; return fd; }
  void reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

private:
  int fd_;
};

using TClock = std::chrono::steady_clock;

// Clamps at zero so a passed deadline reads as spent, never as a negative poll timeout, which poll
// would take as waiting without limit.
int msLeft(TClock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - TClock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

// If the kernel cannot report the peer's credentials, the peer counts as another user.
bool peerIsThisUser(int fd) {
  struct ucred cred {};
  socklen_t len = sizeof cred;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return false;
  return cred.uid == ::geteuid();
}

// lstat does not follow a symbolic link, so a link to a folder fails S_ISDIR; the folder must
// belong to the effective user with no group or other permission bits.
bool isPrivateFolder(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return false;
  return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}

// The path must fit with its terminating NUL, so the longest accepted is one byte shorter than
// sun_path; a longer one is refused, not cut.
bool socketAddress(const std::string& path, sockaddr_un& addr) {
  std::memset(&addr, 0, sizeof addr);
  addr.sun_family = AF_UNIX;
  if (path.size() >= sizeof addr.sun_path) return false;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  return true;
}

// Takes the folder's lock within the time limit; the lock goes with the descriptor.
int lockFolder(const std::string& folder, int timeoutMs) {
  // O_NOFOLLOW refuses a lock file that is a symbolic link; the file itself is kept, only the
  // flock on it matters.
  std::string name = folder + "/instance.lock";
  TFd fd(::open(name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (fd.get() < 0) return -1;
  auto deadline = TClock::now() + std::chrono::milliseconds(timeoutMs);
  // Tries the non-blocking lock every 5 ms until the deadline, so 1000 ms gives about 200 tries
  // and 0 ms exactly one.
  while (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno != EWOULDBLOCK && errno != EINTR) return -1;
    if (msLeft(deadline) == 0) return -1;
    struct timespec pause = {0, 5 * 1000 * 1000};
    ::nanosleep(&pause, nullptr);
  }
  // The caller owns the returned descriptor; closing it drops the lock.
  return fd.release();
}

// Sends every byte on a non-blocking socket, waiting for room with poll while the deadline lasts;
// MSG_NOSIGNAL turns a closed peer into EPIPE instead of SIGPIPE.
bool writeAll(int fd, const std::string& bytes, TClock::time_point deadline) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n > 0) {
      done += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      struct pollfd p = {fd, POLLOUT, 0};
      int left = msLeft(deadline);
      if (left == 0 || ::poll(&p, 1, left) <= 0) return false;
      continue;
    }
    // A zero-byte send or any other error ends the attempt.
    return false;
  }
  return true;
}

// Collects exactly four bytes however the peer splits them; a peer that closes first, or the time
// limit, gives nothing.
std::optional<uint32_t> readAnswer(int fd, int timeoutMs) {
  auto deadline = TClock::now() + std::chrono::milliseconds(timeoutMs);
  char buf[4];
  size_t got = 0;
  while (got < sizeof buf) {
    struct pollfd p = {fd, POLLIN, 0};
    int left = msLeft(deadline);
    if (left == 0) return std::nullopt;
    int r = ::poll(&p, 1, left);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return std::nullopt;
    ssize_t n = ::recv(fd, buf + got, sizeof buf - got, 0);
    // A non-blocking recv can still see EINTR or EAGAIN after poll; those go back to polling.
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) return std::nullopt;
    got += static_cast<size_t>(n);
  }
  return getU32(buf);
}

enum class TConnect { Connected, NoServer, Failed };

// NoServer (no socket file, or nobody listening) lets the caller bind; Failed means give up
// without a server. out receives the descriptor only when Connected.
TConnect connectTo(const std::string& path, TFd& out) {
  sockaddr_un addr;
  if (!socketAddress(path, addr)) return TConnect::Failed;
  TFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (fd.get() < 0) return TConnect::Failed;
  if (::connect(fd.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    // A stale socket file refuses; a full backlog (EAGAIN) means a busy or hung server.
    if (errno == ENOENT || errno == ECONNREFUSED) return TConnect::NoServer;
    return TConnect::Failed;
  }
  // A socket served by another user is a failure, never a server to hand off to.
  if (!peerIsThisUser(fd.get())) return TConnect::Failed;
  out.reset(fd.release());
  return TConnect::Connected;
}

// Fills election only when binding and listening both succeed; on failure ListenFd stays -1.
bool becomeServer(const std::string& path, TInstanceElection& election) {
  sockaddr_un addr;
  if (!socketAddress(path, addr)) return false;
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0) {
    // Only a stale socket is replaced; anything else in its place is left alone.
    if (!S_ISSOCK(st.st_mode) || ::unlink(path.c_str()) != 0) return false;
  }
  TFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (fd.get() < 0) return false;
  // A failed bind leaves the path alone, since what lies there is not this process's socket.
  if (::bind(fd.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return false;
  // The identity is read from the file just bound, so CloseInstanceServer can later tell it from a
  // successor's socket.
  if (::listen(fd.get(), 16) != 0 || ::lstat(path.c_str(), &st) != 0) {
    ::unlink(path.c_str());
    return false;
  }
  election.SocketDevice = st.st_dev;
  election.SocketInode = st.st_ino;
  election.ListenFd = fd.release();
  return true;
}

}  // namespace

// The count includes the directory. For Directory "/home" and one argument "a" the message is 12 +
// 4 + 5 + 4 + 1 = 26 bytes.
std::optional<std::string> EncodeHandOff(const THandOffRequest& request) {
  if (request.Arguments.size() + 1 > kHandOffMaxStrings) return std::nullopt;
  std::string out(kMagic, sizeof kMagic);
  putU32(out, request.Flags);
  putU32(out, static_cast<uint32_t>(request.Arguments.size() + 1));
  auto add = [&out](const std::string& s) {
    if (s.size() > kHandOffMaxBytes) return false;
    putU32(out, static_cast<uint32_t>(s.size()));
    out += s;
    // The running total, header included, is checked after each string, so no encoded message
    // exceeds kHandOffMaxBytes.
    return out.size() <= kHandOffMaxBytes;
  };
  if (!add(request.Directory)) return std::nullopt;
  for (const auto& arg : request.Arguments)
    if (!add(arg)) return std::nullopt;
  return out;
}

// Once Complete or Invalid the state sticks and later bytes are ignored; each call reparses
// everything received so far.
THandOffDecoder::TState THandOffDecoder::Feed(const char* data, size_t size) {
  if (state_ != TState::NeedMore) return state_;
  if (bytes_.size() + size > kHandOffMaxBytes) return state_ = TState::Invalid;
  bytes_.append(data, size);
  return state_ = parse();
}

THandOffDecoder::TState THandOffDecoder::parse() {
  // For an empty buffer memcmp compares nothing and answers NeedMore; two bytes "QX" already fail
  // against the magic.
  if (bytes_.size() < kHeaderBytes) {
    // A wrong magic is refused as soon as it shows.
    return std::memcmp(bytes_.data(), kMagic, bytes_.size() < 4 ? bytes_.size() : 4) == 0 ? TState::NeedMore
                                                                                          : TState::Invalid;
  }
  if (std::memcmp(bytes_.data(), kMagic, 4) != 0) return TState::Invalid;
  uint32_t flags = getU32(bytes_.data() + 4);
  uint32_t count = getU32(bytes_.data() + 8);
  // The directory must be present, so a count of 0 is invalid.
  if (count < 1 || count > kHandOffMaxStrings) return TState::Invalid;
  std::vector<std::string> strings;
  size_t pos = kHeaderBytes;
  for (uint32_t i = 0; i < count; ++i) {
    // pos never passes bytes_.size(), so these subtractions cannot wrap.
    if (bytes_.size() - pos < 4) return TState::NeedMore;
    uint32_t len = getU32(bytes_.data() + pos);
    pos += 4;
    if (len > kHandOffMaxBytes) return TState::Invalid;
    if (bytes_.size() - pos < len) return TState::NeedMore;
    strings.emplace_back(bytes_.data() + pos, len);
    pos += len;
  }
  // Bytes after the last string make the message invalid: a connection carries exactly one
  // message.
  if (pos != bytes_.size()) return TState::Invalid;
  request_.Flags = flags;
  request_.Directory = std::move(strings.front());
  request_.Arguments.assign(std::make_move_iterator(strings.begin() + 1), std::make_move_iterator(strings.end()));
  return TState::Complete;
}

// Prefers XDG_RUNTIME_DIR when it is absolute and private, else TMPDIR (absolute only) or /tmp,
// adding the uid to the name there. A folder that already exists passes only the same private
// check.
std::optional<std::string> SingleInstanceFolder(const std::string& programName) {
  std::string folder;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && runtime[0] == '/' && isPrivateFolder(runtime)) {
    folder = std::string(runtime) + "/" + programName;
  } else {
    const char* tmp = std::getenv("TMPDIR");
    std::string base = tmp && tmp[0] == '/' ? tmp : "/tmp";
    folder = base + "/" + programName + "-" + std::to_string(::geteuid());
  }
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return std::nullopt;
  if (!isPrivateFolder(folder)) return std::nullopt;
  return folder;
}

TInstanceElection ElectInstance(const TInstanceOptions& options) {
  TInstanceElection election;
  auto folder = SingleInstanceFolder(options.ProgramName);
  if (!folder) return election;
  // The lock spans the connect and the bind, so of two simultaneous starts only one sees NoServer
  // and binds.
  TFd lock(lockFolder(*folder, options.ConnectTimeoutMs));
  if (lock.get() < 0) return election;
  std::string path = *folder + "/instance.sock";

  TFd peer;
  switch (connectTo(path, peer)) {
    case TConnect::Failed:
      return election;
    case TConnect::NoServer:
      // Its result is not checked: on failure ListenFd stays -1 and the program runs without a
      // server. The lock drops as lock leaves scope.
      becomeServer(path, election);
      return election;
    case TConnect::Connected:
      break;
  }
  // A running copy exists. It keeps the lock-free path: the lock is only for
  // the election, so release it before waiting for the answer.
  lock.reset();
  if (!options.TryHandOff) return election;
  auto bytes = EncodeHandOff(options.Request);
  if (!bytes) return election;
  // Sending shares the connect time limit; the answer has its own.
  auto deadline = TClock::now() + std::chrono::milliseconds(options.ConnectTimeoutMs);
  if (!writeAll(peer.get(), *bytes, deadline)) return election;
  int replyTimeout = (options.Request.Flags & kHandOffWait) ? options.WaitReplyTimeoutMs : options.ReplyTimeoutMs;
  auto answer = readAnswer(peer.get(), replyTimeout);
  // Only kHandOffTaken counts; kHandOffRefused, any other number or no answer leaves HandedOff
  // false.
  election.HandedOff = answer && *answer == kHandOffTaken;
  return election;
}

// Clears close-on-exec so the descriptor survives the next exec, and writes it as
// "fd:device:inode", for example "5:2049:131"; empty text means nothing to export.
std::string ExportInstanceServer(TInstanceElection& election) {
  if (election.ListenFd < 0) return {};
  int flags = ::fcntl(election.ListenFd, F_GETFD);
  if (flags < 0 || ::fcntl(election.ListenFd, F_SETFD, flags & ~FD_CLOEXEC) != 0) return {};
  return std::to_string(election.ListenFd) + ":" + std::to_string(election.SocketDevice) + ":" +
         std::to_string(election.SocketInode);
}

std::optional<TInstanceElection> ImportInstanceServer(const std::string& text) {
  TInstanceElection election;
  unsigned long long dev = 0, ino = 0;
  int fd = -1;
  // Device and inode are taken as given; only the descriptor is checked, as a listening AF_UNIX
  // socket.
  if (std::sscanf(text.c_str(), "%d:%llu:%llu", &fd, &dev, &ino) != 3 || fd < 0) return std::nullopt;
  int listening = 0;
  socklen_t len = sizeof listening;
  struct sockaddr_un addr {};
  socklen_t addrLen = sizeof addr;
  if (::getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &len) != 0 || !listening ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &addrLen) != 0 || addr.sun_family != AF_UNIX)
    return std::nullopt;
  // Close-on-exec comes back on after the export cleared it, and non-blocking mode lets accepting
  // with nothing pending return at once.
  int flags = ::fcntl(fd, F_GETFD);
  ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
  election.ListenFd = fd;
  election.SocketDevice = dev;
  election.SocketInode = ino;
  return election;
}

// Skips and closes each peer of another user; any accept failure returns -1, including EAGAIN when
// nothing is pending.
int AcceptHandOffPeer(int listenFd) {
  for (;;) {
    int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) return -1;
    if (peerIsThisUser(fd)) return fd;
    ::close(fd);
  }
}

// Gets 500 ms and its result is dropped, so a peer that left costs nothing.
void SendHandOffAnswer(int peerFd, uint32_t answer) {
  std::string bytes;
  putU32(bytes, answer);
  writeAll(peerFd, bytes, TClock::now() + std::chrono::milliseconds(500));
}

void CloseInstanceServer(TInstanceElection& election, const std::string& programName) {
  if (election.ListenFd < 0) return;
  ::close(election.ListenFd);
  election.ListenFd = -1;
  auto folder = SingleInstanceFolder(programName);
  if (!folder) return;
  // The lock, waited for up to 500 ms, keeps a starting copy's election out of the step between
  // the identity check and the removal.
  TFd lock(lockFolder(*folder, 500));
  std::string path = *folder + "/instance.sock";
  struct stat st {};
  // A file whose device or inode differ from those recorded at bind belongs to a later server and
  // stays.
  if (::lstat(path.c_str(), &st) == 0 && st.st_dev == election.SocketDevice && st.st_ino == election.SocketInode)
    ::unlink(path.c_str());
}
