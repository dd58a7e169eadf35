# What hosts and the package say about Orvanta: one set of values, taken from
# the juce_add_plugin call, which the package, the LV2 data and the hosting
# tests all read from here.
#   ORVANTA_VERSION        the version (also the project's)
#   ORVANTA_VENDOR         the vendor hosts show as manufacturer
#   ORVANTA_PRODUCT        the plug-in's name
#   ORVANTA_VST3_CLASS_ID  the VST3 component's class ID (32 hex digits)
#   ORVANTA_VST3_CATEGORY  the VST3 category
#   ORVANTA_LV2_URI        the LV2 plug-in's URI
#   ORVANTA_LV2_CLASS      the LV2 plug-in class (an lv2core class name)
#   ORVANTA_LV2_CLASS_LABEL  the label hosts show for it (lv2core's rdfs:label)
#   ORVANTA_LV2_MINOR_VERSION, ORVANTA_LV2_MICRO_VERSION   the LV2 version
#   ORVANTA_STATE_MAGIC    the saved state's magic number (0x...), for the
#                          scripts that read states
include_guard(GLOBAL)

# The state's magic number is defined once, in the processor's code; the
# scripts are handed it from there.
file(STRINGS "${CMAKE_CURRENT_SOURCE_DIR}/source/processor/StateBlock.h" _state_magic_line
    REGEX "^constexpr uint32_t kStateMagic = 0x[0-9a-fA-F]+u;$")
string(REGEX MATCH "0x[0-9a-fA-F]+" ORVANTA_STATE_MAGIC "${_state_magic_line}")
if(NOT ORVANTA_STATE_MAGIC)
    message(FATAL_ERROR "No kStateMagic line in source/processor/StateBlock.h")
endif()

get_target_property(ORVANTA_VERSION Orvanta JUCE_VERSION)
get_target_property(ORVANTA_VENDOR Orvanta JUCE_COMPANY_NAME)
get_target_property(ORVANTA_PRODUCT Orvanta JUCE_PRODUCT_NAME)
get_target_property(ORVANTA_VST3_CATEGORY Orvanta JUCE_VST3_CATEGORIES)
# The LV2 URI names the plug-in in every saved session: it never changes.
set(ORVANTA_LV2_URI "urn:orvanta:orvanta")
# Hosts sort LV2 plug-ins by lv2core class. Orvanta's sound ends in its
# reverb (and lv2:ReverbPlugin is also a delay), so it is filed there, where
# a player looks for an ambience effect.
set(ORVANTA_LV2_CLASS "ReverbPlugin")
set(ORVANTA_LV2_CLASS_LABEL "Reverb Plugin")
if(NOT ORVANTA_VERSION VERSION_EQUAL PROJECT_VERSION)
    message(FATAL_ERROR "The plug-in's version (${ORVANTA_VERSION}) differs from the project's (${PROJECT_VERSION})")
endif()
# JUCE derives the VST3 component's class ID from the manufacturer and
# plug-in codes; this is the ID the built bundle's moduleinfo.json states.
# The .vstpreset files name it (a host loads a preset only into the class it
# names), and the preset tests check it against the built bundle.
set(ORVANTA_VST3_CLASS_ID "ABCDEF019182FAEB4F72766E4F727631")
set(ORVANTA_MAINTAINER "Orvanta maintainers <maintainers@orvanta.example>" CACHE STRING
    "Maintainer named in the Debian package")

# LV2 has no major version: the plug-in's URI is its major version, and
# Orvanta's never changes, so only 1.x releases can carry it. An LV2 version
# is a minor and a micro number, where minor 0 and odd numbers mark
# development builds that hosts should hide or flag (lv2core's
# lv2:minorVersion). Taken as it is, 1.0.0 would be minor 0, micro 0: "experimental".
# The release MAJOR.MINOR.PATCH is therefore published as minor 2 × (MINOR+1)
# and micro 2 × PATCH: even, never 0, and in the same order as the releases
# (1.0.0 is 2.0, 1.0.1 is 2.2, 1.1.0 is 4.0). The readable "1.0.0" goes in
# doap:release. orvanta-lv2ttl writes both into the bundle (cmake/Lv2.cmake).
if(NOT PROJECT_VERSION_MAJOR EQUAL 1)
    message(FATAL_ERROR "A new major version is a new LV2 plug-in: give it a new ORVANTA_LV2_URI and revisit this mapping")
endif()
math(EXPR ORVANTA_LV2_MINOR_VERSION "2 * (${PROJECT_VERSION_MINOR} + 1)")
math(EXPR ORVANTA_LV2_MICRO_VERSION "2 * 0${PROJECT_VERSION_PATCH}")
