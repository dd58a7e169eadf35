# The unit tests (orvanta_tests, label "unit"), the end-to-end window test
# (label "e2e") and the hosting tests (tests/hosting, label "plugins").
if(NOT ORVANTA_BUILD_TESTS)
    return()
endif()

enable_testing()
find_package(GTest REQUIRED)
include(GoogleTest)
# The tests mirror the source: tests/dsp for the sections, tests/models for
# the plain models of the sections and their contract, tests/processor
# for the plug-in as a host drives it, tests/editor, tests/standalone for the
# standalone app's live controls, tests/tools; the shared
# test helpers sit in tests/ itself.
file(GLOB ORVANTA_TEST_SOURCES CONFIGURE_DEPENDS
    tests/*.cpp tests/*.h
    tests/dsp/*.cpp tests/models/*.cpp tests/models/*.h tests/processor/*.cpp tests/editor/*.cpp tests/standalone/*.cpp tests/tools/*.cpp tests/tools/*.h)
# A build compiles only the suites it runs (ORVANTA_TEST_SUITES; docs/ci.md
# says what each stage runs and why it is enough). ALL, in the release and
# AddressSanitizer builds: everything. THREADS, under ThreadSanitizer: the
# suites in which threads meet (the audio thread against the message thread,
# a save while blocks play, a flood of MIDI); the others run on one thread, where the
# thread sanitizer has nothing to watch. PORTABLE, on arm64 under qemu: what
# could read differently on another CPU beyond the arithmetic, which the
# stage's renders, compared with x86-64 bit for bit, cover: bytes read and
# written (states, presets, settings, WAV files, UTF-8, MIDI), the parameters
# and the threads; not the sections' own tests, the sweeps over every rate
# and hostile value, the contracts against the models or the render tool's
# process tests (a program under qemu cannot start another).
set(ORVANTA_TEST_SUITES ALL CACHE STRING "Which unit test suites to build: ALL, THREADS (ThreadSanitizer) or PORTABLE (arm64)")
set_property(CACHE ORVANTA_TEST_SUITES PROPERTY STRINGS ALL THREADS PORTABLE)
set(ORVANTA_TEST_SUITES_THREADS processor/PortDrivenStateTests processor/RealtimeTests processor/ThreadTests
    standalone/MidiControlTests)
set(ORVANTA_TEST_SUITES_PORTABLE ${ORVANTA_TEST_SUITES_THREADS}
    processor/ParameterTests processor/PresetTests processor/ProcessorTests processor/StateTests
    processor/StateRobustnessTests processor/Utf8Tests
    standalone/OptionsMenuTests standalone/PresetLibraryTests standalone/SettingsRescueTests
    standalone/StageViewTests standalone/TempoTests standalone/TunerTests
    tools/PluckPhraseTests tools/RenderArgsTests tools/WavReaderTests)
if(ORVANTA_TEST_SUITES STREQUAL "THREADS" OR ORVANTA_TEST_SUITES STREQUAL "PORTABLE")
    set(_kept ${ORVANTA_TEST_SUITES_${ORVANTA_TEST_SUITES}})
    list(TRANSFORM _kept PREPEND "/tests/")
    list(TRANSFORM _kept APPEND "\\.cpp$")
    list(JOIN _kept "|" _kept)
    # The shared helpers and headers stay; of the suites, only the kept ones.
    set(_kept_sources ${ORVANTA_TEST_SOURCES})
    list(FILTER _kept_sources INCLUDE REGEX "${_kept}")
    list(FILTER ORVANTA_TEST_SOURCES EXCLUDE REGEX "/tests/[a-z]+/[A-Za-z0-9]+Tests\\.cpp$")
    list(LENGTH _kept_sources _found)
    list(LENGTH ORVANTA_TEST_SUITES_${ORVANTA_TEST_SUITES} _named)
    if(NOT _found EQUAL _named)
        message(FATAL_ERROR "ORVANTA_TEST_SUITES_${ORVANTA_TEST_SUITES} names ${_named} test files, ${_found} exist")
    endif()
    list(APPEND ORVANTA_TEST_SOURCES ${_kept_sources})
elseif(NOT ORVANTA_TEST_SUITES STREQUAL "ALL")
    message(FATAL_ERROR "ORVANTA_TEST_SUITES must be ALL, THREADS or PORTABLE, not ${ORVANTA_TEST_SUITES}")
endif()
# The LV2 plug-in's port handling is plain C++ over the processor: the unit
# tests (and so the sanitizers) run it without loading the plug-in.
add_executable(orvanta_tests ${ORVANTA_TEST_SOURCES} source/lv2/Lv2ParameterPorts.cpp)
target_include_directories(orvanta_tests PRIVATE tests)
target_link_libraries(orvanta_tests PRIVATE Orvanta GTest::gtest GTest::gmock)
orvanta_compile_in_batches(orvanta_tests)
# The sections' and the models' tests compile in a few seconds each (most
# read no JUCE header), so a batch would gain little on them; the contract
# tests also share the names of their tables and cases. They stay apart, as does
# the real-time watch, which replaces the C library's allocation functions
# and so cannot follow a file that has declared them.
file(GLOB _plain_test_sources tests/dsp/*.cpp tests/models/*.cpp)
set_source_files_properties(${_plain_test_sources} tests/RealtimeWatch.cpp PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
# The label lets the sanitizer presets pick these tests out of the others.
gtest_discover_tests(orvanta_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300 LABELS unit)
# The fuzzer's seeds, replayed by the state tests in every build.
target_compile_definitions(orvanta_tests PRIVATE
    ORVANTA_FUZZ_CORPUS_DIR="${CMAKE_CURRENT_SOURCE_DIR}/tests/fuzz/corpus"
    ORVANTA_WAV_CORPUS_DIR="${CMAKE_CURRENT_SOURCE_DIR}/tests/fuzz/wav-corpus")
# The render tool's logic is tested directly, and its binary as a subprocess.
target_link_libraries(orvanta_tests PRIVATE orvanta_render_core)
target_compile_definitions(orvanta_tests PRIVATE
    ORVANTA_RENDER_PATH="$<TARGET_FILE:orvanta-render>")
add_dependencies(orvanta_tests orvanta-render)

# End-to-end test of the standalone app in a real window: Xvfb with a screen
# too small for the window at full size, JACK's dummy driver, a knob dragged
# with xdotool, the saved state decoded and restored, hostile saved states
# (tests/e2e/standalone_window.sh). The fixture builds the app first, so the
# test never runs against a stale or missing binary; failed runs keep their
# screenshots in e2e-artefacts/ of the build folder.
add_test(NAME e2e_build_standalone
    COMMAND ${CMAKE_COMMAND} --build ${CMAKE_BINARY_DIR} --target Orvanta_Standalone --config $<CONFIG>)
set_tests_properties(e2e_build_standalone PROPERTIES FIXTURES_SETUP orvanta_standalone_app TIMEOUT 3600)
add_test(NAME e2e_standalone_window
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/tests/e2e/standalone_window.sh
            $<TARGET_FILE:Orvanta_Standalone> ${CMAKE_BINARY_DIR}/e2e-artefacts ${ORVANTA_STATE_MAGIC})
set_tests_properties(e2e_standalone_window PROPERTIES
    FIXTURES_REQUIRED orvanta_standalone_app TIMEOUT 480 RUN_SERIAL TRUE LABELS e2e)

# The stage view and the tuner in a real window on a 1366 x 768 screen, and
# the app starting over a settings file nested too deep for the XML parser
# (tests/e2e/stage_view.sh). The stage view's screenshot is kept in
# e2e-artefacts/ on every run.
add_test(NAME e2e_stage_view
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/tests/e2e/stage_view.sh
            $<TARGET_FILE:Orvanta_Standalone> ${CMAKE_BINARY_DIR}/e2e-artefacts)
set_tests_properties(e2e_stage_view PROPERTIES
    FIXTURES_REQUIRED orvanta_standalone_app TIMEOUT 300 RUN_SERIAL TRUE LABELS e2e)

# ---------------------------------------------------------------------------
# The VST3 and LV2 plug-ins as hosts see them (tests/hosting): JUCE's hosting
# code and hosts without JUCE load the built bundles and are compared with
# orvanta-render.
# ---------------------------------------------------------------------------
add_subdirectory(tests/hosting)
