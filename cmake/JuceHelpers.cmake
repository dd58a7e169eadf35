# JUCE's VST3 manifest helper, the small program that runs after the VST3 is
# linked: juce_vst3_helper loads the bundle and writes moduleinfo.json. (The
# LV2 plug-in is our own and describes itself: cmake/Lv2.cmake.)
#
# JUCE 8.0.6 runs it under the plain target name juce_vst3_helper, and
# compiles it from the module sources when no target of that name exists;
# the installed binary, imported by find_package(JUCE) as
# juce::juce_vst3_helper, is never consulted.
# This file settles the name before juce_add_plugin asks for it:
#   - an installed helper that starts on this machine is used as it is;
#   - one that cannot start (Debian 13's juce_vst3_helper needs glibc 2.38,
#     which Debian 12 lacks) is replaced by our own build from the module
#     sources, and so is one that could not load a sanitizer build;
#   - a cross build (cmake/Arm64Toolchain.cmake) always builds its own: a
#     helper loads the plug-in it describes, so it must be a program of the
#     plug-in's architecture, and CMake runs it through the toolchain's
#     emulator (qemu), as it does with every built program a command names.
# juceaide, the third installed program, has the same glibc problem. Nothing
# Orvanta uses calls it on Linux (it serves juce_add_binary_data,
# juce_generate_juce_header and the macOS/Windows bundle files), so neither
# of those functions may be used here while it cannot run.

# True when the program at `path` gets as far as its own main(): the dynamic
# loader reports missing libraries and symbol versions before main() runs.
function(_orvanta_program_starts path out_var)
    set(starts FALSE)
    if(EXISTS "${path}")
        execute_process(COMMAND "${path}"
            RESULT_VARIABLE result OUTPUT_QUIET ERROR_VARIABLE errors TIMEOUT 20)
        if(result MATCHES "^[0-9]+$" AND NOT result EQUAL 126 AND NOT result EQUAL 127
           AND NOT errors MATCHES "error while loading shared libraries|version `[^']*' not found")
            set(starts TRUE)
        endif()
    endif()
    set(${out_var} ${starts} PARENT_SCOPE)
endfunction()

function(_orvanta_provide_manifest_helper kind)
    set(name juce_${kind}_helper)
    # Without an installed JUCE (a JUCE source tree) there is nothing to
    # replace: JUCE compiles its helpers itself.
    if(TARGET ${name} OR NOT TARGET juce::${name})
        return()
    endif()

    get_target_property(installed juce::${name} LOCATION)
    _orvanta_program_starts("${installed}" starts)
    # A plug-in built with sanitizers loads only into a program instrumented
    # the same way, which our own build of the helper is.
    if(starts AND NOT CMAKE_CXX_FLAGS MATCHES "-fsanitize=" AND NOT CMAKE_CROSSCOMPILING)
        add_executable(${name} IMPORTED)
        set_target_properties(${name} PROPERTIES IMPORTED_LOCATION "${installed}")
        message(STATUS "JUCE ${kind} manifest helper: installed ${installed}")
        return()
    endif()

    get_target_property(modules juce::juce_audio_plugin_client INTERFACE_JUCE_MODULE_PATH)
    set(client "${modules}/juce_audio_plugin_client")
    set(own orvanta_${kind}_helper)
    add_executable(${own} "${client}/VST3/juce_VST3ManifestHelper.cpp")
    target_include_directories(${own} PRIVATE
        "${modules}" "${modules}/juce_audio_processors/format_types/VST3_SDK")
    # The SDK sources expect JUCE's global settings and a release build.
    target_compile_definitions(${own} PRIVATE
        JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1 NDEBUG=1 _NDEBUG=1)
    set(THREADS_PREFER_PTHREAD_FLAG ON)
    find_package(Threads REQUIRED)
    target_link_libraries(${own} PRIVATE Threads::Threads ${CMAKE_DL_LIBS})
    target_compile_features(${own} PRIVATE cxx_std_17)
    add_executable(${name} ALIAS ${own})
    message(STATUS "JUCE ${kind} manifest helper: built from ${client}")
endfunction()

function(orvanta_provide_juce_manifest_helpers)
    _orvanta_provide_manifest_helper(vst3)
endfunction()
