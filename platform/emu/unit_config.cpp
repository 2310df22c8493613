/*
 * Turns the text that describes emulated units into a list of UnitConfig values. LoadUnits reads a
 * file and hands its text, with the folder it lies in, to ParseUnits, which starts a unit at each
 * "[unit]" line and passes every key and value after it to Apply, to change the unit opened last.
 * Lines take effect in the order they stand, so a repeated key replaces the earlier value, while
 * fault lines add up. The first bad line ends the parse with no list at all, and two units at one
 * bus address are refused once everything is read.
 */
#include "platform/emu/unit_config.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/emu/dialects.h"
#include "platform/emu/dialects/ecommand.h"
#include "platform/emu/profiles.h"
#include "platform/emu/text_fields.h"

namespace emu {

namespace {

// With base "/etc/emu", "discs/a" becomes "/etc/emu/discs/a". An empty path stays empty instead of
// turning into the folder itself, so a unit without an image still has none.
std::string Resolve(std::string_view path, const std::string& base_dir) {
  if (path.empty() || path.front() == '/' || base_dir.empty())
    return std::string(path);
  return base_dir + "/" + std::string(path);
}

// Both bounds are allowed values. They are checked before the cast to int, and `out` keeps its old
// value when the text is refused.
bool SetInt(std::string_view value, int low, int high, int& out) {
  const auto n = ParseInt(value);
  if (!n || *n < low || *n > high)
    return false;
  out = static_cast<int>(*n);
  return true;
}

bool SetFlag(std::string_view value, bool& out) {
  const auto b = ParseYesNo(value);
  if (!b)
    return false;
  out = *b;
  return true;
}

// Factors must rise strictly: "1 2 4 8" passes, "4 2" and "2 2" do not. The list is built aside,
// so a refused or empty value leaves the unit's speeds as they were.
bool SetSpeeds(std::string_view value, std::vector<int>& out) {
  std::vector<int> speeds;
  for (const auto word : Words(value)) {
    int factor = 0;
    if (!SetInt(word, 1, 99, factor) || (!speeds.empty() && factor <= speeds.back()))
      return false;
    speeds.push_back(factor);
  }
  if (speeds.empty())
    return false;
  out = std::move(speeds);
  return true;
}

// Sets one key on `u`; false refuses the line. `error` gets a text here only for an unknown key,
// or is handed on to ParseFaultRule; when it stays empty, ParseUnits reports "bad value".
bool Apply(UnitConfig& u, std::string_view key, std::string_view value, const std::string& base_dir,
           std::string* error) {
  if (key == "adapter")
    return SetInt(value, 0, 255, u.hostAdapter);
  if (key == "target")
    return SetInt(value, 0, 15, u.target);
  if (key == "adapter_id") {
    u.adapterId = std::string(value.substr(0, 16));
    return true;
  }
  if (key == "max_targets")
    return SetInt(value, 0, 16, u.maxTargets);
  if (key == "device_type")
    return SetInt(value, 0, 31, u.deviceType);
  if (key == "vendor" || key == "product" || key == "revision") {
    // The widths are those of the INQUIRY identification fields. Longer text is cut, not refused:
    // vendor "ABCDEFGHIJ" is kept as "ABCDEFGH".
    const size_t width = key == "vendor" ? 8 : key == "product" ? 16 : 4;
    (key == "vendor"    ? u.vendor
     : key == "product" ? u.product
                        : u.revision) = std::string(value.substr(0, width));
    return true;
  }
  if (key == "dialect") {
    const DialectEntry* dialect = FindDialect(value);
    if (dialect == nullptr)
      return false;
    // Keeps the name as the dialect table has it, not the text of the line.
    u.dialect = std::string(dialect->name);
    return true;
  }
  if (key == "write_speeds")
    return SetSpeeds(value, u.writeSpeeds);
  if (key == "max_read_speed")
    return SetInt(value, 1, 99, u.maxReadSpeed);
  if (key == "load_tray")
    return SetFlag(value, u.loadsTray);
  if (key == "writes_cds")
    return SetFlag(value, u.writesCds);
  if (key == "dao")
    return SetFlag(value, u.discAtOnce);
  if (key == "raw")
    return SetFlag(value, u.rawWriting);
  if (key == "block_descriptors")
    return SetFlag(value, u.blockDescriptors);
  if (key == "lenient_page_length")
    return SetFlag(value, u.lenientPageLength);
  if (key == "saveable_pages")
    return SetFlag(value, u.saveablePages);
  if (key == "page05_length") {
    // SetInt writes an int, so the value goes through a local; the upper bound of 0xFE lets it fit
    // the one-byte field.
    int length = 0;
    if (!SetInt(value, 0x32, 0xFE, length))
      return false;
    u.page05Length = static_cast<uint8_t>(length);
    return true;
  }
  if (key == "cue_block_sizes")
    return SetFlag(value, u.cueBlockSizes);
  if (key == "pregap_by_empty_write")
    return SetFlag(value, u.pregapByEmptyWrite);
  if (key == "finishes_session")
    return SetFlag(value, u.finishesSession);
  if (key == "self_fixation_seconds")
    return SetInt(value, 0, 3600, u.selfFixationSeconds);
  if (key == "write10_own_position")
    return SetFlag(value, u.write10OwnPosition);
  if (key == "vendor_speed_page")
    return SetFlag(value, u.vendorSpeedPage);
  if (key == "blank_address_at_pregap")
    return SetFlag(value, u.blankAddressAtPregap);
  if (key == "capacity_control_byte")
    return SetInt(value, 0, 255, u.capacityControlByte);
  if (key == "scsi2")
    return SetFlag(value, u.scsi2);
  if (key == "next_writable_offset")
    return SetInt(value, 0, 4500, u.nextWritableOffset);
  if (key == "track_close_busy_seconds")
    return SetInt(value, 0, 3600, u.trackCloseBusySeconds);
  if (key == "simulates")
    return SetFlag(value, u.simulates);
  if (key == "drops_test_write")
    return SetFlag(value, u.dropsTestWrite);
  if (key == "area_mode_data_length") {
    int length = 0;
    // The range alone would let 100 through; just its two ends are real lengths.
    if (!SetInt(value, 96, 107, length) || (length != 96 && length != 107))
      return false;
    u.areaModeDataLength = static_cast<uint8_t>(length);
    return true;
  }
  if (key == "ecommand_unit") {
    if (!IsECommandUnit(value))
      return false;
    u.ecommandUnit = std::string(value);
    return true;
  }
  if (key == "writes_by_page05")
    return SetFlag(value, u.writesByPage05);
  // Works on the unit as it stands at this line, so keys meant to differ from the profile belong
  // below it.
  if (key == "profile")
    return ApplyProfile(value, u);
  if (key == "speed_model")
    return SetFlag(value, u.speedModel);
  if (key == "buffer_kb") {
    int kb = 0;
    if (!SetInt(value, 64, 65536, kb))
      return false;
    u.bufferKb = static_cast<uint32_t>(kb);
    return true;
  }
  if (key == "medium") {
    // The assignment below replaces the whole spec, so the lead-in is carried over it. That way
    // lead_in and medium may come in either order.
    const auto leadIn = u.medium.leadIn;
    auto spec = ParseMediumSpec(value);
    if (!spec)
      return false;
    spec->savedImage = Resolve(spec->savedImage, base_dir);
    u.medium = *spec;
    u.medium.leadIn = leadIn;
    return true;
  }
  if (key == "lead_in") {
    const auto t = ParseMsf(value);
    // A disc's lead-in lies before time zero and is written as a time near the top of the minute
    // range, so 97:30:00 passes and 74:00:00 is refused.
    if (!t || t->minute < 90)
      return false;
    u.medium.leadIn = t;
    return true;
  }
  if (key == "image_limit_kb") {
    int kb = 0;
    // Zero, the default that means no limit, cannot be written here; leaving the key out gives it.
    if (!SetInt(value, 1, INT32_MAX, kb))
      return false;
    u.imageLimitKb = static_cast<uint32_t>(kb);
    return true;
  }
  if (key == "image") {
    u.image = Resolve(value, base_dir);
    return true;
  }
  if (key == "fault") {
    auto rule = ParseFaultRule(value, error);
    if (!rule)
      return false;
    // Just a disc swap carries a medium of its own, whose saved image follows the same path rule
    // as the unit's.
    if (rule->action == FaultAction::SwapDisc)
      rule->swapTo.savedImage = Resolve(rule->swapTo.savedImage, base_dir);
    u.faults.push_back(*rule);
    return true;
  }
  if (error)
    *error = "unknown key '" + std::string(key) + "'";
  return false;
}

}  // namespace

UnitConfig DefaultUnit() {
  return UnitConfig{};
}

std::optional<std::vector<UnitConfig>> ParseUnits(std::string_view text,
                                                  const std::string& base_dir, std::string* error) {
  std::vector<UnitConfig> units;
  std::istringstream in{std::string(text)};
  std::string raw;
  // Blank and comment lines are counted too, so the number in an error matches the line in the
  // file.
  for (int line = 1; std::getline(in, raw); ++line) {
    const auto content = Trim(raw);
    if (content.empty() || content.front() == '#')
      continue;
    if (content == "[unit]") {
      units.push_back(DefaultUnit());
      continue;
    }
    // The first '=' splits the line, so a value may itself contain '='. A '#' further along the
    // line belongs to the value.
    const auto eq = content.find('=');
    std::string detail;
    // The order of the tests matters: back() needs a unit to exist, and the substr calls need the
    // '=' to have been found.
    if (units.empty() || eq == std::string_view::npos ||
        !Apply(units.back(), Trim(content.substr(0, eq)), Trim(content.substr(eq + 1)), base_dir,
               &detail)) {
      if (error) {
        *error = "line " + std::to_string(line) + ": " +
                 (units.empty()    ? "expected [unit]"
                  : detail.empty() ? "bad value"
                                   : detail);
      }
      return std::nullopt;
    }
  }
  // This waits until all lines are read, because adapter and target may stand anywhere in a unit.
  // Two units that set neither both sit at 0/0 and clash. Comparing with earlier units only names
  // each pair once, lower number first, counted from 1.
  for (size_t i = 0; i < units.size(); ++i) {
    for (size_t j = 0; j < i; ++j) {
      if (units[i].hostAdapter == units[j].hostAdapter && units[i].target == units[j].target) {
        if (error)
          *error = "units " + std::to_string(j + 1) + " and " + std::to_string(i + 1) +
                   " share host adapter " + std::to_string(units[i].hostAdapter) + ", target " +
                   std::to_string(units[i].target);
        return std::nullopt;
      }
    }
  }
  return units;
}

std::optional<std::vector<UnitConfig>> LoadUnits(const std::string& path, std::string* error) {
  // A folder opens as a file with nothing in it, which would read as a file
  // that describes no unit.
  std::error_code ignored;
  // The error_code overload does not throw; a path that does not exist gives false here and is
  // reported by the open below.
  if (std::filesystem::is_directory(path, ignored)) {
    if (error)
      *error = "a folder, not a units file";
    return std::nullopt;
  }
  std::ifstream file(path);
  if (!file) {
    if (error)
      *error = "cannot read " + path;
    return std::nullopt;
  }
  std::ostringstream text;
  text << file.rdbuf();
  // Relative image paths thus follow the units file, not the working directory:
  // "/etc/emu/units.txt" gives "/etc/emu", and a bare "units.txt" gives ".".
  const auto slash = path.rfind('/');
  const std::string dir = slash == std::string::npos ? "." : path.substr(0, slash);
  return ParseUnits(text.str(), dir, error);
}

}  // namespace emu
