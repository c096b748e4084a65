// The two displays: a live ANSI terminal and the final dump.
#include "platform/console/display.h"

#include <langinfo.h>
#include <locale.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace console {
namespace {

constexpr std::int16_t kUnknown = -1;  // a terminal cell we cannot vouch for

// Every byte value once, for raw glyphs to point into.
constexpr auto kBytes = [] {
  std::array<char, 256> bytes{};
  for (int i = 0; i < 256; ++i) bytes[i] = static_cast<char>(i);
  return bytes;
}();

// A cell of this value looks blank on every display.
bool isBlank(int c) { return c == ' ' || c == 0; }

// Draws on an ANSI terminal, sending only the cells that differ from what
// the terminal shows. The terminal's modes, colours and cursor shape are
// never touched.
class TerminalDisplay : public Display {
 public:
  TerminalDisplay(std::FILE* out, bool utf8) : out_(out), utf8_(utf8) { forget(); }

  void show(const Screen& screen, const Cursor& cursor) override {
    std::string bytes;
    if (!started_) {
      // Whatever was on the terminal before is not ours: start from blank.
      bytes = "\x1b[H\x1b[2J";
      for (auto& row : shown_) row.fill(' ');
      started_ = true;
      place_ = {1, 1};
    }
    for (int r = 0; r < kRows; ++r) drawRow(screen, r, bytes);
    // Where the next character will appear; on row 24 a pending wrap has
    // not scrolled yet, so the cursor waits on column 80.
    Spot spot{cursor.row, cursor.column};
    if (cursor.wrapPending) spot = cursor.row < kRows ? Spot{cursor.row + 1, 1} : spot;
    if (!(place_ == spot)) moveTo(spot, bytes);
    emit(bytes);
  }

  void bell() override { emit("\a"); }

  void forget() override {
    for (auto& row : shown_) row.fill(kUnknown);
    place_ = {};
  }

  void finish(const Screen& screen, const Cursor& cursor) override {
    show(screen, cursor);
    // Row 25 is never used: the shell's prompt goes there, under the screen.
    std::string bytes;
    moveTo({kRows + 1, 1}, bytes);
    emit(bytes);
  }

  bool live() const override { return true; }

 private:
  struct Spot {
    int row = 0;  // 0: unknown
    int column = 0;
    bool operator==(const Spot&) const = default;
  };

  void drawRow(const Screen& screen, int r, std::string& bytes) {
    const auto& want = screen[r];
    auto& have = shown_[r];
    for (int c = 0; c < kColumns; ++c) {
      if (have[c] == want[c]) continue;
      if (restIsBlank(want, c) && changedFrom(want, have, c) > 3) {
        if (!(place_ == Spot{r + 1, c + 1})) moveTo({r + 1, c + 1}, bytes);
        bytes += "\x1b[K";  // erase to the end of the row
        for (int k = c; k < kColumns; ++k) have[k] = want[k];
        return;
      }
      if (!(place_ == Spot{r + 1, c + 1})) moveTo({r + 1, c + 1}, bytes);
      bytes += glyph(want[c]);
      have[c] = want[c];
      // After column 80 terminals differ on where the cursor stands.
      place_ = c + 1 < kColumns ? Spot{r + 1, c + 2} : Spot{};
    }
  }

  static bool restIsBlank(const std::array<unsigned char, kColumns>& want, int from) {
    for (int k = from; k < kColumns; ++k)
      if (!isBlank(want[k])) return false;
    return true;
  }

  static int changedFrom(const std::array<unsigned char, kColumns>& want,
                         const std::array<std::int16_t, kColumns>& have, int from) {
    int n = 0;
    for (int k = from; k < kColumns; ++k) n += have[k] != want[k];
    return n;
  }

  void moveTo(Spot spot, std::string& bytes) {
    bytes += "\x1b[" + std::to_string(spot.row) + ";" + std::to_string(spot.column) + "H";
    place_ = spot;
  }

  std::string_view glyph(unsigned char c) const {
    if (utf8_) return cp437ToUtf8(c);
    // Raw bytes for a terminal that has the code page itself, but no
    // control byte: it would act on the terminal instead of showing.
    if (c == 0) return " ";
    if (c < 0x20 || c == 0x7f) return "?";
    return std::string_view(&kBytes[c], 1);
  }

  void emit(std::string_view bytes) {
    if (out_ == nullptr) return;
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), out_);
    std::fflush(out_);
  }

  std::FILE* out_;
  bool utf8_;
  std::array<std::array<std::int16_t, kColumns>, kRows> shown_{};
  bool started_ = false;
  Spot place_;  // where the terminal's cursor stands
};

// Draws nothing; the final screen is written once at the end.
class DumpDisplay : public Display {
 public:
  explicit DumpDisplay(std::FILE* out) : out_(out) {}

  void show(const Screen&, const Cursor&) override {}
  void bell() override {}
  void forget() override {}
  void finish(const Screen& screen, const Cursor&) override {
    if (out_ == nullptr) return;
    const std::string text = screenDump(screen);
    std::fwrite(text.data(), 1, text.size(), out_);
    std::fflush(out_);
  }
  bool live() const override { return false; }

 private:
  std::FILE* out_;
};

// The locale the environment names for LC_CTYPE, as setlocale() picks it.
std::string localeName() {
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return value;
  }
  return "";
}

// A locale that is named but not installed (common in containers) still
// tells from its name what the terminal expects: "en_US.UTF-8", "C.utf8".
bool nameSaysUtf8(std::string name) {
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return name.find("utf-8") != std::string::npos || name.find("utf8") != std::string::npos;
}

}  // namespace

bool isTerminal(std::FILE* file) {
  if (file == nullptr) return false;
  const int fd = fileno(file);
  return fd >= 0 && isatty(fd) == 1;
}

bool localeUsesUtf8() {
  // A locale object of its own: setlocale() would change the whole
  // process's character handling as a side effect.
  locale_t locale = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
  if (locale == static_cast<locale_t>(nullptr)) return nameSaysUtf8(localeName());
  const char* codeset = nl_langinfo_l(CODESET, locale);
  const bool utf8 = codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0;
  freelocale(locale);
  return utf8;
}

std::unique_ptr<Display> makeDisplay(std::FILE* out, Drawing drawing) {
  switch (drawing) {
    case Drawing::kLiveUtf8:
      return std::make_unique<TerminalDisplay>(out, true);
    case Drawing::kLiveRaw:
      return std::make_unique<TerminalDisplay>(out, false);
    case Drawing::kFinalDump:
      return std::make_unique<DumpDisplay>(out);
    case Drawing::kDetect:
      break;
  }
  if (isTerminal(out)) return std::make_unique<TerminalDisplay>(out, localeUsesUtf8());
  return std::make_unique<DumpDisplay>(out);
}

}  // namespace console
