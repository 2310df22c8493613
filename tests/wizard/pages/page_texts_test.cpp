// Filling the placeholders of translated texts.

#include <gtest/gtest.h>

#include "wizard/pages/ui_text.h"

namespace pages_test {
namespace {

using tesmond::pages::FillText;

TEST(PageTexts, PlaceholdersAreFilledInOrderAndNothingElseIsFormatted) {
  const struct {
    const char* text;
    std::vector<tesmond::pages::TextArg> args;
    std::string filled;
  } cases[] = {
      {"[%d:%d] %s", {int64_t{1}, int64_t{3}, std::string("NOBODY")}, "[1:3] NOBODY"},
      {"%dx", {int64_t{24}}, "24x"},
      {"%02d:%3d|%-3d|", {int64_t{5}, int64_t{7}, int64_t{7}}, "05:  7|7  |"},
      {"100%% of %s", {std::string("it")}, "100% of it"},
      // A translation that asks for more, or other, than the caller gives
      // keeps those placeholders as written.
      {"%s and %s", {std::string("one")}, "one and %s"},
      {"%d minutes", {std::string("x")}, "%d minutes"},
      {"%n %p %f %x", {int64_t{1}, int64_t{2}, int64_t{3}, int64_t{4}}, "%n %p %f %x"},
      {"%s", {std::string("%d %s %n")}, "%d %s %n"},
      {"trailing %", {}, "trailing %"},
      {"%#d", {int64_t{1}}, "%#d"},
      {"%999d|", {int64_t{7}}, std::string(998, ' ') + "7|"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FillText(c.text, c.args), c.filled) << c.text;
}

}  // namespace
}  // namespace pages_test
