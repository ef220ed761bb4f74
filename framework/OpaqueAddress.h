#pragma once
// An address the optimiser cannot see through. A hot loop that reads
// constants or a thread_local through it keeps the one address in a
// register: the compiler neither rebuilds the constants' values in
// registers on every entry nor repeats a shared library's call to reach
// the thread_local. It costs no instruction of its own.
// Measured by bench_product Sustain/*, bench_generators BM_OscAnalog4.

template <class T>
inline T* OpaqueAddress(T* p) {
  asm("" : "+r"(p));
  return p;
}

// The same, asked anew at every use: two uses of one address are not
// merged, so a value reached through it is taken there and not kept in a
// register (one each call between them must save) from an earlier use.
// Measured by bench_product Sustain/*, bench_generators BM_OscAnalog4.
template <class T>
inline T* FreshAddress(T* p) {
  asm volatile("" : "+r"(p));
  return p;
}
