#pragma once
// Hints to the kernel about large blocks of memory.
#include <cstddef>

// Asks for the block to be backed by huge pages where it spans whole ones.
// A fresh block of 100 MB otherwise takes 25,600 page faults as it is first
// written, which can cost more than filling it; blocks below a few huge
// pages, and kernels without transparent huge pages, are left as they are.
void AdviseHugePages(void* data, size_t size);
