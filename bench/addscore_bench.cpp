// Nodes leaving at the same moment: N processes (each started as a program of its own, as
// doors are), released together, each enter one score with
// AddScore in a shared directory and time that one call. Prints the median and worst time per
// update, the same for one process alone and the ratio of the two, and checks afterwards that
// every score that belongs in the top ten landed and that the three files are whole. Then the
// largest score file (ten names of 32767 bytes) against its floor: the same lock, read, three
// writes and waits for the disk with no work in between.
//
// Usage: addscore_bench [processes] [rounds]   (default 50 processes, 5 rounds)

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <utility>
#include <string>
#include <vector>

#include "core/doorstate.h"
#include "game/bulletin.h"
#include "game/game.h"

namespace fs = std::filesystem;
using gatehouse::doorState;

namespace {

double Milliseconds(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

double TimedAddScore(const std::string& name, int32_t score) {
  doorState.userName = name;
  auto start = std::chrono::steady_clock::now();
  tilehunt::AddScore(score);
  return Milliseconds(std::chrono::steady_clock::now() - start);
}

std::string Slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

std::string Name(int round, int i) { return "Caller " + std::to_string(round) + "-" + std::to_string(i); }
int32_t Score(int i) { return 100 + 10 * i; }

// The files as they must stand after a round: the ten best of the round, whole.
bool Landed(int round, int processes) {
  std::string expected = "Tilhunt.BLT\r\n";
  for (int i = processes - 1; i >= 0 && i >= processes - tilehunt::TOP_TEN_PLACES; --i)
    expected += " " + std::to_string(Score(i)) + " ," + Name(round, i) + "\r\n";
  for (int i = processes; i < tilehunt::TOP_TEN_PLACES; ++i) expected += " 0 ,NO NAME\r\n";
  if (Slurp("Tilhunt.BUL") != expected) return false;
  for (const char* bulletin : {"Tilhunt.BLT", "TilhuntG.BLT"}) {
    std::string bytes = Slurp(bulletin);
    if (!bytes.ends_with("\r\n") || std::count(bytes.begin(), bytes.end(), '\n') != 14) return false;
  }
  return true;
}

// One node of a round, a process of its own as every door is: says it is ready, waits at the
// gate, enters its score, writes its time to the report pipe, and stays until the round ends.
int Node(int round, int i, int ready, int gate, int report, int stay) {
  doorState.programName = tilehunt::PROGRAM_NAME;
  doorState.programShortName = tilehunt::PROGRAM_SHORT_NAME;
  (void)!write(ready, "r", 1);
  // Woken when the parent closes its end. poll wakes every node waiting at once; read would
  // wake them one after another, each the next as it returns, spreading the start over
  // milliseconds.
  pollfd open{gate, POLLIN, 0};
  while (poll(&open, 1, -1) < 0 && errno == EINTR) {
  }
  double ms = -1;
  try {
    ms = TimedAddScore(Name(round, i), Score(i));
  } catch (...) {
  }
  (void)!write(report, &ms, sizeof ms);  // one small write: atomic on a pipe
  // A door goes on with its call after the update; a node that ended here would tear its
  // memory down beside the nodes still updating.
  pollfd leave{stay, POLLIN, 0};
  while (poll(&leave, 1, -1) < 0 && errno == EINTR) {
  }
  return ms < 0 ? 1 : 0;
}

// One round: every node starts, waits at the gate until all are there, and the gate opens for
// all at once.
bool ContendedRound(int round, int processes, std::vector<double>& times) {
  int ready[2], gate[2], report[2], stay[2];
  if (pipe(ready) != 0 || pipe(gate) != 0 || pipe(report) != 0 || pipe(stay) != 0) return false;
  std::vector<pid_t> children;
  for (int i = 0; i < processes; ++i) {
    pid_t pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
      close(ready[0]);
      close(gate[1]);
      close(report[0]);
      close(stay[1]);
      const std::string args[] = {std::to_string(round),   std::to_string(i),         std::to_string(ready[1]),
                                  std::to_string(gate[0]), std::to_string(report[1]), std::to_string(stay[0])};
      execl("/proc/self/exe", "addscore_bench", "--node", args[0].c_str(), args[1].c_str(), args[2].c_str(),
            args[3].c_str(), args[4].c_str(), args[5].c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    children.push_back(pid);
  }
  close(ready[1]);
  close(gate[0]);
  close(report[1]);
  close(stay[0]);
  bool ok = true;
  for (int i = 0; i < processes; ++i) {
    char c;
    if (read(ready[0], &c, 1) != 1) ok = false;
  }
  close(ready[0]);
  close(gate[1]);  // the gate opens for all at once
  for (int i = 0; i < processes; ++i) {
    double ms;
    if (read(report[0], &ms, sizeof ms) != sizeof ms || ms < 0) ok = false;
    else times.push_back(ms);
  }
  close(report[0]);
  close(stay[1]);  // the round is over
  for (pid_t pid : children) {
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) ok = false;
  }
  return ok && Landed(round, processes);
}

// What an update of the same files costs with nothing but its system calls: the lock, one
// read of the score file, the three files written beside the old ones and renamed over
// them (the score file waited for), the directory waited for.
double SerialFloor(const std::vector<std::pair<std::string, std::string>>& files) {
  auto start = std::chrono::steady_clock::now();
  int lock = open("Tilhunt.LCK", O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  struct flock whole {};
  whole.l_type = F_WRLCK;
  whole.l_whence = SEEK_SET;
  (void)fcntl(lock, F_SETLKW, &whole);
  {
    // Read as the door reads: straight into a buffer the size of the file.
    struct stat st {};
    int fd = open("Tilhunt.BUL", O_RDONLY | O_CLOEXEC);
    std::string bytes(fstat(fd, &st) == 0 ? static_cast<size_t>(st.st_size) + 1 : 0, '\0');
    (void)!read(fd, bytes.data(), bytes.size());
    close(fd);
  }
  for (const auto& [name, bytes] : files) {
    std::string temp = "." + name + ".floor";
    int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    (void)!write(fd, bytes.data(), bytes.size());
    if (name == "Tilhunt.BUL") fsync(fd);
    close(fd);
    rename(temp.c_str(), name.c_str());
  }
  int dir = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  fsync(dir);
  close(dir);
  close(lock);
  return Milliseconds(std::chrono::steady_clock::now() - start);
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

void Figure(const std::string& what, double value, const char* unit, const char* target = nullptr) {
  std::printf("figure: %s = %.2f %s", what.c_str(), value, unit);
  if (target) std::printf("  (target %s)", target);
  std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 8 && std::string(argv[1]) == "--node")
    return Node(std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]), std::atoi(argv[6]),
                std::atoi(argv[7]));
  int processes = argc > 1 ? std::atoi(argv[1]) : 50;
  int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
  if (processes < 1 || rounds < 1) {
    std::fprintf(stderr, "usage: addscore_bench [processes] [rounds]\n");
    return 2;
  }
  doorState.programName = tilehunt::PROGRAM_NAME;
  doorState.programShortName = tilehunt::PROGRAM_SHORT_NAME;

  std::string templ = (fs::temp_directory_path() / "addscore.XXXXXX").string();
  if (mkdtemp(templ.data()) == nullptr) return 1;
  const fs::path work = templ;

  // Alone: one process, one update after another, on a file that already exists; a few before
  // every round, so that both figures see the disk as it is at the time.
  const fs::path aloneDir = work / "alone";
  fs::create_directory(aloneDir);
  std::vector<double> alone;
  auto updatesAlone = [&](int count) {
    fs::current_path(aloneDir);
    for (int i = 0; i < count; ++i) {
      size_t n = alone.size();
      alone.push_back(TimedAddScore("Alone " + std::to_string(n), Score(static_cast<int>(n))));
    }
  };
  updatesAlone(1);  // creates the files
  alone.clear();

  std::vector<double> contended;
  bool allLanded = true;
  for (int round = 0; round < rounds; ++round) {
    updatesAlone(rounds > 1 ? 5 : 21);
    fs::path dir = work / std::to_string(round);
    fs::create_directory(dir);
    fs::current_path(dir);
    // A system in use has its files already: a score of 0 creates them and enters nothing.
    doorState.userName = "Nobody";
    tilehunt::AddScore(0);
    if (!ContendedRound(round, processes, contended)) allLanded = false;
  }

  // The largest score file: every name as long as a line may be.
  const std::string longName(32767, 'x');
  fs::path large = work / "large";
  fs::create_directory(large);
  fs::current_path(large);
  std::string scoreFile = "Tilhunt.BLT\r\n";
  for (int place = 1; place <= tilehunt::TOP_TEN_PLACES; ++place)
    scoreFile += " " + std::to_string(1000 - place) + " ," + longName.substr(1) + std::to_string(place % 10) + "\r\n";
  std::ofstream(large / "Tilhunt.BUL", std::ios::binary) << scoreFile;
  std::vector<double> largeUpdates, floors;
  const int largeRuns = rounds > 1 ? 11 : 3;
  largeUpdates.push_back(TimedAddScore(longName, 1));
  std::vector<std::pair<std::string, std::string>> written;
  for (const char* name : {"Tilhunt.BLT", "Tilhunt.BUL", "TilhuntG.BLT"}) written.emplace_back(name, Slurp(name));
  // Taken in turns, so that both see the disk alike.
  for (int i = 0; i < largeRuns; ++i) {
    floors.push_back(SerialFloor(written));
    if (i > 0) largeUpdates.push_back(TimedAddScore(longName, 1));
  }

  fs::current_path(work.parent_path());
  fs::remove_all(work);

  Figure("one process alone, median update", Median(alone), "ms");
  const std::string at_once = std::to_string(processes) + " processes at once, ";
  Figure(at_once + "median update", contended.empty() ? 0 : Median(contended), "ms", "under 5");
  Figure(at_once + "worst update", contended.empty() ? 0 : *std::max_element(contended.begin(), contended.end()), "ms");
  Figure(at_once + "median update / one alone", contended.empty() ? 0 : Median(contended) / Median(alone), "x",
         processes > 50 ? "at most 3" : "at most 2");
  Figure("largest score file (names of 32767 bytes), median update", Median(largeUpdates), "ms");
  Figure("largest score file, serial floor (lock, read, three writes, disk waits)", Median(floors), "ms");
  Figure("largest score file, median update / floor", Median(largeUpdates) / Median(floors), "x", "at most 1.5");
  std::printf("figure: every update landed, files whole = %d (1 = yes; %d rounds)\n", allLanded ? 1 : 0, rounds);
  return allLanded ? 0 : 1;
}
