#include "editor/TextDigest.h"

#include <QCryptographicHash>

#include <algorithm>
#include <cstring>

TMd5Digest Md5Of(std::string_view bytes) {
  QCryptographicHash hash(QCryptographicHash::Md5);
  // Fed in pieces: a text may be larger than one QByteArrayView holds at once.
  constexpr size_t kPiece = size_t{1} << 30;
  for (size_t at = 0; at < bytes.size(); at += kPiece) {
    size_t n = std::min(kPiece, bytes.size() - at);
    hash.addData(QByteArrayView(bytes.data() + at, static_cast<qsizetype>(n)));
  }
  TMd5Digest digest{};
  QByteArrayView result = hash.resultView();
  std::memcpy(digest.data(), result.data(), digest.size());
  return digest;
}

std::string Md5Hex(const TMd5Digest& digest) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(32);
  for (uint8_t b : digest) {
    out += kHex[b >> 4];
    out += kHex[b & 15];
  }
  return out;
}
