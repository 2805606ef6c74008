/*
 * Serves the single-instance socket of an election on the event loop. The server's notifier calls
 * acceptPending, which makes a TConnection for each waiting peer. Each connection feeds received
 * bytes to a decoder until the request is whole or the peer stops, answers through the receiver's
 * Accepts and Open, and then deletes itself later. A two-second timer drops a peer that has not
 * been answered by then.
 */
#include "editor/HandOffServer.h"

#include <sys/socket.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <QTimer>

// One connection: reads until the request is whole, then answers.
class THandOffServer::TConnection : public QObject {
public:
  // The connection is a child of the server, so the server's deletion also deletes it and its
  // destructor closes the descriptor.
  TConnection(int fd, THandOffServer* server) : QObject(server), fd_(fd), server_(server) {
    notifier_ = new QSocketNotifier(fd_, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] { readAvailable(); });
    // A peer that does not finish its request in time is dropped.
    QTimer::singleShot(2000, this, [this] {
      // Once answering has started, the timer leaves the connection alone, since Open may still be
      // running in a nested event loop.
      if (!answering_) done();
    });
  }
  ~TConnection() override { ::close(fd_); }

private:
  void readAvailable() {
    char buf[4096];
    // Reads until the decoder needs no more bytes; EAGAIN means the socket has nothing more now,
    // so the next notification resumes; end of stream or an error stops reading.
    for (;;) {
      ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
      if (n > 0) {
        if (decoder_.Feed(buf, static_cast<size_t>(n)) != THandOffDecoder::TState::NeedMore) break;
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
      break;  // the peer closed or failed
    }
    // A nested event loop during Open must not call readAvailable again.
    notifier_->setEnabled(false);
    // Opening the files may run a nested event loop (a question); the
    // connection stays alive until the answer is sent.
    answering_ = true;
    // A request that is not complete, because the peer closed or failed, gets no answer.
    if (decoder_.State() == THandOffDecoder::TState::Complete) answer(decoder_.Request());
    done();
  }

  void answer(const THandOffRequest& request) {
    const TReceiver& receiver = server_->receiver_;
    // Without an Accepts handler, or when it declines, the peer is refused and Open is not called.
    if (!receiver.Accepts || !receiver.Accepts()) {
      SendHandOffAnswer(fd_, kHandOffRefused);
      return;
    }
    bool wait = (request.Flags & kHandOffWait) != 0;
    // A sender that does not wait is told at once and may end before the files open; a waiting one
    // is told after Open returns.
    if (!wait) SendHandOffAnswer(fd_, kHandOffTaken);
    if (receiver.Open) receiver.Open(request);
    if (wait) SendHandOffAnswer(fd_, kHandOffTaken);
  }

  // Safe to call twice (timer and read); deleteLater defers the deletion until the current handler
  // has returned.
  void done() {
    if (finished_) return;
    finished_ = true;
    deleteLater();
  }

  int fd_;
  THandOffServer* server_;
  QSocketNotifier* notifier_;
  THandOffDecoder decoder_;
  bool answering_ = false;
  bool finished_ = false;
};

THandOffServer::THandOffServer(TInstanceElection election, std::string programName, TReceiver receiver, QObject* parent)
    : QObject(parent), election_(election), programName_(std::move(programName)), receiver_(std::move(receiver)) {
  // Without a listening socket the server stays idle.
  if (election_.ListenFd < 0) return;
  notifier_ = new QSocketNotifier(election_.ListenFd, QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, [this] { acceptPending(); });
}

THandOffServer::~THandOffServer() {
  // The notifier goes before the election is closed, so it never watches a closed descriptor.
  delete notifier_;
  CloseInstanceServer(election_, programName_);
}

void THandOffServer::acceptPending() {
  // Accepts until AcceptHandOffPeer answers a negative value, so one notification serves every
  // peer waiting.
  for (int fd; (fd = AcceptHandOffPeer(election_.ListenFd)) >= 0;) new TConnection(fd, this);
}
