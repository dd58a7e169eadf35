# ---------------------------------------------------------------------------
# The plug-in. The target "Orvanta" is JUCE's shared-code static library: it
# holds our sources and the JUCE modules, compiled once, and the app, the
# plug-in formats, the tests, the benchmarks and the tools all link against it.
# The plug-in codes (and the LV2 URI, cmake/PluginMetadata.cmake) identify
# Orvanta to hosts and to saved sessions: they never change. The LV2 plug-in
# is our own (cmake/Lv2.cmake), not JUCE's.
# ---------------------------------------------------------------------------
juce_add_plugin(Orvanta
    VERSION 1.0.0
    PRODUCT_NAME "Orvanta"
    COMPANY_NAME "Orvanta"
    BUNDLE_ID "audio.orvanta.Orvanta"
    PLUGIN_MANUFACTURER_CODE Orvn
    PLUGIN_CODE Orv1
    FORMATS Standalone VST3
    VST3_CATEGORIES Fx
    IS_SYNTH FALSE
    NEEDS_MIDI_INPUT FALSE
    NEEDS_MIDI_OUTPUT FALSE
    IS_MIDI_EFFECT FALSE
    EDITOR_WANTS_KEYBOARD_FOCUS FALSE
    COPY_PLUGIN_AFTER_BUILD FALSE)
if(ORVANTA_QUICK_JUCE)
    orvanta_compile_juce_quickly(Orvanta)
else()
    orvanta_compile_juce_with_line_tables(Orvanta)
endif()

file(GLOB ORVANTA_SOURCES CONFIGURE_DEPENDS
    source/*.h
    source/processor/*.cpp source/processor/*.h
    source/editor/*.cpp source/editor/*.h
    source/dsp/*.cpp source/dsp/*.h
    source/standalone/*.cpp source/standalone/*.h)
target_sources(Orvanta PRIVATE ${ORVANTA_SOURCES})
orvanta_compile_in_batches(Orvanta)

# The audio path (the processor and the DSP sections) is optimised at -O3 in
# every configuration but Debug; the rest of the code keeps the
# configuration's level. -fno-trapping-math lets the compiler turn a
# floating-point comparison into a select (a phase wrap, for instance) and so
# run such a loop as vectors; Orvanta never reads the floating-point exception
# flags. The rounding stays the same, as no option here allows the compiler
# to reorder floating-point arithmetic, and contraction into fused
# multiply-adds is off everywhere (cmake/FloatingPoint.cmake).
file(GLOB ORVANTA_AUDIO_SOURCES CONFIGURE_DEPENDS source/processor/PluginProcessor.cpp source/dsp/*.cpp)
set_source_files_properties(${ORVANTA_AUDIO_SOURCES} PROPERTIES
    COMPILE_OPTIONS "$<$<NOT:$<CONFIG:Debug>>:-O3;-fno-trapping-math>")

target_compile_definitions(Orvanta
    PUBLIC
        ${ORVANTA_JUCE_DEFINITIONS}
        JUCE_JACK=1
        JUCE_ALSA=1
        JUCE_VST3_CAN_REPLACE_VST2=0
        JUCE_STANDALONE_FILTER_WINDOW_USE_KIOSK_MODE=0
    INTERFACE
        # Tests, benchmarks and tools compile against the exact JUCE
        # configuration of the library. JUCE's own wrapper targets (they carry
        # JUCE_TARGET_KIND_STRING) are left out: each sets its own
        # JucePlugin_Build_<format> switches, which the library's would override.
        $<$<NOT:$<BOOL:$<TARGET_PROPERTY:JUCE_TARGET_KIND_STRING>>>:$<TARGET_PROPERTY:Orvanta,COMPILE_DEFINITIONS>>)

target_include_directories(Orvanta
    PUBLIC
        "${CMAKE_CURRENT_SOURCE_DIR}/source"
    INTERFACE
        $<TARGET_PROPERTY:Orvanta,INCLUDE_DIRECTORIES>)

include(cmake/Fftw.cmake)

target_link_libraries(Orvanta
    PRIVATE
        juce::juce_audio_utils
        juce::juce_dsp
    PUBLIC
        juce::juce_recommended_config_flags
        juce::juce_recommended_lto_flags
        juce::juce_recommended_warning_flags)

# ---------------------------------------------------------------------------
# Plug-in formats. The build leaves Orvanta.vst3 under
# Orvanta_artefacts/<config>/VST3 and Orvanta.lv2 under lv2/ in the build
# folder, where the tests load them. Installing copies both into the user's
# plug-in folders:
#     cmake --install build/release --component plugins
# (~/.vst3 and ~/.lv2 of whoever configured the build; other folders with
# -DORVANTA_VST3_INSTALL_DIR=... and -DORVANTA_LV2_INSTALL_DIR=...).
# ---------------------------------------------------------------------------

# The standalone's application and window are our own
# (source/standalone/StandaloneApp.cpp); with this switch JUCE's wrapper leaves out its
# default application. Set on these two only, so that the JUCE modules keep
# their compiled objects. The app run from the build offers the source tree's
# factory presets; installed, it finds its own beside its bin/ folder
# (source/standalone/PresetLibrary.h).
set_source_files_properties(source/standalone/StandaloneApp.cpp PROPERTIES
    COMPILE_DEFINITIONS "JUCE_USE_CUSTOM_PLUGIN_STANDALONE_APP=1;ORVANTA_BUILD_PRESET_DIR=\"${CMAKE_CURRENT_SOURCE_DIR}/presets\"")
target_compile_definitions(Orvanta_Standalone PRIVATE JUCE_USE_CUSTOM_PLUGIN_STANDALONE_APP=1)

set(ORVANTA_VST3_INSTALL_DIR "$ENV{HOME}/.vst3" CACHE PATH "Folder the VST3 bundle is installed into")
set(ORVANTA_LV2_INSTALL_DIR "$ENV{HOME}/.lv2" CACHE PATH "Folder the LV2 bundle is installed into")
install(DIRECTORY "$<GENEX_EVAL:$<TARGET_PROPERTY:Orvanta_VST3,JUCE_PLUGIN_ARTEFACT_FILE>>"
    DESTINATION "${ORVANTA_VST3_INSTALL_DIR}"
    COMPONENT plugins
    USE_SOURCE_PERMISSIONS)

# What hosts and the package say about the plug-in (version, vendor, category).
include(cmake/PluginMetadata.cmake)
# The LV2 plug-in and its bundle.
include(cmake/Lv2.cmake)
