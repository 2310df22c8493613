/*
 * Checks a bag of named, typed values: what the typed getters accept, where a replaced entry ends
 * up, and who owns the objects stored in it. Values go in through one setter as a raw BagValue
 * plus a type tag, and come back by name through a typed getter or by index with the raw value.
 * Ownership is followed with a stack object that only counts its references.
 */
#include "engine/core/value_bag.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/core/string_object.h"

namespace zelk {
namespace {

// Counts references without ever deleting itself, so a test can see every one.
class CountedObject final : public IObject {
 public:
  int32_t AddRef() override { return ++refs; }
  int32_t Release() override { return --refs; }
  bool QueryInterface(int32_t, void** out) override {
    *out = nullptr;
    return false;
  }
  // Starts at 1 for the test's own hold, so a count of 2 means the bag holds exactly one
  // reference.
  int32_t refs = 1;
};

class ValueBagTest : public ::testing::Test {
 protected:
  // The returned Ref is a temporary that lives to the end of the full expression, long enough for
  // the getter that is passed its get().
  Ref<IString> Name(const char* n) { return MakeString(n); }
  Ref<IValueBag> bag_ = MakeValueBag();
};

TEST_F(ValueBagTest, GettersServeOnlyTheirOwnType) {
  bag_->SetValue("I", IntValue(-7), kValueInt);
  bag_->SetValue("U", 4000000000u, kValueUInt);
  bag_->SetValue("F", FloatValue(2.5f), kValueFloat);

  int32_t i = 1;
  uint32_t u = 1;
  float f = 1;
  EXPECT_TRUE(bag_->GetInt(Name("I").get(), &i));
  EXPECT_EQ(i, -7);
  EXPECT_TRUE(bag_->GetUInt(Name("U").get(), &u));
  EXPECT_EQ(u, 4000000000u);
  EXPECT_TRUE(bag_->GetFloat(Name("F").get(), &f));
  EXPECT_EQ(f, 2.5f);

  // A recognisable value, to show that a failed getter leaves the output as it was.
  i = 99;
  EXPECT_FALSE(bag_->GetInt(Name("U").get(), &i));
  EXPECT_FALSE(bag_->GetInt(Name("i").get(), &i));  // names are case-sensitive
  EXPECT_FALSE(bag_->GetInt(Name("missing").get(), &i));
  EXPECT_FALSE(bag_->GetUInt(Name("I").get(), &u));
  EXPECT_FALSE(bag_->GetFloat(Name("I").get(), &f));
  EXPECT_EQ(i, 99);
  EXPECT_FALSE(bag_->GetInt(nullptr, &i));
  EXPECT_FALSE(bag_->GetInt(Name("I").get(), nullptr));
}

TEST_F(ValueBagTest, FloatsRoundTripExactly) {
  const float values[] = {0.0f,      -0.0f,   1e-30f,
                          -123.456f, 3.4e38f, std::numeric_limits<float>::infinity()};
  for (float v : values) {
    bag_->SetValue("F", FloatValue(v), kValueFloat);
    float out = 0;
    ASSERT_TRUE(bag_->GetFloat(Name("F").get(), &out));
    // -0.0f compares equal to 0.0f, so the sign needs a check of its own.
    EXPECT_EQ(std::signbit(out), std::signbit(v));
    EXPECT_EQ(out, v);
  }
  EXPECT_EQ(bag_->GetCount(), 1);
}

TEST_F(ValueBagTest, ReplacingKeepsPositionAndIndexAccessIsBounded) {
  bag_->SetValue("A", 1, kValueInt);
  bag_->SetValue("B", 2, kValueInt);
  bag_->SetValue("A", 3, kValueUInt);
  ASSERT_EQ(bag_->GetCount(), 2);
  EXPECT_STREQ(bag_->GetName(0)->GetText(), "A");
  EXPECT_EQ(bag_->GetType(0), kValueUInt);
  EXPECT_EQ(bag_->GetValue(0), 3u);
  EXPECT_STREQ(bag_->GetName(1)->GetText(), "B");

  // Below the range, one past the last entry, and the extreme negative value.
  for (int32_t index : {-1, 2, std::numeric_limits<int32_t>::min()}) {
    EXPECT_EQ(bag_->GetName(index), nullptr);
    EXPECT_EQ(bag_->GetType(index), kValueNone);
    EXPECT_EQ(bag_->GetValue(index), 0u);
  }
}

TEST_F(ValueBagTest, ObjectValuesHoldExactlyOneReference) {
  CountedObject a;
  CountedObject b;
  bag_->SetValue("O", ObjectValue(&a), kValueObject);
  EXPECT_EQ(a.refs, 2);
  bag_->SetValue("O", ObjectValue(&a), kValueObject);  // the same object again
  EXPECT_EQ(a.refs, 2);

  // Pointer-sized: the getters give back the very pointer that went in.
  EXPECT_EQ(bag_->GetValue(0), reinterpret_cast<BagValue>(static_cast<IObject*>(&a)));
  EXPECT_EQ(a.refs, 2);
  IObject* got = nullptr;
  ASSERT_TRUE(bag_->GetObject(Name("O").get(), &got));
  EXPECT_EQ(got, &a);
  EXPECT_EQ(a.refs, 3);
  got->Release();

  bag_->SetValue("O", ObjectValue(&b), kValueObject);
  EXPECT_EQ(a.refs, 1);
  EXPECT_EQ(b.refs, 2);
  bag_->SetValue("O", 5, kValueInt);
  EXPECT_EQ(b.refs, 1);

  bag_->SetValue("P", ObjectValue(&a), kValueObject);
  // Releases the bag while the counted objects still exist; they are locals and die before the
  // fixture's members do.
  bag_.reset();
  EXPECT_EQ(a.refs, 1);
}

TEST_F(ValueBagTest, RefusesNullNamesAndNullObjects) {
  bag_->SetValue(nullptr, 1, kValueInt);
  bag_->SetValue("O", 0, kValueObject);
  EXPECT_EQ(bag_->GetCount(), 0);

  bag_->SetValue("O", 7, kValueInt);
  // A null object is refused before the old entry is touched, so the integer 7 stays.
  bag_->SetValue("O", 0, kValueObject);
  int32_t v = 0;
  EXPECT_TRUE(bag_->GetInt(Name("O").get(), &v));
  EXPECT_EQ(v, 7);
  IObject* got = &*bag_;
  EXPECT_FALSE(bag_->GetObject(Name("O").get(), &got));
}

}  // namespace
}  // namespace zelk
