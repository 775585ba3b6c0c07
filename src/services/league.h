// The league across boards: `tilehunt league send` (this board's new scores, signed, queued
// for the hub in the mailer's outbound), `tilehunt league hub` (the members' files from the
// inbound merged into the league's standing, which goes back to every member) and
// `tilehunt league receive` (the hub's standing made into league bulletins). Each works in the
// door's directory, where league.cfg is.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "services/leagueconfig.h"

namespace gatehouse {

// `tilehunt league send|hub|receive|keygen FILE|key`. Exit status 0 when done (files that
// were refused are moved aside and logged, and count as done), 1 when the work could not be
// done (the configuration, the key, the spool), 2 for a usage error.
int RunLeague(const std::vector<std::string>& arguments);

// For a door call: when league.cfg is in the door's directory (GATEHOUSE_HOME or the
// current one), the game is given the league's journal, and the league's bulletin once the
// configuration reads. True when the configuration asks for a send at the end of each call.
bool PrepareLeagueForDoor();
// The send at the end of a call, in the door's directory, reporting to the league's log only.
void SendLeagueAfterCall();

// The three jobs on a configuration already read, in the current directory; out (when not
// null) gets a line on what was done. 0, or 1 with the reason on standard error.
int SendLeagueScores(const LeagueConfig& config, std::FILE* out);
int MergeAtHub(const LeagueConfig& config, std::FILE* out);
int ReceiveStanding(const LeagueConfig& config, std::FILE* out);

// Inbound names the jobs take: a score file "tl<board>-<sequence>.tls", a standing
// "tl<hub>-<sequence>-for-<board>.tlt", each perhaps with the ".1", ".2" ... that the mailer
// adds to a repeated name.
bool IsScoreFileName(std::string_view name);
bool IsStandingName(std::string_view name);

}  // namespace gatehouse
