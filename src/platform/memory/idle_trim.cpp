#include "platform/memory/idle_trim.h"

#include <malloc.h>

namespace memory {

void ReleaseFreeMemory() {
  malloc_trim(0);
}

}  // namespace memory
