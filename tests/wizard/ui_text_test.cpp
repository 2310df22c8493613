#include "wizard/ui_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tesmond {
namespace {

TEST(FormatUiText, FillsPlainConversionsInOrderAndLeavesTheRestAsWritten) {
  struct Case {
    const char* text;
    std::initializer_list<UiArg> args;
    std::string expected;
  };
  const Case cases[] = {
      {"%02d:%02d", {int64_t{3}, int64_t{7}}, "03:07"},
      {"[%d:%d] %s", {int64_t{1}, int64_t{3}, std::string("NOBODY")}, "[1:3] NOBODY"},
      {"%dx", {int64_t{24}}, "24x"},
      {"Could not read file: %s", {std::string("/a/b c.mp3")}, "Could not read file: /a/b c.mp3"},
      {"%02d:%3d|%-3d|", {int64_t{5}, int64_t{7}, int64_t{7}}, "05:  7|7  |"},
      {"%-4d|%x|%c|%%", {int64_t{5}, int64_t{255}, int64_t{65}}, "5   |ff|A|%"},
      {"%#x|%#o|%+i|% d", {int64_t{255}, int64_t{8}, int64_t{4}, int64_t{4}}, "0xff|010|+4| 4"},
      {"%.3s|%5s|%-3c|", {std::string("abcdef"), std::string("ab"), int64_t{66}}, "abc|   ab|B  |"},
      {"100%% of %s", {std::string("it")}, "100% of it"},
      {"%999d|", {int64_t{7}}, std::string(998, ' ') + "7|"},
      // A text a caller passes is filled in as it is, never read as a format.
      {"%s", {std::string("%d %s %n")}, "%d %s %n"},
      // A translation that asks for more, or other, than the caller gives
      // keeps those conversions as written.
      {"%s min", {int64_t{5}}, "%s min"},
      {"%d minutes", {std::string("x")}, "%d minutes"},
      {"%d and %d", {int64_t{1}}, "1 and %d"},
      {"%s and %s", {std::string("one")}, "one and %s"},
      // Widths past three digits, conversions printf does not define for
      // their flags, and %n, %p and %f are never applied, and they take no
      // argument from the ones after them.
      {"%1000d", {int64_t{1}}, "%1000d"},
      {"%#d", {int64_t{1}}, "%#d"},
      {"%05s|%.2c|%d", {int64_t{3}}, "%05s|%.2c|3"},
      {"%n %p %f %x", {int64_t{1}, int64_t{2}, int64_t{3}, int64_t{4}}, "%n %p %f 1"},
      {"%n%p%f", {int64_t{1}}, "%n%p%f"},
      {"50%", {}, "50%"},
      {"trailing %", {}, "trailing %"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FormatUiText(c.text, c.args), c.expected) << c.text;
}

}  // namespace
}  // namespace tesmond
