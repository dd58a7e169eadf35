# ccache for every compile, when it is installed.

find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
    # Paths are hashed relative to the source tree, so build folders side by
    # side (release, debug, sanitizers) share the cached JUCE objects.
    set(_ccache_launcher "${CMAKE_COMMAND}" -E env "CCACHE_BASEDIR=${CMAKE_CURRENT_SOURCE_DIR}"
        CCACHE_NOHASHDIR=true "${CCACHE_PROGRAM}")
    set(CMAKE_C_COMPILER_LAUNCHER ${_ccache_launcher})
    set(CMAKE_CXX_COMPILER_LAUNCHER ${_ccache_launcher})
endif()
