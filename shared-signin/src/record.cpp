/*
 * Turns the shared record into JSON text and back. Reading has two stages: decode_shared_record
 * feeds the text through RecordReader, which settles shape and types, and parse_shared_record then
 * applies the limits on version, characters and length. new_shared_record applies the same limits
 * when a record is made, while shared_record_to_json writes whatever it is given. RecordReader
 * gathers its state over one parse, so each text needs a fresh reader.
 */
#include "shared-signin/record.hpp"

#include <ctime>
#include <limits>
#include <nlohmann/json.hpp>
#include <set>

namespace shared_signin {

namespace {

bool is_alnum(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

bool user_id_char(unsigned char c) { return is_alnum(c) || c == '_' || c == '-'; }

bool token_char(unsigned char c) {
  switch (c) {
    case '+':
    case '-':
    case '.':
    case '/':
    case '=':
    case '_':
    case '~': return true;
    default: return is_alnum(c);
  }
}

// True for empty text; the length limits are left to valid_user_id.
bool valid_user_id_chars(std::string_view text) {
  for (unsigned char c : text)
    if (!user_id_char(c)) return false;
  return true;
}

// Standard JSON string escaping; valid records never need it.
void append_json_string(std::string& out, std::string_view s) {
  static constexpr char hex[] = "0123456789abcdef";
  out += '"';
  for (unsigned char c : s) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          out += "\\u00";
          out += hex[c >> 4];
          out += hex[c & 0xf];
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
}

// Streaming reader of the two record shapes. Any callback that returns false
// stops the parse and makes the text undecodable.
class RecordReader {
 public:
  using json = nlohmann::json;

  bool null() { return value(Kind::Other); }
  bool boolean(bool) { return value(Kind::Other); }
  bool number_integer(json::number_integer_t n) { return integer(n); }
  bool number_unsigned(json::number_unsigned_t n) {
    // A number beyond the signed range would turn negative in the cast. As Kind::Other it fails in
    // v or updated_at but is still skipped under an unknown key.
    if (n > static_cast<json::number_unsigned_t>(std::numeric_limits<std::int64_t>::max())) return value(Kind::Other);
    return integer(static_cast<std::int64_t>(n));
  }
  bool number_float(json::number_float_t, const json::string_t&) { return value(Kind::Other); }
  bool string(json::string_t& s) {
    // The pointer is only good during this callback, since the string belongs to the parser;
    // value() copies the text before returning.
    text_ = &s;
    return value(Kind::String);
  }
  bool binary(json::binary_t&) { return false; }

  bool start_object(std::size_t) { return open(Top::Object); }
  bool start_array(std::size_t) { return open(Top::Array); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }

  bool key(json::string_t& k) {
    // Keys of nested objects are ignored, so they can neither set a field nor count as duplicates.
    if (depth_ != 1) return true;
    if (!seen_.insert(k).second) return false;  // a key given twice
    key_ = k;
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

  // updated_at is the one optional field: ["v" value, user id, token] with three elements decodes
  // with time 0.
  std::optional<SharedRecord> result() const {
    if (!v_ || !user_id_ || !refresh_token_) return std::nullopt;
    if (top_ == Top::Array && elements_ < 3) return std::nullopt;
    return SharedRecord{*v_, *user_id_, *refresh_token_, updated_at_.value_or(0)};
  }

 private:
  enum class Top { None, Object, Array };
  enum class Kind { Integer, String, Container, Other };

  bool integer(std::int64_t n) {
    number_ = n;
    return value(Kind::Integer);
  }

  // A nested container is itself one value of the top level, so it goes through value() before the
  // depth rises. It is accepted under an unknown key, but fails as a known field.
  bool open(Top shape) {
    if (depth_ == 0) {
      top_ = shape;
    } else if (depth_ == 1 && !value(Kind::Container)) {
      return false;
    }
    ++depth_;
    return true;
  }

  bool close() {
    --depth_;
    return true;
  }

  // One value: only those directly inside the top-level container matter.
  bool value(Kind kind) {
    if (depth_ == 0) return false;  // a bare scalar is no record
    if (depth_ != 1) return true;
    std::string_view field;
    if (top_ == Top::Object) {
      field = key_;
    } else {
      static constexpr std::string_view order[] = {"v", "user_id", "refresh_token", "updated_at"};
      if (elements_ >= 4) return false;
      // Arrays carry fields by position: in [1,"u","t",5] the element 1 is v and 5 is updated_at.
      // A fifth element makes the text undecodable.
      field = order[elements_++];
    }
    if (field == "v") {
      // The range check must come before the cast to eight bits, or 257 would wrap to 1 and pass
      // as a valid version.
      if (kind != Kind::Integer || number_ < 0 || number_ > 255) return false;
      v_ = static_cast<std::uint8_t>(number_);
    } else if (field == "user_id") {
      if (kind != Kind::String) return false;
      user_id_ = *text_;
    } else if (field == "refresh_token") {
      if (kind != Kind::String) return false;
      refresh_token_ = *text_;
    } else if (field == "updated_at") {
      if (kind != Kind::Integer) return false;
      updated_at_ = number_;
    }
    return true;  // unknown keys: value skipped
  }

  Top top_ = Top::None;
  int depth_ = 0;
  int elements_ = 0;
  std::string key_;
  std::set<std::string> seen_;
  std::int64_t number_ = 0;
  json::string_t* text_ = nullptr;
  std::optional<std::uint8_t> v_;
  std::optional<std::string> user_id_;
  std::optional<std::string> refresh_token_;
  std::optional<std::int64_t> updated_at_;
};

}  // namespace

std::int64_t now_millis() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  // A clock set before 1970 counts as 0, so the result is never negative.
  if (ts.tv_sec < 0) return 0;
  return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1'000'000;
}

bool valid_token_chars(std::string_view text) {
  for (unsigned char c : text)
    if (!token_char(c)) return false;
  return true;
}

bool valid_user_id(std::string_view text) { return !text.empty() && text.size() <= 64 && valid_user_id_chars(text); }

// Lengths are in bytes, which equal characters here because token_char admits ASCII only.
bool valid_refresh_token(std::string_view text) {
  return text.size() >= 16 && text.size() <= 4096 && valid_token_chars(text);
}

bool is_valid_record(const SharedRecord& record) {
  return record.v == 1 && valid_user_id(record.user_id) && valid_refresh_token(record.refresh_token);
}

std::optional<SharedRecord> new_shared_record(std::string_view user_id, std::string_view refresh_token) {
  if (!valid_user_id(user_id) || !valid_refresh_token(refresh_token)) return std::nullopt;
  return SharedRecord{1, std::string(user_id), std::string(refresh_token), now_millis()};
}

// Fixed key order and no spaces, so equal records give identical text.
std::string shared_record_to_json(const SharedRecord& record) {
  std::string out;
  out.reserve(128);
  out += "{\"v\":";
  out += std::to_string(record.v);
  out += ",\"user_id\":";
  append_json_string(out, record.user_id);
  out += ",\"refresh_token\":";
  append_json_string(out, record.refresh_token);
  out += ",\"updated_at\":";
  out += std::to_string(record.updated_at);
  out += '}';
  return out;
}

std::optional<SharedRecord> decode_shared_record(std::string_view text) {
  // The JSON reader would skip a byte-order mark; the record format has none.
  if (text.starts_with("\xEF\xBB\xBF")) return std::nullopt;
  RecordReader reader;
  // The final true makes the parse strict: anything but white space after the record fails it.
  if (!nlohmann::json::sax_parse(text, &reader, nlohmann::json::input_format_t::json, true)) return std::nullopt;
  return reader.result();
}

// Decoding alone accepts a record with v 2 or an empty user id; this is the stage that turns them
// away.
std::optional<SharedRecord> parse_shared_record(std::string_view text) {
  auto record = decode_shared_record(text);
  if (!record || !is_valid_record(*record)) return std::nullopt;
  return record;
}

}  // namespace shared_signin
