# lumo_add_bundle(<target> <output-bundle> <source-folder>)
# Builds <output-bundle> from every regular file of <source-folder> with the lumo-bundle tool at
# build time. The bundle is rebuilt when a file of the folder changes, is added or is removed
# (the folder is globbed with CONFIGURE_DEPENDS) or when the tool itself changes.
function(lumo_add_bundle target output folder)
  get_filename_component(folder "${folder}" ABSOLUTE)
  file(GLOB bundle_sources CONFIGURE_DEPENDS LIST_DIRECTORIES false "${folder}/*")
  get_filename_component(output_dir "${output}" DIRECTORY)
  add_custom_command(
    OUTPUT "${output}"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${output_dir}"
    COMMAND $<TARGET_FILE:lumo-bundle> create "${output}" --force "${folder}"
    DEPENDS lumo-bundle ${bundle_sources}
    COMMENT "Building bundle ${output}"
    VERBATIM)
  add_custom_target(${target} ALL DEPENDS "${output}")
endfunction()
