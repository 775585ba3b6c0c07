// The sysop's local console: the text screen, its view on the sysop's terminal (when there
// is one) and the local keyboard.
#pragma once

#include <string>
#include <string_view>

#include "platform/textscreen.h"

namespace gatehouse::platform {

// The screen the door writes to and reads cells back from.
TextScreen& LocalScreen();

// Marks the process as a door with a sysop console; nothing is touched until StartConsole.
void PrepareConsole();
// Once the command line tells where the caller is, and only after PrepareConsole: opens the
// view on the sysop's terminal when there is a usable one (a tty with TERM set and not
// "dumb", at least 80x25); otherwise the console runs headless and keeps only the grid.
// Normally that terminal is standard input and output, and when standard input is not a
// terminal its bytes are the local keyboard. With callerOnStandardIo they are the caller's:
// the view goes to the controlling terminal only when that is another device, and there is
// no local keyboard otherwise. Later calls do nothing.
void StartConsole(bool callerOnStandardIo);
// Stops the view and drops the local keyboard where either is on the caller's line.
void KeepConsoleOffLine(int lineInput, int lineOutput);
// Restores the sysop's terminal and leaves the last lines of the text window (the farewell,
// "Returning you to DOS", an error) on it. Safe to call more than once.
void StopConsole();
// Those lines: the block of rows that ends with the last non-blank row at or above the
// cursor and goes up to two blank rows, in UTF-8, one "\n" after each; "" when blank.
std::string LastLinesShown(const TextScreen& screen);

// Bytes through the screen's interpreter; the view catches up on RefreshView.
void ConsoleWrite(std::string_view bytes);
// Draws whatever changed since the last refresh on the sysop's terminal.
void RefreshView();
// Hands the sysop's terminal to another program (the shell) and takes it back.
void SuspendView();
void ResumeView();
bool ViewActive();

// A key from the local keyboard without waiting: "" when none, one character, or NUL
// followed by the PC scan code for an extended key.
std::string ReadLocalKey();
// The descriptor the local keyboard arrives on, for poll(); -1 when there is none.
int LocalKeyboardDescriptor();
// Takes the local keyboard's bytes from this descriptor (tests; a scripted session).
void UseKeyboardDescriptor(int fd);

// Offers the screen and the keyboard to the sysop's viewers on the node's socket in
// SpyDirectory() (see platform/spy.h); every refresh publishes the screen to them and their
// keys come out of ReadLocalKey. False when the socket can not be offered: the reason is then
// shown on the local screen (never to the caller), given back in why, and the door carries
// on without it. StopConsole lets the viewers go.
bool StartSpy(int node, std::string& why);
// For poll() beside the local keyboard: readable when a viewer needs serving. -1 when no
// socket is offered. Whoever waits on it must call ReadLocalKey afterwards.
int SpyDescriptor();
// True while the viewers' socket has stopped listening for a second (out of descriptors): the
// wait must end within the second for it to listen again.
bool SpyListenerPaused();
// Sleeps for the seconds, serving viewers meanwhile: they attach, see the screen and type
// ahead. Keys are left unread.
void WaitServingViewers(double seconds);
// Waits until a key from the local keyboard or a viewer is there (left unread) or the
// seconds have passed, serving viewers meanwhile. True when a key ended the wait.
bool WaitForLocalKeyOrTimeout(double seconds);

}  // namespace gatehouse::platform
