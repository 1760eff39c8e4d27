#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "network/component/network_identities.h"
#include "network/payload/squad_parser.h"
#include "testing/recording_log.h"

namespace {

using testkit::LogChannel;

std::string Fixture(const char *name) {
  std::ifstream in(std::string(SQUAD_FIXTURE_DIR) + "/" + name, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_TRUE(in.good() || in.eof()) << name;
  return text.str();
}

struct Checked {
  bool ok;
  Ref<SquadIdentity> squad;
  PlayerIdentity identity;
};

Checked Check(const std::string &text) {
  Checked result;
  result.squad = new SquadIdentity();
  result.squad->id = "http://example.org/squads/squad.xml";
  result.identity.id = "4711";
  result.identity.name = "Rook";
  result.ok = ParseSquadData(reinterpret_cast<const uint8_t *>(text.data()), int32_t(text.size()),
                             result.identity, *result.squad);
  return result;
}

TEST(SquadParser, Fixtures) {
  struct Case {
    const char *file;
    bool ok;
    int reports;
  } cases[] = {
      {"good.xml", true, 0},
      {"member_first.xml", true, 0},
      {"duplicate_member.xml", true, 0},
      {"no_picture.xml", true, 0},
      {"missing_nick.xml", false, 0},
      {"other_nick.xml", false, 0},
      {"not_member.xml", false, 0},
      {"unclosed_member.xml", false, 0},
      {"mismatched_tags.xml", false, 0},
      {"garbage.xml", false, 0},
      {"nick_dotdot.xml", false, 1},
      {"nick_slash.xml", false, 1},
      {"nick_colon.xml", false, 1},
      {"picture_exe.xml", false, 1},
      {"picture_backslash.xml", false, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.file);
    testkit::RecordingLog log;
    EXPECT_EQ(Check(Fixture(c.file)).ok, c.ok);
    EXPECT_EQ(log.Count(LogChannel::Report), size_t(c.reports));
  }
}

TEST(SquadParser, TakesTheDetailsOfSquadAndMember) {
  const Checked good = Check(Fixture("good.xml"));
  ASSERT_TRUE(good.ok);
  EXPECT_STREQ(good.squad->nick.Data(), "ABC");
  EXPECT_STREQ(good.squad->name.Data(), "Alpha Bravo Company");
  EXPECT_STREQ(good.squad->email.Data(), "abc@example.org");
  EXPECT_STREQ(good.squad->web.Data(), "http://example.org/");
  EXPECT_STREQ(good.squad->picture.Data(), "Logo.PAA");
  EXPECT_STREQ(good.squad->title.Data(), "The ABC");
  // Only the matching member's details; its nick differs in case only.
  EXPECT_STREQ(good.identity.fullname.Data(), "Richard Rook");
  EXPECT_STREQ(good.identity.email.Data(), "rook@example.org");
  EXPECT_STREQ(good.identity.icq.Data(), "12345");
  EXPECT_STREQ(good.identity.remark.Data(), "Sniper");

  // The parse ends with the member: squad fields after it stay unread.
  const Checked first = Check(Fixture("member_first.xml"));
  ASSERT_TRUE(first.ok);
  EXPECT_STREQ(first.identity.fullname.Data(), "Richard Rook");
  EXPECT_STREQ(first.identity.remark.Data(), "First");
  EXPECT_TRUE(first.squad->name.IsNull());
  EXPECT_TRUE(first.squad->picture.IsNull());

  const Checked duplicate = Check(Fixture("duplicate_member.xml"));
  ASSERT_TRUE(duplicate.ok);
  EXPECT_STREQ(duplicate.identity.fullname.Data(), "First Rook");
}

TEST(SquadParser, RefusesEmptyAndOversizedBlocks) {
  PlayerIdentity identity;
  Ref<SquadIdentity> squad = new SquadIdentity();
  EXPECT_FALSE(ParseSquadData(nullptr, 10, identity, *squad));
  const uint8_t byte = '<';
  EXPECT_FALSE(ParseSquadData(&byte, 0, identity, *squad));
  std::string big = Fixture("good.xml");
  big.resize(size_t(MaxSquadDescriptionSize) + 1, ' ');
  EXPECT_FALSE(Check(big).ok);
}

TEST(SquadParser, SafeNames) {
  struct Case {
    const char *text;
    bool picture;
    bool safe;
  } cases[] = {
      {"ABC", false, true},
      {"", false, false},
      {".", false, false},
      {"..", false, false},
      {"a/b", false, false},
      {"a\\b", false, false},
      {"c:d", false, false},
      {"~x", false, false},
      {"tab\there", false, false},
      {"0123456789012345678901234567890123456789012345678901234567890123", false, true},
      {"01234567890123456789012345678901234567890123456789012345678901234", false, false},
      {"logo.paa", true, true},
      {"LOGO.JPG", true, true},
      {"x.exe", true, false},
      {"paa", true, false},
      {"..paa", true, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(IsSquadNameSafe(c.text, c.picture), c.safe);
  }
}

TEST(SquadParser, PictureAddress) {
  struct Case {
    const char *id;
    const char *address;
  } cases[] = {
      {"http://example.org/squads/squad.xml", "http://example.org/squads/logo.paa"},
      // The last "/" wins over later backslashes.
      {"http://example.org\\squads\\squad.xml", "http://logo.paa"},
      {"example.org\\squads\\squad.xml", "example.org\\squads\\logo.paa"},
      {"http://example.org/a\\squad.xml", "http://example.org/logo.paa"},
      {"squad.xml", "logo.paa"},
      {"", "logo.paa"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_STREQ(SquadPictureAddress(RefString(c.id), RefString("logo.paa")).Data(), c.address);
  }
}

} // namespace
