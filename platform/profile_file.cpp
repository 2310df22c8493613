/*
 * Reads and edits INI files as plain text, without keeping parsed state between calls. Each method
 * loads the file through ReadWholeFile, splits it with ParseLines into classified lines, and walks
 * them while tracking which section is open. Lines hold views and offsets into the loaded text, so
 * that text must outlive them and stay unchanged while they are used. SetString uses the offsets
 * to edit only the affected spot and then writes the whole text back.
 */
#include "platform/profile_file.h"

#include <sys/stat.h>

#include <optional>

#include "platform/ascii_case.h"
#include "platform/atomic_file.h"
#include "platform/dynamic_library.h"

namespace platform {

namespace {

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

std::string_view Trim(std::string_view text) {
  while (!text.empty() && IsBlank(text.front()))
    text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back()))
    text.remove_suffix(1);
  return text;
}

// One line of the file as the profile rules see it.
struct Line {
  enum class Kind { kOther, kSection, kKey } kind = Kind::kOther;
  std::string_view name;   // section or key name, trimmed
  std::string_view value;  // key value, trimmed, quotes kept
  size_t begin = 0;        // offsets of the line in the text, without its line break
  size_t end = 0;
};

// Classifies text[begin, end) after trimming it; blank lines and lines starting with ";" stay
// kOther. The name and value are views into text, while begin and end keep the untrimmed bounds
// that SetString edits by.
Line ParseLine(std::string_view text, size_t begin, size_t end) {
  Line line;
  line.begin = begin;
  line.end = end;
  const std::string_view body = Trim(text.substr(begin, end - begin));
  if (body.empty() || body.front() == ';')
    return line;
  if (body.front() == '[') {
    const size_t close = body.find(']');
    line.kind = Line::Kind::kSection;
    // Text after the "]" is ignored, and without a "]" the rest of the line is the name: "[ A ] x"
    // and "[ A" both give "A".
    line.name = Trim(body.substr(1, close == std::string_view::npos ? body.npos : close - 1));
    return line;
  }
  // A line without "=" is a key without a value.
  const size_t equals = body.find('=');
  line.kind = Line::Kind::kKey;
  line.name = Trim(body.substr(0, equals));
  if (equals != std::string_view::npos)
    line.value = Trim(body.substr(equals + 1));
  return line;
}

// The lines of a profile text, each with its offsets, a UTF-8 byte-order mark
// at the start skipped.
std::vector<Line> ParseLines(std::string_view text) {
  std::vector<Line> lines;
  size_t pos = text.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos)
      end = text.size();
    lines.push_back(ParseLine(text, pos, end));
    pos = end + 1;
  }
  return lines;
}

// Takes off one matching pair at most, so '"a"' keeps its inner double quotes; the size check
// leaves a lone quote as it is.
std::string_view Unquote(std::string_view value) {
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front())
    return value.substr(1, value.size() - 2);
  return value;
}

// Any result but kOk gives nothing, so the readers treat a missing and an unreadable file alike;
// SetString reads by itself because it must tell kError from the rest.
std::optional<std::string> ReadProfile(const std::string& path, Links links) {
  std::string text, error;
  if (ReadWholeFile(path, &text, &error, links) != FileRead::kOk)
    return std::nullopt;
  return text;
}

bool HasLineBreak(std::string_view text) {
  return text.find_first_of("\r\n") != std::string_view::npos;
}

}  // namespace

std::string ProgramRelativePath(std::string_view path) {
  std::string result(path);
  for (char& c : result) {
    if (c == '\\')
      c = '/';
  }
  if (!result.empty() && result.front() == '/')
    return result;
  const std::string dir = ProgramDirectory();
  // A root folder already ends in "/", so adding another would give "//".
  return dir == "/" ? "/" + result : dir + "/" + result;
}

std::string ProfileFile::GetString(std::string_view section, std::string_view key,
                                   std::string_view default_value) const {
  if (auto value = Find(section, key))
    return *std::move(value);
  // Only the default loses trailing blanks here; a found value was already trimmed, and blanks
  // inside its quotes are kept.
  while (!default_value.empty() && (default_value.back() == ' ' || default_value.back() == '\t'))
    default_value.remove_suffix(1);
  return std::string(default_value);
}

std::optional<std::string> ProfileFile::Find(std::string_view section, std::string_view key) const {
  if (section.empty() || key.empty())
    return std::nullopt;
  const auto text = ReadProfile(path_, links_);
  if (!text)
    return std::nullopt;
  bool in_section = false;
  bool section_seen = false;
  for (const Line& line : ParseLines(*text)) {
    if (line.kind == Line::Kind::kSection) {
      // Only the first section of a name counts.
      if (in_section)
        break;
      in_section = !section_seen && EqualsIgnoringAsciiCase(line.name, section);
      section_seen = section_seen || in_section;
    } else if (in_section && line.kind == Line::Kind::kKey &&
               EqualsIgnoringAsciiCase(line.name, key)) {
      return std::string(Unquote(line.value));
    }
  }
  return std::nullopt;
}

std::vector<std::string> ProfileFile::Sections() const {
  std::vector<std::string> names;
  const auto text = ReadProfile(path_, links_);
  if (!text)
    return names;
  for (const Line& line : ParseLines(*text)) {
    if (line.kind != Line::Kind::kSection)
      continue;
    // Compares with the names found so far, which keeps the first spelling when "[Main]" is
    // followed by "[MAIN]".
    bool known = false;
    for (const std::string& name : names)
      known = known || EqualsIgnoringAsciiCase(name, line.name);
    if (!known)
      names.emplace_back(line.name);
  }
  return names;
}

std::vector<std::string> ProfileFile::Keys(std::string_view section) const {
  std::vector<std::string> names;
  const auto text = ReadProfile(path_, links_);
  if (!text)
    return names;
  bool in_section = false;
  for (const Line& line : ParseLines(*text)) {
    if (line.kind == Line::Kind::kSection) {
      if (in_section)
        break;
      in_section = EqualsIgnoringAsciiCase(line.name, section);
    } else if (in_section && line.kind == Line::Kind::kKey) {
      bool known = false;
      for (const std::string& name : names)
        known = known || EqualsIgnoringAsciiCase(name, line.name);
      if (!known)
        names.emplace_back(line.name);
    }
  }
  return names;
}

bool ProfileFile::SetString(std::string_view section, std::string_view key,
                            std::string_view value) {
  if (section.empty() || key.empty() || Trim(section) != section || Trim(key) != key ||
      HasLineBreak(section) || HasLineBreak(key) || HasLineBreak(value) ||
      section.find(']') != std::string_view::npos || key.find('=') != std::string_view::npos ||
      key.front() == ';' || key.front() == '[')
    return false;
  std::string text, error;
  // Only kError stops here, so the write can also go ahead for a file that does not exist yet.
  if (ReadWholeFile(path_, &text, &error, links_) == FileRead::kError)
    return false;
  // New lines follow the file's own line breaks.
  const size_t first_break = text.find('\n');
  const std::string eol =
      (first_break != std::string::npos && first_break > 0 && text[first_break - 1] == '\r')
          ? "\r\n"
          : "\n";
  const std::string entry = std::string(key) + "=" + std::string(value);

  std::optional<size_t> insert_at;  // end of the section's last non-blank line
  bool in_section = false;
  bool section_seen = false;
  for (const Line& line : ParseLines(text)) {
    if (line.kind == Line::Kind::kSection) {
      if (in_section)
        break;
      in_section = !section_seen && EqualsIgnoringAsciiCase(line.name, section);
      section_seen = section_seen || in_section;
      if (in_section)
        insert_at = line.end;
    } else if (in_section && line.kind == Line::Kind::kKey &&
               EqualsIgnoringAsciiCase(line.name, key)) {
      // Keep the key's own spelling and any carriage return at the line end.
      size_t end = line.end;
      if (end > line.begin && text[end - 1] == '\r')
        --end;
      // Blanks around the "=" go: "Key = old" becomes "Key=new". The replacement moves the text
      // under the remaining views, so the method returns without reading another line.
      text.replace(line.begin, end - line.begin, std::string(line.name) + "=" + std::string(value));
      return ReplaceFileContents(path_, text, 0644, &error);
    } else if (in_section &&
               !Trim(std::string_view(text).substr(line.begin, line.end - line.begin)).empty()) {
      // Comments move the insertion point too, blank lines do not, so a new key goes above the
      // empty lines that end its section.
      insert_at = line.end;
    }
  }
  if (insert_at) {
    // Steps back over the "\r" so that eol + entry lands before the existing line break, which
    // then ends the new line.
    size_t at = *insert_at;
    if (at > 0 && text[at - 1] == '\r')
      --at;
    // The section's last line ends the text without a line break, so the entry brings its own on
    // both sides.
    if (at >= text.size())
      text += eol + entry + eol;
    else
      text.insert(at, eol + entry);
  } else {
    // Ends an unfinished last line first, or the section header would be joined to it.
    if (!text.empty() && text.back() != '\n')
      text += eol;
    text += "[" + std::string(section) + "]" + eol + entry + eol;
  }
  return ReplaceFileContents(path_, text, 0644, &error);
}

}  // namespace platform
