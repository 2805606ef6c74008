#pragma once
// MD5 digests (RFC 1321) of texts: the editor keeps the digest of a saved
// text to notice when undoing returns to it, and generated identifiers are
// made from one.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

using TMd5Digest = std::array<uint8_t, 16>;

TMd5Digest Md5Of(std::string_view bytes);
// The 32 lower-case hexadecimal digits of a digest.
std::string Md5Hex(const TMd5Digest& digest);
