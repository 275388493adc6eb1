/*
 * Turns the YAML text of a web configuration into a WebConfig or one error text. ParseWebConfig
 * walks the top-level keys and hands each section to its reader, which writes into the shared
 * config; a fault is thrown and caught in ParseWebConfig, so a half-filled config does not get
 * out. Keys may come in any order, so the TLS reader compares them with each other only after its
 * loop. The version range it accepts is what TlsPriorities later spells out for GnuTLS.
 */
#include "cli/web_config.h"

// yaml-cpp (Debian's libyaml-cpp-dev) reads the file: the format is YAML, with
// its quoting, comments and block styles, which admins copy from the exporters'
// documentation; a parser of our own would accept a different language.
#include <yaml-cpp/yaml.h>

#include <array>
#include <set>

namespace quorix::cli {

namespace {

// Keys the exporters' format has that serve does not carry out: refused by
// name rather than ignored, since each would change who may connect or how.
// clang-format off
const std::set<std::string, std::less<>> kTlsUnsupported = {
    "cert", "key", "client_ca", "cipher_suites", "curve_preferences",
    "prefer_server_cipher_suites", "client_allowed_sans"};
// clang-format on

struct Failure {
  // Not derived from std::exception, so a handler for that type would miss it; ParseWebConfig
  // catches it by name.
  std::string what;
};

// A key with nothing after it is a null node and reads as "", the same as an empty text; callers
// decide whether that is allowed.
std::string ScalarOf(const YAML::Node& node, const std::string& key) {
  if (node.IsNull()) return "";
  if (!node.IsScalar()) throw Failure{key + ": a text is expected"};
  return node.Scalar();
}

// Lets null pass, so a section heading with nothing below it is accepted; the callers return early
// on it.
void NeedMap(const YAML::Node& node, const std::string& key) {
  if (!node.IsNull() && !node.IsMap()) throw Failure{key + ": a mapping is expected"};
}

TlsVersion VersionOf(const YAML::Node& node, const std::string& key) {
  static constexpr std::array<std::pair<const char*, TlsVersion>, 4> kNames = {{
      {"TLS10", TlsVersion::Tls10},
      {"TLS11", TlsVersion::Tls11},
      {"TLS12", TlsVersion::Tls12},
      {"TLS13", TlsVersion::Tls13},
  }};
  // The match is exact and case-sensitive, and an empty value is refused too, as it equals none of
  // the names.
  const std::string text = ScalarOf(node, key);
  for (const auto& [name, version] : kNames)
    if (text == name) return version;
  throw Failure{key + ": unknown TLS version \"" + text + "\" (TLS10, TLS11, TLS12 or TLS13)"};
}

std::filesystem::path PathOf(const YAML::Node& node, const std::string& key,
                             const std::filesystem::path& folder) {
  const std::string text = ScalarOf(node, key);
  // An empty value must stay an empty path: joined to the folder it would become the folder
  // itself, and Tls() would take that for a certificate. With the folder /etc/app, "serve.crt"
  // gives /etc/app/serve.crt, while "/srv/serve.crt" stays as it is.
  if (text.empty()) return {};
  const std::filesystem::path path(text);
  return path.is_absolute() ? path : folder / path;
}

void ReadTls(const YAML::Node& tls, const std::filesystem::path& folder, WebConfig& config) {
  NeedMap(tls, "tls_server_config");
  if (tls.IsNull()) return;
  bool tlsOnly = false;  // a key that means something with a certificate only
  for (const auto& entry : tls) {
    const std::string key = entry.first.Scalar();
    const std::string where = "tls_server_config." + key;
    if (key == "cert_file") {
      config.certFile = PathOf(entry.second, where, folder);
    } else if (key == "key_file") {
      config.keyFile = PathOf(entry.second, where, folder);
    } else if (key == "min_version") {
      config.minVersion = VersionOf(entry.second, where);
      tlsOnly = true;
    } else if (key == "max_version") {
      config.maxVersion = VersionOf(entry.second, where);
      tlsOnly = true;
    } else if (key == "client_auth_type") {
      const std::string type = ScalarOf(entry.second, where);
      // An empty value counts as NoClientCert, but the key still sets tlsOnly below, so even this
      // harmless value is refused without a certificate.
      if (type.empty() || type == "NoClientCert") {
        config.clientCerts = ClientCerts::None;
      } else if (type == "VerifyClientCertIfGiven") {
        config.clientCerts = ClientCerts::VerifyIfGiven;
      } else if (type == "RequireAndVerifyClientCert") {
        config.clientCerts = ClientCerts::Require;
      } else if (type == "RequestClientCert" || type == "RequireAnyClientCert") {
        // A certificate nobody checks proves nothing.
        throw Failure{where + " " + type + " is not supported by quorix-cli serve"};
      } else {
        throw Failure{where + ": unknown \"" + type + "\""};
      }
      tlsOnly = true;
    } else if (key == "client_ca_file") {
      config.clientCaFile = PathOf(entry.second, where, folder);
      tlsOnly = true;
    } else if (kTlsUnsupported.contains(key)) {
      throw Failure{where + " is not supported by quorix-cli serve"};
    } else {
      throw Failure{"unknown key " + where};
    }
  }
  // The two sides differ when exactly one of the files is given. Neither is fine and means plain
  // HTTP.
  if (config.certFile.empty() != config.keyFile.empty())
    throw Failure{config.certFile.empty() ? "tls_server_config: missing cert_file"
                                          : "tls_server_config: missing key_file"};
  // Relies on TlsVersion being declared from oldest to newest. The defaults take part: max_version
  // TLS11 alone fails, since min_version is still TLS12, and needs a min_version of TLS11 or lower
  // beside it.
  if (config.minVersion > config.maxVersion)
    throw Failure{"tls_server_config: min_version is above max_version"};
  if (tlsOnly && !config.Tls())
    throw Failure{"tls_server_config: TLS settings without cert_file and key_file"};
  // This check and the next make client_auth_type and client_ca_file come together: a demand for
  // certificates needs a CA to check them against, and a CA that nothing uses would suggest a
  // check that does not happen.
  if (config.clientCerts != ClientCerts::None && config.clientCaFile.empty())
    throw Failure{"tls_server_config: client_auth_type needs client_ca_file"};
  if (config.clientCerts == ClientCerts::None && !config.clientCaFile.empty())
    throw Failure{
        "tls_server_config: client_ca_file without a client_auth_type that verifies "
        "(VerifyClientCertIfGiven or RequireAndVerifyClientCert)"};
}

void ReadHttp(const YAML::Node& http) {
  NeedMap(http, "http_server_config");
  if (http.IsNull()) return;
  for (const auto& entry : http) {
    const std::string key = entry.first.Scalar();
    const std::string where = "http_server_config." + key;
    // HTTP/2 is only ever offered, never required: serve speaks HTTP/1.1.
    if (key == "http2") {
      // The value is converted only to check it, then discarded. as<bool> throws a YAML exception
      // for a text that is no boolean, which ParseWebConfig turns into the error.
      if (!entry.second.IsScalar()) throw Failure{where + ": true or false is expected"};
      (void)entry.second.as<bool>();
    } else if (key == "headers") {
      throw Failure{where + " is not supported by quorix-cli serve"};
    } else {
      throw Failure{"unknown key " + where};
    }
  }
}

void ReadUsers(const YAML::Node& users, WebConfig& config) {
  NeedMap(users, "basic_auth_users");
  if (users.IsNull()) return;
  for (const auto& entry : users) {
    const std::string user = entry.first.Scalar();
    const std::string where = "basic_auth_users." + user;
    // Basic authentication sends "user:password" and splits it at the first colon, so a name
    // holding one could not be matched.
    if (user.empty() || user.find(':') != std::string::npos)
      throw Failure{"basic_auth_users: a user name is neither empty nor holds a colon"};
    const std::string hash = ScalarOf(entry.second, where);
    if (!IsBcryptHash(hash)) throw Failure{where + ": not a bcrypt hash ($2y$, $2b$ or $2a$)"};
    // emplace keeps the first entry and reports false for a name already there; plain assignment
    // would let the later hash win unnoticed.
    if (!config.users.emplace(user, hash).second) throw Failure{where + ": given twice"};
  }
}

}  // namespace

// Exactly one part of the result is filled: the config with an empty error, or no config and the
// reason. An empty text loads as a null node and gives the defaults, which are plain HTTP and no
// users.
WebConfigParse ParseWebConfig(std::string_view text, const std::filesystem::path& folder) {
  WebConfig config;
  try {
    const YAML::Node root = YAML::Load(std::string(text));
    if (!root.IsNull() && !root.IsMap()) throw Failure{"a mapping of keys is expected"};
    if (root.IsMap()) {
      for (const auto& entry : root) {
        if (!entry.first.IsScalar()) throw Failure{"a key is not a text"};
        const std::string key = entry.first.Scalar();
        if (key == "tls_server_config") {
          ReadTls(entry.second, folder, config);
        } else if (key == "http_server_config") {
          ReadHttp(entry.second);
        } else if (key == "basic_auth_users") {
          ReadUsers(entry.second, config);
        } else {
          throw Failure{"unknown key " + key};
        }
      }
    }
  } catch (const Failure& f) {
    return {std::nullopt, f.what};
  } catch (const YAML::Exception& e) {
    // Reached for broken YAML and for failed conversions such as the one for http2; the library's
    // message is passed on as it is.
    return {std::nullopt, e.what()};
  }
  return {std::move(config), ""};
}

std::string TlsPriorities(const WebConfig& config) {
  // Indexed by the value of TlsVersion, so both must keep the same order and length.
  static constexpr std::array<const char*, 4> kVersions = {"+VERS-TLS1.0", "+VERS-TLS1.1",
                                                           "+VERS-TLS1.2", "+VERS-TLS1.3"};
  // Takes out all versions first, so that only those added below are on offer. The defaults give
  // "NORMAL:-VERS-ALL:+VERS-TLS1.2:+VERS-TLS1.3". A minimum above the maximum would add none;
  // ReadTls refuses that range.
  std::string priorities = "NORMAL:-VERS-ALL";
  for (auto v = static_cast<size_t>(config.minVersion); v <= static_cast<size_t>(config.maxVersion);
       ++v)
    priorities += std::string(":") + kVersions[v];
  return priorities;
}

// Checks the form only, not whether a password fits. The length is tested first because the lines
// after it index up to hash[6].
bool IsBcryptHash(std::string_view hash) {
  // $2y$10$ then 22 characters of salt and 31 of hash, in bcrypt's alphabet.
  if (hash.size() != 60 || hash.substr(0, 2) != "$2" || hash[3] != '$' || hash[6] != '$')
    return false;
  if (hash[2] != 'a' && hash[2] != 'b' && hash[2] != 'y') return false;
  if (hash[4] < '0' || hash[4] > '3' || hash[5] < '0' || hash[5] > '9') return false;
  // "$2y$10$" gives 1 * 10 + 0 = 10. The digit test above lets 00 to 39 through, so the range
  // check is what refuses 03 or 32.
  const int cost = (hash[4] - '0') * 10 + (hash[5] - '0');
  if (cost < 4 || cost > 31) return false;
  for (char c : hash.substr(7)) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '.' || c == '/';
    if (!ok) return false;
  }
  return true;
}

}  // namespace quorix::cli
