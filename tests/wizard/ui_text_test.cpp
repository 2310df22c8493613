#include "wizard/ui_text.h"

#include <gtest/gtest.h>

namespace tesmond {
namespace {

TEST(FormatUiText, FillsPlainConversionsAndLeavesTheRestAsWritten) {
  struct Case {
    const char* text;
    std::initializer_list<UiArg> args;
    const char* expected;
  };
  const Case cases[] = {
      {"%02d:%02d", {int64_t{3}, int64_t{7}}, "03:07"},
      {"Could not read file: %s", {std::string("/a/b c.mp3")}, "Could not read file: /a/b c.mp3"},
      {"%-4d|%x|%c|%%", {int64_t{5}, int64_t{255}, int64_t{65}}, "5   |ff|A|%"},
      {"%.3s", {std::string("abcdef")}, "abc"},
      // A conversion whose argument is of the other kind, or missing, stays.
      {"%s min", {int64_t{5}}, "%s min"},
      {"%d and %d", {int64_t{1}}, "1 and %d"},
      // Widths past three digits, %n and other conversions are never applied.
      {"%1000d", {int64_t{1}}, "%1000d"},
      {"%n%p%f", {int64_t{1}}, "%n%p%f"},
      {"50%", {}, "50%"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FormatUiText(c.text, c.args), c.expected) << c.text;
}

}  // namespace
}  // namespace tesmond
