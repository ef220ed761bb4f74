#pragma once
// An address the optimiser cannot see through. A hot loop that reads
// constants or a thread_local through it keeps the one address in a
// register: the compiler neither rebuilds the constants' values in
// registers on every entry nor repeats a shared library's call to reach
// the thread_local. It costs no instruction of its own.

template <class T>
inline T* OpaqueAddress(T* p) {
  asm("" : "+r"(p));
  return p;
}
