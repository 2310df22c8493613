#pragma once

// The device library's message file MSG/SCSI.MSG: its error and message
// texts, an explanation per sense key, and per reader model how to read
// CD audio. The texts are the installer's business; a missing file or key
// gives empty texts, never a failure. The file ships beside the engine
// library and is only ever read: what the library learns about models it
// meets goes to a file of the same name in the user's state folder, read
// over the shipped one (LibraryMessageFile).

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "engine/devlib/devlib_files.h"

namespace devlib {

inline constexpr char kMessageFileName[] = "MSG\\SCSI.MSG";
inline constexpr char kErrorSection[] = "ERROR";
inline constexpr char kMessageSection[] = "MESSAGE";
inline constexpr char kReaderSection[] = "READER";
inline constexpr char kSenseKeyDefault[] = "DEFAULT";

// How a reader model reads CD audio: the read opcode (0: not supported) and
// whether it delivers the samples byte-swapped.
struct ReaderEntry {
  std::uint8_t readOpcode = 0;
  std::uint8_t byteSwap = 0;
};

class MessageFile {
 public:
  // A relative path is taken from the program's folder, as the message file
  // always was; DefaultMessageFilePath names the one the library ships.
  explicit MessageFile(std::string_view path);
  // A profile file as it is, with its overlay if it has one.
  explicit MessageFile(ProfileFile file) : file_(std::move(file)) {}

  const std::string& path() const { return file_.path(); }

  std::string Text(std::string_view section, std::string_view key) const;
  std::string Error(std::string_view key) const { return Text(kErrorSection, key); }
  std::string Message(std::string_view key) const { return Text(kMessageSection, key); }
  // Section "00" to "0f"; the key is masked the way sense data carries it.
  std::string SenseKeyText(std::uint8_t senseKey) const;

  // The model's entry, keyed by its vendor and product text without blanks.
  // An entry that does not begin with a digit is written back as "0;0" so
  // that the user finds a line to edit (into the overlay, when the file has
  // one).
  ReaderEntry Reader(std::string_view vendorAndProduct) const;

 private:
  ProfileFile file_;
};

// MSG/SCSI.MSG beside the engine library, where the build and the
// installation put it.
std::string DefaultMessageFilePath();

// The library's message file: DefaultMessageFilePath unless a host or a test
// names another one.
void SetMessageFilePath(std::string path);
std::string MessageFilePath();

// MessageFilePath() read through the file of the same name in the user's
// state folder, which takes every write: the one the library uses.
ProfileFile LibraryMessageFile();
std::string MessageText(std::string_view section, std::string_view key);

// The READER key for a unit: its vendor and product text with every blank
// removed, escaped so that no drive text can name another key.
std::string ReaderKey(std::string_view vendorAndProduct);

// Removes every blank in place; a null or empty text is left alone.
void RemoveBlanks(char* text);

// Fills a printf-style template from the message file. A conversion is used
// only when it is a plain one that suits its argument (an integer for
// d i o u x X c, a text for s, with flags, width and precision of at most
// three digits); anything else, and any conversion without an argument left,
// stays in the result as written. So an edited file can garble a text but
// never read an argument that is not there.
using TemplateArg = std::variant<long long, std::string_view>;
std::string FormatTemplate(std::string_view text, std::initializer_list<TemplateArg> args);

}  // namespace devlib
