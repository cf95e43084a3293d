// The app-store download commands (sync, main thread): begin, chunk, cancel.
#include "src/main/commands.hpp"
#include "src/main/download_slot.hpp"
#include "text/text.hpp"

namespace vorel {

void vorel_mirvok_begin(fw::Invoke call) {
  auto slot = slot_of<MirvokSlot>(call.app);
  if (!slot) return call.reject(slot.error());
  auto filename = call.arg<std::string>("filename");
  if (!filename) return call.reject(filename.error());
  auto total = call.opt_arg<std::uint64_t>("total");
  if (!total) return call.reject(total.error());
  auto path = begin_download(**slot, MirvokSlot::kFolder, *filename, *total);
  if (!path) return call.reject(path.error());
  call.resolve(text::lossy_utf8(path->native()));
}

void vorel_mirvok_chunk(fw::Invoke call) {
  auto slot = slot_of<MirvokSlot>(call.app);
  if (!slot) return call.reject(slot.error());
  auto data = call.arg<std::string>("data");
  if (!data) return call.reject(data.error());
  auto count = append_chunk(**slot, *data);
  if (!count) return call.reject(count.error());
  call.resolve(count->received);
}

void vorel_mirvok_cancel(fw::Invoke call) {
  auto slot = slot_of<MirvokSlot>(call.app);
  if (!slot) return call.reject(slot.error());
  auto done = cancel_download(**slot);
  if (!done) return call.reject(done.error());
  call.resolve(nullptr);
}

}  // namespace vorel
