# ---------------------------------------------------------------------------
# The Debian package, and the facts about Orvanta that hosts and the package
# both show (version, vendor, category).
#
#     cmake --build --preset release --target package
#
# leaves orvanta_<version>_<arch>.deb in the build folder. Its files are the
# install rules of the "deb" component below, laid out for a system-wide
# install under /usr; the "plugins" component (the user's own plug-in
# folders) is separate and unchanged. The package's dependencies are worked
# out from the binaries by dpkg-shlibdeps; only the libraries that JUCE opens
# at run time with dlopen, which no tool can see, are named here.
# scripts/check-package.sh checks the package (lintian, the desktop entry and
# AppStream data, the extracted tools and plug-ins) without installing it.
# ---------------------------------------------------------------------------
include_guard(GLOBAL)
include(cmake/PluginMetadata.cmake)
include(cmake/HostPresets.cmake)

set(_pkg "${CMAKE_CURRENT_SOURCE_DIR}/packaging")
set(_pkg_out "${CMAKE_CURRENT_BINARY_DIR}/packaging")
# The date of the release that PROJECT_VERSION names, for the AppStream data.
set(ORVANTA_RELEASE_DATE 2026-12-13)

# Generated files: man pages (gzipped, as Debian keeps them), the icon's PNG
# sizes, the AppStream data and the copyright file carrying the licence texts.
find_program(ORVANTA_RSVG_CONVERT rsvg-convert)
find_program(ORVANTA_GZIP gzip)
set(ORVANTA_ICON_SIZES 16 32 48 64 128 256)

configure_file("${_pkg}/audio.orvanta.Orvanta.metainfo.xml" "${_pkg_out}/audio.orvanta.Orvanta.metainfo.xml" @ONLY)

# The Debian copyright file: the stanzas of packaging/copyright, then every
# licence text in Debian's indented form (a line with a single dot for an
# empty line), the AGPL's from LICENSE.
function(_orvanta_debian_licence_text file out_var)
    file(READ "${file}" text)
    string(REGEX REPLACE "\n$" "" text "${text}")
    string(REPLACE "\n" "\n " text " ${text}")
    # Twice, as two empty lines in a row share the line break between them.
    string(REPLACE "\n \n" "\n .\n" text "${text}")
    string(REPLACE "\n \n" "\n .\n" text "${text}")
    set(${out_var} "${text}" PARENT_SCOPE)
endfunction()
_orvanta_debian_licence_text("${CMAKE_CURRENT_SOURCE_DIR}/LICENSE" ORVANTA_AGPL_TEXT)
configure_file("${_pkg}/copyright.in" "${_pkg_out}/copyright" @ONLY)

set(_generated)
foreach(_page orvanta orvanta-render orvanta-pluck)
    configure_file("${_pkg}/${_page}.1" "${_pkg_out}/${_page}.1" @ONLY)
    add_custom_command(OUTPUT "${_pkg_out}/${_page}.1.gz"
        COMMAND "${ORVANTA_GZIP}" -9nkf "${_pkg_out}/${_page}.1"
        DEPENDS "${_pkg_out}/${_page}.1"
        VERBATIM)
    list(APPEND _generated "${_pkg_out}/${_page}.1.gz")
endforeach()
configure_file("${_pkg}/changelog" "${_pkg_out}/changelog" @ONLY)
add_custom_command(OUTPUT "${_pkg_out}/changelog.gz"
    COMMAND "${ORVANTA_GZIP}" -9nkf "${_pkg_out}/changelog"
    DEPENDS "${_pkg_out}/changelog"
    VERBATIM)
list(APPEND _generated "${_pkg_out}/changelog.gz")

if(ORVANTA_RSVG_CONVERT)
    foreach(_size ${ORVANTA_ICON_SIZES})
        set(_png "${_pkg_out}/icons/${_size}x${_size}/orvanta.png")
        add_custom_command(OUTPUT "${_png}"
            COMMAND ${CMAKE_COMMAND} -E make_directory "${_pkg_out}/icons/${_size}x${_size}"
            COMMAND "${ORVANTA_RSVG_CONVERT}" -w ${_size} -h ${_size} -o "${_png}" "${_pkg}/orvanta.svg"
            DEPENDS "${_pkg}/orvanta.svg"
            VERBATIM)
        list(APPEND _generated "${_png}")
        install(FILES "${_png}" DESTINATION "share/icons/hicolor/${_size}x${_size}/apps" COMPONENT deb)
    endforeach()
else()
    message(STATUS "Package: rsvg-convert not found (Debian: librsvg2-bin); the package would lack its PNG icons")
endif()
# Part of every build, so the package target (which only installs) finds them.
add_custom_target(orvanta_package_files ALL DEPENDS ${_generated})

# ---------------------------------------------------------------------------
# The "deb" component: where each file lives on a Debian system.
# ---------------------------------------------------------------------------
install(PROGRAMS "$<TARGET_FILE:Orvanta_Standalone>" DESTINATION bin RENAME orvanta COMPONENT deb)
install(TARGETS orvanta-render orvanta-pluck RUNTIME DESTINATION bin COMPONENT deb)

# Hosts look for plug-ins in /usr/lib/lv2 and /usr/lib/vst3 (not in the
# multiarch library folder). The plug-in libraries are loaded, never run, so
# they are not executable.
set(_plugin_permissions
    FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ
    DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
install(DIRECTORY "$<GENEX_EVAL:$<TARGET_PROPERTY:Orvanta_VST3,JUCE_PLUGIN_ARTEFACT_FILE>>"
    DESTINATION lib/vst3 COMPONENT deb ${_plugin_permissions})
install(DIRECTORY "${ORVANTA_LV2_BUNDLE_DIR}" DESTINATION lib/lv2 COMPONENT deb ${_plugin_permissions})

# The package carries no debugging information: strip the programs and the
# plug-in libraries as Debian's own packaging does (CPack's stripping reaches
# only what install(TARGETS) installs, not the renamed app or the bundles),
# with the toolchain's strip, which reads the target's machine code.
install(CODE "
    set(_root \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}\")
    foreach(_binary bin/orvanta bin/orvanta-render bin/orvanta-pluck)
        execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
                                \"\${_root}/\${_binary}\" COMMAND_ERROR_IS_FATAL ANY)
    endforeach()
    file(GLOB _plugins \"\${_root}/lib/lv2/Orvanta.lv2/*.so\" \"\${_root}/lib/vst3/Orvanta.vst3/Contents/*/*.so\")
    foreach(_library \${_plugins})
        execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
                                --strip-unneeded \"\${_library}\" COMMAND_ERROR_IS_FATAL ANY)
    endforeach()
    " COMPONENT deb)

install(FILES "${_pkg}/audio.orvanta.Orvanta.desktop" DESTINATION share/applications COMPONENT deb)
install(FILES "${_pkg_out}/audio.orvanta.Orvanta.metainfo.xml" DESTINATION share/metainfo COMPONENT deb)
install(FILES "${_pkg}/orvanta.svg" DESTINATION share/icons/hicolor/scalable/apps COMPONENT deb)
install(FILES "${_pkg_out}/orvanta.1.gz" "${_pkg_out}/orvanta-render.1.gz" "${_pkg_out}/orvanta-pluck.1.gz"
    DESTINATION share/man/man1 COMPONENT deb)
install(DIRECTORY "${ORVANTA_PRESET_DIR}/" DESTINATION share/orvanta/presets COMPONENT deb
    FILES_MATCHING PATTERN "*.orvanta")
# The same presets where hosts list them: the LV2 presets bundle beside the
# plug-in, the .vstpreset files in the system's VST3 preset folder
# (<vendor>/<plug-in>).
install(DIRECTORY "${ORVANTA_LV2_PRESETS_BUNDLE}" DESTINATION lib/lv2 COMPONENT deb ${_plugin_permissions})
install(DIRECTORY "${ORVANTA_VST3_PRESETS_DIR}/" DESTINATION "share/vst3/presets/${ORVANTA_VENDOR}/${ORVANTA_PRODUCT}"
    COMPONENT deb ${_plugin_permissions})
install(FILES "${_pkg_out}/copyright" "${_pkg_out}/changelog.gz"
              "${CMAKE_CURRENT_SOURCE_DIR}/README.md" "${CMAKE_CURRENT_SOURCE_DIR}/THIRD_PARTY.md"
              "${CMAKE_CURRENT_SOURCE_DIR}/docs/editor.png" "${CMAKE_CURRENT_SOURCE_DIR}/docs/settings-dialog.png"
              "${CMAKE_CURRENT_SOURCE_DIR}/docs/playing-live.png"
    DESTINATION share/doc/orvanta COMPONENT deb)

# The preset tests read the shipped files and check the README's table.
if(TARGET orvanta_tests)
    target_compile_definitions(orvanta_tests PRIVATE
        ORVANTA_PRESET_DIR="${ORVANTA_PRESET_DIR}"
        ORVANTA_README="${CMAKE_CURRENT_SOURCE_DIR}/README.md")
endif()

# ---------------------------------------------------------------------------
# CPack: one Debian package holding the "deb" component.
# ---------------------------------------------------------------------------
# The package's architecture is the compiler's (arm64 in a cross build from
# an amd64 machine), named as Debian names it.
set(ORVANTA_DEB_ARCH amd64)
find_program(ORVANTA_DPKG_ARCHITECTURE dpkg-architecture)
if(ORVANTA_DPKG_ARCHITECTURE AND CMAKE_LIBRARY_ARCHITECTURE)
    execute_process(COMMAND "${ORVANTA_DPKG_ARCHITECTURE}" -t "${CMAKE_LIBRARY_ARCHITECTURE}" -qDEB_HOST_ARCH
        OUTPUT_VARIABLE ORVANTA_DEB_ARCH OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
endif()
# dpkg-shlibdeps, which CPack runs, reads the binaries with that
# architecture's objdump and looks their libraries up among that
# architecture's packages when DEB_HOST_ARCH names it.
file(WRITE "${CMAKE_CURRENT_BINARY_DIR}/CPackProjectConfig.cmake" "set(ENV{DEB_HOST_ARCH} ${ORVANTA_DEB_ARCH})\n")
set(CPACK_PROJECT_CONFIG_FILE "${CMAKE_CURRENT_BINARY_DIR}/CPackProjectConfig.cmake")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME orvanta)
set(CPACK_PACKAGE_VERSION "${ORVANTA_VERSION}")
set(CPACK_PACKAGE_VENDOR "${ORVANTA_VENDOR}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}")
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL deb)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_DEBIAN_PACKAGE_NAME orvanta)
set(CPACK_DEBIAN_FILE_NAME "orvanta_${ORVANTA_VERSION}_${ORVANTA_DEB_ARCH}.deb")
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE "${ORVANTA_DEB_ARCH}")
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${ORVANTA_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "guitar effects in which every note rises as a hill")
set(CPACK_PACKAGE_DESCRIPTION "Orvanta is a real-time guitar effects processor: a rotary speaker, a
multi-head drum echo and a shimmer and freeze reverb, while a pitch detector
turns every clearly played note into a slowly rising synthesised voice,
drawn live as a hill in a night landscape.

This package holds the desktop application (ALSA and JACK, PipeWire through
pw-jack), the VST3 and LV2 plug-ins, the offline re-amping tool
orvanta-render and factory presets.")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# JUCE opens these with dlopen when the window or JACK is first used, so
# dpkg-shlibdeps cannot see them: the X11 libraries are needed for any window,
# a JACK library (jackd2's, or PipeWire's through pw-jack) only for JACK.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libx11-6, libxext6, libxcursor1, libxinerama1, libxrandr2")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libjack-jackd2-0 | libjack0 | pipewire-jack")
include(CPack)
