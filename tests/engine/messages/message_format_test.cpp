/*
 * Checks how FillPlaceholders turns a template and a value bag into text: a printf conversion
 * joined to a name, such as %02d_TRACK%, is replaced by the bag's number for that name, printed
 * the way the conversion asks. Templates come from the message table by code or are written out in
 * the test. What cannot be filled has to stay in the text unchanged, without keeping later
 * placeholders from being filled.
 */
#include "engine/messages/message_format.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/core/value_bag.h"
#include "engine/messages/message_table.h"
#include "engine/messages/report.h"

namespace zelk {
namespace {

// Values go in through AddReportParam and not through SetValue under the bare name, because
// FillPlaceholders passes over entries whose names lack the %_NAME% form.
Ref<IValueBag> Params(std::initializer_list<ReportParam> params) {
  Ref<IValueBag> bag = MakeValueBag();
  for (const ReportParam& p : params)
    AddReportParam(bag.get(), p.name, p.value);
  return bag;
}

TEST(MessageFormat, TableTemplatesFilled) {
  struct Case {
    int32_t code;
    Ref<IValueBag> params;
    const char* want;
  };
  // Base and padding come from the template, not from the parameter: TRACK 10 prints as 0a before
  // a literal h, LENGTH 512 under %05d as 00512, and SESSION 3 under %2d gets a leading blank,
  // hence the two blanks in "session  3". A parameter that the template does not mention, as with
  // -40 and 59, has no effect.
  const Case cases[] = {
      {-24, Params({{"BLOCKS", 40}}), "Buffer has to hold at least 40 blocks"},
      {18, Params({{"TRACK", 10}}), "Track 0ah: TrackInformation not found"},
      {40, Params({{"TRACK", 3}, {"MINUTES", 4}, {"SECONDS", 5}, {"FRAMES", 6}}),
       "Writing track: 03 (Length: 04:05:06)"},
      {-14, Params({{"SESSION", 3}}),
       "RemoveTrack: Failed, session  3 is read-only (written to CD)"},
      {-7, Params({{"ENABLE", 1}}),
       "SetMultisession (1): More than one session on the CD-ROM. The CD-ROM needs to be "
       "multisession"},
      {44, Params({{"LENGTH", 512}, {"SECONDS", 7}}),
       "Filestream: ReadFile(00512) took 007 seconds"},
      {-40, Params({{"TRACK", 1}}), "CD: CD not attached"},
      // "_SESSION%" never matches inside "_SESSIONS%".
      {5, Params({{"SESSION", 1}}), "%d_SESSIONS% sessions found"},
      {5, Params({{"SESSIONS", 2}, {"SESSION", 1}}), "2 sessions found"},
      {59, Params({{"MESSAGE", 1}}), "plainmessage"},
      {-117, Params({{"TRACKS", 3}, {"WRITTEN", 4}}),
       "The recorder reports 3 tracks, 4 were written"},
      {-116, Params({{"TRACK", 2}, {"BLOCK", 12000}, {"WRITTEN", 11850}}),
       "The recorder reports track 2 at block 12000, it was written at 11850"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FillPlaceholders(MessageTemplate(c.code), c.params.get()), c.want) << c.code;
}

TEST(MessageFormat, LongerNamesKeepTheirOwnValuesInEitherOrder) {
  const char* want =
      "Track 0ch: found in session 02 (LBA: 0012345 Control:4 PMA:1 Length:300 alt. Length:301)";
  // LENGTH is also the tail of ALTLENGTH. The underscore in front of the name keeps the two apart,
  // and the values 300 and 301 differ so that a mix-up would show.
  Ref<IValueBag> forward = Params({{"TRACK", 12},
                                   {"SESSION", 2},
                                   {"LBA", 12345},
                                   {"CONTROL", 4},
                                   {"HASPMA", 1},
                                   {"LENGTH", 300},
                                   {"ALTLENGTH", 301}});
  // The same entries in reverse, since the result must not depend on which name is replaced first.
  Ref<IValueBag> backward = Params({{"ALTLENGTH", 301},
                                    {"LENGTH", 300},
                                    {"HASPMA", 1},
                                    {"CONTROL", 4},
                                    {"LBA", 12345},
                                    {"SESSION", 2},
                                    {"TRACK", 12}});
  EXPECT_EQ(FillPlaceholders(MessageTemplate(17), forward.get()), want);
  EXPECT_EQ(FillPlaceholders(MessageTemplate(17), backward.get()), want);
}

TEST(MessageFormat, TextRules) {
  struct Case {
    const char* text;
    int32_t value;
    std::string want;
  };
  // The value is stored under X. Some results worth tracing: -1 under %u is read as 32 unsigned
  // bits, giving 4294967295; %+.3d pads 5 to three digits and adds the sign, giving +005; %999d
  // gives 998 blanks and the 1, and is the largest width used here that is still filled.
  const Case cases[] = {
      {"%d_X% and %02d_X%", 5, "5 and 05"},
      {"100% of %d_X%", 7, "100% of 7"},
      {"_X% has no percent sign before it", 1, "_X% has no percent sign before it"},
      // Only the unprocessed rest is searched for the percent sign.
      {"%d_X%_X% tail", 5, "5_X% tail"},
      {"%d_Y% untouched", 5, "%d_Y% untouched"},
      {"%u_X%", -1, "4294967295"},
      {"%i_X%", -12, "-12"},
      {"%X_X%h", 255, "FFh"},
      {"%#o_X%", 8, "010"},
      {"%+.3d_X%", 5, "+005"},
      {"%-4d_X%|", 5, "5   |"},
      {"%c_X%", 65, "A"},
      {"%999d_X%", 1, std::string(998, ' ') + "1"},
  };
  for (const Case& c : cases) {
    Ref<IValueBag> bag = Params({{"X", c.value}});
    EXPECT_EQ(FillPlaceholders(c.text, bag.get()), c.want) << c.text;
  }
}

// Conversions other than a plain integer one would read or write memory that
// is not there; they stay as they stand, and the rest of the text is filled.
TEST(MessageFormat, HostileConversionsStayLiteral) {
  // Among these, %1000d is one above the width filled in the test before, and "%d x_X%" has text
  // between the conversion and the name.
  const char* hostile[] = {
      "%s_X%",   "%n_X%",   "%999999999d_X%", "%1000d_X%", "%.1000d_X%", "%p_X%", "%ld_X%",
      "%lld_X%", "%hhd_X%", "%*d_X%",         "%.*d_X%",   "%f_X%",      "%_X%",  "%%_X%",
      "%1$d_X%", "%#c_X%",  "%.2c_X%",        "%d x_X%",   "%Lf_X%",
  };
  Ref<IValueBag> bag = Params({{"X", 65}, {"Y", 2}});
  for (const char* text : hostile) {
    // The second placeholder shows that a conversion left alone does not end the search: "%s_X%
    // then %d_Y%" has to become "%s_X% then 2".
    const std::string input = std::string(text) + " then %d_Y%";
    EXPECT_EQ(FillPlaceholders(input, bag.get()), std::string(text) + " then 2") << text;
  }
}

TEST(MessageFormat, OnlyPlaceholderNamedEntriesTakePart) {
  Ref<IValueBag> bag = MakeValueBag();
  bag->SetValue("X", 1, kValueInt);
  // The three names each miss one part of the form: X has no marks at all, this one has nothing
  // between underscore and percent sign, and the next lacks the leading percent sign.
  bag->SetValue("%_%", 2, kValueInt);
  bag->SetValue("_X%", 3, kValueInt);
  EXPECT_EQ(FillPlaceholders("a %d_X% b %d_% c", bag.get()), "a %d_X% b %d_% c");
  EXPECT_EQ(FillPlaceholders("a %d_X% b", nullptr), "a %d_X% b");
  EXPECT_EQ(FillPlaceholders("", bag.get()), "");
}

}  // namespace
}  // namespace zelk
