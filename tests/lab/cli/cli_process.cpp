/*
 * Runs a program as a child with its standard streams on pipes and collects its output, exit
 * status and resource use. The constructor writes the whole input before it returns; afterwards
 * Running, Wait and the two SoFar readers drain the output through Pump. A child can be reaped
 * just once, so Running keeps the outcome in ended_, status_ and usage_ for a later Wait. The
 * default program is a copy in a temporary folder shared by the whole test process.
 */
#include "lab/cli/cli_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace quorix::lab {

namespace {

struct WorkFolder {
  std::filesystem::path root;
  WorkFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "quorix-cli-XXXXXX").string();
    // mkdtemp writes the real name over the X's, so pattern is the folder's path afterwards. On
    // failure root stays empty and the destructor removes nothing.
    if (mkdtemp(pattern.data()) == nullptr) return;
    root = pattern;
    std::filesystem::create_directories(root / "cfg");
    std::filesystem::copy_file(QUORIX_CLI_BIN, root / "quorix-cli");
    std::filesystem::copy_file(QUORIX_BUILD_ECF, root / "cfg" / "define.ecf");
  }
  ~WorkFolder() {
    std::error_code ec;
    if (!root.empty()) std::filesystem::remove_all(root, ec);
  }
};

// One call takes at most 64 reads of 64 KiB (4 MiB), so a child that prints without end cannot
// hold the caller past its limit. End of file sets fd to -1, which later calls skip; EAGAIN leaves
// it open for the next call.
void ReadSome(int& fd, std::string& into) {
  if (fd < 0) return;
  char buf[65536];
  for (int i = 0; i < 64; ++i) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n > 0) {
      into.append(buf, static_cast<size_t>(n));
      continue;
    }
    if (n == 0) {
      close(fd);
      fd = -1;
    }
    return;
  }
}

}  // namespace

const std::filesystem::path& CliWorkFolder() {
  static WorkFolder folder;
  return folder.root;
}

CliProcess::CliProcess(const std::vector<std::string>& args, const std::string& input,
                       const std::string& program, const std::vector<std::string>& env) {
  const std::string exe = program.empty() ? (CliWorkFolder() / "quorix-cli").string() : program;
  int in[2], out[2], err[2];
  // Close-on-exec keeps the parent's pipe ends out of the new program: holding the write end of
  // its own input, it would not see end of file. The dup2 copies on 0, 1 and 2 do not carry the
  // flag.
  if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) return;
  start_ = std::chrono::steady_clock::now();
  pid_ = fork();
  if (pid_ == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    std::vector<std::string> a = {exe};
    a.insert(a.end(), args.begin(), args.end());
    std::vector<char*> c;
    for (std::string& s : a) c.push_back(s.data());
    c.push_back(nullptr);
    // No terminal: setsid drops the controlling one, so a prompt cannot wait on it.
    setsid();
    for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
    execv(exe.c_str(), c.data());
    // _exit skips the exit handlers copied from the parent, which would otherwise remove the work
    // folder the parent still uses.
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  close(err[1]);
  size_t done = 0;
  while (done < input.size()) {
    ssize_t n = write(in[1], input.data() + done, input.size() - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  close(in[1]);
  out_ = out[0];
  err_ = err[0];
  fcntl(out_, F_SETFL, O_NONBLOCK);
  fcntl(err_, F_SETFL, O_NONBLOCK);
}

CliProcess::~CliProcess() {
  if (pid_ > 0 && !ended_ && result_.status == -1) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (out_ >= 0) close(out_);
  if (err_ >= 0) close(err_);
}

void CliProcess::Signal(int signal) {
  if (pid_ > 0) kill(pid_, signal);
}

void CliProcess::Pump(int timeoutMs) {
  // poll passes over a descriptor of -1, so once both pipes are closed this is a plain sleep of
  // timeoutMs and Wait's loop does not spin.
  pollfd fds[2] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}};
  poll(fds, 2, timeoutMs);
  ReadSome(out_, result_.out);
  ReadSome(err_, result_.err);
}

const std::string& CliProcess::OutSoFar() {
  Pump(0);
  return result_.out;
}

const std::string& CliProcess::ErrSoFar() {
  Pump(0);
  return result_.err;
}

bool CliProcess::Running() {
  if (pid_ <= 0 || ended_) return false;
  Pump(0);
  if (wait4(pid_, &status_, WNOHANG, &usage_) == pid_) ended_ = true;
  return !ended_;
}

CliResult CliProcess::Wait(std::chrono::milliseconds limit) {
  if (pid_ <= 0) return result_;
  const auto until = std::chrono::steady_clock::now() + limit;
  bool ended = ended_;
  int status = status_;
  rusage usage = usage_;
  while (!ended && std::chrono::steady_clock::now() < until) {
    Pump(50);
    if (wait4(pid_, &status, WNOHANG, &usage) == pid_) {
      ended = true;
      break;
    }
  }
  if (!ended) {
    kill(pid_, SIGKILL);
    wait4(pid_, &status, 0, &usage);
    result_.err += "\n[killed after the time limit]\n";
  } else {
    // A death by signal is reported as shells do: SIGTERM (15) gives 143. A child killed for the
    // time limit keeps -1.
    result_.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  // Output may still sit in the pipes after the child has ended. The 20 rounds of 10 ms bound the
  // wait when a grandchild keeps a pipe open.
  for (int i = 0; i < 20 && (out_ >= 0 || err_ >= 0); ++i) Pump(10);
  result_.maxRssKb = usage.ru_maxrss;
  result_.cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                       static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  result_.seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  pid_ = -1;
  return result_;
}

CliResult RunCli(const std::vector<std::string>& args, const std::string& input,
                 std::chrono::milliseconds limit) {
  CliProcess p(args, input);
  return p.Wait(limit);
}

}  // namespace quorix::lab
