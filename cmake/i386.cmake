# Toolchain of the i386 build on an x86-64 Debian machine: the multilib
# compiler with -m32, the i386 development packages of the package manager's
# i386 architecture (scripts/deps installs both).
#
# Float maths goes through SSE2, not the x87 unit: x87 keeps intermediates at
# 80 bits and rounds them when they spill, so the same source would render a
# slightly different sound on each word size.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_LIBRARY_ARCHITECTURE i386-linux-gnu)

set(CMAKE_C_FLAGS_INIT "-m32 -msse2 -mfpmath=sse")
set(CMAKE_CXX_FLAGS_INIT "-m32 -msse2 -mfpmath=sse")

# The packages' pkg-config files of the i386 architecture only, never the
# x86-64 ones (same names, other libraries).
set(ENV{PKG_CONFIG_LIBDIR} "/usr/lib/i386-linux-gnu/pkgconfig:/usr/share/pkgconfig")

