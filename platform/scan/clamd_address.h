// Where a running clamd listens, as named by ZEBSCAN_CLAMD.
//
// A value holding a "/" is the path of clamd's unix socket
// ("/run/clamav/clamd.ctl"). Any other value is HOST:PORT of a TCP socket
// ("127.0.0.1:3310", "localhost:3310", "[::1]:3310"), and HOST must be a
// loopback address: file contents are sent over that connection in the
// clear, so they never leave the machine.
#pragma once

#include <string>
#include <string_view>

namespace scan {

struct ClamdAddress {
  enum class Kind { kUnixSocket, kTcp };
  Kind kind = Kind::kUnixSocket;
  std::string path;  // kUnixSocket
  std::string host;  // kTcp, brackets of an IPv6 literal removed
  std::string port;  // kTcp, digits only
};

// Parses the value of ZEBSCAN_CLAMD. Throws EngineStartError for an empty
// value, a unix socket path too long for a socket address, or a TCP form
// without a host or with a port that is not a number from 1 to 65535.
ClamdAddress parseClamdAddress(std::string_view text);

// Connects to clamd, with `timeoutSeconds` for every later send and
// receive on the socket. A TCP host is resolved first and refused unless
// every address it resolves to is a loopback address. Returns the socket,
// or -1 with `error` saying why.
int connectClamd(const ClamdAddress& address, int timeoutSeconds, std::string& error);

// "clamd at /run/clamav/clamd.ctl" or "clamd at 127.0.0.1:3310".
std::string describeClamdAddress(const ClamdAddress& address);

}  // namespace scan
