// Fills "%02d_TRACK%"-style placeholders of a message template from a bag.
#pragma once

#include <string>
#include <string_view>

#include "zelk/ivaluebag.h"

namespace zelk {

// Only entries named in placeholder form ("%_TRACK%") take part; each fills
// every occurrence of its name in turn. A placeholder whose conversion is not a
// plain integer conversion, or whose value the bag lacks, stays as it stands.
std::string FillPlaceholders(std::string_view text, IValueBag* params);

}  // namespace zelk
