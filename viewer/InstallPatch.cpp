/*
 * Rewrites registry text so that each occurrence of the default installation path, with ASCII case
 * ignored, becomes the given program folder in registry form.
 */
#include "viewer/InstallPatch.h"

#include <algorithm>
#include <cctype>

namespace {

// Passes bytes as unsigned char, so bytes above 127 never reach tolower as negative values.
bool sameAsciiChar(char a, char b) {
  return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
}

}  // namespace

bool PatchInstallPath(std::string& text, std::string_view programFolder) {
  std::string replacement;
  for (char c : programFolder) {
    replacement += c;
    // Doubles each backslash as a registry file writes it. The loop below then strips trailing
    // separators, so "D:\Apps\" becomes "D:\\Apps".
    if (c == '\\') replacement += '\\';
  }
  while (replacement.size() > 1 && (replacement.back() == '/' || replacement.back() == '\\')) replacement.pop_back();
  std::string patched;
  size_t copied = 0;
  for (;;) {
    const auto found = std::search(text.begin() + static_cast<std::ptrdiff_t>(copied), text.end(),
                                   kDefaultInstallPath.begin(), kDefaultInstallPath.end(), sameAsciiChar);
    if (found == text.end()) break;
    const size_t at = static_cast<size_t>(found - text.begin());
    patched.append(text, copied, at - copied);
    patched += replacement;
    // Resumes the search past the match, so inserted text is never searched again.
    copied = at + kDefaultInstallPath.size();
  }
  // A match always ends past zero, so zero means nothing was found and the text stays untouched.
  if (copied == 0) return false;
  patched.append(text, copied, std::string::npos);
  // A match already spelled as the replacement, differing only in case or not at all, can leave
  // the text equal.
  const bool changed = patched != text;
  text = std::move(patched);
  return changed;
}
