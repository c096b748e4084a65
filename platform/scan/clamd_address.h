// Where a clamd, or the run's own scan service, listens.
//
// A value holding a "/" is the path of a unix socket
// ("/run/clamav/clamd.ctl"). Any other value is HOST:PORT of a TCP socket
// ("127.0.0.1:3310", "scan1.example.net:3310", "[::1]:3310"). File
// contents travel over a TCP connection in the clear: a pool of clamd
// hosts belongs on a network the site trusts.
//
// ZEBSCAN_CLAMD holds one address or several separated by commas, tried
// in that order.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace scan {

struct ClamdAddress {
  enum class Kind { kUnixSocket, kTcp };
  Kind kind = Kind::kUnixSocket;
  std::string path;  // kUnixSocket
  std::string host;  // kTcp, brackets of an IPv6 literal removed
  std::string port;  // kTcp, digits only
};

// Parses one address. Throws EngineStartError for an empty value, a unix
// socket path too long for a socket address, or a TCP form without a
// host or with a port that is not a number from 1 to 65535.
ClamdAddress parseClamdAddress(std::string_view text);

// Parses a comma-separated list, blanks around each address ignored.
// Throws EngineStartError as above, also for an empty member.
std::vector<ClamdAddress> parseClamdList(std::string_view text);

// Connects, waiting at most `timeoutSeconds` for the connection and then
// for every send and receive on the socket. Returns the socket, or -1
// with `error` holding the host's reason ("Connection refused").
int connectClamd(const ClamdAddress& address, int timeoutSeconds, std::string& error);

// "/run/clamav/clamd.ctl", "127.0.0.1:3310" or "[::1]:3310".
std::string addressText(const ClamdAddress& address);

// "clamd at " and the address text.
std::string describeClamdAddress(const ClamdAddress& address);

}  // namespace scan
