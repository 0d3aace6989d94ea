// The one C++ function of the floor macro: a call across the C ABI per use.
#include <cstddef>

extern "C" std::size_t floor_identity(std::size_t n) noexcept { return n; }
