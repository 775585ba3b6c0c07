// Whether the caller's terminal understands ANSI sequences.
#pragma once

namespace gatehouse {

// Asks the caller's terminal for its cursor position (ESC "[6n") up to twice and sets
// ansiActive when a "[" comes back within the wait; otherwise ansiActive keeps the
// value the drop file gave it. A local call is always ANSI. Reads the caller's character-set
// setting first; with "auto", an ANSI caller's terminal is then asked whether it is UTF-8.
void ProbeTerminal();

}  // namespace gatehouse
