#pragma once
// Character-set conversions by translation tables: TEncodingInfo describes
// one character set of "QuillConvert.cfg", TEncoding is the conversion a
// document's chain holds to load and save in it.
//
// "QuillConvert.cfg" (an INI file, found in the user's settings folder, else
// in the program's data folder) has one section per character set:
//   [Kamenicky]
//   Charset=238      ; -1 or missing: not an encoding
//   Load=kam-load.tbl  ; 256 bytes: loadTable[fileByte] = textByte
//   Save=kam-save.tbl  ; 256 bytes: saveTable[textByte] = fileByte
// A relative table path is taken from the folder of the file naming it.
#include <array>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "files/CustomConvert.h"
#include "platform/RefCounted.h"

class TStrings;

using TByteTable = std::array<unsigned char, 256>;

class TEncodingInfo : public TRefCounted {
public:
  TEncodingInfo(std::string name, int charset, std::string loadPath, std::string savePath);

  const std::string& Name() const { return name_; }
  int Charset() const { return charset_; }
  std::string LoadPath() const;
  std::string SavePath() const;
  // A changed path drops the table built from the old one.
  void SetLoadPath(const std::string& path);
  void SetSavePath(const std::string& path);

  // The tables, built on first use: a direction's own file when it holds 256
  // bytes; else the inverse of the other direction's table when that one's
  // file does (the smallest byte wins where several map to one); else the
  // identity.
  TByteTable LoadTable();
  TByteTable SaveTable();

private:
  enum Direction { kLoad = 0, kSave = 1 };
  TByteTable table(Direction d);

  std::string name_;
  int charset_;
  mutable std::mutex lock_;
  std::array<std::string, 2> paths_;
  std::array<std::optional<TByteTable>, 2> tables_;
};

// The names of all encodings in file order, each with its TEncodingInfo as
// the list's object (held by the list of the process, which is read once).
// False when there are none.
bool EncodingList(TStrings& names);
// The encoding of exactly that name, or none.
TEncodingInfo* FindEncoding(std::string_view name);
// Reads the encoding list from that file instead (an empty name: the file
// found as described above); for tests and programs with a data folder of
// their own. Encodings in use stay valid.
void LoadEncodingList(const std::string& fileName);

class TEncoding : public TCustomConvert {
public:
  static const TConvertClass& StaticClass();
  const TConvertClass& Class() const override { return StaticClass(); }

  TEncoding() : TCustomConvert(StaticClass()) {}
  ~TEncoding() override;

  // Takes the named encoding (none when there is no such encoding).
  void Select(std::string_view name);
  void Select(TEncodingInfo* info);
  TEncodingInfo* Info() const { return info_; }

  // Every byte through the load table; without an encoding nothing changes.
  void Decode(std::string& text, TCustomFile* file) override;
  // Every byte through the save table.
  void Encode(std::string& text, TCustomFile* file) override;

private:
  TEncodingInfo* info_ = nullptr;
};
