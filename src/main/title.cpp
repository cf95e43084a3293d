#include "src/main/title.hpp"

#include <optional>

#include "text/text.hpp"
#include "vorel/settings.hpp"

namespace vorel {

namespace {

// The trimmed value of a variable, or nothing when absent or blank.
std::optional<std::string> trimmed_env(const char* name) {
  auto value = text::env_text(name);
  if (!value) return std::nullopt;
  std::string_view t = text::trim(*value);
  if (t.empty()) return std::nullopt;
  return std::string(t);
}

// The first non-empty trimmed piece of a colon list.
std::optional<std::string> first_piece(std::string_view list) {
  while (true) {
    auto colon = list.find(':');
    std::string_view piece = text::trim(list.substr(0, colon));
    if (!piece.empty()) return std::string(piece);
    if (colon == std::string_view::npos) return std::nullopt;
    list.remove_prefix(colon + 1);
  }
}

}  // namespace

bool is_persian_locale(std::string_view tag) {
  std::string_view t = text::trim(tag);
  std::string_view primary = t.substr(0, t.find_first_of("-_.@"));
  if (primary.empty()) return false;
  std::string lower = text::ascii_lower(primary);
  return lower == "fa" || lower == "fas" || lower == "per" || lower == "pes" || lower == "prs";
}

bool locale_wants_persian() {
  // Each variable is read once, in the order LANGUAGE, LC_ALL, LC_MESSAGES, LANG.
  auto language = trimmed_env("LANGUAGE");
  auto lc_all = trimmed_env("LC_ALL");
  auto lc_messages = trimmed_env("LC_MESSAGES");
  auto lang = trimmed_env("LANG");
  auto locale = lc_all ? lc_all : lc_messages ? lc_messages : lang;
  if (!locale) return false;
  if (*locale == "C" || *locale == "POSIX" || locale->starts_with("C.")) return false;
  std::optional<std::string> tag;
  if (language) tag = first_piece(*language);
  if (!tag) tag = locale;
  return is_persian_locale(*tag);
}

std::string title_for(bool persian, std::string_view name_en, std::string_view name_fa) {
  if (persian || text::trim(name_en).empty()) return std::string(name_fa);
  return std::string(name_en);
}

std::string panel_title_for_locale() {
  return title_for(locale_wants_persian(), settings::panel_name_en, settings::panel_name_fa);
}

}  // namespace vorel
