// Language pack files for tests: a writer of the raw fields, so that any
// field can be set wrong on purpose, and a builder of well-formed packs of
// either format.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace tesmond::testkit {

class LangPackWriter {
 public:
  std::vector<uint8_t> bytes;

  LangPackWriter& Raw(std::string_view data) {
    bytes.insert(bytes.end(), data.begin(), data.end());
    return *this;
  }
  LangPackWriter& U32(uint32_t v) {
    for (int i = 0; i < 4; ++i)
      bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
    return *this;
  }
  // A well-formed counted string: the length takes the final zero in.
  LangPackWriter& Str(std::string_view s) {
    U32(static_cast<uint32_t>(s.size() + 1));
    Raw(s);
    bytes.push_back(0);
    return *this;
  }
  size_t Mark() const { return bytes.size(); }
  void PatchU32(size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
      bytes[at + i] = static_cast<uint8_t>(v >> (8 * i));
  }
};

struct LangPackEntry {
  std::string key;
  std::string text;
  uint32_t flags = 1;  // written by layouts above 0 only
  std::string extra1 = "";
  std::string extra2 = "";
};

struct LangPackSpec {
  bool pack2 = true;  // "LANGPCK2", else "LANGPACK"
  uint32_t version = 1;
  uint32_t layout = 1;
  std::string strings[4] = {"Velmoria", "1.0", "English (United States)", "Tester"};
  uint32_t headerPadding = 0;  // bytes skipped after the four strings
  std::vector<LangPackEntry> entries;
};

struct BuiltLangPack {
  std::vector<uint8_t> bytes;
  size_t headerLengthAt = 0;
  size_t entriesAt = 0;    // the entry count
  size_t lastEntryAt = 0;  // the last entry's first field
};

inline BuiltLangPack BuildLangPackParts(const LangPackSpec& spec) {
  LangPackWriter w;
  uint32_t layout = 0;
  if (spec.pack2) {
    w.Raw("LANGPCK2").U32(spec.version).U32(spec.layout);
    layout = spec.layout;
  } else {
    w.Raw("LANGPACK");
  }
  BuiltLangPack out;
  out.headerLengthAt = w.Mark();
  w.U32(0);
  const size_t start = w.Mark();
  for (const std::string& s : spec.strings)
    w.Str(s);
  w.bytes.insert(w.bytes.end(), spec.headerPadding, 0xEE);
  w.PatchU32(out.headerLengthAt, static_cast<uint32_t>(w.Mark() - start));
  out.entriesAt = w.Mark();
  w.U32(static_cast<uint32_t>(spec.entries.size()));
  for (const LangPackEntry& e : spec.entries) {
    out.lastEntryAt = w.Mark();
    if (layout == 0) {
      w.Str(e.key).Str(e.text).Str(e.extra1).Str(e.extra2);
      continue;
    }
    w.U32(0);
    const size_t body = w.Mark();
    w.Str(e.key).Str(e.text).Str(e.extra1).Str(e.extra2).U32(e.flags);
    w.PatchU32(out.lastEntryAt, static_cast<uint32_t>(w.Mark() - body));
  }
  out.bytes = std::move(w.bytes);
  return out;
}

inline std::vector<uint8_t> BuildLangPack(const LangPackSpec& spec) {
  return BuildLangPackParts(spec).bytes;
}

}  // namespace tesmond::testkit
