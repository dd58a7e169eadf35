# ---------------------------------------------------------------------------
# The factory presets (presets/*.orvanta) in the forms hosts list, written at
# build time by tools/host_presets.py (Python 3 only, so it also runs on the
# build machine of a cross build):
#   - an LV2 presets bundle, Orvanta-presets.lv2, beside the plug-in's bundle
#     in ORVANTA_LV2_DIR (an LV2_PATH naming that folder finds both);
#   - one <Name>.vstpreset per preset in ORVANTA_VST3_PRESETS_DIR.
# A damaged preset file stops the build with its name and what is wrong.
# The package installs both (cmake/Packaging.cmake); the "plugins" component
# puts them in the user's folders next to the plug-ins.
# ---------------------------------------------------------------------------
include_guard(GLOBAL)
include(cmake/PluginMetadata.cmake)
include(cmake/Lv2.cmake)

find_package(Python3 REQUIRED COMPONENTS Interpreter)

set(ORVANTA_PRESET_DIR "${CMAKE_CURRENT_SOURCE_DIR}/presets")
file(GLOB ORVANTA_PRESET_FILES CONFIGURE_DEPENDS "${ORVANTA_PRESET_DIR}/*.orvanta")

set(ORVANTA_LV2_PRESETS_BUNDLE "${ORVANTA_LV2_DIR}/Orvanta-presets.lv2")
set(ORVANTA_VST3_PRESETS_DIR "${CMAKE_CURRENT_BINARY_DIR}/vst3-presets")

set(_stamp "${CMAKE_CURRENT_BINARY_DIR}/host-presets.stamp")
add_custom_command(OUTPUT "${_stamp}"
    COMMAND "${Python3_EXECUTABLE}" "${CMAKE_CURRENT_SOURCE_DIR}/tools/host_presets.py"
        --lv2-bundle "${ORVANTA_LV2_PRESETS_BUNDLE}"
        --vst3-dir "${ORVANTA_VST3_PRESETS_DIR}"
        --plugin-uri "${ORVANTA_LV2_URI}"
        --vst3-class-id "${ORVANTA_VST3_CLASS_ID}"
        --state-magic "${ORVANTA_STATE_MAGIC}"
        ${ORVANTA_PRESET_FILES}
    COMMAND "${CMAKE_COMMAND}" -E touch "${_stamp}"
    DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/tools/host_presets.py" ${ORVANTA_PRESET_FILES}
    COMMENT "Writing the factory presets as LV2 and VST3 presets"
    VERBATIM)
add_custom_target(orvanta_host_presets ALL DEPENDS "${_stamp}")

# With the plug-ins in the user's folders: the LV2 presets beside the LV2,
# the VST3 presets in the user's VST3 preset folder.
install(DIRECTORY "${ORVANTA_LV2_PRESETS_BUNDLE}" DESTINATION "${ORVANTA_LV2_INSTALL_DIR}" COMPONENT plugins)
install(DIRECTORY "${ORVANTA_VST3_PRESETS_DIR}/"
    DESTINATION "${ORVANTA_VST3_INSTALL_DIR}/presets/${ORVANTA_VENDOR}/${ORVANTA_PRODUCT}" COMPONENT plugins)
