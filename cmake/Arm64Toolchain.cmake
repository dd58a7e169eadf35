# Cross build for 64-bit ARM Linux (Debian arm64) from an x86-64 Debian
# machine, with Debian's cross compilers (crossbuild-essential-arm64) and the
# arm64 libraries installed beside the machine's own through multiarch
# (scripts/setup.sh arm64 installs all of it):
#
#     cmake --preset arm64
#
# Multiarch keeps the arm64 headers and libraries in the machine's own /usr
# (/usr/include/aarch64-linux-gnu, /usr/lib/aarch64-linux-gnu), so there is
# no separate system root: the library architecture below sends every
# find_library, find_package and pkg-config look-up to the arm64 folders.
#
# Programs the build itself runs (JUCE's manifest helpers, which load the
# built plug-ins, and the unit tests' discovery) are arm64 programs: CMake
# runs them through qemu-user-static, named as the emulator below. The arm64
# dynamic loader that multiarch installs in /lib lets qemu start them with
# the machine's arm64 libraries, with no QEMU_LD_PREFIX.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)

set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

# pkg-config's cross wrapper reads the arm64 .pc files only.
set(PKG_CONFIG_EXECUTABLE aarch64-linux-gnu-pkg-config CACHE FILEPATH "pkg-config for the arm64 libraries")

find_program(ORVANTA_QEMU_AARCH64 qemu-aarch64-static)
if(NOT ORVANTA_QEMU_AARCH64)
    message(FATAL_ERROR "qemu-aarch64-static not found: run scripts/setup.sh arm64 (Debian: qemu-user-static)")
endif()
set(CMAKE_CROSSCOMPILING_EMULATOR "${ORVANTA_QEMU_AARCH64}")

# Programs are found on the build machine, libraries, headers and packages
# for the target (the arm64 ones, through the library architecture).
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
