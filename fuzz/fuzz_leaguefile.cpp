// A member board's league file as the hub takes it from the mailer's inbound: the signature
// line split off, the body read strictly, and the signature checked. What reads must write
// back to a body that reads the same.
#include <string>

#include "fuzzcommon.h"
#include "platform/signing.h"
#include "services/leaguefile.h"

using namespace gatehouse;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  SignedParts parts = SplitSignedLeagueText(bytes);
  std::string_view body = parts.reason.empty() ? parts.body : bytes;
  std::string reason;
  auto file = ParseLeagueScoreFile(body, reason);
  if (!file) {
    if (reason.empty()) fuzz::Finding("refused without a reason");
    return 0;
  }
  if (file->scores.size() > LEAGUE_SCORES_LIMIT) fuzz::Finding("more scores than the limit");
  std::string again = LeagueScoreFileBody(*file);
  auto reread = ParseLeagueScoreFile(again, reason);
  if (!reread || LeagueScoreFileBody(*reread) != again) fuzz::Finding("a file read back differs");
  (void)platform::SignatureValid(body, parts.signature, std::string(platform::SIGNING_PUBLIC_BYTES, '\x01'));
  return 0;
}
