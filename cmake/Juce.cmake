# ---------------------------------------------------------------------------
# JUCE 8: an installed copy first, then the local copy made by the set-up
# script, and only on request a download. The packaged version file accepts
# only its exact version, so the version is checked here instead.
# ---------------------------------------------------------------------------
# The JUCE version Orvanta is built and tested with: the one the set-up script
# makes its local copy of (it reads this line) and the one a download fetches.
set(ORVANTA_JUCE_VERSION 8.0.6)
find_package(JUCE CONFIG QUIET)
if(NOT JUCE_FOUND)
    file(GLOB _local_juce_configs "${ORVANTA_CACHE_DIR}/juce-*/usr/lib/*/cmake/JUCE-8.*")
    if(_local_juce_configs)
        list(GET _local_juce_configs 0 _local_juce_config)
        find_package(JUCE CONFIG QUIET PATHS "${_local_juce_config}" NO_DEFAULT_PATH)
    endif()
endif()
if(JUCE_FOUND)
    if(NOT JUCE_VERSION VERSION_GREATER_EQUAL 8.0 OR JUCE_VERSION VERSION_GREATER_EQUAL 9.0)
        message(FATAL_ERROR "Found JUCE ${JUCE_VERSION} in ${JUCE_DIR}; Orvanta needs JUCE 8. Run scripts/setup.sh.")
    endif()
    message(STATUS "Using JUCE ${JUCE_VERSION} from ${JUCE_DIR}")
elseif(ORVANTA_FETCH_JUCE)
    include(FetchContent)
    FetchContent_Declare(JUCE
        GIT_REPOSITORY https://github.com/juce-framework/JUCE.git
        GIT_TAG ${ORVANTA_JUCE_VERSION}
        GIT_SHALLOW ON)
    FetchContent_MakeAvailable(JUCE)
    message(STATUS "Using JUCE ${ORVANTA_JUCE_VERSION} from ${juce_SOURCE_DIR}")
else()
    message(FATAL_ERROR
        "No JUCE 8 found. Run scripts/setup.sh (it makes a local copy in ${ORVANTA_CACHE_DIR}), "
        "install JUCE 8 system-wide, or configure with -DORVANTA_FETCH_JUCE=ON on a machine with internet access.")
endif()

# The VST3 build runs JUCE's manifest helper; make sure a runnable one exists.
include(cmake/JuceHelpers.cmake)
orvanta_provide_juce_manifest_helpers()

# The JUCE configuration shared by the plug-in and the hosting tests' own JUCE
# library. Debian's JUCE packages strip the embedded FLAC and Ogg code;
# Orvanta reads no such files, opens no web pages and downloads nothing.
set(ORVANTA_JUCE_DEFINITIONS
    JUCE_USE_FLAC=0
    JUCE_USE_OGGVORBIS=0
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0)

# The files through which JUCE's modules are compiled into a target (one or
# a few per module), for the functions that treat them apart from ours.
function(orvanta_juce_module_sources out)
    file(GLOB _sources "${JUCE_MODULES_DIR}/juce_*/juce_*.cpp" "${JUCE_MODULES_DIR}/juce_*/juce_*.c")
    set(${out} ${_sources} PARENT_SCOPE)
endfunction()

# JUCE's own modules compiled at -O0 without debug information, where their
# speed does not matter: the hosting tests' JUCE library and the
# AddressSanitizer build (ORVANTA_QUICK_JUCE, set by the asan preset), whose
# tests exercise Orvanta's code, compiled as usual. A module compiles about
# three times as fast that way (juce_gui_basics: 40 s instead of 116 s with
# g++ at -O2 -g; 67 s instead of 210 s with clang under AddressSanitizer),
# which keeps the whole CI run within its time. Under ThreadSanitizer the
# tests' slower run would cost what the quicker compile saves, and the
# plug-in's own JUCE code in a release build is never touched.
option(ORVANTA_QUICK_JUCE "Compile JUCE's modules at -O0 without debug information (test builds)" OFF)
function(orvanta_compile_juce_quickly target)
    orvanta_juce_module_sources(_juce_module_sources)
    # Source properties belong to the folder that defines the target, so
    # every JUCE-compiling target of that folder is affected alike.
    set_source_files_properties(${_juce_module_sources} TARGET_DIRECTORY ${target}
        PROPERTIES COMPILE_OPTIONS "-O0;-g0")
endfunction()

# Where the build asks for full debugging information (RelWithDebInfo's -g),
# JUCE's modules get line tables only (-g1): a backtrace through JUCE still
# names its files and lines, and each module compiles in about a quarter
# less time (juce_audio_processors: 18 s instead of 25 s with g++ at -O2).
# Stepping through JUCE's own variables is what a Debug build is for. The
# machine code is the same either way.
function(orvanta_compile_juce_with_line_tables target)
    if(NOT CMAKE_CXX_FLAGS_RELWITHDEBINFO MATCHES "(^| )-g( |$)")
        return()
    endif()
    orvanta_juce_module_sources(_juce_module_sources)
    set_source_files_properties(${_juce_module_sources} TARGET_DIRECTORY ${target}
        PROPERTIES COMPILE_OPTIONS "$<$<CONFIG:RelWithDebInfo>:-g1>")
endfunction()
