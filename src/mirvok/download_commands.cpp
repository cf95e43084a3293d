// The app-store download commands (sync, main thread): begin, chunk, cancel.
#include "src/main/commands.hpp"
#include "src/main/download_slot.hpp"
#include "text/text.hpp"

namespace vorel {

void vorel_mirvok_begin(fw::Invoke call) {
  auto path = begin_command<MirvokSlot>(call);
  if (!path) return call.reject(path.error());
  call.resolve(*path);
}

void vorel_mirvok_chunk(fw::Invoke call) {
  auto count = chunk_command<MirvokSlot>(call);
  if (!count) return call.reject(count.error());
  call.resolve(count->received);
}

void vorel_mirvok_cancel(fw::Invoke call) {
  auto slot = slot_of<MirvokSlot>(call.app);
  if (!slot) return call.reject(slot.error());
  call.answer(cancel_download(**slot));
}

}  // namespace vorel
