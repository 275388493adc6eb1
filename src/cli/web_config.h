// serve's web configuration file, in the format Prometheus exporters share
// (--web.config.file): TLS for the HTTP side and basic authentication with
// bcrypt hashes. As the exporters do, an unknown key is an error, so that a
// typo cannot quietly leave the metrics in clear or open.
//
//   tls_server_config:
//     cert_file: serve.crt          # relative to the file's folder
//     key_file: serve.key
//     client_auth_type: RequireAndVerifyClientCert   # optional: client certificates
//     client_ca_file: clients-ca.crt                 # that this CA signed
//     min_version: TLS12            # TLS10 to TLS13; the default TLS12
//     max_version: TLS13
//   basic_auth_users:
//     prometheus: $2y$10$...        # a bcrypt hash
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace quorix::cli {

enum class TlsVersion { Tls10, Tls11, Tls12, Tls13 };
// What a client must show: NoClientCert, VerifyClientCertIfGiven or
// RequireAndVerifyClientCert (a certificate that client_ca_file's CA signed).
enum class ClientCerts { None, VerifyIfGiven, Require };

struct WebConfig {
  // Both empty: plain HTTP. Absolute, or the file's folder joined to them.
  std::filesystem::path certFile, keyFile;
  ClientCerts clientCerts = ClientCerts::None;
  std::filesystem::path clientCaFile;
  TlsVersion minVersion = TlsVersion::Tls12;
  TlsVersion maxVersion = TlsVersion::Tls13;
  std::map<std::string, std::string> users;  // user name: bcrypt hash; none: no password
  bool Tls() const { return !certFile.empty(); }
};

struct WebConfigParse {
  std::optional<WebConfig> config;
  std::string error;  // why not, naming the key at fault
};

// folder: where the file lies, for its relative paths.
WebConfigParse ParseWebConfig(std::string_view text, const std::filesystem::path& folder);

// GnuTLS's priority string for the versions allowed.
std::string TlsPriorities(const WebConfig& config);

// Whether hash is a bcrypt hash ($2a$, $2b$ or $2y$, a cost of 4 to 31).
bool IsBcryptHash(std::string_view hash);

}  // namespace quorix::cli
