/*
 * Pins the drive table that turns a unit's INQUIRY text, or a drive name, into a driver number.
 * The first tests hold the table's size, rows per driver, fields and compare lengths to fixed
 * lists; positions in those lists count from one, while the row array is indexed from zero. A
 * second model of the matching rule, built here from each row's prefix, finds the rows that a
 * later row makes unreachable. The remaining tests call the lookups themselves with sample texts
 * and check which part of the raw INQUIRY bytes becomes the text.
 */
#include "engine/devlib/drive_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace devlib {
namespace {

using namespace std::string_literals;

TEST(DriveTable, ListsHaveTheirFixedSizeAndNumbering) {
  ASSERT_EQ(InquiryRows().size(), 750u);
  ASSERT_EQ(DriverNames().size(), 73u);

  std::set<int> named;
  for (const DriverName& entry : DriverNames()) {
    named.insert(entry.driver);
  }
  // 73 names share 72 numbers, because IMS2000 and HP4020 both stand for 9. With 10 missing, 1 the
  // smallest and 73 the largest, a count of 72 proves that every other number in between occurs.
  EXPECT_EQ(named.size(), 72u);
  EXPECT_FALSE(named.contains(10));
  EXPECT_EQ(*named.begin(), 1);
  EXPECT_EQ(*named.rbegin(), 73);
  EXPECT_EQ(DriverNames()[8].name, "IMS2000");
  EXPECT_EQ(DriverNames()[9].name, "HP4020");
  EXPECT_EQ(DriverNames()[9].driver, 9);
}

TEST(DriveTable, RowsPerDriverAreAsListed) {
  // Rows per driver number, in the order of the name list.
  const std::map<int, int> expected{
      {1, 2},    {2, 3},   {3, 1},   {4, 1},   {5, 5},   {6, 0},   {7, 0},   {8, 0},   {9, 14},
      {11, 5},   {12, 4},  {13, 6},  {14, 7},  {15, 9},  {16, 9},  {17, 1},  {18, 6},  {19, 2},
      {20, 0},   {21, 5},  {22, 2},  {23, 1},  {24, 5},  {25, 93}, {26, 1},  {27, 5},  {28, 18},
      {29, 23},  {30, 9},  {31, 5},  {32, 1},  {33, 1},  {34, 5},  {35, 65}, {36, 8},  {37, 9},
      {38, 6},   {39, 19}, {40, 4},  {41, 2},  {42, 15}, {43, 7},  {44, 45}, {45, 1},  {46, 61},
      {47, 119}, {48, 5},  {49, 20}, {50, 15}, {51, 4},  {52, 9},  {53, 2},  {54, 30}, {55, 1},
      {56, 19},  {57, 5},  {58, 4},  {59, 5},  {60, 1},  {61, 1},  {62, 1},  {63, 2},  {64, 1},
      {65, 3},   {66, 2},  {67, 4},  {68, 1},  {69, 1},  {70, 1},  {71, 1},  {72, 1},  {73, 1}};
  std::map<int, int> counted;
  for (const InquiryRow& row : InquiryRows()) {
    ++counted[row.driver];
  }
  for (const auto& [driver, rows] : expected) {
    // Indexing adds a zero for a driver without rows, such as 6 or 20, so the comparison works for
    // those too. Erasing each checked driver leaves just the unexpected numbers for the last
    // check.
    EXPECT_EQ(counted[driver], rows) << "driver " << driver;
    counted.erase(driver);
  }
  EXPECT_TRUE(counted.empty()) << "rows for a driver without a name";
}

TEST(DriveTable, ProductRowsAndCompareLengthsSitWhereListed) {
  const std::set<int> productPositions{9, 34, 45, 46, 47, 48, 49};
  const std::map<int, int> comparePositions{{91, 19},  {103, 16}, {141, 16}, {142, 16}, {143, 16},
                                            {211, 16}, {281, 21}, {305, 12}, {639, 22}};
  const auto rows = InquiryRows();
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const int position = static_cast<int>(i) + 1;
    EXPECT_EQ(rows[i].field == InquiryField::kProduct, productPositions.contains(position))
        << "position " << position;
    const auto special = comparePositions.find(position);
    // A row normally compares its whole text. Position 141 has 17 characters but compares 16, so
    // its final star does not count; position 103 has 15 and compares 16, so the unit's text must
    // also end there.
    const std::size_t compare =
        special == comparePositions.end() ? rows[i].text.size() : special->second;
    EXPECT_EQ(rows[i].compareLength, compare) << "position " << position;
  }
  EXPECT_EQ(rows[140].text, "DELTA   ODE-6121*");
  EXPECT_EQ(rows[102].text, "       OME-W141");
  EXPECT_EQ(rows[400].text, "PLEXTOR CD-R   PX-R412?");
}

// Which units a row matches, as a prefix and whether the unit's text must end
// right after it: enough to tell whether one row covers another.
struct MatchSet {
  InquiryField field;
  std::string prefix;
  bool mustEnd;
};

MatchSet MatchSetOf(const InquiryRow& row) {
  // The prefix is the shorter of text and compare length, put in lower case because the lookup
  // ignores case.
  std::string prefix(row.text.substr(0, std::min<std::size_t>(row.compareLength, row.text.size())));
  std::transform(prefix.begin(), prefix.end(), prefix.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return {row.field, prefix, row.text.size() < row.compareLength};
}

bool Covers(const InquiryRow& later, const InquiryRow& earlier) {
  const MatchSet a = MatchSetOf(earlier);
  const MatchSet b = MatchSetOf(later);
  if (a.field != b.field) {
    return false;
  }
  // A later row that needs the text to end accepts one text only, so it can cover an earlier row
  // only if that one is just as strict and has the same prefix.
  if (b.mustEnd) {
    return a.mustEnd && a.prefix == b.prefix;
  }
  // Whatever begins with the longer prefix also begins with the shorter one: a later "DELTA" would
  // cover an earlier "DELTA   CDE6121", but not the other way round.
  return a.prefix.starts_with(b.prefix);
}

// The last matching row decides, so a row has no effect when a later one matches everything it
// matches. The list names one covering row for each such position, and the pairwise search must
// find exactly the same positions. Inserting, removing or reordering rows shifts these numbers as
// well as the positions in the test above.
TEST(DriveTable, ExactlyTheListedRowsAreAlwaysOverriddenByALaterOne) {
  // position -> the later position that decides instead
  const std::map<int, int> expected{
      {3, 83},    {28, 276},  {40, 363},  {48, 49},   {60, 596},  {71, 99},   {73, 144},
      {74, 276},  {100, 606}, {161, 347}, {163, 600}, {165, 305}, {166, 305}, {167, 305},
      {168, 305}, {172, 181}, {174, 601}, {187, 338}, {245, 333}, {262, 268}, {368, 371},
      {426, 605}, {441, 604}, {470, 744}, {487, 505}, {507, 508}, {630, 671}, {666, 715}};
  const auto rows = InquiryRows();
  std::set<int> found;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    for (std::size_t j = i + 1; j < rows.size(); ++j) {
      if (Covers(rows[j], rows[i])) {
        found.insert(static_cast<int>(i) + 1);
      }
    }
  }
  std::set<int> listed;
  for (const auto& [position, later] : expected) {
    listed.insert(position);
    EXPECT_TRUE(Covers(rows[later - 1], rows[position - 1]))
        << position << " is not covered by " << later;
  }
  EXPECT_EQ(found, listed);
}

struct InquiryCase {
  std::string text;
  int driver;
};

TEST(DriveTable, InquiryTextsGiveTheirDriverNumber) {
  // The s suffix on the NUL case keeps the full length in the string, so that the lookup itself
  // has to stop at the NUL.
  const std::vector<InquiryCase> cases{
      // product rows decide for any vendor, blanks after the product included
      {"PHILIPS CDD2600         ", 14},
      {"XXXXXXXXCDD522", 22},
      // a later duplicate row overrides an earlier one
      {"YAMAHA  CRW4001", 29},
      {"yamaha  crw4001", 29},
      {"LG      CD-RW CED-8120B", 70},
      {"TEAC    CD-W512EB", 50},
      {"HP      CD-Writer+ 9100ei", 49},
      // a short compare length ends the comparison early
      {"SAMSUNG CD-R/RW SW-204B", 25},
      {"SAMSUNG CD-RX", 25},
      {"SAMSUNG CD-R/RW SW-208B", 35},
      {"SAMSUNG CDRW/DVD SM-304B", 59},
      {"DELTA   ODE-6121X", 25},
      {"DELTA   ODE-6121*", 25},
      {"        4X IDE CD-RX", 46},
      {"Memorex CD-RW4224?", 44},
      // a compare length past the text's end asks for the field to end there
      {"NEC,DVD-ROM DVR1700A", 31},
      {"NEC,DVD-ROM DVR1700AX", kEngineNoDriver},
      {"       OME-W141", 46},
      {"       OME-W141         ", kEngineNoDriver},
      {"CREATIVECD-RW RW8435E", 49},
      // vendor-only rows and what later rows make of them
      {"DELTA", 23},
      {"DELTA   CDE6121", 25},
      {"IMS", 2},
      {"IMS     CDD522/10", 22},
      {"IMS     CDD2000/00", 9},
      {"IMS     CDD4000", 39},
      // literal characters that look like patterns
      {"PLEXTOR CD-R   PX-R412?", 38},
      {"PLEXTOR CD-R   PX-R412C", 38},
      {"PLEXTOR CD-R   PX-R412X", kEngineNoDriver},
      // a NUL ends the text
      {"HP\0      CD-Writer 6020"s, 9},
      {"", kEngineNoDriver},
      {"UNKNOWN DRIVE", kEngineNoDriver},
  };
  for (const InquiryCase& c : cases) {
    EXPECT_EQ(DriverIdFromInquiry(c.text), c.driver) << '"' << c.text << '"';
  }
}

// The given text has to be the beginning of a listed name, not the reverse. RICOH fits more than
// one name and yields the last, 46, while RICOH_MP6200 yields 28. Empty text fits every name and
// so yields the last entry, 73.
TEST(DriveTable, DriverNamesAreMatchedAsPrefixesAndTheLastOneWins) {
  const std::vector<InquiryCase> cases{
      {"yamaha", 58},
      {"MITSUMI", 55},
      {"RICOH", 46},
      {"TEAC", 56},
      {"PANASONIC", 59},
      {"RICOH_MP6200", 28},
      {"", 73},
      {"HP4020", 9},
      {"ims2000", 9},
      {"PIONEER504", 6},
      {"ATAPIROM", 20},
      {"sonycrx160e", 63},
      {"YAMAHACDR1000", -1},
      {"NOTADRIVE", -1},
      {"ATAPIROM\0x"s, 20},
  };
  for (const InquiryCase& c : cases) {
    EXPECT_EQ(DriverIdFromName(c.text), c.driver) << '"' << c.text << '"';
  }
}

// A number that was found passes through unchanged, as 29 does here, while the engine's no-match
// value becomes the device library's own.
TEST(DriveTable, DeviceLibraryKeepsItsOwnNoMatchNumber) {
  EXPECT_EQ(DeviceDriverNumber(DriverIdFromInquiry("NOBODY")), kDeviceNoDriver);
  EXPECT_EQ(DeviceDriverNumber(DriverIdFromInquiry("YAMAHA  CRW4001")), 29);
}

// Builds a 36-byte INQUIRY answer with vendor and product from byte 8 and blanks behind them, then
// cuts it to the received length. The text must fit the 28 bytes after the header, since the copy
// does not check.
std::vector<std::uint8_t> Inquiry(std::uint8_t type, const std::string& vendorProduct,
                                  std::size_t received) {
  std::vector<std::uint8_t> data(36, ' ');
  data[0] = type;
  std::fill(data.begin() + 1, data.begin() + 8, 0);
  std::copy(vendorProduct.begin(), vendorProduct.end(), data.begin() + 8);
  data.resize(received);
  return data;
}

TEST(DriveTable, UnitTextComesOnlyFromReceivedBytes) {
  struct Case {
    std::uint8_t type;
    std::string vendorProduct;
    std::size_t received;
    std::string expected;
  };
  // Types 4 and 5 lose their trailing blanks, while type 0 keeps all 24 characters of vendor and
  // product. 0x85 has 5 in its low bits but gives the same result as type 0, so the whole byte
  // counts. With 12 bytes received, 12 - 8 leaves the four characters YAMA; 8 or fewer leave
  // nothing.
  const std::vector<Case> cases{
      {5, "NEC,DVD-ROM DVR1700A", 36, "NEC,DVD-ROM DVR1700A"},
      {4, "YAMAHA  CRW4001", 36, "YAMAHA  CRW4001"},
      {0, "YAMAHA  CRW4001", 36, "YAMAHA  CRW4001         "},
      {0x85, "YAMAHA  CRW4001", 36, "YAMAHA  CRW4001         "},
      {5, "YAMAHA  CRW4001", 12, "YAMA"},
      {5, "YAMAHA  CRW4001", 8, ""},
      {5, "", 2, ""},
      {5, "", 36, ""},
      {0, "HP\0 CD-Writer"s, 36, "HP"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(InquiryVendorProduct(Inquiry(c.type, c.vendorProduct, c.received)), c.expected)
        << '"' << c.vendorProduct << "\" of " << c.received;
  }
  EXPECT_EQ(InquiryVendorProduct({}), "");
}

}  // namespace
}  // namespace devlib
