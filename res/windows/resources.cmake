# shelfwatch_windows_resources(TARGET DESCRIPTION): gives a Windows executable
# its icon, manifest (shelfwatch.manifest) and version information, from
# program.rc.in configured for that target.
function(shelfwatch_windows_resources target description)
  set(SHELFWATCH_RC_NAME ${target})
  set(SHELFWATCH_RC_DESCRIPTION "${description}")
  set(SHELFWATCH_RC_ICON "${PROJECT_SOURCE_DIR}/packaging/windows/shelfwatch.ico")
  set(SHELFWATCH_RC_VERSION_DOTS "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}.0")
  set(SHELFWATCH_RC_VERSION_COMMAS "${PROJECT_VERSION_MAJOR},${PROJECT_VERSION_MINOR},${PROJECT_VERSION_PATCH},0")
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/${target}_resources)
  set(SHELFWATCH_RC_MANIFEST "${dir}/${target}.manifest")
  configure_file(${PROJECT_SOURCE_DIR}/res/windows/shelfwatch.manifest ${SHELFWATCH_RC_MANIFEST} @ONLY)
  configure_file(${PROJECT_SOURCE_DIR}/res/windows/program.rc.in ${dir}/${target}.rc @ONLY)
  target_sources(${target} PRIVATE ${dir}/${target}.rc)
  set_property(SOURCE ${dir}/${target}.rc APPEND PROPERTY OBJECT_DEPENDS
               ${SHELFWATCH_RC_MANIFEST} ${SHELFWATCH_RC_ICON})
endfunction()
