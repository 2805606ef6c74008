#pragma once
// "-instpatch": a registry file written for the default installation folder
// is rewritten for the folder the programs really run from. No Qt.
#include <string>
#include <string_view>

// The installation folder as a registry file writes it (backslashes doubled).
inline constexpr std::string_view kDefaultInstallPath = "C:\\\\Program Files\\\\Quillon";

// Replaces every occurrence of kDefaultInstallPath, ASCII case ignored, by
// programFolder (no trailing separator) with its backslashes doubled.
// Answers whether the text changed.
bool PatchInstallPath(std::string& text, std::string_view programFolder);
