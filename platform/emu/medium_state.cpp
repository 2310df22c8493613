/*
 * Writes a Medium as lines of a key and plain decimal numbers, and reads such text back.
 * ParseMediumState() checks the size and the first line, then cuts each further line into words
 * with Fields, and ApplyLine() checks them through ReadNumbers() before adding to the disc being
 * built. The first bad line ends the reading and the half-built disc is dropped. Writer and reader
 * must agree on the keys and the order of the numbers, so a change to one needs the same change to
 * the other.
 */
#include "platform/emu/medium_state.h"

#include <charconv>
#include <sstream>
#include <vector>

namespace emu {

namespace {

// Compared with the whole first line, so trailing characters, a carriage return included, get the
// file refused.
constexpr std::string_view kStateMagic = "zelk-emu-medium 1";
constexpr int kMaxNumber = 99;  // tracks and sessions on a CD
// Block addresses on a CD lie between the earliest lead-in start (90:00:00)
// and the end of a 100-minute disc; lengths fit in the same span. Bounding
// them keeps every sum the unit forms far from overflowing.
constexpr int64_t kLowestAddress = -45150;
// 100 minutes of 60 seconds of 75 blocks.
constexpr int64_t kHighestAddress = 450000;

// Splits a line at runs of spaces; a tab stays inside its word. The words are views, so the line's
// text must outlive the object.
class Fields {
 public:
  explicit Fields(std::string_view line) {
    size_t pos = 0;
    while (pos < line.size()) {
      while (pos < line.size() && line[pos] == ' ')
        ++pos;
      const size_t end = line.find(' ', pos);
      const size_t stop = end == std::string_view::npos ? line.size() : end;
      if (stop > pos)
        words_.push_back(line.substr(pos, stop - pos));
      pos = stop;
    }
  }
  size_t size() const { return words_.size(); }
  std::string_view key() const { return words_.empty() ? std::string_view() : words_[0]; }
  // The n-th number after the key, within [low, high].
  bool Get(size_t n, int64_t low, int64_t high, int64_t* out) const {
    if (n + 1 >= words_.size())
      return false;
    const std::string_view w = words_[n + 1];
    int64_t value = 0;
    // from_chars stops at the first character that does not belong to the number, so the end check
    // is what refuses "12x"; a number too big for int64_t sets error.
    const auto [end, error] = std::from_chars(w.data(), w.data() + w.size(), value);
    if (error != std::errc() || end != w.data() + w.size() || value < low || value > high)
      return false;
    *out = value;
    return true;
  }

 private:
  std::vector<std::string_view> words_;
};

bool ReadNumbers(const Fields& f, std::initializer_list<std::pair<int64_t, int64_t>> ranges,
                 std::vector<int64_t>* out) {
  // The count must match exactly: a missing number and an extra one are both refused.
  if (f.size() != ranges.size() + 1)
    return false;
  out->clear();
  size_t n = 0;
  for (const auto& [low, high] : ranges) {
    int64_t value = 0;
    if (!f.Get(n++, low, high, &value))
      return false;
    out->push_back(value);
  }
  return true;
}

// For values already held to the ranges above, which fit in 32 bits.
int32_t I32(int64_t v) {
  return static_cast<int32_t>(v);
}

// Checks one line and applies it; the reason when it does not hold.
std::string ApplyLine(const Fields& f, Medium& m) {
  std::vector<int64_t> v;
  const std::pair<int64_t, int64_t> kFlag{0, 1};
  const std::pair<int64_t, int64_t> kAddress{kLowestAddress, kHighestAddress};
  const std::pair<int64_t, int64_t> kLength{0, kHighestAddress};
  const std::pair<int64_t, int64_t> kNumber{1, kMaxNumber};
  const std::string_view key = f.key();
  if (key == "atip") {
    if (!ReadNumbers(f, {{0, 99}, {0, 59}, {0, 74}}, &v))
      return "the ATIP lead-in start is not a time on a disc";
    m.atipLeadIn = Msf{I32(v[0]), I32(v[1]), I32(v[2])};
  } else if (key == "capacity") {
    if (!ReadNumbers(f, {kLength}, &v))
      return "the capacity is out of range";
    m.capacity = I32(v[0]);
  } else if (key == "finalized") {
    if (!ReadNumbers(f, {kFlag}, &v))
      return "finalized is neither 0 nor 1";
    m.finalized = v[0] != 0;
  } else if (key == "session") {
    if (!ReadNumbers(f, {kNumber, kAddress, kAddress, kFlag, kFlag}, &v))
      return "a session's numbers are out of range";
    if (m.sessions.size() >= kMaxNumber)
      return "more than 99 sessions";
    Session s;
    s.number = I32(v[0]);
    s.leadIn = I32(v[1]);
    s.leadOut = I32(v[2]);
    s.closed = v[3] != 0;
    s.xa = v[4] != 0;
    m.sessions.push_back(s);
  } else if (key == "track") {
    // The limits on control and mode matter for the casts below: 0 to 15 fits uint8_t, and 0 to 2
    // are the three TrackMode values.
    if (!ReadNumbers(
            f, {kNumber, kNumber, kAddress, kAddress, kLength, {0, 15}, {0, 2}, kFlag, kFlag}, &v))
      return "a track's numbers are out of range";
    if (m.tracks.size() >= kMaxNumber)
      return "more than 99 tracks";
    if (v[2] > v[3])
      return "a track's index 0 lies after its index 1";
    Track t;
    t.number = I32(v[0]);
    t.session = I32(v[1]);
    t.pregap = I32(v[2]);
    t.start = I32(v[3]);
    t.length = I32(v[4]);
    t.control = static_cast<uint8_t>(v[5]);
    t.mode = static_cast<TrackMode>(v[6]);
    t.complete = v[7] != 0;
    t.damaged = v[8] != 0;
    m.tracks.push_back(t);
  } else if (key == "written") {
    // v is filled only when ReadNumbers() succeeds, and || keeps the comparison from running
    // otherwise. After "written 0 150" a range from 150 is refused, since the two would form one
    // range; one from 151 passes.
    if (!ReadNumbers(f, {kAddress, kAddress}, &v) || v[0] >= v[1])
      return "a written range is out of range or empty";
    // Written back sorted and merged; anything else was not made here.
    if (!m.written.empty() && v[0] <= m.written.back().second)
      return "written ranges out of order or overlapping";
    m.written.emplace_back(I32(v[0]), I32(v[1]));
  } else {
    // An empty line has an empty key and ends up here too.
    return "unknown line";
  }
  return {};
}

}  // namespace

// Flags print as 0 and 1; control and mode become int first, because a uint8_t would go out as a
// character. A finished Mode1 track can read "track 1 1 -150 0 302 4 1 1 0".
std::string MediumStateText(const Medium& m) {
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
  return out.str();
}

std::optional<Medium> ParseMediumState(std::string_view text, std::string* error) {
  if (text.size() > kMaxMediumStateBytes) {
    *error = "larger than a medium state file can be";
    return std::nullopt;
  }
  Medium m;
  size_t number = 0;
  for (size_t pos = 0; pos < text.size();) {
    size_t end = text.find('\n', pos);
    // A last line without a newline still counts; pos then passes the end and the loop stops.
    if (end == std::string_view::npos)
      end = text.size();
    const std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    ++number;
    if (number == 1) {
      if (line != kStateMagic) {
        *error = "not a medium state file";
        return std::nullopt;
      }
      continue;
    }
    const std::string why = ApplyLine(Fields(line), m);
    if (!why.empty()) {
      *error = "line " + std::to_string(number) + ": " + why;
      return std::nullopt;
    }
  }
  if (number == 0) {
    *error = "not a medium state file";
    return std::nullopt;
  }
  return m;
}

}  // namespace emu
