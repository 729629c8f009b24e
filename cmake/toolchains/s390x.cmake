# SPDX-License-Identifier: MIT
# 64-bit big-endian s390x with Debian's cross compiler and a sysroot of
# unpacked s390x packages (tools/run-s390x makes it and passes it in
# OSTRAXI_S390X_SYSROOT); the test programs run under qemu-user.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(CMAKE_C_COMPILER s390x-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER s390x-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE s390x-linux-gnu)
if(NOT OSTRAXI_S390X_SYSROOT)
  set(OSTRAXI_S390X_SYSROOT "$ENV{OSTRAXI_S390X_SYSROOT}" CACHE PATH "The unpacked s390x packages")
endif()
if(NOT OSTRAXI_S390X_SYSROOT OR NOT IS_DIRECTORY "${OSTRAXI_S390X_SYSROOT}/usr/lib/s390x-linux-gnu")
  message(FATAL_ERROR "no s390x sysroot at '${OSTRAXI_S390X_SYSROOT}' (tools/run-s390x makes one)")
endif()
# Kept for the try_compile projects the toolchain file is read again for.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES OSTRAXI_S390X_SYSROOT)
set(sysroot_lib "${OSTRAXI_S390X_SYSROOT}/usr/lib/s390x-linux-gnu")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "${OSTRAXI_S390X_SYSROOT}")
set(ENV{PKG_CONFIG_LIBDIR} "${sysroot_lib}/pkgconfig:${OSTRAXI_S390X_SYSROOT}/usr/share/pkgconfig")
set(GTest_DIR "${sysroot_lib}/cmake/GTest" CACHE PATH "")
# Xlib's own dependencies (libxcb, libXau, ...) are found beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-Wl,-rpath-link,${sysroot_lib}")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-Wl,-rpath-link,${sysroot_lib}")
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-s390x-static -L "${OSTRAXI_S390X_SYSROOT}")
