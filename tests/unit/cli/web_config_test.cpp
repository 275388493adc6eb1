// serve's web configuration file: what it accepts and refuses, the bcrypt check
// of a password, and the file read again while serve runs.
#include <crypt.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "cli/basic_auth.h"
#include "cli/web_config.h"
#include "cli/web_config_watch.h"

namespace quorix::cli {
namespace {

namespace fs = std::filesystem;

// A bcrypt hash of password made here, of the lowest cost, with a fresh salt.
std::string Hash(const std::string& password, const char* prefix = "$2b$", int cost = 4) {
  // CRYPT_GENSALT_OUTPUT_SIZE is libxcrypt's own bound for a setting string, so the buffer holds
  // the result for either prefix used here.
  char salt[CRYPT_GENSALT_OUTPUT_SIZE];
  // A null buffer with length 0 makes libxcrypt take its random bytes from the system. Two calls
  // with the same password therefore give different hashes, which the reload test needs in order
  // to change a user's hash without changing the password.
  EXPECT_NE(crypt_gensalt_rn(prefix, cost, nullptr, 0, salt, sizeof salt), nullptr);
  // The braces zero the structure, which crypt_rn requires before its first use.
  crypt_data data{};
  const char* hash = crypt_rn(password.c_str(), salt, &data, sizeof data);
  EXPECT_NE(hash, nullptr);
  // The hash points into data, which ends with this function, so it is copied into the returned
  // string. EXPECT_NE does not stop the function, and building a string from a null pointer is
  // undefined, hence the empty string on failure.
  return hash != nullptr ? hash : "";
}

// Used for its shape: no test checks a password against it. It has 60 characters, so substr(0, 59)
// below loses just the last one, and substr(7) drops "$2y$10$" so that a row can put a cost of 32
// in front of the rest.
const std::string kHash = "$2y$10$ikjVM2IXtAoSe7Hkex9MuO8hsr51wnlta6G9gJ/cA4KgR/0fZ/fMC";

// Accepted rows name certificate files that the test never creates, so parsing judges the text
// alone; a file that does not exist is reported by WebConfigWatch::Load. Each refused row holds
// one mistake, so that its message does not depend on the order of the parser's checks.
TEST(WebConfig, WhatTheFileSaysOrWhyNot) {
  struct Case {
    const char* what;
    std::string text;
    std::string error;  // empty: accepted
  } cases[] = {
      {"empty", "", ""},
      {"only users", "basic_auth_users:\n  prom: " + kHash + "\n", ""},
      {"a TLS section with nothing in it", "tls_server_config:\n", ""},
      {"full",
       "tls_server_config:\n  cert_file: serve.crt\n  key_file: /etc/ssl/serve.key\n"
       "  client_auth_type: NoClientCert\n  min_version: TLS13\n"
       "http_server_config:\n  http2: false\n"
       "basic_auth_users:\n  prom: '" +
           kHash + "'\n  \"other one\": " + kHash + "\n",
       ""},
      {"a key without its certificate", "tls_server_config:\n  key_file: serve.key\n",
       "tls_server_config: missing cert_file"},
      {"a certificate without its key", "tls_server_config:\n  cert_file: serve.crt\n",
       "tls_server_config: missing key_file"},
      {"a hash that is not bcrypt", "basic_auth_users:\n  prom: $6$salt$abcdef\n",
       "basic_auth_users.prom: not a bcrypt hash ($2y$, $2b$ or $2a$)"},
      {"a plain password", "basic_auth_users:\n  prom: secret\n",
       "basic_auth_users.prom: not a bcrypt hash ($2y$, $2b$ or $2a$)"},
      {"a bcrypt hash cut short", "basic_auth_users:\n  prom: " + kHash.substr(0, 59) + "\n",
       "basic_auth_users.prom: not a bcrypt hash ($2y$, $2b$ or $2a$)"},
      {"a cost beyond 31", "basic_auth_users:\n  prom: $2y$32$" + kHash.substr(7) + "\n",
       "basic_auth_users.prom: not a bcrypt hash ($2y$, $2b$ or $2a$)"},
      {"a misspelt top key", "basic_auth_user:\n  prom: " + kHash + "\n",
       "unknown key basic_auth_user"},
      {"a misspelt TLS key", "tls_server_config:\n  cert_fle: a\n  key_file: b\n",
       "unknown key tls_server_config.cert_fle"},
      {"an HTTP key", "http_server_config:\n  http3: true\n",
       "unknown key http_server_config.http3"},
      {"cipher suites", "tls_server_config:\n  cipher_suites: [TLS_AES_128_GCM_SHA256]\n",
       "tls_server_config.cipher_suites is not supported by quorix-cli serve"},
      {"client certificates verified",
       "tls_server_config:\n  cert_file: a\n  key_file: b\n"
       "  client_auth_type: RequireAndVerifyClientCert\n  client_ca_file: ca.crt\n",
       ""},
      {"client certificates without their CA",
       "tls_server_config:\n  cert_file: a\n  key_file: b\n"
       "  client_auth_type: VerifyClientCertIfGiven\n",
       "tls_server_config: client_auth_type needs client_ca_file"},
      {"a CA without a policy",
       "tls_server_config:\n  cert_file: a\n  key_file: b\n"
       "  client_ca_file: ca.crt\n",
       "tls_server_config: client_ca_file without a client_auth_type that verifies "
       "(VerifyClientCertIfGiven or RequireAndVerifyClientCert)"},
      {"client certificates unchecked",
       "tls_server_config:\n  cert_file: a\n  key_file: b\n  client_auth_type: RequestClientCert\n",
       "tls_server_config.client_auth_type RequestClientCert is not supported by quorix-cli serve"},
      {"a client policy unknown",
       "tls_server_config:\n  cert_file: a\n  key_file: b\n  client_auth_type: Always\n",
       "tls_server_config.client_auth_type: unknown \"Always\""},
      {"TLS settings without a certificate", "tls_server_config:\n  min_version: TLS13\n",
       "tls_server_config: TLS settings without cert_file and key_file"},
      {"a TLS version unknown",
       "tls_server_config:\n  cert_file: a\n  key_file: b\n"
       "  min_version: SSL3\n",
       "tls_server_config.min_version: unknown TLS version \"SSL3\" (TLS10, TLS11, TLS12 or "
       "TLS13)"},
      {"versions crossed",
       "tls_server_config:\n  cert_file: a\n  key_file: b\n"
       "  min_version: TLS13\n  max_version: TLS12\n",
       "tls_server_config: min_version is above max_version"},
      {"users as a list", "basic_auth_users:\n  - prom\n",
       "basic_auth_users: a mapping is expected"},
      {"a list", "- a\n- b\n", "a mapping of keys is expected"},
      {"a user name with a colon", "basic_auth_users:\n  \"a:b\": " + kHash + "\n",
       "basic_auth_users: a user name is neither empty nor holds a colon"},
  };
  for (const Case& c : cases) {
    const WebConfigParse parse = ParseWebConfig(c.text, "/etc/quorix");
    // The whole message is compared, so a change of wording in the parser has to be made in the
    // table as well.
    EXPECT_EQ(parse.error, c.error) << c.what;
    // The parse gives either settings or an error: a config is present exactly when the expected
    // error is empty.
    EXPECT_EQ(parse.config.has_value(), c.error.empty()) << c.what;
  }
  // A YAML error is the parser's, with its place.
  const WebConfigParse broken = ParseWebConfig("basic_auth_users: [\n", "/etc/quorix");
  EXPECT_FALSE(broken.config);
  // The wording belongs to the YAML parser, so only the word that introduces the place is looked
  // for.
  EXPECT_NE(broken.error.find("line"), std::string::npos) << broken.error;
}

// Covers what parsing derives from the text: full paths from the folder passed in, and a GnuTLS
// priority string from the lowest and highest TLS version.
TEST(WebConfig, PathsAreTheFilesFolderJoinedToThemAndVersionsMakePriorities) {
  const WebConfigParse parse = ParseWebConfig(
      "tls_server_config:\n  cert_file: tls/serve.crt\n  key_file: /etc/ssl/serve.key\n"
      "basic_auth_users:\n  prom: " +
          kHash + "\n",
      "/etc/quorix");
  ASSERT_TRUE(parse.config) << parse.error;
  // A relative path is taken from the configuration's folder, not from the working directory:
  // "/etc/quorix" and "tls/serve.crt" give this. The absolute key path below stays as written.
  EXPECT_EQ(parse.config->certFile, "/etc/quorix/tls/serve.crt");
  EXPECT_EQ(parse.config->keyFile, "/etc/ssl/serve.key");
  EXPECT_EQ(parse.config->users, (std::map<std::string, std::string>{{"prom", kHash}}));
  // TLS 1.2 and 1.3 unless told: the exporters' default.
  EXPECT_EQ(TlsPriorities(*parse.config), "NORMAL:-VERS-ALL:+VERS-TLS1.2:+VERS-TLS1.3");
  // A copy with one field changed, so the shorter string below can come only from minVersion. With
  // the lowest version raised to 1.3 and the highest left at its default of 1.3, a single version
  // remains.
  WebConfig only13 = *parse.config;
  only13.minVersion = TlsVersion::Tls13;
  EXPECT_EQ(TlsPriorities(only13), "NORMAL:-VERS-ALL:+VERS-TLS1.3");
}

// Near misses matter here: one letter short, an empty password, and a longer one that begins with
// the right password. That last string is given its length, 24, because it is 19 characters, a NUL
// and "tail"; without the length the literal would end at the NUL and be the correct password.
TEST(BasicAuth, ABcryptHashMatchesItsPasswordAloneWhicheverPrefix) {
  const std::string made = Hash("s3cret: with spaces");
  EXPECT_TRUE(IsBcryptHash(made)) << made;
  EXPECT_TRUE(BcryptMatches("s3cret: with spaces", made));
  EXPECT_FALSE(BcryptMatches("s3cret: with space", made));
  EXPECT_FALSE(BcryptMatches("", made));
  // htpasswd writes $2y$, the same algorithm.
  const std::string y = Hash("pw", "$2y$");
  // The cost is written with two digits, so the helper's default of 4 appears as "04".
  EXPECT_TRUE(y.starts_with("$2y$04$")) << y;
  EXPECT_TRUE(BcryptMatches("pw", y));
  // A published test vector of bcrypt.
  EXPECT_TRUE(BcryptMatches("U*U", "$2a$05$CCCCCCCCCCCCCCCCCCCCC.E5YPO9kmyuRGyh0XouQYb4YMJKvyOeW"));
  EXPECT_FALSE(
      BcryptMatches("U*V", "$2a$05$CCCCCCCCCCCCCCCCCCCCC.E5YPO9kmyuRGyh0XouQYb4YMJKvyOeW"));
  // A NUL would cut the password short for crypt: refused, not truncated.
  EXPECT_FALSE(BcryptMatches(std::string("s3cret: with spaces\0tail", 24), made));
  // Text that is no hash at all is a plain mismatch, so a caller needs no check of its own before
  // asking.
  EXPECT_FALSE(BcryptMatches("pw", "not a hash"));
}

// The scheme's case, extra spaces and missing padding are tolerated; another scheme, a character
// outside base64 or a text without a colon is not. A single base64 character carries six bits,
// less than one byte, so it is refused too. An empty user parses here, although ParseWebConfig
// accepts no such name in the file.
TEST(BasicAuth, TheHeaderAsClientsSendIt) {
  struct Case {
    const char* header;
    bool ok;
    const char* user;
    const char* password;
  } cases[] = {
      {"Basic cHJvbTpzZWNyZXQ=", true, "prom", "secret"},
      {"basic  cHJvbTpzZWNyZXQ= ", true, "prom", "secret"},
      {"Basic cHJvbTpzZWNyZXQ", true, "prom", "secret"},  // unpadded
      {"Basic YTpiOmM=", true, "a", "b:c"},               // the first colon splits
      {"Basic OnB3", true, "", "pw"},
      {"Basic cHJvbQ==", false, "", ""},  // no colon
      {"Basic cHJv*TpzZWNyZXQ=", false, "", ""},
      {"Basic Y", false, "", ""},
      {"Bearer cHJvbTpzZWNyZXQ=", false, "", ""},
      {"Basic", false, "", ""},
      {"", false, "", ""},
  };
  for (const Case& c : cases) {
    const auto credentials = ParseBasicAuthorization(c.header);
    // ASSERT rather than EXPECT: the lines below read the credentials, which must not happen when
    // a row expected to parse did not. Refused rows leave the loop at the next line, so their
    // empty user and password are never compared.
    ASSERT_EQ(credentials.has_value(), c.ok) << c.header;
    if (!credentials) continue;
    EXPECT_EQ(credentials->user, c.user) << c.header;
    EXPECT_EQ(credentials->password, c.password) << c.header;
  }
}

TEST(BasicAuth, OnlyAKnownUserWithItsPasswordPassesAndNewUsersEndOldPasswords) {
  BasicAuth auth;
  // A second between requests: no check waits for its turn.
  auto t = BasicAuth::Clock::now();
  // Busy and Refuse both come out as false here. The second added before each call refills the
  // address's share, so a false in this test means refused and not merely told to wait.
  auto allows = [&](const std::string& header) {
    t += std::chrono::seconds(1);
    return auth.Check(header, "10.0.0.1", t) == BasicAuth::Verdict::Pass;
  };
  EXPECT_TRUE(allows("")) << "no users: open, as without a file";
  auth.SetUsers({{"prom", Hash("secret")}, {"other", Hash("x")}});
  const std::string good = "Basic cHJvbTpzZWNyZXQ=";  // prom:secret
  // The first pass compares the password with the hash; the second goes through the remembered
  // header. Both ways have to let the user in.
  for (int i = 0; i < 2; ++i) EXPECT_TRUE(allows(good)) << "pass " << i;
  EXPECT_FALSE(allows(""));
  EXPECT_FALSE(allows("Basic cHJvbTpzZWNyZXU="));  // prom:secreu
  EXPECT_FALSE(allows("Basic eDpzZWNyZXQ="));      // x:secret, no such user
  EXPECT_FALSE(allows("Basic b3RoZXI6c2VjcmV0"));  // other:secret
  EXPECT_TRUE(allows("Basic b3RoZXI6eA=="));       // other:x
  // The password changed: the header that passed before no longer does.
  auth.SetUsers({{"prom", Hash("new")}});
  EXPECT_FALSE(allows(good));
  EXPECT_TRUE(allows("Basic cHJvbTpuZXc="));  // prom:new

  const HttpAnswer refused = Unauthorized();
  EXPECT_EQ(refused.status, 401);
  EXPECT_EQ(refused.wwwAuthenticate, "Basic realm=\"quorix\"");
}

// An address holds up to five checks and regains one every 200 ms. The clock is passed in and
// moves only where a line adds to it, so the five calls at t0 empty the share however long the
// hashing really takes.
TEST(BasicAuth, WrongPasswordsWithoutPauseCostAnAddressFiveChecksASecondAndAPassedOneNone) {
  BasicAuth auth;
  auth.SetUsers({{"prom", Hash("secret")}});
  using V = BasicAuth::Verdict;
  const auto t0 = BasicAuth::Clock::now();
  const std::string good = "Basic cHJvbTpzZWNyZXQ=", wrong = "Basic cHJvbTpndWVzcw==";
  const std::string at = "10.0.0.1";
  for (int i = 0; i < 5; ++i) EXPECT_EQ(auth.Check(wrong, at, t0), V::Refuse) << i;
  EXPECT_EQ(auth.Check(wrong, at, t0), V::Busy);
  EXPECT_EQ(auth.Check(good, at, t0), V::Busy) << "a new password from there waits its turn";
  EXPECT_EQ(auth.Check("", at, t0), V::Refuse) << "no header costs no check";
  // 150 ms bring back three quarters of a check, which is not enough. Being told Busy must not
  // throw that part away, or the call at 200 ms would not find a whole check and pass.
  EXPECT_EQ(auth.Check(good, at, t0 + std::chrono::milliseconds(150)), V::Busy);
  EXPECT_EQ(auth.Check(good, at, t0 + std::chrono::milliseconds(200)), V::Pass);
  // The pass just above used the one check regained, so at the same instant the share is empty
  // again.
  for (int i = 0; i < 10; ++i)
    EXPECT_EQ(auth.Check(wrong, at, t0 + std::chrono::milliseconds(200)), V::Busy);
  // The scraper's header, once passed, needs no check however busy.
  EXPECT_EQ(auth.Check(good, at, t0 + std::chrono::milliseconds(200)), V::Pass);
  // Refilled to five at most after a pause, however long.
  const auto later = t0 + std::chrono::hours(1);
  // An hour at five a second would be 18000 checks; the share stops at five, so the sixth call is
  // Busy.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(auth.Check(wrong, at, later), V::Refuse) << i;
  EXPECT_EQ(auth.Check(wrong, at, later), V::Busy);

  const HttpAnswer busy = TooManyChecks();
  EXPECT_EQ(busy.status, 429);
  EXPECT_EQ(busy.retryAfter, "1");
}

TEST(BasicAuth, AFloodingAddressDelaysNoOtherAndAllAddressesTogetherGetTenChecksASecond) {
  BasicAuth auth;
  auth.SetUsers({{"prom", Hash("secret")}});
  using V = BasicAuth::Verdict;
  const auto t0 = BasicAuth::Clock::now();
  const std::string good = "Basic cHJvbTpzZWNyZXQ=", wrong = "Basic cHJvbTpndWVzcw==";
  // Of these 50 calls five are checked and 45 are Busy. The 45 must not count against the limit
  // for all, or the scraper's first check below would find nothing left.
  for (int i = 0; i < 50; ++i) auth.Check(wrong, "10.0.0.66", t0);
  EXPECT_EQ(auth.Check(wrong, "10.0.0.66", t0), V::Busy);
  EXPECT_EQ(auth.Check(good, "10.0.0.1", t0), V::Pass) << "a scraper's first check, at once";
  // A second flooding address: all ten of the second's checks are spent.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(auth.Check(wrong, "10.0.0.67", t0), V::Refuse) << i;
  // This address has its own five untouched, so only the limit for all can make it wait. That
  // limit regains one check every 100 ms, which is why the same call is answered 100 ms later.
  EXPECT_EQ(auth.Check(wrong, "10.0.0.68", t0), V::Busy) << "over the cap for all";
  EXPECT_EQ(auth.Check(good, "10.0.0.1", t0), V::Pass) << "passed, so no check";
  EXPECT_EQ(auth.Check(wrong, "10.0.0.68", t0 + std::chrono::milliseconds(100)), V::Refuse);

  // The table of addresses is bounded: the one seen least lately goes, and
  // comes back with a full share.
  const auto t1 = t0 + std::chrono::hours(1);
  // Five checks empty the address's share and the sixth is Busy, so it has nothing left when the
  // new addresses arrive.
  for (int i = 0; i < 6; ++i) auth.Check(wrong, "10.0.0.66", t1);
  for (size_t i = 0; i < BasicAuth::kAddresses; ++i)
    auth.Check(wrong, "10.1.0." + std::to_string(i), t1);
  // A remembered address would have regained half a check in 100 ms and be Busy, while the limit
  // for all has regained a whole one. Refuse therefore shows that the address was forgotten and
  // began again with a full share.
  EXPECT_EQ(auth.Check(wrong, "10.0.0.66", t1 + std::chrono::milliseconds(100)), V::Refuse);
}

// Each step of a hash's cost doubles a check's time: however many addresses ask,
// the checks together take at most a quarter of each second.
TEST(BasicAuth, ChecksTogetherTakeAQuarterOfASecondEachSecondWhateverTheHashCosts) {
  BasicAuth auth;
  // Cost 12 means 256 times the work of the helper's default 4, since each step doubles it: 2 to
  // the power of 12 - 4.
  auth.SetUsers({{"prom", Hash("secret", "$2b$", 12)}});  // well over 80 ms a check
  using V = BasicAuth::Verdict;
  const auto t0 = BasicAuth::Clock::now();
  const std::string wrong = "Basic cHJvbTpndWVzcw==";
  int checked = 0;
  // Every call comes from a new address with a full share, and ten calls stay within the ten
  // checks for all. A stop before the tenth can therefore come only from the time the checks took.
  // The call in the condition is itself the check, and it is counted when it was not Busy.
  for (int i = 0; i < 10 && auth.Check(wrong, "10.2.0." + std::to_string(i), t0) != V::Busy; ++i)
    ++checked;
  // At least one check must run however slow the hash is, or a costly one would shut every user
  // out.
  EXPECT_GE(checked, 1);
  // Three checks of just over 80 ms use about 240 of the 250 ms, so a fourth may still begin; a
  // fifth may not.
  EXPECT_LE(checked, 4) << "addresses of their own took more than the quarter";
  EXPECT_EQ(auth.Check(wrong, "10.2.1.1", t0), V::Busy);
  // A quarter of eight seconds is 2 s of checking time, which also covers a last check that ran
  // past its quarter on a slow machine.
  EXPECT_EQ(auth.Check(wrong, "10.2.1.1", t0 + std::chrono::seconds(8)), V::Refuse);
}

// With the address's share empty, the verdict tells which way a header went: Pass means it was
// remembered, Busy means it would have needed a check.
TEST(BasicAuth, AReloadThatKeepsAUsersHashKeepsItsScraperUncheckedAndAChangedOneChecked) {
  BasicAuth auth;
  const std::string promHash = Hash("secret"), otherHash = Hash("x");
  auth.SetUsers({{"prom", promHash}, {"other", otherHash}});
  using V = BasicAuth::Verdict;
  const auto t0 = BasicAuth::Clock::now();
  const std::string prom = "Basic cHJvbTpzZWNyZXQ=", other = "Basic b3RoZXI6eA==";  // other:x
  const std::string at = "10.0.0.1";
  EXPECT_EQ(auth.Check(prom, at, t0), V::Pass);
  EXPECT_EQ(auth.Check(other, at, t0), V::Pass);
  // The address's share spent: from here only a header that needs no check passes.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(auth.Check("Basic cHJvbTpndWVzcw==", at, t0), V::Refuse);
  // The two passes and three refusals above used all five checks. ASSERT, because with a check
  // left over the passes below would prove nothing.
  ASSERT_EQ(auth.Check("Basic cHJvbTpndWVzcw==", at, t0), V::Busy);
  // The same users again, as a renewed certificate reloads them.
  auth.SetUsers({{"prom", promHash}, {"other", otherHash}});
  EXPECT_EQ(auth.Check(prom, at, t0), V::Pass);
  EXPECT_EQ(auth.Check(other, at, t0), V::Pass);
  // Other's hash changed: its header is checked again, prom's still not.
  auth.SetUsers({{"prom", promHash}, {"other", Hash("x")}});
  EXPECT_EQ(auth.Check(prom, at, t0), V::Pass);
  // The password is still "x", but the new salt makes another hash, and a remembered pass holds
  // only for the hash it was checked against. The right password therefore waits like any new one,
  // and passes a second later once checks have been regained.
  EXPECT_EQ(auth.Check(other, at, t0), V::Busy);
  EXPECT_EQ(auth.Check(other, at, t0 + std::chrono::seconds(1)), V::Pass);
}

// A folder of its own under TMPDIR, removed at the end.
struct Folder {
  Folder() {
    std::string pattern = (fs::temp_directory_path() / "quorix-web-XXXXXX").string();
    // mkdtemp writes the final name over the X's in place, hence the writable string. A
    // constructor cannot use gtest's ASSERT macros, which return from the function, so a failure
    // ends the run before anything is written elsewhere.
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    path = pattern;
  }
  ~Folder() { fs::remove_all(path); }
  void Write(const std::string& name, const std::string& text) const {
    // The stream is a temporary that closes at the end of this statement, so the text is in the
    // file before the next Load or Check reads it.
    std::ofstream(path / name, std::ios::binary | std::ios::trunc) << text;
  }
  fs::path path;
};

// Load reads the first settings; each Check then looks at the files again, offers changed and
// valid ones to the callback, and replaces Current only if the callback returns an empty string.
// The certificate texts are placeholders: the watch passes on contents, and whether they fit
// together is for the callback to say.
TEST(WebConfigWatch, AChangeIsTakenABreakKeepsTheLastGoodSettingsAndIsSaidOnce) {
  Folder folder;
  const std::string hash = Hash("secret");
  folder.Write("web.yml",
               "tls_server_config:\n  cert_file: a.crt\n  key_file: a.key\n"
               "basic_auth_users:\n  prom: " +
                   hash + "\n");
  folder.Write("a.crt", "CERT 1");
  folder.Write("a.key", "KEY 1");
  WebConfigWatch watch((folder.path / "web.yml").string());
  ASSERT_EQ(watch.Load(), "");
  EXPECT_EQ(watch.Current().tls.cert, "CERT 1");
  EXPECT_EQ(watch.Current().tls.key, "KEY 1");
  EXPECT_EQ(watch.Current().tls.priorities, "NORMAL:-VERS-ALL:+VERS-TLS1.2:+VERS-TLS1.3");
  EXPECT_EQ(watch.Current().users.at("prom"), hash);

  std::vector<WebSettings> taken;
  std::string refuse;  // what the server says of the next settings
  // Both variables are captured by reference, so a later assignment to refuse changes the answer
  // of this same callback, and taken records every offer, refused ones included.
  auto take = [&](const WebSettings& s) {
    taken.push_back(s);
    return refuse;
  };
  EXPECT_FALSE(watch.Check(take).changed);
  EXPECT_TRUE(taken.empty()) << "unchanged files are not taken again";

  // A renewed certificate alone, the configuration untouched.
  folder.Write("a.crt", "CERT 2");
  // The new text is as long as the old one, so the file's size alone would not reveal this change.
  WebConfigWatch::Outcome renewed = watch.Check(take);
  EXPECT_TRUE(renewed.changed);
  ASSERT_EQ(taken.size(), 1u);
  EXPECT_EQ(taken[0].tls.cert, "CERT 2");
  EXPECT_EQ(watch.Current().tls.cert, "CERT 2");

  // Broken in several ways in turn: each said once, the last good kept.
  struct Break {
    const char* file;
    std::string text;
    std::string said;
  } breaks[] = {
      {"web.yml", "tls_server_config: [\n", "end of sequence"},
      {"web.yml", "basic_auth_users:\n  prom: plain\n", "basic_auth_users.prom: not a bcrypt hash"},
      {"web.yml", "tls_server_config:\n  cert_file: gone.crt\n  key_file: a.key\n",
       "cert_file " + (folder.path / "gone.crt").string() + " does not exist"},
  };
  // The three breaks fail at different stages: the YAML syntax, a value in it, and a file it
  // names. Checking twice without a write in between separates reporting a problem from repeating
  // it.
  for (const Break& b : breaks) {
    folder.Write(b.file, b.text);
    const WebConfigWatch::Outcome first = watch.Check(take);
    EXPECT_NE(first.problem.find(b.said), std::string::npos) << b.said << ": " << first.problem;
    EXPECT_FALSE(first.changed);
    EXPECT_EQ(watch.Check(take).problem, "") << "said once";
    EXPECT_EQ(watch.Current().tls.cert, "CERT 2");
    EXPECT_EQ(watch.Current().users.at("prom"), hash);
  }
  // Still the one offer from the renewed certificate: settings that cannot be read or parsed never
  // reach the callback.
  EXPECT_EQ(taken.size(), 1u);

  // Good files the server refuses (a key that does not fit): kept too, said once.
  folder.Write("web.yml", "tls_server_config:\n  cert_file: a.crt\n  key_file: a.key\n");
  refuse = "the key does not fit";
  EXPECT_EQ(watch.Check(take).problem, "the key does not fit");
  EXPECT_EQ(watch.Check(take).problem, "");
  // The refused file names no users, so the one still present shows that the earlier settings were
  // kept whole, not merged with the new ones.
  EXPECT_EQ(watch.Current().users.size(), 1u);
  // Fixed: taken, without the users the file no longer names.
  refuse.clear();
  // Changing the key gives Check something new to offer after the refusal.
  folder.Write("a.key", "KEY 2");
  EXPECT_TRUE(watch.Check(take).changed);
  EXPECT_EQ(watch.Current().tls.key, "KEY 2");
  // An empty map has an effect of its own: BasicAuth without users lets every request pass.
  EXPECT_TRUE(watch.Current().users.empty());
}

// Each step supplies what the previous message asked for, so the next obstacle shows. A new
// WebConfigWatch is made each time, so no problem reported earlier can influence the answer.
TEST(WebConfigWatch, AFileThatCannotBeUsedAtTheStartSaysWhy) {
  Folder folder;
  const std::string path = (folder.path / "web.yml").string();
  EXPECT_EQ(WebConfigWatch(path).Load(), "the file " + path + " does not exist");
  folder.Write("web.yml", "tls_server_config:\n  cert_file: a.crt\n  key_file: a.key\n");
  // The key is missing as well, but one problem is reported at a time, the certificate first.
  EXPECT_EQ(WebConfigWatch(path).Load(),
            "cert_file " + (folder.path / "a.crt").string() + " does not exist");
  folder.Write("a.crt", "CERT");
  folder.Write("a.key", "KEY");
  folder.Write("web.yml",
               "tls_server_config:\n  cert_file: a.crt\n  key_file: a.key\n"
               "  client_auth_type: VerifyClientCertIfGiven\n  client_ca_file: ca/clients.crt\n");
  EXPECT_EQ(WebConfigWatch(path).Load(),
            "client_ca_file " + (folder.path / "ca/clients.crt").string() + " does not exist");
  fs::create_directory(folder.path / "ca");
  folder.Write("ca/clients.crt", "CA");
  // Named, unlike the others, because its settings are read after Load.
  WebConfigWatch verifying(path);
  ASSERT_EQ(verifying.Load(), "");
  EXPECT_EQ(verifying.Current().tls.trust, "CA");
  // VerifyClientCertIfGiven loads the CA to verify with, yet a client that sends no certificate is
  // still let through the handshake.
  EXPECT_FALSE(verifying.Current().tls.requireClientCert);
  folder.Write("web.yml", "tls_server_config:\n  cert_fle: a.crt\n");
  // A parse error comes out of Load in the parser's own words, without the file's path in front.
  EXPECT_EQ(WebConfigWatch(path).Load(), "unknown key tls_server_config.cert_fle");
}

}  // namespace
}  // namespace quorix::cli
