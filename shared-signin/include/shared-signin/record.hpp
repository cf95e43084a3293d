// The shared sign-in record: its text form, reader, validation and clock.
// Shared byte for byte with the platform's other desktop programs.
// Pure functions; safe on any thread.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace shared_signin {

struct SharedRecord {
  std::uint8_t v = 1;
  std::string user_id;
  std::string refresh_token;
  std::int64_t updated_at = 0;

  bool operator==(const SharedRecord&) const = default;
};

// Wall clock in milliseconds since the Unix epoch; 0 before the epoch.
std::int64_t now_millis();

// Every byte is one of A-Z a-z 0-9 + - . / = _ ~ (the empty text passes).
bool valid_token_chars(std::string_view text);
bool valid_user_id(std::string_view text);
bool valid_refresh_token(std::string_view text);
bool is_valid_record(const SharedRecord& record);

// v = 1 and updated_at = now_millis(); nothing when a text breaks its limits.
std::optional<SharedRecord> new_shared_record(std::string_view user_id, std::string_view refresh_token);

// Compact JSON, keys in the order v, user_id, refresh_token, updated_at.
std::string shared_record_to_json(const SharedRecord& record);

// The lenient reader: object (any key order, unknown keys skipped, no key
// twice, updated_at optional) or array of 3 or 4 elements. Decoding only:
// the result may still break the limits.
std::optional<SharedRecord> decode_shared_record(std::string_view text);

// Decode, then validate: what counts as a stored record.
std::optional<SharedRecord> parse_shared_record(std::string_view text);

}  // namespace shared_signin
