/*
 * Checks the message rows, kept in MessageTable and LaterMessageTable, and the lookups by code
 * that serve both: FindMessage, KindOfMessage and MessageTemplate. Some rows are compared word for
 * word, while other tests walk whole tables to check kinds, placeholder spelling and the match
 * with the names in ZELK_MESSAGE_CODES. A new message therefore needs a row and a name, and the
 * expected table size here has to follow.
 */
#include "engine/messages/message_table.h"

#include <gtest/gtest.h>

#include "zelk/message_codes.h"

#include <cctype>
#include <map>
#include <set>
#include <string>

namespace zelk {
namespace {

using K = MessageKind;

TEST(MessageTable, SampleRowsReadExactly) {
  struct Row {
    int32_t code;
    MessageKind kind;
    const char* text;
  };
  // The texts are pinned as they stand, spelling and blanks included, so a changed template must
  // be changed here too. The first and last entries, -57 and 68, are the two ends of the first
  // table.
  const Row rows[] = {
      {-57, K::Error, "<First string>"},
      {-56, K::Error, "User aborted process."},
      {-55, K::Error, "WriteCD: Buffer underrun."},
      {-44, K::Error, "CanCDBeWritten: No new session"},
      {-36, K::Error,
       "CanCDBeWritten: Datastream of Track %d_TRACK%: GetLength is not consistent with stream"},
      {-32, K::Error,
       "CanCDBeWritten: CD recorder cannot append to a multisession CD in Disk At Once mode"},
      {-24, K::Error, "Buffer has to hold at least %d_BLOCKS% blocks"},
      {-19, K::Error, "FileIO Error"},
      {-14, K::Error, "RemoveTrack: Failed, session %2d_SESSION% is read-only (written to CD)"},
      {-11, K::Error, "CreateTrack: Failed, session %02d_SESSION% is read-only (written to CD)"},
      {-10, K::Error, "CreateTrack: Unkown track type %d_TRACKTYPE%"},
      {-8, K::Error,
       "RemoveSession: Session %1d_SESSION% could not be removed either because it was not "
       "attached to the CD-ROM object or it was not removable (i.e. written to CD)"},
      {-7, K::Error,
       "SetMultisession (%1d_ENABLE%): More than one session on the CD-ROM. The CD-ROM needs to "
       "be multisession"},
      {-6, K::Error, "Track %02x_TRACK%h: with illegal session number found"},
      {-1, K::Error, "Unknown"},
      {0, K::Debug, "No error"},
      {13, K::Debug, "Locking tray. (Count: %d_COUNT%)"},
      {17, K::Debug,
       "Track %02x_TRACK%h: found in session %02d_SESSION% (LBA: %07d_LBA% Control:%d_CONTROL% "
       "PMA:%d_HASPMA% Length:%d_LENGTH% alt. Length:%d_ALTLENGTH%)"},
      {21, K::Debug, "SetMultisession (%1d_ENABLE%):forces cd to be finalized"},
      {22, K::Debug, "SetFinalized(%1d_ENABLE%)"},
      {34, K::FrequentDebug,
       "Buffer::Read Write Cursor:%03d_WRITECURSOR% Read Cursor:%03d_READCURSOR% Diff:%03d_DIFF% "
       "Length Part1:%05d_PART1% Length Part2:%03d_PART2%"},
      {36, K::FrequentDebug, "WriteCD: write_part blocks:%d_BLOCKS% done"},
      {40, K::Info,
       "Writing track: %02d_TRACK% (Length: %02d_MINUTES%:%02d_SECONDS%:%02d_FRAMES%)"},
      {42, K::Warning, "BackupOnErrorStream activated"},
      {44, K::Debug, "Filestream: ReadFile(%05d_LENGTH%) took %03d_SECONDS% seconds"},
      {51, K::Info,
       "WriteCD: Speed:%d_SPEED%x Simulation:%d_SIMULATION% Disk At Once:%d_DAO% "
       "Multisession:%d_MULTISESSION% Finalized:%d_FINALIZED%"},
      {53, K::Info,
       "CanCDBeWritten: Track shorter than 2 seconds. Padded with 0 values to fill the 2-second "
       "minimum."},
      {59, K::Debug, "plainmessage"},
      {60, K::Debug, "WriteCD:Resetting device"},
      {62, K::Debug,
       "Buffer: Filling loop stopped. no more data. Count:%d_BLOCKCOUNT% Read:%d_BLOCKSREAD%"},
      {64, K::Debug,
       "Track(%02d_TRACK%): attached datastream (%d_BYTES% bytes). Track length: "
       "%02d_MINUTES%:%02d_SECONDS%:%02d_FRAMES%"},
      {67, K::FrequentDebug, "high frequency plain message"},
      {68, K::Debug, "<Last string>"},
  };
  for (const Row& r : rows) {
    const MessageRow* row = FindMessage(r.code);
    // ASSERT and not EXPECT, because the lines below read through the pointer.
    ASSERT_NE(row, nullptr) << r.code;
    EXPECT_EQ(row->code, r.code);
    EXPECT_EQ(row->kind, r.kind) << r.code;
    EXPECT_STREQ(row->text, r.text) << r.code;
    EXPECT_STREQ(MessageTemplate(r.code), r.text);
  }
}

TEST(MessageTable, KindsOfAllRows) {
  // Only kinds that differ from the rule by sign are listed: a negative code is an Error and the
  // others are Debug. The three sets share no code and hold no negative one, so the order of the
  // checks below does not matter.
  const std::set<int32_t> warnings = {42, 46, 47, 48, 49, 50};
  const std::set<int32_t> infos = {37, 38, 39, 40, 41, 51, 53, 65, 66};
  const std::set<int32_t> frequent = {33, 34, 35, 36, 67};
  // The codes -57 to 68, zero included, make 57 + 1 + 68 = 126 rows.
  ASSERT_EQ(MessageTable().size(), 126u);
  for (const MessageRow& row : MessageTable()) {
    MessageKind want = K::Debug;
    if (row.code < 0)
      want = K::Error;
    if (warnings.count(row.code))
      want = K::Warning;
    if (infos.count(row.code))
      want = K::Info;
    if (frequent.count(row.code))
      want = K::FrequentDebug;
    EXPECT_EQ(row.kind, want) << row.code;
    EXPECT_EQ(KindOfMessage(row.code), want);
  }
}

// Every placeholder in the table is one of the documented name and conversion
// pairs, and every pair is used somewhere: a typo in a template shows here.
TEST(MessageTable, PlaceholdersAreTheDocumentedOnes) {
  // Maps each name to its allowed conversions, written without the percent sign. LENGTH has two,
  // since code 17 prints it with %d and code 44 with %05d. Names found only in later rows, such as
  // WRITTEN, are not listed, because the walk below covers MessageTable alone.
  const std::map<std::string, std::set<std::string>> documented = {
      {"ALTLENGTH", {"d"}},
      {"BLOCKCOUNT", {"d"}},
      {"BLOCKS", {"d"}},
      {"BLOCKSREAD", {"d"}},
      {"BYTES", {"d"}},
      {"CONTROL", {"d"}},
      {"COUNT", {"d"}},
      {"DAO", {"d"}},
      {"DIFF", {"03d"}},
      {"ENABLE", {"1d"}},
      {"FINALIZED", {"d"}},
      {"FRAMES", {"02d"}},
      {"HASPMA", {"d"}},
      {"LBA", {"07d"}},
      {"LENGTH", {"d", "05d"}},
      {"MINUTES", {"02d"}},
      {"MULTISESSION", {"d"}},
      {"PART1", {"05d"}},
      {"PART2", {"03d"}},
      {"READCURSOR", {"03d"}},
      {"SECONDS", {"02d", "03d"}},
      {"SESSION", {"1d", "2d", "02d"}},
      {"SESSIONS", {"d"}},
      {"SIMULATION", {"d"}},
      {"SPEED", {"d"}},
      {"TRACK", {"d", "2d", "02d", "02x"}},
      {"TRACKTYPE", {"d"}},
      {"WRITECURSOR", {"03d"}},
  };
  std::map<std::string, std::set<std::string>> used;
  for (const MessageRow& row : MessageTable()) {
    const std::string text = row.text;
    // Each round starts at an opening percent sign. In "Track %02x_TRACK%h" the index at skips 0
    // and 2 and stops on x, the name starts two places further, and close is the percent sign
    // behind TRACK. The pair recorded is TRACK with 02x.
    for (size_t pos = text.find('%'); pos != std::string::npos; pos = text.find('%', pos)) {
      // %<digits><d or x>_<NAME>%
      size_t at = pos + 1;
      // The cast is needed because isdigit is undefined for negative char values.
      while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])))
        ++at;
      const bool conversion = at < text.size() && (text[at] == 'd' || text[at] == 'x');
      const size_t name_start = at + 2;
      const size_t close = text.find('%', pos + 1);
      // The bound on at is tested before the character behind it is read, and close must lie
      // beyond name_start, which rejects an empty name and keeps the substr calls below within the
      // text.
      ASSERT_TRUE(conversion && text[at + 1] == '_' && close != std::string::npos &&
                  close > name_start)
          << "stray percent sign in " << row.code;
      const std::string name = text.substr(name_start, close - name_start);
      for (char c : name)
        EXPECT_TRUE(std::isupper(static_cast<unsigned char>(c)) ||
                    std::isdigit(static_cast<unsigned char>(c)))
            << name;
      // Takes the characters after the percent sign up to and including the conversion letter:
      // with pos 0 and at 3, "%02d_" gives the three characters 02d.
      used[name].insert(text.substr(pos + 1, at + 1 - (pos + 1)));
      // Continuing behind the closing percent sign matters: starting on it would take it for the
      // opening of another placeholder.
      pos = close + 1;
    }
  }
  // Comparing whole maps works both ways: an unlisted pair in a template fails, and so does a
  // listed pair that no template uses.
  EXPECT_EQ(used, documented);
}

TEST(MessageTable, CodesOutsideTheTable) {
  // Codes without a row still get a kind, from their sign alone, and an empty template instead of
  // a null pointer. The extreme values would expose a lookup whose index arithmetic overflows.
  for (int32_t code : {-58, -1000, INT32_MIN}) {
    EXPECT_EQ(FindMessage(code), nullptr);
    EXPECT_EQ(KindOfMessage(code), K::Error);
    EXPECT_STREQ(MessageTemplate(code), "");
  }
  for (int32_t code : {69, 1000, INT32_MAX}) {
    EXPECT_EQ(FindMessage(code), nullptr);
    EXPECT_EQ(KindOfMessage(code), K::Debug);
    EXPECT_STREQ(MessageTemplate(code), "");
  }
}

// Codes added after the first table are found by their code like the first
// table's, with their kinds.
TEST(MessageTable, LaterRows) {
  struct Row {
    int32_t code;
    MessageKind kind;
    const char* text;
  };
  const Row rows[] = {
      {-120, K::Error, "The recorder reports the session is still open"},
      {-117, K::Error, "The recorder reports %d_TRACKS% tracks, %d_WRITTEN% were written"},
      {-116, K::Error,
       "The recorder reports track %d_TRACK% at block %d_BLOCK%, it was written at %d_WRITTEN%"},
      {-115, K::Error, "The recorder reports the disc is no longer blank after a simulation"},
      {120, K::Info, "Checking the disc..."},
      {121, K::Info, "The recorder cannot tell what the disc holds; the disc was not checked."},
  };
  for (const Row& r : rows) {
    const MessageRow* row = FindMessage(r.code);
    ASSERT_NE(row, nullptr) << r.code;
    EXPECT_EQ(row->kind, r.kind) << r.code;
    EXPECT_EQ(KindOfMessage(r.code), r.kind) << r.code;
    EXPECT_STREQ(MessageTemplate(r.code), r.text);
  }
  EXPECT_EQ(LaterMessageTable().size(), 9u);
  // Addresses are compared, so a code present twice fails: the lookup would end at one row for
  // both.
  for (const MessageRow& row : LaterMessageTable())
    EXPECT_EQ(FindMessage(row.code), &row);
  // These lie directly beside codes that the later table uses or may use, and must not be matched
  // to a neighbouring row.
  for (int32_t code : {-121, -113, 119, 122})
    EXPECT_EQ(FindMessage(code), nullptr) << code;
}

// The names and the rows are the same codes: a name added without its row, a
// row without its name, or two names for one code show here.
TEST(MessageTable, EveryNameHasItsRowAndEveryRowItsName) {
  struct Named {
    const char* name;
    int32_t code;
  };
// ZELK_MESSAGE_CODES applies the macro it is given to each name and code. This one keeps the name
// as text and takes the value from the constant itself; the code argument is not used.
#define NAMED_CODE(name, code) {#name, name},
  const Named named[] = {ZELK_MESSAGE_CODES(NAMED_CODE)};
#undef NAMED_CODE
  std::map<int32_t, std::string> byCode;
  for (const Named& n : named) {
    const MessageRow* row = FindMessage(n.code);
    ASSERT_NE(row, nullptr) << n.name << " (" << n.code << ") has no row";
    EXPECT_EQ(row->code, n.code) << n.name;
    // emplace leaves an existing entry as it is and returns it with added set to false, so the
    // failure text can give both names that share the code.
    const auto [at, added] = byCode.emplace(n.code, n.name);
    EXPECT_TRUE(added) << n.name << " and " << at->second << " both name " << n.code;
  }
  // The reverse direction: the loop above finds names without rows, this one finds rows without
  // names, in both tables.
  for (const auto table : {MessageTable(), LaterMessageTable()})
    for (const MessageRow& row : table)
      EXPECT_TRUE(byCode.count(row.code)) << "the row of " << row.code << " has no name";
}

}  // namespace
}  // namespace zelk
