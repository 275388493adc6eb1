// quorix-cli serve with a web configuration file: Debian's prometheus scrapes
// it over TLS with a password and is refused without; openssl's client checks
// what a scraper cannot see (the certificate shown, the 401's header); a
// renewed certificate, a changed password and a broken file while it polls on.
#include <arpa/inet.h>
#include <crypt.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <thread>

#include "lab/cli/cli_process.h"
#include "lab/cli/http_client.h"
#include "lab/cli/lab_faces.h"
#include "lab/devices/lab_app.h"

namespace quorix::lab {
namespace {

using nlohmann::json;
using std::chrono::milliseconds;
using std::chrono::seconds;
using Clock = std::chrono::steady_clock;

constexpr int kServePort = 19573;
constexpr int kPrometheusPort = 19091;
constexpr double kPeriod = 2.0;

std::string Folder() {
  return CliWorkFolder().string();
}

void WriteFile(const std::string& name, const std::string& text) {
  const std::filesystem::path tmp = CliWorkFolder() / (name + ".new");
  std::ofstream(tmp, std::ios::binary) << text;
  std::filesystem::rename(tmp, CliWorkFolder() / name);  // whole, as an admin's tools do
}

// A bcrypt hash of password (cost 10, as htpasswd -B makes), with a fresh salt.
std::string Hash(const std::string& password) {
  char salt[CRYPT_GENSALT_OUTPUT_SIZE];
  if (crypt_gensalt_rn("$2y$", 10, nullptr, 0, salt, sizeof salt) == nullptr) return "";
  crypt_data data{};
  const char* hash = crypt_rn(password.c_str(), salt, &data, sizeof data);
  return hash != nullptr ? hash : "";
}

// A certificate authority of the lab's, made once; then certificates for
// 127.0.0.1 that it signs, each with its own key and common name, and the
// purpose given (extendedKeyUsage: serverAuth, clientAuth), or none.
bool MakeCa() {
  return ShellOutput(
             "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 2 "
             "-subj /CN=quorix-lab-ca -keyout " +
             Folder() + "/ca.key -out " + Folder() + "/ca.crt 2>&1")
             .first == 0;
}
bool MakeServerCert(const std::string& name, const std::string& purpose = "") {
  const std::string f = Folder() + "/" + name;
  const std::string usage = purpose.empty() ? "" : "extendedKeyUsage=" + purpose + "\\n";
  return ShellOutput(
             "openssl req -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -subj /CN=" + name +
             " -keyout " + f + ".key -out " + f +
             ".csr 2>&1 && printf "
             "'subjectAltName=IP:127.0.0.1\\n" +
             usage + "' > " + f + ".ext && openssl x509 -req -in " + f + ".csr -CA " + Folder() +
             "/ca.crt -CAkey " + Folder() + "/ca.key -CAcreateserial -days 2 -extfile " + f +
             ".ext -out " + f + ".crt 2>&1")
             .first == 0;
}

std::string WebConfig(const std::string& cert, const std::string& users) {
  return "tls_server_config:\n  cert_file: " + cert + ".crt\n  key_file: " + cert +
         ".key\nbasic_auth_users:\n" + users;
}

// One request over TLS by openssl's client, which checks the certificate
// against the lab's CA and address: the whole answer, or "" when the
// connection or the check failed.
// client: the name of a certificate and key of the work folder to show.
std::string TlsRequest(const std::string& path, const std::string& authorization = "",
                       const std::string& client = "") {
  std::string request = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n";
  if (!authorization.empty()) request += "Authorization: " + authorization + "\r\n";
  WriteFile("request.txt", request + "\r\n");
  const std::string shown = client.empty() ? ""
                                           : " -cert " + Folder() + "/" + client + ".crt -key " +
                                                 Folder() + "/" + client + ".key";
  return ShellOutput("openssl s_client -quiet -verify_return_error" + shown + " -CAfile " +
                         Folder() + "/ca.crt -verify_ip 127.0.0.1 -connect 127.0.0.1:" +
                         std::to_string(kServePort) + " < " + Folder() + "/request.txt 2>/dev/null",
                     10)
      .second;
}
int StatusOf(const std::string& answer) {
  return answer.starts_with("HTTP/1.1 ") ? std::atoi(answer.c_str() + 9) : 0;
}
// The subject of the certificate the server shows.
std::string ShownSubject() {
  return ShellOutput("openssl s_client -connect 127.0.0.1:" + std::to_string(kServePort) +
                     " < /dev/null 2>/dev/null | openssl x509 -noout -subject 2>&1")
      .second;
}

const std::string kGood = "Basic cHJvbTpzY3JhcGUtcGFzcw==";  // prom:scrape-pass
const std::string kNew = "Basic cHJvbTpuZXctcGFzcw==";       // prom:new-pass

// Waits (at most limit) until what() holds.
bool Within(Clock::duration limit, const std::function<bool()>& what) {
  for (const auto until = Clock::now() + limit; Clock::now() < until;) {
    if (what()) return true;
    std::this_thread::sleep_for(milliseconds(200));
  }
  return what();
}

class Prometheus {
 public:
  // Three jobs on the one serve: the right password, a wrong one, none.
  Prometheus() {
    const std::string dir = Folder() + "/prometheus";
    std::filesystem::create_directories(dir + "/data");
    std::string config = "global:\n  scrape_interval: 500ms\nscrape_configs:\n";
    for (const auto& [job, password] :
         {std::pair{"good", "scrape-pass"}, std::pair{"wrong", "guess"}, std::pair{"none", ""}}) {
      config += std::string("  - job_name: ") + job +
                "\n    scheme: https\n    tls_config:\n      ca_file: " + Folder() +
                "/ca.crt\n    static_configs:\n      - targets: ['127.0.0.1:" +
                std::to_string(kServePort) + "']\n";
      if (*password != '\0')
        config += std::string("    basic_auth:\n      username: prom\n      password: ") +
                  password + "\n";
    }
    WriteFile("prometheus/prometheus.yml", config);
    pid_ = fork();
    if (pid_ == 0) {
      const std::string log = dir + "/log";
      FILE* f = std::freopen(log.c_str(), "w", stderr);
      (void)f;
      dup2(2, 1);
      const std::string file = "--config.file=" + dir + "/prometheus.yml";
      const std::string data = "--storage.tsdb.path=" + dir + "/data";
      const std::string web = "--web.listen-address=127.0.0.1:" + std::to_string(kPrometheusPort);
      execlp("prometheus", "prometheus", file.c_str(), data.c_str(), web.c_str(),
             static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  ~Prometheus() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    int status = 0;
    for (int i = 0; i < 100 && waitpid(pid_, &status, WNOHANG) == 0; ++i)
      std::this_thread::sleep_for(milliseconds(100));
    kill(pid_, SIGKILL);
    waitpid(pid_, &status, 0);
  }
  json Query(const std::string& promql) {
    std::string encoded;
    for (unsigned char c : promql) {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", c);
      encoded += std::isalnum(c) ? std::string(1, static_cast<char>(c)) : std::string(hex);
    }
    json j =
        json::parse(Get(kPrometheusPort, "/api/v1/query?query=" + encoded).body, nullptr, false);
    if (j.is_discarded() || j.value("status", "") != "success") return json::array();
    return j["data"]["result"];
  }
  // Each job's target as the targets page shows it: its health and last error.
  std::map<std::string, std::pair<std::string, std::string>> Targets() {
    std::map<std::string, std::pair<std::string, std::string>> out;
    json j = json::parse(Get(kPrometheusPort, "/api/v1/targets").body, nullptr, false);
    if (j.is_discarded() || !j.contains("data")) return out;
    for (const json& t : j["data"]["activeTargets"])
      out[t["labels"].value("job", "")] = {t.value("health", ""), t.value("lastError", "")};
    return out;
  }

 private:
  pid_t pid_ = -1;
};

struct Lab {
  Lab()
      : sw("sw1", {"--count", "1", "--first-ip", "10.77.1.1", "--prefix", "16", "--quiet"}, false) {
    WriteMonitorFile({0x0A4D0101});
  }
  Simulator sw;
};

TEST(ServeTlsLab, PrometheusScrapesOverTlsWithThePasswordAndIsRefusedWithout) {
  Lab lab;
  ASSERT_TRUE(lab.sw.running());
  ASSERT_TRUE(MakeCa() && MakeServerCert("serve-1"));
  WriteFile("web.yml", WebConfig("serve-1", "  prom: " + Hash("scrape-pass") + "\n"));
  ServeProcess serve(kServePort, kPeriod, {"--web.config.file", Folder() + "/web.yml"});
  ASSERT_TRUE(Within(seconds(10), [] { return StatusOf(TlsRequest("/healthz", kGood)) == 200; }))
      << serve.process.OutSoFar();

  // Every path asks for the password, /healthz too; plain HTTP gets no answer.
  for (const char* path : {"/metrics", "/", "/healthz", "/nowhere"}) {
    const std::string answer = TlsRequest(path);
    EXPECT_EQ(StatusOf(answer), 401) << path << "\n" << answer;
    EXPECT_NE(answer.find("\r\nWWW-Authenticate: Basic realm=\"quorix\"\r\n"), std::string::npos)
        << answer;
    EXPECT_EQ(answer.find("quorix_switch_up"), std::string::npos);
  }
  EXPECT_EQ(StatusOf(TlsRequest("/metrics", "Basic cHJvbTpndWVzcw==")), 401);  // prom:guess
  EXPECT_EQ(StatusOf(TlsRequest("/nowhere", kGood)), 404);
  EXPECT_NE(Get(kServePort, "/metrics").status, 200);
  EXPECT_EQ(Get(kServePort, "/metrics").body.find("quorix_switch_up"), std::string::npos);

  // Another address's 8 connections that never start their handshake: the
  // scraper's address still has its places, and the request deadline (5 s,
  // before the idle time-out of 10 s) closes them.
  std::vector<int> silent;
  for (int i = 0; i < 8; ++i) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in own{}, to{};
    own.sin_family = to.sin_family = AF_INET;
    own.sin_addr.s_addr = htonl(0x7F000005);
    to.sin_port = htons(kServePort);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&own), sizeof own);
    EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
    silent.push_back(fd);
  }
  const auto opened = Clock::now();
  EXPECT_EQ(StatusOf(TlsRequest("/healthz", kGood)), 200);
  int closed = 0;
  for (int fd : silent) {
    pollfd p{fd, POLLIN, 0};
    char byte;
    if (poll(&p, 1, 9500) == 1 && recv(fd, &byte, 1, 0) <= 0) ++closed;
    close(fd);
  }
  const double held = std::chrono::duration<double>(Clock::now() - opened).count();
  EXPECT_EQ(closed, 8);
  EXPECT_LT(held, 9.5);
  std::printf("8 connections silent before their handshake were closed after %.1f s\n", held);

  Prometheus prometheus;
  std::map<std::string, std::pair<std::string, std::string>> targets;
  json up;
  Within(seconds(60), [&] {
    targets = prometheus.Targets();
    up = prometheus.Query("quorix_switch_up{job=\"good\",switch=\"02510a4d0101\"} == 1");
    return up.size() == 1 && targets["wrong"].first == "down" && targets["none"].first == "down";
  });
  EXPECT_EQ(up.size(), 1u) << up.dump();
  for (const auto& [job, value] :
       {std::pair{"good", "1"}, std::pair{"wrong", "0"}, std::pair{"none", "0"}}) {
    const json series = prometheus.Query(std::string("up{job=\"") + job + "\"}");
    ASSERT_EQ(series.size(), 1u) << job;
    EXPECT_EQ(series[0]["value"][1], value) << job;
  }
  EXPECT_EQ(targets["good"].first, "up") << targets["good"].second;
  for (const char* job : {"wrong", "none"}) {
    EXPECT_NE(targets[job].second.find("401 Unauthorized"), std::string::npos)
        << job << ": " << targets[job].second;
    std::printf("job %s: %s, \"%s\"\n", job, targets[job].first.c_str(),
                targets[job].second.c_str());
  }
  EXPECT_TRUE(prometheus.Query("quorix_switch_up{job=\"wrong\"}").empty());
  for (const char* job : {"good", "wrong"}) {
    const json took = prometheus.Query(std::string("scrape_duration_seconds{job=\"") + job + "\"}");
    if (took.size() == 1)
      std::printf("job %s: a scrape over TLS took %s s\n", job,
                  took[0]["value"][1].get<std::string>().c_str());
  }
}

TEST(ServeTlsLab, ARenewedCertificateAChangedPasswordAndABrokenFileWhileThePollsGoOn) {
  Lab lab;
  ASSERT_TRUE(lab.sw.running());
  ASSERT_TRUE(MakeCa() && MakeServerCert("serve-1") && MakeServerCert("serve-2") &&
              MakeServerCert("serve-3"));
  WriteFile("web.yml", WebConfig("serve-1", "  prom: " + Hash("scrape-pass") + "\n"));
  ServeProcess serve(kServePort, kPeriod, {"--web.config.file", Folder() + "/web.yml"});
  ASSERT_TRUE(Within(seconds(10), [] { return StatusOf(TlsRequest("/healthz", kGood)) == 200; }));
  EXPECT_NE(ShownSubject().find("CN = serve-1"), std::string::npos) << ShownSubject();
  ASSERT_TRUE(
      Within(seconds(10), [] { return UpValue(TlsRequest("/metrics", kGood), "10.77.1.1") == 1; }));

  // A renewed certificate: shown to the next connection, within the second's check.
  WriteFile("web.yml", WebConfig("serve-2", "  prom: " + Hash("scrape-pass") + "\n"));
  const auto renewed = Clock::now();
  EXPECT_TRUE(Within(seconds(5), [] {
    return ShownSubject().find("CN = serve-2") != std::string::npos;
  })) << ShownSubject();
  std::printf("the renewed certificate was shown %.1f s after the file changed\n",
              std::chrono::duration<double>(Clock::now() - renewed).count());
  EXPECT_EQ(StatusOf(TlsRequest("/healthz", kGood)), 200);

  // Certificate files rewritten in place, the configuration untouched: seen too.
  // Each file is renamed over whole, the key first; a check between the two
  // renames may find the key not its certificate's and say so, and takes the
  // pair at its next check.
  for (const std::string kind : {".key", ".crt"}) {
    const std::filesystem::path to = CliWorkFolder() / ("serve-2" + kind);
    std::filesystem::copy_file(CliWorkFolder() / ("serve-1" + kind), to.string() + ".new",
                               std::filesystem::copy_options::overwrite_existing);
    std::filesystem::rename(to.string() + ".new", to);
  }
  EXPECT_TRUE(Within(seconds(5), [] {
    return ShownSubject().find("CN = serve-1") != std::string::npos;
  })) << ShownSubject();

  // A key that is not its certificate's: said, and the server serves on as it was.
  const std::string mismatch = "The certificate and the given key do not match";
  const int saidBefore = Count(serve.process.ErrSoFar(), mismatch);
  WriteFile("web.yml", "tls_server_config:\n  cert_file: serve-1.crt\n  key_file: serve-3.key\n");
  EXPECT_TRUE(Within(seconds(10), [&] {
    return Count(serve.process.ErrSoFar(), mismatch) > saidBefore;
  })) << serve.process.ErrSoFar();
  EXPECT_NE(ShownSubject().find("CN = serve-1"), std::string::npos);
  EXPECT_EQ(StatusOf(TlsRequest("/healthz", kGood)), 200);

  // A new password: the old one is refused from the next check on.
  WriteFile("web.yml", WebConfig("serve-2", "  prom: " + Hash("new-pass") + "\n"));
  EXPECT_TRUE(Within(seconds(5), [] { return StatusOf(TlsRequest("/healthz", kGood)) == 401; }));
  EXPECT_EQ(StatusOf(TlsRequest("/healthz", kNew)), 200);

  // Broken: the last good settings stay, said once however long it stays so
  // (the checks go on through what follows).
  const std::string broken = "quorix-cli serve: cannot use the web configuration " + Folder() +
                             "/web.yml: unknown key tls_server_config.keyfile; keeping its last "
                             "good settings\n";
  WriteFile("web.yml", "tls_server_config:\n  cert_file: serve-2.crt\n  keyfile: serve-2.key\n");
  EXPECT_TRUE(Within(seconds(10), [&] { return Count(serve.process.ErrSoFar(), broken) == 1; }))
      << serve.process.ErrSoFar();
  EXPECT_EQ(StatusOf(TlsRequest("/healthz", kNew)), 200);
  EXPECT_EQ(StatusOf(TlsRequest("/healthz")), 401);
  EXPECT_NE(ShownSubject().find("CN = serve-1"), std::string::npos);

  // The polls went on through it all.
  lab.sw.Stop();
  EXPECT_TRUE(Within(seconds(3 * static_cast<int>(kPeriod)),
                     [] { return UpValue(TlsRequest("/metrics", kNew), "10.77.1.1") == 0; }));
  const std::string log = serve.Stop().err;
  EXPECT_EQ(Count(log, broken), 1) << log;
  EXPECT_EQ(Count(log, "read again: TLS, 1 user\n"), 3) << log;
  EXPECT_EQ(Count(log, mismatch), saidBefore + 1) << log;
  EXPECT_NE(log.find("serving https://127.0.0.1:" + std::to_string(kServePort) + "/"),
            std::string::npos)
      << log;
}

TEST(ServeTlsLab, AClientCertificateThatTheCaSignedIsCheckedInTheHandshake) {
  Lab lab;
  ASSERT_TRUE(lab.sw.running());
  // The scraper's certificate is for a client; the server-only one, signed by
  // the same CA, is for a server alone and may not stand for a client.
  ASSERT_TRUE(MakeCa() && MakeServerCert("serve-1") && MakeServerCert("scraper", "clientAuth") &&
              MakeServerCert("server-only", "serverAuth"));
  ASSERT_EQ(
      ShellOutput("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 2 "
                  "-subj /CN=stranger -keyout " +
                  Folder() + "/stranger.key -out " + Folder() + "/stranger.crt 2>&1")
          .first,
      0);
  auto config = [](const char* policy) {
    return std::string(
               "tls_server_config:\n  cert_file: serve-1.crt\n  key_file: serve-1.key\n"
               "  client_ca_file: ca.crt\n  client_auth_type: ") +
           policy + "\n";
  };
  WriteFile("web.yml", config("RequireAndVerifyClientCert"));
  ServeProcess serve(kServePort, kPeriod, {"--web.config.file", Folder() + "/web.yml"});
  ASSERT_TRUE(Within(seconds(10), [] {
    return StatusOf(TlsRequest("/healthz", "", "scraper")) == 200;
  })) << serve.process.OutSoFar();
  EXPECT_EQ(UpValue(TlsRequest("/metrics", "", "scraper"), "10.77.1.1") >= 0, true);
  EXPECT_EQ(StatusOf(TlsRequest("/healthz")), 0) << "no certificate: no handshake";
  EXPECT_EQ(StatusOf(TlsRequest("/healthz", "", "stranger")), 0) << "another CA's";
  EXPECT_EQ(StatusOf(TlsRequest("/healthz", "", "server-only")), 0) << "a server's";
  EXPECT_EQ(StatusOf(TlsRequest("/healthz", "", "serve-1")), 200) << "no purpose named: any";

  // If given: none will do, a stranger's still will not.
  WriteFile("web.yml", config("VerifyClientCertIfGiven"));
  EXPECT_TRUE(Within(seconds(5), [] { return StatusOf(TlsRequest("/healthz")) == 200; }));
  EXPECT_EQ(StatusOf(TlsRequest("/healthz", "", "stranger")), 0);
  EXPECT_EQ(StatusOf(TlsRequest("/healthz", "", "server-only")), 0);
  EXPECT_EQ(StatusOf(TlsRequest("/healthz", "", "scraper")), 200);
}

TEST(ServeTlsLab, AWebConfigurationThatCannotBeUsedAtTheStartEndsServeWithALine) {
  ASSERT_TRUE(MakeCa() && MakeServerCert("serve-1") && MakeServerCert("serve-2"));
  WriteMonitorFile({});
  const std::string listen = "127.0.0.1:" + std::to_string(kServePort);
  const std::string file = Folder() + "/web.yml";
  struct Case {
    std::string yaml;
    int status;
    std::string line;
  } cases[] = {
      {"basic_auth_users:\n  prom: secret\n", 2,
       "quorix-cli: cannot use the web configuration " + file +
           ": basic_auth_users.prom: not a bcrypt hash ($2y$, $2b$ or $2a$)\n"},
      {"tls_server_config:\n  cert_file: absent.crt\n  key_file: serve-1.key\n", 2,
       "quorix-cli: cannot use the web configuration " + file + ": cert_file " + Folder() +
           "/absent.crt does not exist\n"},
      // A key that is not the certificate's: the TLS library's own words.
      {"tls_server_config:\n  cert_file: serve-1.crt\n  key_file: serve-2.key\n", 1,
       "quorix-cli: cannot listen on " + listen + ": "},
  };
  for (const Case& c : cases) {
    WriteFile("web.yml", c.yaml);
    const CliResult r =
        RunCli({"serve", "--listen", listen, "--web.config.file", file}, "", seconds(20));
    EXPECT_EQ(r.status, c.status) << c.yaml << r.err;
    EXPECT_NE(r.err.find(c.line), std::string::npos) << c.yaml << r.err;
    std::printf("%s", r.err.substr(r.err.find("quorix-cli: ")).c_str());
  }
}

}  // namespace
}  // namespace quorix::lab
