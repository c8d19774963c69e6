// The PNG decoder of the built-in images, into surfaces of a display-free context. A
// decoded image is uploaded whole: the upload reads width x height pixels from the decoder's
// buffer, which AddressSanitizer checks.

#include <cstddef>
#include <cstdint>

#include "graphics/abstract_surface.h"
#include "graphics/load_memory.h"
#include "tests/gui/fake_gui.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static fake::Context context;
    loadMemory(&context, data, size);
    return 0;
}
