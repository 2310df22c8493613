#include "platform/emu/image_files.h"

#include <cstdio>
#include <fstream>
#include <sstream>

#include "platform/emu/sector_store.h"

namespace emu {

namespace {

constexpr const char* kStateMagic = "zelk-emu-medium 1";

bool WriteAtomically(const std::string& path, const std::string& text) {
  const std::string temp = path + ".new";
  {
    std::ofstream out(temp, std::ios::trunc);
    out << text;
    if (!out.flush())
      return false;
  }
  return std::rename(temp.c_str(), path.c_str()) == 0;
}

std::string CueTime(int32_t lba) {
  const int32_t frames = lba - kStoreOrigin;
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", frames / 4500, frames / 75 % 60, frames % 75);
  return text;
}

}  // namespace

bool SaveMediumState(const Medium& m, const std::string& path) {
  std::ostringstream out;
  out << kStateMagic << '\n';
  out << "atip " << m.atipLeadIn.minute << ' ' << m.atipLeadIn.second << ' ' << m.atipLeadIn.frame
      << '\n';
  out << "capacity " << m.capacity << '\n';
  out << "finalized " << m.finalized << '\n';
  for (const auto& s : m.sessions)
    out << "session " << s.number << ' ' << s.leadIn << ' ' << s.leadOut << ' ' << s.closed << ' '
        << s.xa << '\n';
  for (const auto& t : m.tracks)
    out << "track " << t.number << ' ' << t.session << ' ' << t.pregap << ' ' << t.start << ' '
        << t.length << ' ' << int{t.control} << ' ' << int{static_cast<uint8_t>(t.mode)} << ' '
        << t.complete << ' ' << t.damaged << '\n';
  for (const auto& [first, end] : m.written)
    out << "written " << first << ' ' << end << '\n';
  return WriteAtomically(path, out.str());
}

std::optional<Medium> LoadMediumState(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  if (!std::getline(in, line) || line != kStateMagic)
    return std::nullopt;
  Medium m;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string key;
    fields >> key;
    if (key == "atip") {
      fields >> m.atipLeadIn.minute >> m.atipLeadIn.second >> m.atipLeadIn.frame;
    } else if (key == "capacity") {
      fields >> m.capacity;
    } else if (key == "finalized") {
      fields >> m.finalized;
    } else if (key == "session") {
      Session s;
      fields >> s.number >> s.leadIn >> s.leadOut >> s.closed >> s.xa;
      m.sessions.push_back(s);
    } else if (key == "track") {
      Track t;
      int control = 0;
      int mode = 0;
      fields >> t.number >> t.session >> t.pregap >> t.start >> t.length >> control >> mode >>
          t.complete >> t.damaged;
      t.control = static_cast<uint8_t>(control & 0x0F);
      t.mode = static_cast<TrackMode>(mode > 2 ? 0 : mode);
      m.tracks.push_back(t);
    } else if (key == "written") {
      int32_t first = 0;
      int32_t end = 0;
      fields >> first >> end;
      m.markWritten(first, end - first);
    } else {
      return std::nullopt;
    }
    if (fields.fail())
      return std::nullopt;
  }
  return m;
}

bool WriteCueSheet(const Medium& m, const std::string& cuePath, const std::string& binName) {
  std::ostringstream out;
  out << "FILE \"" << binName << "\" BINARY\n";
  for (const auto& t : m.tracks) {
    char number[8];
    std::snprintf(number, sizeof number, "%02d", t.number);
    out << "  TRACK " << number << ' '
        << (t.mode == TrackMode::Audio   ? "AUDIO"
            : t.mode == TrackMode::Mode1 ? "MODE1/2352"
                                         : "MODE2/2352")
        << '\n';
    if (t.pregap < t.start)
      out << "    INDEX 00 " << CueTime(t.pregap) << '\n';
    out << "    INDEX 01 " << CueTime(t.start) << '\n';
  }
  return WriteAtomically(cuePath, out.str());
}

}  // namespace emu
