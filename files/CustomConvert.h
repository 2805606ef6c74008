#pragma once
// Conversions between a file's bytes and the 8-bit text the editor shows:
// TCustomConvert, the base of every conversion, the register of conversion
// kinds, and TConverts, the chain of conversions a file object carries.
//
// Decode turns file content into editable text when a document is loaded;
// Encode turns the text back into file content when it is saved. A
// conversion that cannot encode without losing data raises
// EFileConvertError, so that the caller can ask the user before saving
// anyway. Decode never raises: a conversion that does not
// apply leaves the text alone and may leave a note for the user.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Exceptions.h"
#include "platform/RefCounted.h"

class TCustomConvert;
class TConverts;
class TCustomFile;

class EFileConvertError : public Exception {
public:
  using Exception::Exception;
  const char* ClassName() const noexcept override { return "EFileConvertError"; }
};

// What a conversion class offers before an instance exists: its name, the
// detection test and a factory.
struct TConvertClass {
  const char* ClassName;
  // Whether content of the file (name may be empty) is in this conversion's form.
  bool (*Accepts)(const std::string& fileName, std::string_view content);
  TCustomConvert* (*Create)();
};

class TCustomConvert : public TRefCounted {
public:
  ~TCustomConvert() override;

  virtual const TConvertClass& Class() const = 0;
  // The registered name of the class, or its class name when unregistered.
  const std::string& ConvertName() const { return convertName_; }

  // File content -> editable text. Never raises.
  virtual void Decode(std::string& text, TCustomFile* file);
  // Editable text -> file content. Raises EFileConvertError when the text
  // cannot be stored in the file's form without loss; text is then unchanged.
  virtual void Encode(std::string& text, TCustomFile* file);

  // The user chose to save anyway after Encode raised: the next Encode
  // stores what it can instead of raising.
  virtual void AcceptLoss() {}

  // A message for the user about the last Decode (characters that could not
  // be converted, a damaged form); empty when there is nothing to say.
  const std::string& DecodeNote() const { return decodeNote_; }

protected:
  explicit TCustomConvert(const TConvertClass& cls);
  void SetDecodeNote(std::string note) { decodeNote_ = std::move(note); }

private:
  friend class TConverts;
  std::string convertName_;
  std::vector<TConverts*> owners_;
  std::string decodeNote_;
};

// One entry of the register of conversion kinds.
struct TConvertRegistration {
  const TConvertClass* Class;
  std::string Name;
  std::string Extensions;
};

// Registers a kind; the newest registration is asked first by DetectAll. A
// class registered again moves to the front with its new name.
void RegisterConvert(const TConvertClass& cls, const std::string& name, const std::string& extensions);
// The kind of that name (compared without regard to case), or none.
const TConvertRegistration* FindConvertClass(std::string_view name);
// The register, newest first. On first use it holds the suite's kinds.
std::vector<TConvertRegistration> ConvertRegister();

// The chain of a file: members decode from the first to the last and encode
// from the last to the first. Holds one use of each member.
class TConverts : public TCustomConvert {
public:
  static const TConvertClass& StaticClass();
  const TConvertClass& Class() const override { return StaticClass(); }

  TConverts();
  ~TConverts() override;

  int Count() const { return static_cast<int>(items_.size()); }
  TCustomConvert* Items(int index) const;
  int IndexOfClass(const TConvertClass& cls) const;
  // Creates one instance of the class and adds it; answers its index.
  int AddClass(const TConvertClass& cls);
  // Ignores none and the chain itself; a member keeps its index; otherwise
  // the chain takes a use of it and appends it. Answers the index or -1.
  int Add(TCustomConvert* convert);
  void Remove(TCustomConvert* convert);
  void Clear();
  // Asks every registered kind, newest first, that has no member yet,
  // whether it accepts the content; adds one instance of each that does.
  // Answers whether any was added.
  bool DetectAll(const std::string& fileName, std::string_view content);

  void Decode(std::string& text, TCustomFile* file) override;
  void Encode(std::string& text, TCustomFile* file) override;
  void AcceptLoss() override;
  // The members' notes of the last Decode, one per line.
  std::string DecodeNotes() const;

private:
  friend class TCustomConvert;
  std::vector<TCustomConvert*> items_;
};
