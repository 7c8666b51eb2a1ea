#pragma once
// Runs brimvale-station as a process: its exit status and what it said.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace brimvale::test {

struct StationRun {
    int status = -1;  // exit status, -1 when it did not exit by itself
    std::string out;
    std::string err;
};

inline std::string fileText(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Starts the station with args, its output into files beside outputBase;
// after runFor (when not zero) sends it `signal`; waits for it to end.
inline StationRun runStation(const std::vector<std::string>& args, const std::string& outputBase,
                             std::chrono::milliseconds runFor = {}, int signal = SIGTERM) {
    std::vector<std::string> all{BRIMVALE_STATION_EXE};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& arg : all) argv.push_back(arg.data());
    argv.push_back(nullptr);
    const std::string outPath = outputBase + ".out", errPath = outputBase + ".err";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    pid_t pid = 0;
    StationRun run;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return run;
    if (runFor.count() > 0) {
        std::this_thread::sleep_for(runFor);
        kill(pid, signal);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFEXITED(status)) run.status = WEXITSTATUS(status);
    run.out = fileText(outPath);
    run.err = fileText(errPath);
    return run;
}

}  // namespace brimvale::test
