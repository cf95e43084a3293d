#include <malloc.h>

#include "src/main/startup.hpp"

int main(int argc, char** argv) {
  // Large calls allocate a few MiB each: keep such blocks in the heap for
  // reuse instead of mapping and faulting in fresh pages every time.
  mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
  mallopt(M_TRIM_THRESHOLD, 64 * 1024 * 1024);
  vorel::run_shell(argc, argv);
}
