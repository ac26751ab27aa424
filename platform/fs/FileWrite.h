#pragma once
// Writes all of a buffer to a descriptor: write() may take less than asked
// or be interrupted, and a caller that stops there loses the rest silently.
#include <cstddef>

// False when the rest could not be written; errno then says why (EIO for a
// write that took nothing without an error).
bool WriteAll(int fd, const void *data, size_t size);
