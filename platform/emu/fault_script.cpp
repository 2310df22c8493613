/*
 * Turns a line of fault text into a rule and decides when armed rules fire. Parsing splits the
 * line into words and passes one index through the trigger, the action and an optional repeat
 * count; a word left over rejects the line. At run time Match counts a command and picks rules by
 * opcode or address, while WriteLimit handles the rules counted in written blocks. Both use up a
 * rule's firings, so a rule goes quiet once its count is spent.
 */
#include "platform/emu/fault_script.h"

#include "platform/emu/text_fields.h"

namespace emu {

namespace {

// Reads three hex numbers, so 3/0C/09 gives key 3, asc 12 and ascq 9; a missing slash or an
// oversized part yields nothing.
std::optional<Sense> ParseSense(std::string_view text) {
  const auto s1 = text.find('/');
  const auto s2 = text.find('/', s1 == std::string_view::npos ? s1 : s1 + 1);
  if (s1 == std::string_view::npos || s2 == std::string_view::npos)
    return std::nullopt;
  const auto key = ParseInt(text.substr(0, s1), 16);
  const auto asc = ParseInt(text.substr(s1 + 1, s2 - s1 - 1), 16);
  const auto ascq = ParseInt(text.substr(s2 + 1), 16);
  if (!key || !asc || !ascq || *key > 0xF || *asc > 0xFF || *ascq > 0xFF)
    return std::nullopt;
  return Sense{static_cast<uint8_t>(*key), static_cast<uint8_t>(*asc), static_cast<uint8_t>(*ascq)};
}

bool Fail(std::string* error, std::string text) {
  if (error)
    *error = std::move(text);
  return false;
}

// Moves i past the words it used, so that it ends on the action: for "op AA #3 check" it goes from
// 0 to 2, then to 3.
bool ParseTrigger(const std::vector<std::string_view>& w, size_t& i, FaultRule& rule,
                  std::string* error) {
  if (i + 1 >= w.size())
    return Fail(error, "a fault needs a trigger and an action");
  if (w[i] == "op") {
    rule.trigger = FaultTrigger::Opcode;
    // The word "any" leaves the opcode at its default of -1, which Match takes as a wildcard.
    if (w[i + 1] != "any") {
      const auto op = ParseInt(w[i + 1], 16);
      if (!op || *op < 0 || *op > 0xFF)
        return Fail(error, "bad opcode '" + std::string(w[i + 1]) + "'");
      rule.opcode = static_cast<int>(*op);
    }
    i += 2;
    if (i < w.size() && w[i].starts_with('#')) {
      const auto n = ParseInt(w[i].substr(1));
      if (!n || *n < 1)
        return Fail(error, "bad occurrence '" + std::string(w[i]) + "'");
      rule.occurrence = static_cast<int>(*n);
      ++i;
    }
    return true;
  }
  const auto n = ParseInt(w[i + 1]);
  if (w[i] == "lba" && n) {
    rule.trigger = FaultTrigger::Address;
    rule.address = static_cast<int32_t>(*n);
  } else if (w[i] == "after" && n && *n >= 0) {
    rule.trigger = FaultTrigger::Blocks;
    rule.blocks = *n;
  } else {
    return Fail(error, "unknown trigger '" + std::string(w[i]) + "'");
  }
  i += 2;
  return true;
}

// The action word and the number of arguments it takes.
bool ParseAction(const std::vector<std::string_view>& w, size_t& i, FaultRule& rule,
                 std::string* error) {
  if (i >= w.size())
    return Fail(error, "a fault needs an action");
  const auto word = w[i++];
  const auto arg = i < w.size() ? w[i] : std::string_view{};
  // Steps past the argument only once it has proved valid.
  auto number = [&](uint32_t& out) {
    const auto n = ParseInt(arg);
    if (!n || *n < 0)
      return Fail(error, "'" + std::string(word) + "' needs a number");
    out = static_cast<uint32_t>(*n);
    ++i;
    return true;
  };
  // This branch and the next three set a sense alone and rely on the rule's default action, Check.
  if (word == "check") {
    const auto s = ParseSense(arg);
    if (!s)
      return Fail(error, "'check' needs a sense like 3/0C/09");
    rule.sense = *s;
    ++i;
  } else if (word == "unit_attention") {
    if (arg != "28" && arg != "29")
      return Fail(error, "'unit_attention' takes 28 or 29");
    rule.sense = arg == "28" ? sense::kMediumChanged : sense::kPowerOnReset;
    ++i;
  } else if (word == "no_medium") {
    rule.sense = sense::kNoMedium;
  } else if (word == "long_write") {
    rule.sense = sense::kLongWriteInProgress;
  } else if (word == "becoming_ready") {
    rule.action = FaultAction::BecomingReady;
    return number(rule.ms);
  } else if (word == "slow") {
    rule.action = FaultAction::Slow;
    return number(rule.ms);
  } else if (word == "pending") {
    if (arg == "never") {
      rule.action = FaultAction::PendingForever;
      ++i;
      return true;
    }
    uint32_t polls = 0;
    rule.action = FaultAction::Pending;
    if (!number(polls))
      return false;
    rule.polls = static_cast<int>(polls);
  } else if (word == "write_fail") {
    if (rule.trigger != FaultTrigger::Blocks)
      return Fail(error, "'write_fail' goes with 'after N'");
    rule.action = FaultAction::WriteFail;
    rule.sense = sense::kLossOfStreaming;
  } else if (word == "swap") {
    const auto spec = ParseMediumSpec(arg);
    if (!spec)
      return Fail(error, "'swap' needs none, cdr74, cdr80 or saved:<image>");
    rule.action = FaultAction::SwapDisc;
    rule.swapTo = *spec;
    ++i;
  } else if (word == "tray_open") {
    rule.action = FaultAction::TrayOpen;
  } else if (word == "vanish") {
    rule.action = FaultAction::Vanish;
  } else if (word == "lose_track") {
    rule.action = FaultAction::LoseTrack;
  } else {
    return Fail(error, "unknown action '" + std::string(word) + "'");
  }
  // Only a write failure is counted in written blocks: any other action
  // after N would never happen, and the test would pass without its fault.
  if (rule.trigger == FaultTrigger::Blocks && rule.action != FaultAction::WriteFail)
    return Fail(error, "'after N' goes with 'write_fail' only");
  return true;
}

}  // namespace

std::optional<FaultRule> ParseFaultRule(std::string_view text, std::string* error) {
  const auto w = Words(text);
  FaultRule rule;
  size_t i = 0;
  if (!ParseTrigger(w, i, rule, error) || !ParseAction(w, i, rule, error))
    return std::nullopt;
  // A bare "times" with no word after it is not taken here and is reported as unexpected below.
  if (i + 1 < w.size() && w[i] == "times") {
    const auto k = ParseInt(w[i + 1]);
    if (!k || *k < 1) {
      Fail(error, "'times' needs a positive count");
      return std::nullopt;
    }
    rule.times = static_cast<int>(*k);
    i += 2;
  }
  if (i != w.size()) {
    Fail(error, "unexpected '" + std::string(w[i]) + "'");
    return std::nullopt;
  }
  return rule;
}

// An occurrence is a starting point, not a single hit: with #3 and times 2 the rule fires on the
// third and fourth matching command. Clear leaves the counts alone, so a rule added later also
// counts the commands that came before it. The result holds copies, in the order the rules were
// added.
std::vector<FaultRule> FaultScript::Match(uint8_t opcode, int32_t first, int32_t count) {
  ++occurrences_[opcode];
  ++occurrences_[256];
  std::vector<FaultRule> fired;
  for (auto& armed : rules_) {
    const FaultRule& r = armed.rule;
    if (armed.fired >= r.times)
      continue;
    bool hit = false;
    if (r.trigger == FaultTrigger::Opcode) {
      const int seen = r.opcode < 0 ? occurrences_[256] : occurrences_[opcode];
      hit = (r.opcode < 0 || r.opcode == opcode) && seen >= r.occurrence;
    } else if (r.trigger == FaultTrigger::Address) {
      // The range is half open: a read of 16 blocks from 1190 covers 1190 to 1205 and hits address
      // 1200.
      hit = count > 0 && r.address >= first && r.address < first + count;
    }
    if (hit) {
      ++armed.fired;
      fired.push_back(r);
    }
  }
  return fired;
}

// Uses up a firing of the first rule that fits and leaves later rules for another call.
std::optional<int64_t> FaultScript::WriteLimit(int64_t written, int32_t count) {
  for (auto& armed : rules_) {
    const FaultRule& r = armed.rule;
    if (r.action != FaultAction::WriteFail || armed.fired >= r.times)
      continue;
    // With a limit of 4000, 3990 blocks written and 16 to come, 4000 lies within 3990 to 4005 and
    // is returned. A limit equal to the end of this write waits for the next one.
    if (r.blocks >= written && r.blocks < written + count) {
      ++armed.fired;
      return r.blocks;
    }
  }
  return std::nullopt;
}

}  // namespace emu
