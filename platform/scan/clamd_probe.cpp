#include "platform/scan/clamd_probe.h"

#include <sys/mman.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>

#include "platform/scan/session_engine.h"

namespace scan {
namespace {

// Larger than clamd scans, whatever its MaxFileSize (kClamdLargestFile).
constexpr off_t kSparseProbeSize = off_t{3} << 30;

void put16(std::string& out, unsigned value) {
  out.push_back(static_cast<char>(value & 0xFF));
  out.push_back(static_cast<char>((value >> 8) & 0xFF));
}

void put32(std::string& out, std::uint32_t value) {
  put16(out, value & 0xFFFF);
  put16(out, value >> 16);
}

// The traditional PKWARE cipher: three keys stirred by every plain byte.
class ZipCipher {
 public:
  explicit ZipCipher(const std::string& password) {
    for (char c : password) update(static_cast<unsigned char>(c));
  }
  unsigned char encrypt(unsigned char plain) {
    const std::uint32_t t = (keys_[2] | 2) & 0xFFFF;
    const auto mask = static_cast<unsigned char>(((t * (t ^ 1)) >> 8) & 0xFF);
    update(plain);
    return plain ^ mask;
  }

 private:
  static std::uint32_t crcStep(std::uint32_t crc, unsigned char byte) {
    // zlib's crc32 inverts before and after; the cipher wants the raw step.
    return ~static_cast<std::uint32_t>(crc32(~crc, &byte, 1));
  }
  void update(unsigned char c) {
    keys_[0] = crcStep(keys_[0], c);
    keys_[1] = (keys_[1] + (keys_[0] & 0xFF)) * 134775813u + 1;
    keys_[2] = crcStep(keys_[2], static_cast<unsigned char>(keys_[1] >> 24));
  }
  std::uint32_t keys_[3] = {0x12345678, 0x23456789, 0x34567890};
};

// A descriptor of an anonymous file holding `bytes`, `size` long (the rest
// a hole); -1 when none can be made.
int memoryFile(const std::string& bytes, off_t size, std::string& why) {
  const int fd = memfd_create("zebscan-probe", MFD_CLOEXEC);
  if (fd < 0 || write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()) ||
      ftruncate(fd, size) != 0) {
    why = std::string("cannot make the probe file: ") + std::strerror(errno);
    if (fd >= 0) close(fd);
    return -1;
  }
  return fd;
}

bool limitAlert(const FileVerdict& verdict) {
  return verdict.outcome == FileVerdict::Outcome::kNotExamined &&
         verdict.detail.rfind("beyond clamd's limit ", 0) == 0;
}

std::string shown(const FileVerdict& verdict) {
  switch (verdict.outcome) {
    case FileVerdict::Outcome::kClean:
      return "OK";
    case FileVerdict::Outcome::kFound:
      return verdict.detail + " FOUND";
    case FileVerdict::Outcome::kNotExamined:
      break;
  }
  return verdict.detail;
}

}  // namespace

std::string eicarTestFile() {
  return std::string("X5O!P%@AP[4\\PZX54(P^)7CC)7}$EICAR-") + "STANDARD-ANTIVIRUS-TEST-FILE!$H+H*";
}

std::string storedZip(const std::string& name, const std::string& data,
                      const std::string& password) {
  const auto crc = static_cast<std::uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
  std::string body;
  unsigned flags = 0;
  if (password.empty()) {
    body = data;
  } else {
    flags = 1;
    ZipCipher cipher(password);
    // Twelve header bytes, the last the CRC's high byte for the password check.
    std::string plain(11, '\x5A');
    plain.push_back(static_cast<char>(crc >> 24));
    plain += data;
    for (char c : plain)
      body.push_back(static_cast<char>(cipher.encrypt(static_cast<unsigned char>(c))));
  }
  const auto entry = [&](std::string& out, bool central) {
    put32(out, central ? 0x02014B50 : 0x04034B50);
    if (central) put16(out, 20);
    put16(out, 20);
    put16(out, flags);
    put16(out, 0);     // stored
    put16(out, 0);     // time
    put16(out, 0x21);  // 1 January 1980
    put32(out, crc);
    put32(out, static_cast<std::uint32_t>(body.size()));
    put32(out, static_cast<std::uint32_t>(data.size()));
    put16(out, static_cast<unsigned>(name.size()));
    put16(out, 0);  // extra field
    if (central) {
      for (int i = 0; i < 3; ++i) put16(out, 0);  // comment, disk, internal attributes
      put32(out, 0);                              // external attributes
      put32(out, 0);                              // offset of the local header
    }
    out += name;
  };
  std::string zip;
  entry(zip, false);
  zip += body;
  std::string directory;
  entry(directory, true);
  const auto directoryAt = static_cast<std::uint32_t>(zip.size());
  zip += directory;
  put32(zip, 0x06054B50);
  put16(zip, 0);
  put16(zip, 0);
  put16(zip, 1);
  put16(zip, 1);
  put32(zip, static_cast<std::uint32_t>(directory.size()));
  put32(zip, directoryAt);
  put16(zip, 0);
  return zip;
}

std::string nestedZip(int depth) {
  std::string data = eicarTestFile();
  std::string name = "eicar.com";
  for (int i = 0; i < depth; ++i) {
    data = storedZip(name, data);
    name = "n.zip";
  }
  return data;
}

ProbeOutcome probeClamd(const ClamdAddress& address, int timeoutSeconds) {
  ProbeOutcome outcome;
  const bool unix = address.kind == ClamdAddress::Kind::kUnixSocket;
  struct Probe {
    std::string bytes;
    off_t size;
  };
  const std::string encrypted = storedZip("eicar.com", eicarTestFile(), "zebscan");
  const std::string pastLimits = unix ? eicarTestFile() : nestedZip(kProbeDepth);
  const Probe probes[] = {
      {encrypted, static_cast<off_t>(encrypted.size())},
      {pastLimits, unix ? kSparseProbeSize : static_cast<off_t>(pastLimits.size())},
  };
  try {
    std::unique_ptr<SessionEngine> engine =
        SessionEngine::connect(SessionEngine::Peer::kClamd, {address}, timeoutSeconds);
    FileVerdict verdicts[2];
    for (std::size_t i = 0; i < 2; ++i) {
      std::string why;
      const int fd = memoryFile(probes[i].bytes, probes[i].size, why);
      if (fd < 0) {
        outcome.problems.push_back(why);
        return outcome;
      }
      try {
        engine->submit(i, fd);
        verdicts[i] = engine->next().verdict;
      } catch (...) {
        close(fd);
        throw;
      }
      close(fd);
    }
    outcome.answered = true;
    if (verdicts[0].outcome != FileVerdict::Outcome::kFound) {
      outcome.missing.push_back("AlertEncryptedArchive yes");
      outcome.problems.push_back("an encrypted ZIP came back as " + shown(verdicts[0]));
    }
    if (!limitAlert(verdicts[1])) {
      outcome.missing.push_back("AlertExceedsMax yes");
      outcome.problems.push_back((unix ? std::string("a file of 3 GiB")
                                       : "ZIPs nested " + std::to_string(kProbeDepth) + " deep") +
                                 " came back as " + shown(verdicts[1]));
    }
  } catch (const EngineStartError& e) {
    outcome.problems.push_back(e.what());
  } catch (const EngineLost& e) {
    outcome.problems.push_back(e.what());
  }
  return outcome;
}

std::string smallScanProblem(const ClamdAddress& address, int timeoutSeconds) {
  static const std::string kCleanBytes = "zebscan engine check\r\n";
  std::string why;
  std::unique_ptr<ClamdSession> session = ClamdSession::open(address, timeoutSeconds, why);
  if (!session) return "cannot reach it: " + why;
  const int fd = memoryFile(kCleanBytes, static_cast<off_t>(kCleanBytes.size()), why);
  if (fd < 0) return why;
  ClamdSession::Answer answer;
  if (session->submit(fd, ScanDepth::kWhole, answer) != 0) answer = session->receive();
  close(fd);
  if (answer.outcome == ClamdSession::Outcome::kAnswered) return "";
  return "a scan of " + std::to_string(kCleanBytes.size()) + " bytes: " + answer.text;
}

}  // namespace scan
