#include "engine/core/string_object.h"

#include <gtest/gtest.h>

#include <string>

namespace zelk {
namespace {

TEST(StringObject, NarrowAndWideCopiesCarryTheSameText) {
  struct Case {
    const char* narrow;
    std::u16string wide;
  };
  const Case cases[] = {
      {"", u""},
      {"Tray opened", u"Tray opened"},
      {"Gr\xC3\xBC\xC3\x9F"
       "e",
       u"Gr\u00FC\u00DFe"},
      {"\xE2\x82\xAC 5", u"\u20AC 5"},
      {"\xF0\x9F\x8E\xB5", u"\U0001F3B5"},  // outside the basic plane: a surrogate pair
  };
  for (const Case& c : cases) {
    Ref<IString> s = MakeString(c.narrow);
    ASSERT_TRUE(s);
    EXPECT_STREQ(s->GetText(), c.narrow);
    EXPECT_EQ(s->GetLength(), std::string(c.narrow).size());
    EXPECT_EQ(std::u16string(s->GetTextW()), c.wide) << c.narrow;

    Ref<IString> w = MakeStringW(c.wide.c_str());
    ASSERT_TRUE(w);
    EXPECT_STREQ(w->GetText(), c.narrow);
    EXPECT_EQ(std::u16string(w->GetTextW()), c.wide);
  }
}

// The copy a caller hands in is kept byte for byte (a file name need not be
// UTF-8); only the derived copy shows ill-formed sequences as U+FFFD.
TEST(StringObject, GivenCopyIsKeptExactlyAndTheOtherReplacesIllFormedInput) {
  const char* narrow =
      "a\xFF"
      "b\xC3";
  Ref<IString> s = MakeString(narrow);
  EXPECT_EQ(std::u16string(s->GetTextW()), u"a\uFFFDb\uFFFD");
  EXPECT_STREQ(s->GetText(), narrow);
  EXPECT_EQ(s->GetLength(), 4u);
  // Overlong form of '/', and an encoded surrogate.
  EXPECT_EQ(std::u16string(MakeString("\xC0\xAF")->GetTextW()), u"\uFFFD");
  EXPECT_EQ(std::u16string(MakeString("\xED\xA0\x80")->GetTextW()), u"\uFFFD");

  const char16_t lone[] = {u'x', 0xD800, u'y', 0xDC00, 0};
  Ref<IString> w = MakeStringW(lone);
  EXPECT_EQ(std::u16string(w->GetTextW()), std::u16string(lone));
  EXPECT_STREQ(w->GetText(), "x\xEF\xBF\xBDy\xEF\xBF\xBD");
}

TEST(StringObject, NullTextGivesNoObject) {
  EXPECT_FALSE(MakeString(static_cast<const char*>(nullptr)));
  EXPECT_FALSE(MakeStringW(nullptr));
}

TEST(StringObject, AnswersStringIdOnly) {
  Ref<IString> s = MakeString("x");
  EXPECT_TRUE(s.query<IString>(kIdString));
  EXPECT_TRUE(s.query<IString>(kIdMain));
  void* out = &out;
  EXPECT_FALSE(s->QueryInterface(kIdValueBag, &out));
  EXPECT_EQ(out, nullptr);
}

}  // namespace
}  // namespace zelk
