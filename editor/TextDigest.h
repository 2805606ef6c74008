#pragma once
// MD5 digests (RFC 1321) of texts: the editor keeps the digest of a saved
// text to notice when undoing returns to it, and generated identifiers are
// made from one.
#include <array>
#include <cstddef>
#include <cstdint>
#include <future>
#include <memory>
#include <string>
#include <string_view>

using TMd5Digest = std::array<uint8_t, 16>;

TMd5Digest Md5Of(std::string_view bytes);
// The 32 lower-case hexadecimal digits of a digest.
std::string Md5Hex(const TMd5Digest& digest);

// The MD5 digest of a text that arrives in pieces, taken on a thread of its
// own while the pieces go on to their use: the reader hands each piece over
// and holds a few at most in flight. Without a thread to be had, each piece
// is digested as it comes.
class TPieceDigest {
public:
  TPieceDigest();
  // Waits for the thread; the digest goes unused.
  ~TPieceDigest();
  TPieceDigest(const TPieceDigest&) = delete;
  TPieceDigest& operator=(const TPieceDigest&) = delete;

  void Add(std::unique_ptr<char[]> piece, size_t size);
  // The digest of everything added; no piece may follow.
  std::shared_future<TMd5Digest> Finish();

private:
  struct TShared;
  std::shared_ptr<TShared> shared_;
  std::shared_future<TMd5Digest> future_;  // of the thread; none without one
};
