/*
 * Runs the URL parser as a state machine over prepared input bytes, filling a Url as it goes.
 * Input is repaired and stripped first, then basic_parse switches on the current state; long runs
 * are found with a byte-class table and consumed in one step. States share the pointer, a text
 * buffer and a few flags, and hand a byte to the next state by stepping the pointer back. The same
 * machine serves whole URLs, with or without a base, and single parts when a state override is
 * given.
 */
#include "parser.hpp"

#include <array>
#include <cstdint>
#include <string>

#include "url/percent_encode.hpp"
#include "utf8.hpp"

namespace url::detail {
namespace {

// Lies outside the byte range 0 to 255 that the input can yield, so it fails each letter, digit
// and delimiter test and can be compared like any other character.
constexpr char32_t kEof = 0xFFFFFFFF;

bool is_alpha(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char32_t c) { return c >= '0' && c <= '9'; }
char32_t to_lower(char32_t c) { return (c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c; }

// Accepts "C:" and the older "C|"; the Path state rewrites the second form to the first.
bool is_windows_drive_letter(std::string_view s) {
  return s.size() == 2 && is_alpha(static_cast<unsigned char>(s[0])) && (s[1] == ':' || s[1] == '|');
}
bool is_normalized_windows_drive_letter(std::string_view s) { return is_windows_drive_letter(s) && s[1] == ':'; }
// Works on UTF-8 bytes: every byte the test looks at must be ASCII, and no
// byte of a multi-byte sequence is.
bool starts_with_windows_drive_letter(std::string_view s) {
  // The letter and colon must stand alone as a segment: "C:" and "C:/x" match, "C:x" does not.
  if (s.size() < 2 || !is_alpha(static_cast<unsigned char>(s[0])) || (s[1] != ':' && s[1] != '|')) return false;
  if (s.size() == 2) return true;
  const char c = s[2];
  return c == '/' || c == '\\' || c == '?' || c == '#';
}

// Folds ASCII letters only, which is enough for the escapes compared below, where "%2E" must equal
// "%2e".
bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (to_lower(static_cast<unsigned char>(a[i])) != to_lower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}
// Most segments are neither: they are told apart by their first byte.
bool may_be_dots(std::string_view s) { return !s.empty() && (s[0] == '.' || s[0] == '%'); }
bool is_single_dot(std::string_view s) { return may_be_dots(s) && (s == "." || iequals(s, "%2e")); }
bool is_double_dot(std::string_view s) {
  return may_be_dots(s) && (s == ".." || iequals(s, ".%2e") || iequals(s, "%2e.") || iequals(s, "%2e%2e"));
}

// Removes the last segment but leaves a file URL's lone drive letter, so ".." cannot climb above
// "C:". On an empty path it does nothing.
void shorten_path(Url& url) {
  auto& path = url.path;
  if (url.scheme == "file" && path.size() == 1 && is_normalized_windows_drive_letter(path[0])) return;
  if (!path.empty()) path.pop_back();
}

bool is_tab_or_newline(char c) { return c == '\t' || c == '\n' || c == '\r'; }

// The parser's input: malformed UTF-8 replaced first (a removed newline must
// not join the bytes around it), then C0 controls and spaces trimmed, then
// tabs and newlines removed. The state machine then walks UTF-8 bytes: every
// code point it tests is ASCII, and bytes of multi-byte sequences are
// appended or percent-encoded one by one, which gives the same text as
// doing so code point by code point. Copies only when something changes.
std::string_view prepare_input(std::string_view raw, bool trim, std::string& storage) {
  // The returned view points into raw or into storage, so both must outlive it and storage must
  // not be changed meanwhile.
  std::string_view in = raw;
  if (trim) {
    // Trimmed first here, which is the same: the bytes trimmed are ASCII
    // and so never part of a malformed sequence.
    std::size_t b = 0, e = in.size();
    while (b < e && static_cast<unsigned char>(in[b]) <= 0x20) ++b;
    while (e > b && static_cast<unsigned char>(in[e - 1]) <= 0x20) --e;
    in = in.substr(b, e - b);
  }
  // Bytes that pass need no repair and include no tab or newline, so common input leaves here
  // without a copy.
  if (is_printable_ascii(in)) return in;
  if (!is_valid_utf8(in)) {
    storage = to_valid_utf8(in);
    in = storage;
  }
  bool has_tab_or_newline = false;
  for (char ch : in) {
    if (is_tab_or_newline(ch)) {
      has_tab_or_newline = true;
      break;
    }
  }
  if (!has_tab_or_newline) return in;
  // Built in a separate string because in may be a view of storage, which is overwritten only
  // after the last read.
  std::string cleaned;
  cleaned.reserve(in.size());
  for (char ch : in)
    if (!is_tab_or_newline(ch)) cleaned.push_back(ch);
  storage = std::move(cleaned);
  return storage;
}

// Bytes that end a run in the authority, host and path states.
enum : std::uint8_t {
  // One bit each, so a state can join the bytes that stop it into a mask and test a byte with a
  // single lookup.
  kSlash = 1,
  kQueryOrHash = 2,  // "?" or "#"
  kBackslash = 4,    // a slash in special URLs
  kAt = 8,
  kColon = 16,
  kBracket = 32,  // "[" or "]"
};

struct ByteClasses {
  std::array<std::uint8_t, 256> bits{};
  // Bytes not set here keep class 0 and stop no run.
  constexpr ByteClasses() {
    bits['/'] = kSlash;
    bits['?'] = bits['#'] = kQueryOrHash;
    bits['\\'] = kBackslash;
    bits['@'] = kAt;
    bits[':'] = kColon;
    bits['['] = bits[']'] = kBracket;
  }
};

constexpr ByteClasses kByteClasses;

std::uint8_t byte_class(char c) { return kByteClasses.bits[static_cast<unsigned char>(c)]; }

}  // namespace

// Returns false when the input is refused; url may by then hold parts written by earlier states,
// so a caller that needs the old value must keep a copy. With an override, parsing starts in that
// state and most states return as soon as their part is done. base may be null and is only read.
bool basic_parse(std::string_view raw, const Url* base, Url& url, State state_override) {
  const bool has_override = state_override != State::None;
  std::string storage;
  // An override parses a single part, whose leading and trailing spaces are kept; a whole URL is
  // trimmed.
  const std::string_view input = prepare_input(raw, !has_override, storage);
  const auto n = static_cast<std::ptrdiff_t>(input.size());
  State state = has_override ? state_override : State::SchemeStart;
  // Text gathered by the current state. A state must clear it before handing over, or the next one
  // would take the leftovers as its own; the drive letter in FileHost is kept on purpose.
  std::string buffer;
  std::string_view host_text;  // the host and hostname states' buffer
  bool at_sign_seen = false, inside_brackets = false, password_token_seen = false;
  // Signed because states step back from index 0 to -1 and rely on the loop's increment to return.
  std::ptrdiff_t pointer = 0;
  // url.is_special(), kept up to date wherever the scheme is set.
  bool scheme_is_special = url.is_special();
  // Scheme changes must go through here; assigning url.scheme directly would leave
  // scheme_is_special stale.
  const auto set_scheme = [&](std::string_view scheme) {
    url.scheme.assign(scheme);
    scheme_is_special = is_special_scheme(url.scheme);
  };

  const auto at = [&](std::ptrdiff_t i) -> char32_t {
    return i >= 0 && i < n ? static_cast<unsigned char>(input[static_cast<std::size_t>(i)]) : kEof;
  };
  const auto rest = [&]() -> std::string_view {
    return pointer < n ? input.substr(static_cast<std::size_t>(pointer)) : std::string_view();
  };
  // Where the run of bytes that one state consumes alike ends: the first
  // byte from `from` on that `stop` accepts, or n.
  const auto run_end = [&](std::ptrdiff_t from, auto stop) {
    std::ptrdiff_t i = from;
    while (i < n && !stop(input[static_cast<std::size_t>(i)])) ++i;
    return i;
  };
  const auto bytes = [&](std::ptrdiff_t from, std::ptrdiff_t to) {
    return input.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from));
  };

  // One turn runs past the last byte with c equal to kEof, so the active state can finish its
  // part. A state that leaves with --pointer makes the next one see the same c again.
  for (;; ++pointer) {
    const char32_t c = at(pointer);
    // Fixed for this turn: when a state calls set_scheme, special still describes the old scheme
    // and scheme_is_special the new one.
    const bool special = scheme_is_special;
    switch (state) {
      case State::None:
      case State::SchemeStart:
        if (is_alpha(c)) {
          buffer.push_back(static_cast<char>(to_lower(c)));
          state = State::Scheme;
        } else if (!has_override) {
          state = State::NoScheme;
          --pointer;
        } else {
          return false;
        }
        break;

      case State::Scheme:
        if (is_alpha(c) || is_digit(c) || c == '+' || c == '-' || c == '.') {
          buffer.push_back(static_cast<char>(to_lower(c)));
        } else if (c == ':') {
          if (has_override) {
            // A scheme change may not cross between special and non-special, give a file URL
            // credentials or a port, or take a file URL with an empty host to another scheme.
            // These cases return true with url untouched.
            if (special != is_special_scheme(buffer)) return true;
            if ((url.has_credentials() || url.port) && buffer == "file") return true;
            if (url.scheme == "file" && url.host && url.host->empty()) return true;
          }
          set_scheme(buffer);
          if (has_override) {
            // A port that is the new scheme's default is dropped: port 443 disappears when http
            // becomes https.
            if (url.port && url.port == default_port(url.scheme)) url.port.reset();
            return true;
          }
          buffer.clear();
          if (url.scheme == "file") {
            state = State::File;
          } else if (scheme_is_special && base && base->scheme == url.scheme) {
            // The same special scheme as the base does not yet mean an absolute URL: "https:x"
            // against an https base is relative.
            state = State::SpecialRelativeOrAuthority;
          } else if (scheme_is_special) {
            state = State::SpecialAuthoritySlashes;
          } else if (at(pointer + 1) == '/') {
            state = State::PathOrAuthority;
            // Skips the slash that was looked at ahead, so the next state sees what follows it.
            ++pointer;
          } else {
            // No slash after the colon, as in "mailto:x": the rest is one opaque string and not a
            // list of segments.
            url.has_opaque_path = true;
            url.opaque_path.clear();
            state = State::OpaquePath;
          }
        } else if (!has_override) {
          buffer.clear();
          state = State::NoScheme;
          // What looked like a scheme was not one, as in "a/b", so start over; the increment
          // brings the pointer to 0.
          pointer = -1;
        } else {
          return false;
        }
        break;

      case State::NoScheme:
        // A relative reference needs a base, and against an opaque path only a fragment can be
        // resolved. Later states dereference base without a test because of this check.
        if (!base || (base->has_opaque_path && c != '#')) return false;
        if (base->has_opaque_path && c == '#') {
          set_scheme(base->scheme);
          url.has_opaque_path = true;
          url.opaque_path = base->opaque_path;
          url.query = base->query;
          url.fragment = "";
          state = State::Fragment;
        } else if (base->scheme != "file") {
          state = State::Relative;
          --pointer;
        } else {
          state = State::File;
          --pointer;
        }
        break;

      case State::SpecialRelativeOrAuthority:
        if (c == '/' && at(pointer + 1) == '/') {
          state = State::SpecialAuthorityIgnoreSlashes;
          ++pointer;
        } else {
          state = State::Relative;
          --pointer;
        }
        break;

      case State::PathOrAuthority:
        if (c == '/') {
          state = State::Authority;
        } else {
          state = State::Path;
          --pointer;
        }
        break;

      case State::Relative:
        // base is set here: NoScheme fails without one, and the special route comes this way only
        // after comparing its scheme.
        set_scheme(base->scheme);
        if (c == '/') {
          state = State::RelativeSlash;
        } else if (scheme_is_special && c == '\\') {
          state = State::RelativeSlash;
        } else {
          // Starts from everything but the base's fragment, then what follows decides how much
          // stays. Empty input keeps path and query, "?" replaces the query, "#" adds a fragment.
          url.username = base->username;
          url.password = base->password;
          url.host = base->host;
          url.port = base->port;
          url.path = base->path;
          url.query = base->query;
          if (c == '?') {
            url.query = "";
            state = State::Query;
          } else if (c == '#') {
            url.fragment = "";
            state = State::Fragment;
          } else if (c != kEof) {
            // A relative path replaces the query and the last segment: "c" against "/a/b" gives
            // "/a/c".
            url.query.reset();
            shorten_path(url);
            state = State::Path;
            --pointer;
          }
        }
        break;

      case State::RelativeSlash:
        if (special && (c == '/' || c == '\\')) {
          state = State::SpecialAuthorityIgnoreSlashes;
        } else if (c == '/') {
          state = State::Authority;
        } else {
          // A single slash keeps the base's authority but not its path, so "/x" starts from the
          // root of the same host.
          url.username = base->username;
          url.password = base->password;
          url.host = base->host;
          url.port = base->port;
          state = State::Path;
          --pointer;
        }
        break;

      case State::SpecialAuthoritySlashes:
        if (c == '/' && at(pointer + 1) == '/') {
          ++pointer;
        } else {
          --pointer;
        }
        state = State::SpecialAuthorityIgnoreSlashes;
        break;

      case State::SpecialAuthorityIgnoreSlashes:
        if (c != '/' && c != '\\') {
          state = State::Authority;
          --pointer;
        }
        break;

      case State::Authority:
        if (!at_sign_seen && buffer.empty()) {
          // Without an "@" before the authority's end, this state would
          // only buffer the host and rewind to its start.
          const std::uint8_t stop = kAt | kSlash | kQueryOrHash | (special ? kBackslash : 0);
          const auto end = run_end(pointer, [&](char ch) { return (byte_class(ch) & stop) != 0; });
          if (end == n || input[static_cast<std::size_t>(end)] != '@') {
            state = State::Host;
            --pointer;
            break;
          }
        }
        if (c == '@') {
          // A further "@" shows that the previous one belonged to the credentials. In "a@b@c" the
          // username becomes "a" and then "a%40b", and the host is "c".
          if (at_sign_seen) buffer.insert(0, "%40");
          at_sign_seen = true;
          for (char ch : buffer) {
            // Only the first colon separates username from password; later ones are encoded into
            // the password. The flag outlives the buffer, so text after another "@" still goes to
            // the password.
            if (ch == ':' && !password_token_seen) {
              password_token_seen = true;
              continue;
            }
            percent_encode_append(password_token_seen ? url.password : url.username, std::string_view(&ch, 1),
                                  EncodeSet::Userinfo);
          }
          buffer.clear();
        } else if (c == kEof || c == '/' || c == '?' || c == '#' || (special && c == '\\')) {
          if (at_sign_seen && buffer.empty()) return false;
          // Back to the host's first byte; the extra 1 cancels the loop's increment. In "u@host/"
          // the slash is at 6 and the buffer holds 4 bytes, so the pointer goes to 1 and the next
          // turn reads "h" at 2.
          pointer -= static_cast<std::ptrdiff_t>(buffer.size()) + 1;
          buffer.clear();
          state = State::Host;
        } else {
          buffer.push_back(static_cast<char>(c));
        }
        break;

      case State::Host:
      case State::Hostname:
        // The host's bytes, as they stand in the input: a view, not a copy.
        if (has_override && url.scheme == "file") {
          // File URLs have their own host rules, so an override for the host is passed on to
          // FileHost with the same byte.
          --pointer;
          state = State::FileHost;
        } else if (c == ':' && !inside_brackets) {
          // A port needs a host before it, and a hostname override does not accept a port at all.
          if (host_text.empty()) return false;
          if (state_override == State::Hostname) return false;
          auto host = parse_host(host_text, !special);
          if (!host) return false;
          url.host = std::move(*host);
          host_text = {};
          state = State::Port;
        } else if (c == kEof || c == '/' || c == '?' || c == '#' || (special && c == '\\')) {
          --pointer;
          if (special && host_text.empty()) return false;
          // A setter may not empty the host while credentials or a port depend on it.
          if (has_override && host_text.empty() && (url.has_credentials() || url.port)) return false;
          auto host = parse_host(host_text, !special);
          if (!host) return false;
          url.host = std::move(*host);
          host_text = {};
          state = State::PathStart;
          if (has_override) return true;
        } else {
          // The rest of the host at once, up to the ":" or end above.
          const std::uint8_t stop = kSlash | kQueryOrHash | kColon | kBracket | (special ? kBackslash : 0);
          std::ptrdiff_t end = pointer;
          for (; end < n; ++end) {
            const char ch = input[static_cast<std::size_t>(end)];
            const std::uint8_t cls = byte_class(ch) & stop;
            if (cls == 0) continue;
            // Colons inside brackets belong to the address: in "[::1]:80" only the one after "]"
            // ends the run.
            if (cls == kBracket) {
              inside_brackets = ch == '[';
              continue;
            }
            if (cls != kColon || !inside_brackets) break;
          }
          // One run per visit: the byte after it ends the host.
          host_text = bytes(pointer, end);
          // Stops on the run's last byte so that the next turn meets the delimiter, or kEof at the
          // end. This pattern recurs wherever a state consumes a run.
          pointer = end - 1;
        }
        break;

      case State::Port:
        if (is_digit(c)) {
          // With an override, anything after the digits just ends the number, so a port setter
          // given "80abc" reads 80.
          buffer.push_back(static_cast<char>(c));
        } else if (c == kEof || c == '/' || c == '?' || c == '#' || (special && c == '\\') || has_override) {
          if (!buffer.empty()) {
            std::uint32_t port = 0;
            for (char d : buffer) {
              port = port * 10 + static_cast<std::uint32_t>(d - '0');
              // Tested after each digit, so port never goes beyond 655359 and cannot overflow,
              // however long the input is.
              if (port > 65535) return false;
            }
            if (default_port(url.scheme) == port)
              url.port.reset();
            else
              url.port = static_cast<std::uint16_t>(port);
            buffer.clear();
            if (has_override) return true;
          }
          if (has_override) return false;
          state = State::PathStart;
          --pointer;
        } else {
          return false;
        }
        break;

      case State::File:
        set_scheme("file");
        // A file URL has an empty host rather than none until one is found.
        url.host = "";
        if (c == '/' || c == '\\') {
          state = State::FileSlash;
        } else if (base && base->scheme == "file") {
          url.host = base->host;
          url.path = base->path;
          url.query = base->query;
          if (c == '?') {
            url.query = "";
            state = State::Query;
          } else if (c == '#') {
            url.fragment = "";
            state = State::Fragment;
          } else if (c != kEof) {
            url.query.reset();
            // A reference starting with a drive letter replaces the base's whole path instead of
            // being resolved in its last folder. "C:/x" must not end up below another drive.
            if (!starts_with_windows_drive_letter(rest()))
              shorten_path(url);
            else
              url.path.clear();
            state = State::Path;
            --pointer;
          }
        } else {
          state = State::Path;
          --pointer;
        }
        break;

      case State::FileSlash:
        if (c == '/' || c == '\\') {
          state = State::FileHost;
        } else {
          if (base && base->scheme == "file") {
            url.host = base->host;
            if (!starts_with_windows_drive_letter(rest()) && !base->path.empty() &&
                is_normalized_windows_drive_letter(base->path[0]))
              url.path.push_back(base->path[0]);
          }
          state = State::Path;
          --pointer;
        }
        break;

      case State::FileHost:
        if (c == kEof || c == '/' || c == '\\' || c == '?' || c == '#') {
          --pointer;
          if (!has_override && is_windows_drive_letter(buffer)) {
            // The buffer is kept: it becomes the path's first segment.
            state = State::Path;
          } else if (buffer.empty()) {
            url.host = "";
            if (has_override) return true;
            state = State::PathStart;
          } else {
            auto host = parse_host(buffer, !scheme_is_special);
            if (!host) return false;
            if (*host == "localhost") host->clear();
            url.host = std::move(*host);
            if (has_override) return true;
            buffer.clear();
            state = State::PathStart;
          }
        } else {
          buffer.push_back(static_cast<char>(c));
        }
        break;

      case State::PathStart:
        if (special) {
          state = State::Path;
          if (c != '/' && c != '\\') --pointer;
        } else if (!has_override && c == '?') {
          url.query = "";
          state = State::Query;
        } else if (!has_override && c == '#') {
          url.fragment = "";
          state = State::Fragment;
        } else if (c != kEof) {
          state = State::Path;
          if (c != '/') --pointer;
        } else if (has_override && !url.host) {
          // An empty pathname set on a URL without a host still leaves one empty segment.
          url.path.emplace_back();
        }
        break;

      case State::Path: {
        const bool slash = c == '/' || (special && c == '\\');
        if (c == kEof || slash || (!has_override && (c == '?' || c == '#'))) {
          if (is_double_dot(buffer)) {
            // When no slash follows, an empty segment keeps the trailing slash: "/a/b/.." drops b
            // and then adds "", giving "/a/".
            shorten_path(url);
            if (!slash) url.path.emplace_back();
          } else if (is_single_dot(buffer) && !slash) {
            url.path.emplace_back();
          } else if (!is_single_dot(buffer)) {
            // Only the first segment of a file path can be a drive, and "C|" is stored as "C:",
            // the form shorten_path recognises.
            if (url.scheme == "file" && url.path.empty() && is_windows_drive_letter(buffer)) buffer[1] = ':';
            if (url.path.empty()) url.path.reserve(4);
            url.path.push_back(std::move(buffer));
          }
          // Also needed after the move above, which leaves the string in an unspecified state.
          buffer.clear();
          if (c == '?') {
            url.query = "";
            state = State::Query;
          }
          if (c == '#') {
            url.fragment = "";
            state = State::Fragment;
          }
        } else {
          // The rest of the segment at once.
          const std::uint8_t stop = kSlash | (special ? kBackslash : 0) | (has_override ? 0 : kQueryOrHash);
          // With an override "?" and "#" do not stop the run, so a pathname setter encodes them as
          // part of the segment.
          const auto end = run_end(pointer, [&](char ch) { return (byte_class(ch) & stop) != 0; });
          percent_encode_append(buffer, bytes(pointer, end), EncodeSet::Path);
          pointer = end - 1;
        }
        break;
      }

      case State::OpaquePath:
        if (c == '?') {
          url.query = "";
          state = State::Query;
        } else if (c == '#') {
          url.fragment = "";
          state = State::Fragment;
        } else if (c == ' ') {
          // A space right before the query or fragment is encoded so the
          // path survives dropping them.
          const char32_t next = at(pointer + 1);
          url.opaque_path += (next == '?' || next == '#') ? "%20" : " ";
        } else if (c != kEof) {
          const auto end = run_end(pointer, [](char ch) { return ch == '?' || ch == '#' || ch == ' '; });
          // Stops at spaces too, because each space needs the look-ahead above.
          percent_encode_append(url.opaque_path, bytes(pointer, end), EncodeSet::C0Control);
          pointer = end - 1;
        }
        break;

      case State::Query:
        // With an override "#" is part of the query and is encoded by the branch below instead of
        // starting a fragment.
        if ((!has_override && c == '#') || c == kEof) {
          if (!url.query) url.query.emplace();
          if (c == '#') {
            url.fragment = "";
            state = State::Fragment;
          }
        } else if (c != kEof) {
          // Encoding each run as it comes equals encoding the whole buffer
          // at its end: this parser only writes UTF-8.
          const auto hash = has_override ? std::string_view::npos : input.find('#', static_cast<std::size_t>(pointer));
          const auto end = hash == std::string_view::npos ? n : static_cast<std::ptrdiff_t>(hash);
          if (!url.query) url.query.emplace();
          // Special URLs use a different set from other URLs, so the scheme must be settled before
          // the query is read.
          percent_encode_append(*url.query, bytes(pointer, end), special ? EncodeSet::SpecialQuery : EncodeSet::Query);
          pointer = end - 1;
        }
        break;

      case State::Fragment:
        if (c != kEof) {
          if (!url.fragment) url.fragment.emplace();
          // Nothing ends a fragment but the end of input, so all the rest is taken at once,
          // further "#" included.
          percent_encode_append(*url.fragment, bytes(pointer, n), EncodeSet::Fragment);
          pointer = n - 1;
        }
        break;
    }
    // Tested after the switch on purpose: a state that stepped back at the end has the pointer at
    // n - 1, which gives its successor one more turn with kEof.
    if (pointer >= n) break;
  }
  return true;
}

}  // namespace url::detail
