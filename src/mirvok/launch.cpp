/*
 * Checks a path in fixed steps before it becomes a detached process, and the first step that fails
 * decides the error text. The command handler only takes the argument and passes on the result.
 */
#include "src/mirvok/launch.hpp"

#include <sys/stat.h>

#include <string>

#include "base/child_process.hpp"
#include "src/main/commands.hpp"
#include "text/text.hpp"
#include "vorel/settings.hpp"

namespace vorel::mirvok {

base::Result<void> launch_program(std::string_view path) {
  // Quotes go from the two ends only, so "/a/b" in quotes becomes /a/b. When the text is empty or
  // all quotes, nothing is found and the path becomes empty, which keeps npos out of substr.
  auto first = path.find_first_not_of('"');
  path =
      first == std::string_view::npos ? std::string_view{} : path.substr(first, path.find_last_not_of('"') - first + 1);
  std::string lower = text::to_lower_full(text::lossy_utf8(path));
  if (lower.find("vorel") == std::string::npos &&
      lower.find(text::to_lower_full(settings::brand_fa)) == std::string::npos) {
    return base::fail("not a Vorel program");
  }
  std::string program(path);
  struct stat st {};
  if (::stat(program.c_str(), &st) != 0) return base::fail("not installed");
  // Run exactly the file that was checked: a bare name is not looked up on PATH.
  return base::start_detached({{program}, false, false});
}

}  // namespace vorel::mirvok

namespace vorel {

void vorel_mirvok_launch(fw::Invoke call) {
  auto args = call.take<std::string>("path");
  if (!args) return call.reject(args.error());
  call.answer(mirvok::launch_program(std::get<0>(*args)));
}

}  // namespace vorel
