/*
 * Checks the league from its file formats up to whole rounds between boards. The first tests
 * write, read back and damage score files, standings, signatures and settings. The LeagueRound
 * fixture then builds a hub and two boards with their own keys and directories: a board sends
 * scores from its journal, Carry plays the mailer, the hub merges them into a standing, and the
 * board turns that into bulletins. Files and sequence numbers on disk carry the state from one job
 * to the next, so the order of the runs matters.
 */
#include "services/league.h"

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "fixtures.h"
#include "game/bulletin.h"
#include "platform/clock.h"
#include "platform/signing.h"
#include "platform/spool.h"
#include "services/leagueconfig.h"
#include "services/leaguefile.h"
#include "tempdir.h"

namespace gatehouse {
namespace {

LeagueScoreFile SampleScores() {
  return {.league = "Word League", .from = {2, 250, 1, 0}, .board = "Dark Realm", .sequence = 7,
          .made = "2027-01-03 02:30", .scores = {{"2027-01-03", 350, "John Smith"}, {"2024-02-29", 50, "Ann, Lee"}}};
}

// The two places have equal scores and stand in order of date. The month has no places, which is
// still a valid period.
LeagueStanding SampleStanding() {
  return {.league = "Word League", .from = {2, 250, 0, 0}, .sequence = 12, .made = "2027-01-03 02:30",
          .boards = {{{2, 250, 1, 0}, "Dark Realm"}, {{2, 250, 2, 3}, "Point Board"}},
          .periods = {{"all", {{350, {2, 250, 1, 0}, "2027-01-03", "John Smith"}, {350, {2, 250, 2, 3}, "2027-01-04", "Ann"}}},
                      {"2027-01", {}}}};
}

// Changes the first match only. A text without the wanted part fails the test and comes back
// unchanged, since replace would throw at npos.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

TEST(LeagueFile, WrittenFilesReadBackAndFaultsAreRefused) {
  const std::string scores = LeagueScoreFileBody(SampleScores());
  std::string reason;
  auto parsed = ParseLeagueScoreFile(scores, reason);
  ASSERT_TRUE(parsed) << reason;
  // Writing the parsed result again and comparing the bytes checks the fields without a comparison
  // for each.
  EXPECT_EQ(LeagueScoreFileBody(*parsed), scores);
  const std::string standing = LeagueStandingBody(SampleStanding());
  auto parsedStanding = ParseLeagueStanding(standing, reason);
  ASSERT_TRUE(parsedStanding) << reason;
  EXPECT_EQ(LeagueStandingBody(*parsedStanding), standing);

  // Many cases lie one step past a limit: 2147483648 is one more than a signed 32-bit number
  // holds, 32768 one more than 32767, and 2027 has no 29 February. Giving the second place 351
  // puts it above the first one's 350.
  struct {
    const char* name;
    bool isStanding;
    std::string body;
    const char* reason;
  } cases[] = {
      {"another kind", false, standing, "not a league file of this kind"},
      {"cut short", false, scores.substr(0, scores.size() - 6), "cut short"},
      {"cut mid-line", false, scores.substr(0, scores.size() - 2), "no line end"},
      {"CR before LF", false, Replaced(scores, "Dark Realm\n", "Dark Realm\r\n"), "control byte"},
      {"a score of 0", false, Replaced(scores, " 350 ", " 0 "), "line 7"},
      {"a leading zero", false, Replaced(scores, " 350 ", " 0350 "), "line 7"},
      {"a score past 32 bits", false, Replaced(scores, " 350 ", " 2147483648 "), "line 7"},
      {"no such day", false, Replaced(scores, "2027-01-03 350", "2027-02-29 350"), "line 7"},
      {"a name too long", false, Replaced(scores, "John Smith", std::string(41, 'x')), "line 7"},
      {"an address past its range", false, Replaced(scores, "2:250/1", "2:250/32768"), "line 3"},
      {"a field out of order", false, Replaced(scores, "board: Dark Realm\nsequence: 7\n", "sequence: 7\nboard: Dark Realm\n"), "line 4"},
      {"bytes after the end", false, scores + "x\n", "bytes after the end"},
      {"a line too long", false, Replaced(scores, "end\n", "score: 2027-01-03 1 " + std::string(200, 'x') + "\nend\n"), "longer than"},
      {"a place of an unlisted board", true, Replaced(standing, "350 2:250/1 ", "350 2:250/9 "), "line 9"},
      {"places out of order", true, Replaced(standing, "350 2:250/2.3", "351 2:250/2.3"), "out of order"},
      {"a board twice", true, Replaced(standing, "2:250/2.3 Point", "2:250/1 Point"), "listed twice"},
      {"a third period", true, Replaced(standing, "end\n", "period: 2026-12\nend\n"), "too many periods"},
      {"no month 13", true, Replaced(standing, "period: 2027-01", "period: 2027-13"), "not a period"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Cleared so that a reason left by the case before cannot pass for this one's.
    reason.clear();
    bool refused = c.isStanding ? !ParseLeagueStanding(c.body, reason) : !ParseLeagueScoreFile(c.body, reason);
    EXPECT_TRUE(refused);
    EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
  }
  std::string tooMany = scores;
  // Each turn puts one more score before the end line. With the sample's own two, the file ends up
  // two over the limit.
  for (size_t i = 0; i < LEAGUE_SCORES_LIMIT; ++i) tooMany = Replaced(tooMany, "end\n", "score: 2027-01-03 5 A\nend\n");
  EXPECT_FALSE(ParseLeagueScoreFile(tooMany, reason));
  EXPECT_NE(reason.find("more than 10000 scores"), std::string::npos) << reason;
}

TEST(LeagueFile, SignatureLineIsSplitOffOnlyWhenWhole) {
  const std::string body = LeagueScoreFileBody(SampleScores());
  // Written in the file as the hex digits 5a over and over, so the 5g below is a signature of the
  // right length with one wrong digit.
  const std::string signature(platform::SIGNATURE_BYTES, '\x5a');
  const std::string signedText = SignedLeagueText(body, signature);
  SignedParts parts = SplitSignedLeagueText(signedText);
  EXPECT_EQ(parts.reason, "");
  EXPECT_EQ(parts.body, body);
  EXPECT_EQ(parts.signature, signature);
  // In order: the last line end missing, the signature cut in its digits, no signature line at
  // all, a digit that is not hexadecimal, and a text one byte over the size limit.
  for (const std::string& bad : {signedText.substr(0, signedText.size() - 1), signedText.substr(0, signedText.size() - 10),
                                 body, Replaced(signedText, "signature: 5a", "signature: 5g"),
                                 std::string(LEAGUE_FILE_LIMIT + 1, '\n')})
    EXPECT_NE(SplitSignedLeagueText(bad).reason, "") << bad.substr(0, 40);
}

TEST(LeagueConfigFile, SettingsAndFaults) {
  const std::string key(64, 'a');
  const std::string member = "league = Word League\naddress = 2:250/0\nboard = Hub\nhub = 2:250/0\n"
                             "outbound = /o\ninbound = /i\nkey = hub.key\n# a comment\n\n"
                             "member = 2:250/1 " + key + " Dark Realm BBS\nmonthly = yes\n";
  std::string reason;
  auto config = ParseLeagueConfig(member, reason);
  ASSERT_TRUE(config) << reason;
  // A board is the hub when its own address and the hub setting are the same.
  EXPECT_TRUE(config->IsHub());
  EXPECT_TRUE(config->monthly);
  ASSERT_EQ(config->members.size(), 1u);
  EXPECT_EQ(config->members[0].board, "Dark Realm BBS");
  // Not set in the text, so this is the default name.
  EXPECT_EQ(config->bulletin, "League.BLT");

  struct {
    std::string text;
    const char* reason;
  } cases[] = {
      {Replaced(member, "key = hub.key\n", ""), "key is not set"},
      {member + "colour = red\n", "line 12: no setting is called colour"},
      {member + "monthly = no\n", "line 12: monthly is set twice"},
      {Replaced(member, "2:250/1 " + key, "2:250/1 " + key.substr(1)), "line 10: not a value for member"},
      {member + "member = 2:250/1 " + key + " Again\n", "line 12: not a value for member"},
      {Replaced(member, "address = 2:250/0", "address = 2:250"), "line 2: not a value for address"},
      {Replaced(member, "member = 2:250/1 " + key + " Dark Realm BBS\n", ""), "this board is the hub (address = hub) but no member is listed"},
      {Replaced(member, "board = Hub", "board"), "line 3: \"name = value\" expected"},
  };
  for (const auto& c : cases) {
    reason.clear();
    EXPECT_FALSE(ParseLeagueConfig(c.text, reason)) << c.reason;
    EXPECT_EQ(reason, c.reason);
  }
}

// Two boards and a hub in one directory tree, the mailer's part done by moving the queued
// files into the inbound they are for.
class LeagueRound : public ::testing::Test {
 protected:
  struct Board {
    std::string dir;
    LeagueConfig config;
  };

  // The hub's keys come first because its public key goes into the configuration of all three
  // boards. The hub's member list comes last, since it needs the addresses and public keys of the
  // other two. The pinned date makes January 2027 the current month.
  void SetUp() override {
    platform::PinClock({.year = 2027, .month = 1, .day = 3, .hour = 2, .minute = 30});
    std::string hubPublic = Keys("hub");
    hub_ = MakeBoard("hub", {2, 250, 0, 0}, "Hub Board", hubPublic);
    a_ = MakeBoard("a", {2, 250, 1, 0}, "Dark Realm", hubPublic);
    b_ = MakeBoard("b", {2, 250, 2, 0}, "Sunny Side", hubPublic);
    hub_.config.members = {{a_.config.address, Keys("a"), a_.config.board}, {b_.config.address, Keys("b"), b_.config.board}};
    hub_.config.monthly = true;
  }
  void TearDown() override { platform::UnpinClock(); }

  // Makes a key pair, leaves the secret half as hex in the board's own directory and returns the
  // public half for the other side's configuration.
  std::string Keys(const std::string& board) {
    std::string publicKey, secretKey;
    EXPECT_TRUE(platform::MakeSigningKeys(publicKey, secretKey));
    std::filesystem::create_directories(dir_.Path(board));
    EXPECT_EQ(platform::CreateSecretFile(dir_.Path(board + "/board.key"), HexText(secretKey) + "\n"), 0);
    return publicKey;
  }

  // The key file is named without a directory, so a job finds it only when it runs inside the
  // board's directory, as Run arranges.
  Board MakeBoard(const std::string& name, FtnAddress address, const std::string& board, const std::string& hubKey) {
    Board b{dir_.Path(name), {}};
    for (const char* sub : {"in", "out"}) std::filesystem::create_directories(b.dir + "/" + sub);
    b.config = {.league = "Word League", .address = address, .board = board, .hub = {2, 250, 0, 0},
                .outbound = b.dir + "/out", .inbound = b.dir + "/in", .keyFile = "board.key", .hubKey = hubKey};
    return b;
  }

  // Runs one job as the board would, from inside its directory, where the journal, the key, the
  // queue and the bulletins are found by relative names. The result is the job's exit code, 0 for
  // success.
  template <typename Job>
  int Run(const Board& board, Job job) {
    testing::InDirectory in(board.dir);
    return job(board.config, nullptr);
  }

  // What the mailer does: the files queued for a board go into its inbound.
  void Carry(const Board& from, const Board& to) {
    // Score files go along whatever their name, so From must be a board and To the hub for them. A
    // standing goes only to the board its name ends with: 2:250/1 takes the files ending in
    // 2-250-1-0.tlt.
    const FtnAddress& a = to.config.address;
    std::string key = std::to_string(a.zone) + "-" + std::to_string(a.net) + "-" + std::to_string(a.node) + "-0.tlt";
    for (const auto& entry : std::filesystem::directory_iterator(from.dir + "/league.out")) {
      std::string name = entry.path().filename().string();
      if (name.ends_with(".tls") || name.ends_with(key)) std::filesystem::rename(entry.path(), to.dir + "/in/" + name);
    }
  }

  // Sorted because a directory gives its entries in no fixed order. A directory that does not
  // exist counts as empty.
  std::vector<std::string> Names(const std::string& dir) {
    std::vector<std::string> names;
    if (!std::filesystem::exists(dir)) return names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  testing::TempDir dir_;
  Board hub_, a_, b_;
};

TEST_F(LeagueRound, BestPerPlayerAndBoardAcrossBoardsAndRepeatsChangeNothing) {
  // The two spellings of John Smith are one player, whose 300 beats his 150. Ann's December score
  // counts for the standing of all time but not for the month. The last line has no line end yet,
  // so it may still be growing and is not sent.
  dir_.Write("a/League.JNL", "2027-01-03 150 John Smith\r\n2027-01-03 300 JOHN SMITH\r\n2026-12-30 400 Ann\r\n"
                             "not a journal line\r\n2027-01-03 99 Cut Sho");
  dir_.Write("b/League.JNL", "2027-01-02 300 John Smith\r\n2027-01-03 250 Zoe\r\n");
  EXPECT_EQ(Run(a_, SendLeagueScores), 0);
  EXPECT_EQ(Run(b_, SendLeagueScores), 0);
  // The queue file is named after the hub's net and node, four hex digits each: 250 is 00fa and 0
  // is 0000. The ^ tells the mailer to delete the file once it is sent.
  EXPECT_EQ(dir_.Read("a/out/00fa0000.flo"), "^" + platform::AbsolutePath(a_.dir + "/league.out/tl2-250-1-0-000001.tls") + "\r\n");
  Carry(a_, hub_);
  Carry(b_, hub_);
  // Kept for the replay further down, because the merge takes the file out of the inbound.
  std::string firstFile = dir_.Read("hub/in/tl2-250-1-0-000001.tls");
  EXPECT_EQ(Run(hub_, MergeAtHub), 0);
  EXPECT_EQ(Names(hub_.dir + "/in"), std::vector<std::string>{});
  Carry(hub_, a_);
  EXPECT_EQ(Run(a_, ReceiveStanding), 0);
  std::string plain = dir_.Read("a/League.BLT");
  std::vector<std::string> expected = {
      "           1. Ann [Dark Realm]                                 400",
      // equal scores: the earlier one first
      "           2. John Smith [Sunny Side]                          300",
      "           3. JOHN SMITH [Dark Realm]                          300",
      "           4. Zoe [Sunny Side]                                 250",
      "           5. NO NAME                                            0",
  };
  // The first 14 characters are the place number, which finds the line; the full width is compared
  // after that, so a failure shows what stands at that place.
  for (size_t i = 0; i < expected.size(); ++i)
    EXPECT_EQ(plain.substr(plain.find(expected[i].substr(0, 14)), expected[i].size()), expected[i]);
  // The month's standing leaves December's score out.
  std::string month = dir_.Read("a/LeagueM.BLT");
  EXPECT_NE(month.find("Word League Top Ten, January 2027"), std::string::npos);
  EXPECT_EQ(month.find("Ann"), std::string::npos);
  EXPECT_EQ(dir_.Read("hub/League.HUB").find("best: 2026-12"), std::string::npos) << "an earlier month kept";

  // The journal's cut line and the scores already sent stay unsent; a new score goes alone.
  dir_.Write("a/League.JNL", dir_.Read("a/League.JNL") + "rt\r\n");
  EXPECT_EQ(Run(a_, SendLeagueScores), 0);
  // The two letters and the line end just added complete Cut Sho, and the score goes out under the
  // next sequence number, 2.
  EXPECT_NE(dir_.Read("a/league.out/tl2-250-1-0-000002.tls").find("score: 2027-01-03 99 Cut Short\nend\n"), std::string::npos);

  // A replay of the first file, as the mailer names a repeat, changes nothing.
  const std::string hubState = dir_.Read("hub/League.HUB");
  dir_.Write("hub/in/tl2-250-1-0-000001.tls.1", firstFile);
  // A refused file does not fail the run: it is moved to league.bad and the job still ends with 0.
  EXPECT_EQ(Run(hub_, MergeAtHub), 0);
  EXPECT_EQ(dir_.Read("hub/League.HUB"), hubState);
  EXPECT_EQ(Names(hub_.dir + "/league.bad"), std::vector<std::string>{"tl2-250-1-0-000001.tls.1"});
  // no new standing: only the first one for the board not carried
  EXPECT_EQ(Names(hub_.dir + "/league.out"), std::vector<std::string>{"tl2-250-0-0-000001-for-2-250-2-0.tlt"});
  EXPECT_NE(dir_.Read("hub/LEAGUE.LOG").find("tl2-250-1-0-000001.tls.1 refused, moved to "
                                              "league.bad/tl2-250-1-0-000001.tls.1: sequence 1 is not after"),
            std::string::npos);
}

// A long journal is set aside once sent; what a node still appended to it goes with the
// next send, beside what the new journal holds.
TEST_F(LeagueRound, ALongJournalIsSetAsideAndItsLastLinesStillGo) {
  // Lines of 18 bytes until the journal reaches 1 MiB, which is long enough for the send to set it
  // aside.
  std::string lines;
  while (lines.size() < (1 << 20)) lines += "2027-01-03 5 Ann\r\n";
  dir_.Write("a/League.JNL", lines);
  EXPECT_EQ(Run(a_, SendLeagueScores), 0);
  EXPECT_FALSE(std::filesystem::exists(dir_.Path("a/League.JNL")));
  // Stands for a node that had the old journal open and added a line after it was renamed. The
  // part already sent comes first in the file, unchanged.
  dir_.Write("a/League.JNL.1", lines + "2027-01-03 70 Late Lee\r\n");
  dir_.Write("a/League.JNL", "2027-01-03 60 New Nan\r\n");
  EXPECT_EQ(Run(a_, SendLeagueScores), 0);
  std::string second = dir_.Read("a/league.out/tl2-250-1-0-000002.tls");
  // The line from the old journal comes before the new one, and none of the lines already sent is
  // between or after them.
  EXPECT_NE(second.find("score: 2027-01-03 70 Late Lee\nscore: 2027-01-03 60 New Nan\nend\n"), std::string::npos) << second;
  EXPECT_FALSE(std::filesystem::exists(dir_.Path("a/League.JNL.1")));
  EXPECT_EQ(Run(a_, SendLeagueScores), 0);  // nothing new
  EXPECT_FALSE(std::filesystem::exists(dir_.Path("a/league.out/tl2-250-1-0-000003.tls")));
}

// Where binkd looks for a node's queue: the outbound for this board's zone, outbound.zzz
// (hexadecimal) for another, and NNNNnnnn.pnt/ for a point.
TEST_F(LeagueRound, TheQueueIsWhereTheMailerLooks) {
  // This board is in zone 2. Zone 26 is 01a in hex, which gives out.01a, and net 2 with node 3
  // gives 00020003. Point 7 has its own file inside the directory named after its node.
  struct {
    FtnAddress hub;
    const char* flo;
  } cases[] = {
      {{2, 250, 0, 0}, "a/out/00fa0000.flo"},
      {{26, 2, 3, 0}, "a/out.01a/00020003.flo"},
      {{2, 250, 0, 7}, "a/out/00fa0000.pnt/00000007.flo"},
  };
  int line = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.flo);
    // A new name for each case, because a send that finds nothing new queues nothing.
    dir_.Write("a/League.JNL", dir_.Read("a/League.JNL") + "2027-01-03 150 Ann " + std::to_string(++line) + "\r\n");
    a_.config.hub = c.hub;
    EXPECT_EQ(Run(a_, SendLeagueScores), 0);
    std::string flo = dir_.Read(c.flo);
    EXPECT_TRUE(flo.starts_with("^/") && flo.ends_with(".tls\r\n")) << flo;
    // The same name ending in bsy is the mailer's lock on that queue; left behind, it would keep
    // the mailer from sending.
    EXPECT_FALSE(std::filesystem::exists(dir_.Path(std::string(c.flo).replace(std::string(c.flo).size() - 3, 3, "bsy"))));
  }
  // The mailer's user may be another in the door user's group: it removes what it sent.
  for (const char* made : {"a/league.out", "a/out.01a", "a/out/00fa0000.pnt"}) {
    struct stat st {};
    ASSERT_EQ(stat(dir_.Path(made).c_str(), &st), 0) << made;
    // Deleting a file takes write permission on its directory, so the group needs it here. The
    // mask also covers the set-id and sticky bits, so the mode has to match exactly.
    EXPECT_EQ(st.st_mode & 07777, 0770u) << made;
  }
}

// A bulletin that cannot be written fails the run and leaves the standing for the next one.
TEST_F(LeagueRound, ABulletinThatCannotBeWrittenKeepsTheStanding) {
  dir_.Write("a/League.JNL", "2027-01-03 150 Ann\r\n");
  EXPECT_EQ(Run(a_, SendLeagueScores), 0);
  Carry(a_, hub_);
  EXPECT_EQ(Run(hub_, MergeAtHub), 0);
  Carry(hub_, a_);
  a_.config.bulletin = "no/such/folder/League.BLT";
  EXPECT_EQ(Run(a_, ReceiveStanding), 1);
  // The file stays in the inbound, which is what lets the second run below succeed without the hub
  // sending it again.
  EXPECT_EQ(Names(a_.dir + "/in"), std::vector<std::string>{"tl2-250-0-0-000001-for-2-250-1-0.tlt"});
  a_.config.bulletin = "League.BLT";
  EXPECT_EQ(Run(a_, ReceiveStanding), 0);
  EXPECT_NE(dir_.Read("a/League.BLT").find(" 1. Ann [Dark Realm]"), std::string::npos);
}

TEST_F(LeagueRound, LooseKeyAndConfigurationFilesAreRefused) {
  dir_.Write("a/League.JNL", "2027-01-03 150 Ann\r\n");
  // Reading by the group is already too much for a secret key, and nothing may be queued with it.
  chmod(dir_.Path("a/board.key").c_str(), 0640);
  EXPECT_EQ(Run(a_, SendLeagueScores), 1);
  EXPECT_EQ(Names(a_.dir + "/out"), std::vector<std::string>{});
  EXPECT_EQ(platform::SecretFileLooseness(dir_.Path("a/board.key")),
            "others than its owner may read or change it (mode 0640; chmod 600 makes it owner-only)");
  chmod(dir_.Path("a/board.key").c_str(), 0600);
  EXPECT_EQ(Run(a_, SendLeagueScores), 0);

  // league.cfg names the keys: one that others may change is not followed, by the jobs or the door.
  dir_.Write("a/league.cfg", "league = Word League\naddress = 2:250/1\nboard = Dark Realm\nhub = 2:250/0\n"
                             "outbound = out\ninbound = in\nkey = board.key\nsend-after-call = yes\n");
  // The calls below are given no configuration and look for league.cfg in the current directory.
  testing::InDirectory in(a_.dir);
  // The settings are held to a looser rule than the key: 0644 lets others read them and passes,
  // while 0646 lets others write and is refused. A send with nothing new still ends with 0.
  for (mode_t mode : {0644, 0646}) {
    chmod(dir_.Path("a/league.cfg").c_str(), mode);
    EXPECT_EQ(RunLeague({"league", "send"}), mode == 0644 ? 0 : 1) << std::oct << mode;
    EXPECT_EQ(PrepareLeagueForDoor(), mode == 0644) << std::oct << mode;
  }
  // The hooks belong to the whole process, so they are emptied before other tests run.
  tilehunt::SetLeagueHooks({});
}

}  // namespace
}  // namespace gatehouse
