// The main window's title: the panel's display name in Persian script for a
// Persian locale, in English otherwise. Reads the environment; any thread.
#pragma once
#include <string>
#include <string_view>

namespace vorel {

// PANEL_NAME_FA or PANEL_NAME_EN, chosen from LANGUAGE, LC_ALL, LC_MESSAGES, LANG.
std::string panel_title_for_locale();

// True when the tag's primary language subtag names Persian.
bool is_persian_locale(std::string_view tag);

// Whether the environment's locale asks for the Persian title.
bool locale_wants_persian();

// The title for a choice; an English name that is blank falls back to Persian.
std::string title_for(bool persian, std::string_view name_en, std::string_view name_fa);

}  // namespace vorel
