/*
 * Turns short texts into a disc choice or a disc time, giving nullopt for an unknown kind or a
 * time out of range instead of falling back to a default. The two parsers are independent;
 * ParseMediumSpec() leaves the lead-in unset.
 */
#include "platform/emu/medium_spec.h"

#include "platform/emu/text_fields.h"

namespace emu {

std::optional<Msf> ParseMsf(std::string_view text) {
  const auto c1 = text.find(':');
  // A search from npos finds nothing, whereas npos + 1 would wrap to 0 and search from the start
  // again.
  const auto c2 = text.find(':', c1 == std::string_view::npos ? c1 : c1 + 1);
  if (c1 == std::string_view::npos || c2 == std::string_view::npos)
    return std::nullopt;
  const auto m = ParseInt(text.substr(0, c1));
  const auto s = ParseInt(text.substr(c1 + 1, c2 - c1 - 1));
  const auto f = ParseInt(text.substr(c2 + 1));
  if (!m || !s || !f || *m < 0 || *m > 99 || *s < 0 || *s > 59 || *f < 0 || *f > 74)
    return std::nullopt;
  return Msf{static_cast<int>(*m), static_cast<int>(*s), static_cast<int>(*f)};
}

std::optional<MediumSpec> ParseMediumSpec(std::string_view text) {
  MediumSpec spec;
  const auto colon = text.find(':');
  const auto kind = text.substr(0, colon);
  if (kind == "none")
    spec.kind = MediumKind::None;
  else if (kind == "cdr74")
    spec.kind = MediumKind::BlankCdr74;
  else if (kind == "cdr80")
    spec.kind = MediumKind::BlankCdr80;
  else if (kind == "kept")
    spec.kind = MediumKind::Kept;
  else if (kind == "saved")
    spec.kind = MediumKind::Saved;
  else
    return std::nullopt;
  // Only the first colon splits, so "saved:a:b" gives the image base "a:b", while "cdr74:a" is
  // refused.
  if (colon != std::string_view::npos) {
    if (spec.kind != MediumKind::Saved)
      return std::nullopt;
    spec.savedImage = std::string(text.substr(colon + 1));
  }
  return spec;
}

}  // namespace emu
