/*
 * Computes MD5 digests with QCryptographicHash, either of a whole string or piece by piece through
 * TPieceDigest. TPieceDigest passes pieces to a worker thread through a queue guarded by a mutex
 * and condition variable: Add blocks while kPiecesInFlight pieces wait, Finish marks the end and
 * answers the future of the digest, and the destructor stops an unfinished worker. Without a
 * thread the hash is fed directly.
 */
#include "editor/TextDigest.h"

#include <QCryptographicHash>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <system_error>
#include <utility>

namespace {

TMd5Digest digestOf(const QCryptographicHash& hash) {
  TMd5Digest digest{};
  QByteArrayView result = hash.resultView();
  std::memcpy(digest.data(), result.data(), digest.size());
  return digest;
}

}  // namespace

TMd5Digest Md5Of(std::string_view bytes) {
  QCryptographicHash hash(QCryptographicHash::Md5);
  // Fed in pieces: a text may be larger than one QByteArrayView holds at once.
  constexpr size_t kPiece = size_t{1} << 30;
  for (size_t at = 0; at < bytes.size(); at += kPiece) {
    size_t n = std::min(kPiece, bytes.size() - at);
    hash.addData(QByteArrayView(bytes.data() + at, static_cast<qsizetype>(n)));
  }
  return digestOf(hash);
}

std::string Md5Hex(const TMd5Digest& digest) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(32);
  // Each byte gives two lowercase hex digits, high nibble first: 0x3f gives "3f".
  for (uint8_t b : digest) {
    out += kHex[b >> 4];
    out += kHex[b & 15];
  }
  return out;
}

namespace {

// Pieces read but not yet digested; the reader waits beyond this.
constexpr size_t kPiecesInFlight = 3;

}  // namespace

struct TPieceDigest::TShared {
  std::mutex lock;
  std::condition_variable changed;
  std::deque<std::pair<std::unique_ptr<char[]>, size_t>> pieces;
  bool finished = false;   // no piece follows
  bool abandoned = false;  // the digest goes unused: stop at once
  QCryptographicHash hash{QCryptographicHash::Md5};

  void digest(const char* data, size_t size) {
    hash.addData(QByteArrayView(data, static_cast<qsizetype>(size)));
  }
  TMd5Digest result() const { return digestOf(hash); }
  // The thread: digests the pieces in order until the last has come.
  TMd5Digest run() {
    std::unique_lock<std::mutex> held(lock);
    while (true) {
      changed.wait(held, [this] { return abandoned || finished || !pieces.empty(); });
      if (abandoned) return {};
      // Setting finished does not drop queued pieces: the result is returned only once the queue
      // is empty.
      if (pieces.empty()) return result();  // finished
      auto piece = std::move(pieces.front());
      pieces.pop_front();
      // The lock is released while hashing so Add can queue the next piece meanwhile.
      held.unlock();
      changed.notify_all();  // room for the reader
      digest(piece.first.get(), piece.second);
      piece.first.reset();
      held.lock();
    }
  }
};

TPieceDigest::TPieceDigest() : shared_(std::make_shared<TShared>()) {
  try {
    // The thread holds its own reference to the shared state, so that state outlives this object.
    std::shared_ptr<TShared> shared = shared_;
    future_ = std::async(std::launch::async, [shared] { return shared->run(); }).share();
  } catch (const std::system_error&) {
    // No thread: Add digests each piece itself.
  }
}

TPieceDigest::~TPieceDigest() {
  {
    std::lock_guard<std::mutex> held(shared_->lock);
    // After Finish the worker drains the queue and returns normally; only an unfinished digest is
    // abandoned.
    if (!shared_->finished) shared_->abandoned = true;
  }
  shared_->changed.notify_all();
}

void TPieceDigest::Add(std::unique_ptr<char[]> piece, size_t size) {
  if (!future_.valid()) {
    shared_->digest(piece.get(), size);
    return;
  }
  std::unique_lock<std::mutex> held(shared_->lock);
  // Waiting until fewer than kPiecesInFlight pieces are queued bounds the memory of pieces read
  // ahead.
  shared_->changed.wait(held, [this] { return shared_->pieces.size() < kPiecesInFlight; });
  shared_->pieces.emplace_back(std::move(piece), size);
  held.unlock();
  shared_->changed.notify_all();
}

std::shared_future<TMd5Digest> TPieceDigest::Finish() {
  // Without a thread every piece was hashed in Add, so the result goes into an already satisfied
  // future.
  if (!future_.valid()) {
    std::promise<TMd5Digest> done;
    done.set_value(shared_->result());
    return done.get_future().share();
  }
  {
    std::lock_guard<std::mutex> held(shared_->lock);
    shared_->finished = true;
  }
  shared_->changed.notify_all();
  return future_;
}
