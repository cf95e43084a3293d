// The installed programs: AppImages in the user's applications folder, with
// a name and a version read from each file name. Any thread.
#pragma once
#include <string>
#include <string_view>

#include "framework/json.hpp"

namespace vorel::mirvok {

// key without every trailing ".AppImage" (exact case).
std::string app_name(std::string_view key);
// The first run of digits and dots that holds a dot and starts with a digit,
// without dots at its ends; empty when there is none.
std::string app_version(std::string_view key);

// The InstalledApp array, in directory order; [] without HOME or folder.
fw::Json run_list_installed_job();

}  // namespace vorel::mirvok
