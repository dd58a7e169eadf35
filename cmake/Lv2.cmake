# ---------------------------------------------------------------------------
# The LV2 plug-in: our own entry points around OrvantaProcessor
# (source/lv2), built against the LV2 headers of the system (Debian: lv2-dev).
# JUCE's LV2 wrapper is not used: it shows the parameters to hosts as LV2
# parameters only, which most hosts and every pedalboard cannot set, where
# this plug-in has one control port per parameter.
#
# The build leaves the bundle in <build>/lv2/Orvanta.lv2: Orvanta.so and the
# manifest.ttl and dsp.ttl that orvanta-lv2ttl writes from the parameter
# table at build time. <build>/lv2 holds LV2 bundles of this build only, so
# it can be a host's whole LV2_PATH.
#
#   ORVANTA_LV2_DIR         <build>/lv2
#   ORVANTA_LV2_BUNDLE_DIR  <build>/lv2/Orvanta.lv2
#   ORVANTA_LV2_URI         the plug-in's URI (cmake/PluginMetadata.cmake)
# ---------------------------------------------------------------------------
include_guard(GLOBAL)
include(cmake/PluginMetadata.cmake)

find_path(ORVANTA_LV2_INCLUDE_DIR lv2/core/lv2.h)
if(NOT ORVANTA_LV2_INCLUDE_DIR)
    message(FATAL_ERROR "The LV2 headers are missing (Debian: lv2-dev; scripts/setup.sh installs it)")
endif()

set(ORVANTA_LV2_DIR "${CMAKE_BINARY_DIR}/lv2")
set(ORVANTA_LV2_BUNDLE_DIR "${ORVANTA_LV2_DIR}/Orvanta.lv2")

# The Turtle writer runs during the build. It reads only the parameter table
# and the port layout. It is named by its target, so that in a cross build
# CMake runs it under the toolchain's emulator (cmake/Arm64Toolchain.cmake);
# ORVANTA_LV2TTL can name one built for the build machine instead.
add_executable(orvanta-lv2ttl tools/lv2ttl/Main.cpp)
target_include_directories(orvanta-lv2ttl PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}/source")
set(ORVANTA_LV2TTL "" CACHE FILEPATH "A prebuilt orvanta-lv2ttl for the build machine (cross builds)")
if(ORVANTA_LV2TTL)
    set(_lv2ttl "${ORVANTA_LV2TTL}")
else()
    set(_lv2ttl orvanta-lv2ttl)
endif()

add_custom_command(
    OUTPUT "${ORVANTA_LV2_BUNDLE_DIR}/manifest.ttl" "${ORVANTA_LV2_BUNDLE_DIR}/dsp.ttl"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${ORVANTA_LV2_BUNDLE_DIR}"
    COMMAND ${_lv2ttl} "${ORVANTA_LV2_BUNDLE_DIR}"
        "uri=${ORVANTA_LV2_URI}" "binary=Orvanta.so"
        "minor=${ORVANTA_LV2_MINOR_VERSION}" "micro=${ORVANTA_LV2_MICRO_VERSION}"
        "release=${ORVANTA_VERSION}" "vendor=${ORVANTA_VENDOR}" "class=${ORVANTA_LV2_CLASS}"
    DEPENDS orvanta-lv2ttl
    COMMENT "Describing the LV2 plug-in's ports from the parameter table"
    VERBATIM)
add_custom_target(orvanta_lv2_ttl
    DEPENDS "${ORVANTA_LV2_BUNDLE_DIR}/manifest.ttl" "${ORVANTA_LV2_BUNDLE_DIR}/dsp.ttl")

add_library(Orvanta_LV2 MODULE
    source/lv2/Lv2Plugin.cpp
    source/lv2/Lv2Plugin.h
    source/lv2/Lv2Ui.cpp
    source/lv2/Lv2ParameterPorts.cpp
    source/lv2/Lv2ParameterPorts.h
    source/lv2/Lv2PlayHead.h
    source/lv2/Lv2Ports.h)
# JUCE's modules put the LV2 headers JUCE ships on the include path; the
# plug-in is built against the system's, which a folder of ours linking to
# them puts first (a compiler skips -I for its own system folders).
set(_lv2_headers "${CMAKE_CURRENT_BINARY_DIR}/lv2-headers")
file(MAKE_DIRECTORY "${_lv2_headers}")
file(CREATE_LINK "${ORVANTA_LV2_INCLUDE_DIR}/lv2" "${_lv2_headers}/lv2" SYMBOLIC)
target_include_directories(Orvanta_LV2 BEFORE PRIVATE "${_lv2_headers}")
target_compile_definitions(Orvanta_LV2 PRIVATE ORVANTA_LV2_URI="${ORVANTA_LV2_URI}")
target_link_libraries(Orvanta_LV2 PRIVATE Orvanta)
orvanta_compile_in_batches(Orvanta_LV2)
# Only lv2_descriptor and lv2ui_descriptor (the editor as the LV2 UI,
# source/lv2/Lv2Ui.cpp) leave the library: the JUCE copy inside stays private,
# so a host that loads another JUCE plug-in (or is built on JUCE) never mixes
# the two.
set_target_properties(Orvanta_LV2 PROPERTIES
    PREFIX ""
    OUTPUT_NAME Orvanta
    LIBRARY_OUTPUT_DIRECTORY "${ORVANTA_LV2_BUNDLE_DIR}"
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    LINK_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/source/lv2/exports.map")
target_link_options(Orvanta_LV2 PRIVATE
    "-Wl,--version-script=${CMAKE_CURRENT_SOURCE_DIR}/source/lv2/exports.map" "-Wl,--no-undefined")
add_dependencies(Orvanta_LV2 orvanta_lv2_ttl)

# `cmake --install build/release --component plugins` copies the bundle into
# the user's LV2 folder (see cmake/Plugin.cmake).
install(DIRECTORY "${ORVANTA_LV2_BUNDLE_DIR}"
    DESTINATION "${ORVANTA_LV2_INSTALL_DIR}"
    COMPONENT plugins
    USE_SOURCE_PERMISSIONS)
